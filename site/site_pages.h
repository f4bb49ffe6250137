#pragma once
// The pages of the site's own: the index of every guide by folder, and the
// report of every guide's outcome, warnings and dead links, in pages of a
// readable size. HTML of today (the HTML5 doctype, the character set first,
// landmarks, a description), the site's theme and favicon; the search page and
// the texts' pages take the same head and foot.

#include <string>
#include <string_view>
#include <vector>

#include "engine/option_set.h"
#include "site/link_resolution.h"
#include "site/own_pages.h"
#include "site/site_catalog.h"
#include "site/site_state.h"

namespace quirlin::site {

/// The most rows (a guide, a warning of it, a dead link) a page of the report
/// lists; a report of more lists the guides in pages of their own.
inline constexpr std::size_t kReportRowsPerPage = 500;

/// A file listed in the index under its folder besides the guides (a text's
/// page, or a web page of the sources copied as it is).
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

/// What the report needs besides the guides.
struct ReportInput {
    std::vector<std::string> notes;     // sources left out, with the reason
    std::vector<std::string> renamed;   // guides converted under another name
    /// Folders whose names are taken off the paths in messages (the sources,
    /// the site), so the report shows paths from the source root only.
    std::vector<std::string> hiddenFolders;
    /// The folders taken for volumes no VOLUME item maps, in a section of their own.
    std::vector<FoundVolume> volumes;
    /// The VOLUME items that would leave fewer dead links, measured by trying them.
    std::vector<VolumeAdvice> advice;
    /// Above this many rows the guides go into pages of their own.
    std::size_t rowsPerPage = kReportRowsPerPage;
};

struct SiteTotals {
    std::size_t guides = 0, converted = 0, failed = 0, unfinished = 0, convertedNow = 0;
    std::size_t pages = 0, warnings = 0, deadLinks = 0;
};

SiteTotals CountTotals(const std::vector<GuideEntry>& entries);

/// Writes DEST/index.html: the guides by folder, each with its title, version
/// and database name, linked to its first page. False when a write failed.
bool WriteIndexPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const OptionSet& options,
                    const std::vector<ListedFile>& files = {});

/// Writes DEST/report.html: the totals; the guides not converted, with the
/// message and the node the failure is in; the dead links by cause (the
/// volumes no VOLUME item maps, each with the item that would mend links
/// and how many, when one would) and by missing file; the warnings
/// by kind; then every guide, those with dead links first, each dead link with
/// the page it is on. When the guides take more than `rowsPerPage` rows, they
/// go into pages of at most that many (report-1.html, ...), linked from the
/// report and to each other. False when a write failed.
bool WriteReportPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const ReportInput& input,
                     const OptionSet& options);

}  // namespace quirlin::site
