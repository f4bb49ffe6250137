/*
 * Checks the CHARSET items once, resolving their paths, and then picks the item that governs a
 * file. CharSetItemFor compares plain text, so both sides must be real paths.
 */
#include "site/char_set_items.h"

#include <algorithm>
#include <map>

#include "system/file_tree.h"

namespace quirlin::site {

std::optional<std::vector<CharSetItem>> CheckCharSetItems(const std::vector<std::pair<std::string, std::string>>& given,
                                                          std::string& error) {
    std::vector<CharSetItem> items;
    for (const auto& [path, set] : given) {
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
        // The slash after the prefix keeps /src/doc from holding /src/docs/a. The root needs its
        // own test, since its slash is already part of the prefix.
        const bool holds = realPath == path || path == "/" ||
                           (realPath.size() > path.size() && realPath.compare(0, path.size(), path) == 0 &&
                            realPath[path.size()] == '/');
        // All holders are beginnings of one path, so the longest is the nearest; ">=" lets a later
        // item of equal path win.
        if (holds && (!best || path.size() >= best->realPath.size()))
            best = &item;
    }
    return best ? best->set.c_str() : nullptr;
}

}  // namespace quirlin::site
