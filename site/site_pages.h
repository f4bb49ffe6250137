#pragma once
// The two pages of the site's own: the index of every guide by folder, and the
// report of every guide's outcome, warnings and dead links. HTML 4.0
// Transitional with the head, body tag and footer of the guides' pages.

#include <string>
#include <string_view>
#include <vector>

#include "engine/option_set.h"
#include "site/site_catalog.h"
#include "site/site_state.h"

namespace quirlin::site {

/// A link that leads nowhere in the site. A collection can have one for every
/// link of every guide: it points into the run's records rather than copy them.
struct DeadLink {
    long line = 0;
    std::string_view target;   // as written in the link command
    std::string_view reason;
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
};

struct SiteTotals {
    std::size_t guides = 0, converted = 0, failed = 0, unfinished = 0, convertedNow = 0;
    std::size_t pages = 0, warnings = 0, deadLinks = 0;
};

SiteTotals CountTotals(const std::vector<GuideEntry>& entries);

/// Writes DEST/index.html: the guides by folder, each with its title, version
/// and database name, linked to its first page. False when a write failed.
bool WriteIndexPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const OptionSet& options);

/// Writes DEST/report.html: the totals, then every guide: converted or not and
/// the message, its warnings and its dead links (line, target, why). `notes`
/// are the sources that were left out, with the reason. False when a write failed.
bool WriteReportPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries,
                     const std::vector<std::string>& notes, const std::vector<std::string>& renamed,
                     const OptionSet& options);

}  // namespace quirlin::site
