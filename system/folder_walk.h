#pragma once
// The one listing of what lies beneath a locked folder: read through its
// descriptor, never through a symbolic link, with the rules each caller needs
// (hidden names, how deep, what becomes of links, FIFOs and devices).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_files.h"

namespace sys {

enum class EntryKind { File, Folder, Link, Other };   // Other: a FIFO, a device, a socket

struct WalkedEntry {
    std::string place;   // below the walked folder, its parts joined by "/"
    EntryKind kind = EntryKind::File;
};

struct WalkRules {
    bool hidden = true;        // names beginning with "." are listed, and their folders entered
    int depth = 1;             // levels listed: 1 the folder's own entries, kEveryDepth all
    bool others = false;       // links, FIFOs, devices and sockets are listed (never entered)
    bool folders = false;      // folders are listed themselves, before what they hold
};
inline constexpr int kEveryDepth = 1 << 20;

/// What lies beneath the folder `relative` of `base` ("" for `base` itself), by
/// the rules: each folder's entries in the order the file system gives them,
/// then its folders' entries, one folder after the other. A folder below that
/// cannot be read is passed over. No value when `relative` cannot be entered
/// (a link in its place, no folder) or read to its end.
[[nodiscard]] std::optional<std::vector<WalkedEntry>> WalkBeneath(const FileLock& base, std::string_view relative,
                                                                  const WalkRules& rules);

}  // namespace sys
