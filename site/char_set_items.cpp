/*
 * Turns CHARSET path=Set pairs into items with resolved paths, finds the item that governs a file,
 * and words what the report says of the sets used. CheckCharSetItems comes before CharSetItemFor,
 * which compares paths byte for byte and so needs both sides resolved alike. The report functions
 * work from the guide records alone, and pass over a record whose charSet is empty.
 */
#include "site/char_set_items.h"

#include <algorithm>
#include <map>

#include "site/way_home.h"
#include "system/file_tree.h"

namespace quirlin::site {

std::optional<std::vector<CharSetItem>> CheckCharSetItems(const std::vector<std::pair<std::string, std::string>>& given,
                                                          std::string& error) {
    std::vector<CharSetItem> items;
    for (const auto& [path, set] : given) {
        // The set is checked before the path, so a pair wrong in both is refused for its set.
        if (!CharSetNamed(set.c_str())) {
            error = "unknown character set " + set + " (CHARSET " + path + "=" + set + ")";
            return std::nullopt;
        }
        const std::string real = sys::RealPath(path);
        if (real.empty()) {
            error = "no file or folder " + path + " (CHARSET " + path + "=" + set + ")";
            return std::nullopt;
        }
        items.push_back({real, set});
    }
    return items;
}

const char* CharSetItemFor(const std::vector<CharSetItem>& items, const std::string& realPath) {
    const CharSetItem* best = nullptr;
    for (const CharSetItem& item : items) {
        const std::string& path = item.realPath;
        // The "/" after the prefix keeps /a/b from holding /a/bc. The root needs its own case, as
        // its path already ends in that slash.
        const bool holds = realPath == path || path == "/" ||
                           (realPath.size() > path.size() && realPath.compare(0, path.size(), path) == 0 &&
                            realPath[path.size()] == '/');
        // Paths that hold the file are prefixes of it, so the longer is the nearer; >= lets the
        // later of two equal paths win. With /a=X, /a/b=Y, /a=Z, the file /a/c gets Z and /a/b/d
        // gets Y.
        if (holds && (!best || path.size() >= best->realPath.size()))
            best = &item;
    }
    // Points into `items`, so it is good only while that vector lives unchanged.
    return best ? best->set.c_str() : nullptr;
}

std::string CharSetNote(const GuideRecord& record) {
    if (record.charSet.empty())
        return "";
    return " Read as " + HtmlText(record.charSet) +
           (record.charSetGiven.empty() ? std::string(".") : std::string(", as a CHARSET item names it."));
}

std::string CharSetsSection(const std::vector<GuideEntry>& entries) {
    std::map<std::string, std::pair<std::size_t, std::size_t>> sets;   // guides, of them named by an item
    for (const GuideEntry& entry : entries) {
        const GuideRecord& record = *entry.record;
        if (record.charSet.empty())
            continue;
        auto& counts = sets[record.charSet];
        ++counts.first;
        counts.second += !record.charSetGiven.empty();
    }
    if (sets.empty())
        return "";
    std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> order(sets.begin(), sets.end());
    // The map gave the sets in name order, which the stable sort keeps among equal counts.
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
