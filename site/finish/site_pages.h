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
#include "site/guide_entry.h"
#include "site/link_resolution.h"
#include "site/own_pages.h"
#include "site/site_catalog.h"
#include "site/site_state.h"

namespace quirlin::site {

/// The most rows (a guide, a warning of it, a dead link) a page of the report
/// lists; a report of more lists the guides in pages of their own.
inline constexpr std::size_t kReportRowsPerPage = 500;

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
[[nodiscard]] bool WriteIndexPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const OptionSet& options,
                    const std::vector<ListedFile>& files = {});

/// Writes DEST/report.html: the totals; the guides not converted, with the
/// message and the node the failure is in; the dead links by cause (the
/// volumes no VOLUME item maps, each with the item that would mend links
/// and how many, when one would) and by missing file; the warnings
/// by kind; then every guide, those with dead links first, each dead link with
/// the page it is on. When the guides take more than `rowsPerPage` rows, they
/// go into pages of at most that many (report-1.html, ...), linked from the
/// report and to each other. False when a write failed.
[[nodiscard]] bool WriteReportPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const ReportInput& input,
                     const OptionSet& options);

}  // namespace quirlin::site
