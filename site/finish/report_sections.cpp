/*
 * Builds pieces of the report's HTML as strings for the caller to place. Each function returns an
 * empty string when it has nothing to tell, so no heading or table stands without rows. The
 * volumes come from the list passed in, the character sets from the records that the guide entries
 * point to.
 */
#include "site/report_sections.h"

#include <algorithm>
#include <map>

#include "site/way_home.h"

namespace quirlin::site {

std::string FoundVolumesSection(const std::vector<FoundVolume>& found) {
    if (found.empty())
        return "";
    std::string out =
        "<h2>Volumes found</h2>\n<p>No VOLUME item names these volumes. A link through one led to the one file "
        "its path names below the nearest folder above the linking guide; the folder it lies in was taken for "
        "the volume. A VOLUME item confirms it or names another.</p>\n"
        "<table>\n"
        "<tr><th>Volume</th><th>Folder taken</th><th class=\"n\">Guides</th>"
        "<th>First guide</th></tr>\n";
    // Rows keep the order of `found`; nothing is sorted here.
    for (const FoundVolume& volume : found) {
        out += "<tr><td>" + HtmlText(volume.volume) + ":</td><td>" + HtmlText(volume.folder) +
               "</td><td class=\"n\">" + std::to_string(volume.guides) + "</td><td>" +
               HtmlText(volume.firstGuide) + "</td></tr>\n";
    }
    return out + "</table>\n";
}

std::string CharSetNote(const GuideRecord& record) {
    if (record.charSet.empty())
        return "";
    return " Read as " + HtmlText(record.charSet) +
           (record.charSetGiven.empty() ? std::string(".") : std::string(", as a CHARSET item names it."));
}

std::string CharSetsSection(const std::vector<GuideEntry>& entries) {
    std::map<std::string, std::pair<std::size_t, std::size_t>> sets;   // guides, of them named by an item
    // Each entry's `record` must be set, as it is followed without a check.
    for (const GuideEntry& entry : entries) {
        const GuideRecord& record = *entry.record;
        if (record.charSet.empty())
            continue;
        // A set met for the first time starts at 0 and 0.
        auto& counts = sets[record.charSet];
        ++counts.first;
        // The comparison adds 1 or 0, so the second count never exceeds the first: three guides in
        // one set, one of them named by an item, give 3 and 1.
        counts.second += !record.charSetGiven.empty();
    }
    if (sets.empty())
        return "";
    std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> order(sets.begin(), sets.end());
    // Most guides first; sets with equal counts stay in the map's name order, which keeps the
    // table the same from run to run.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    std::string out = "<h2>Character sets</h2>\n<table>\n"
                      "<tr><th>Set</th><th class=\"n\">Guides</th>"
                      "<th class=\"n\">Named by a CHARSET item</th></tr>\n";
    for (const auto& [set, counts] : order)
        out += "<tr><td>" + HtmlText(set) + "</td><td class=\"n\">" + std::to_string(counts.first) +
               "</td><td class=\"n\">" + std::to_string(counts.second) + "</td></tr>\n";
    return out + "</table>\n";
}

}  // namespace quirlin::site
