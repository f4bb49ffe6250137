#pragma once
// The two pages of the site's own: the index of every guide by folder, and the
// report of every guide's outcome, warnings and dead links. HTML 4.0
// Transitional with the head, body tag and footer of the guides' pages.

#include <string>
#include <string_view>
#include <vector>

#include "engine/option_set.h"
#include "site/guide_entry.h"
#include "site/link_resolution.h"
#include "site/site_catalog.h"
#include "site/site_state.h"

namespace quirlin::site {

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
    /// The report is cut into one page per top folder above this size.
    std::size_t pageLimit = 1 << 20;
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
/// and how many, when one would); the warnings
/// by kind; then every guide, those with dead links first, each dead link with
/// the page it is on. Above `pageLimit` the guides go into one page per top
/// folder (report-1.html, ...). False when a write failed.
[[nodiscard]] bool WriteReportPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const ReportInput& input,
                     const OptionSet& options);

}  // namespace quirlin::site
