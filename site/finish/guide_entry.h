#pragma once
// A guide as the site's own pages show it, the index and the report alike,
// and a file the index lists beside the guides.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "site/link_resolution.h"
#include "site/site_catalog.h"
#include "site/site_state.h"

namespace quirlin::site {

/// A file listed in the index under its folder besides the guides (a text's page).
struct ListedFile {
    std::string place;   // its place in the site: the row's anchor
    std::string page;    // the href of its page from the site's top
    std::string size;    // as the index shows it
    std::string charSet;
};

/// A link that leads nowhere in the site. A collection can have one for every
/// link of every guide: it points into the run's records rather than copy them.
struct DeadLink {
    long line = 0;             // 0: not known (an href found in a page, a button)
    std::string_view target;   // as written in the link command, or the href
    std::string_view reason;
    DeadCause cause = DeadCause::FileMissing;
    std::string_view page;     // the page it is on, in the guide's folder; empty when not known
};

/// One guide as the two pages show it.
struct GuideEntry {
    const GuideSource* source = nullptr;
    const GuideRecord* record = nullptr;
    const GuideFacts* facts = nullptr;
    std::vector<DeadLink> deadLinks;
    std::size_t pages = 0;
    bool convertedNow = false;   // this run converted it, rather than keeping the last run's pages
    bool triedNow = false;       // this run tried to convert it (whatever came of it)
    std::string stoppedAt;       // a guide not converted: the node its failure is in, when known
    /// Links to nodes the guide lacks beyond those listed, counted only.
    std::size_t deadLinksLeftOut = 0;
};

}  // namespace quirlin::site
