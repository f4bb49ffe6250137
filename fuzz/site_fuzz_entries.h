#pragma once
// The entry points of the collection command's fuzz targets, apart from the
// others so that only what needs the site library links it.

#include <cstddef>
#include <cstdint>

namespace quirlin::fuzz {

/// The state-file reader over the bytes as a state file. A state it takes must
/// hold only names that pass the checks of a place or a relative path, and
/// reads back the same once written again.
void FuzzSiteState(const std::uint8_t* data, std::size_t size);

/// The link resolution of a fixed small collection (folders, guides, a copy,
/// a hidden file, links to "/" and out of the sources, names that differ in
/// case only) over the bytes as a link's file and node. The first byte chooses
/// the linking guide and single-file mode. Whatever it finds must lie inside
/// the sources, have a usable place and an href that climbs no higher than the
/// site and holds only bytes safe in a relative URL.
void FuzzLinkResolution(const std::uint8_t* data, std::size_t size);

/// The collection command's line over the bytes as a settings file: named by
/// SETTINGS, and as the site's own in DEST. A command it makes has sources and
/// a destination, none holding a NUL or a line feed; one it refuses says why.
void FuzzSiteSettings(const std::uint8_t* data, std::size_t size);

}  // namespace quirlin::fuzz
