#pragma once
// The Amiga's icon formats (.info files) as bytes: what is read from them and how
// they are written back, so that icons move between Linux and real Amiga systems
// or emulators. The files themselves are icon_store's.
//
// Two families are read and written. A classic icon is a dump of the in-memory
// DiskObject (header, drawer data, planar images, default tool, tooltypes, tool
// window, drawer data 2), possibly followed by other data such as the colour
// images of an OS 3.5 "FORM ICON". A PNG icon is one or two whole PNG files whose
// first "icOn" chunk holds the icon's attributes. A rewrite replaces the tooltypes,
// the type and the default tool and copies every other byte as it was read.
//
// Texts are ISO-8859-1 bytes as stored; nothing is transcoded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

constexpr int WBDISK = 1;
constexpr int WBDRAWER = 2;
constexpr int WBTOOL = 3;
constexpr int WBPROJECT = 4;
constexpr int WBGARBAGE = 5;

/// The line from which a NewIcons icon keeps its colour image in its tooltypes.
constexpr std::string_view kNewIconsMarker = "*** DON'T EDIT THE FOLLOWING LINES!! ***";

enum class IconFamily { Classic, Png };

/// One attribute of a PNG icon's "icOn" chunk: its tag and its stored value bytes
/// (four bytes for a number, the text with its NUL for a string).
struct IconAttribute {
    std::uint32_t tag = 0;
    std::string value;
};

/// Where the parts that a rewrite replaces lie in the bytes as read.
struct IconLayout {
    IconFamily family = IconFamily::Classic;
    std::string bytes;                         // the whole file as read
    int type = 0;                              // type, default tool and tooltypes as read
    std::optional<std::string> defaultTool;
    std::vector<std::string> toolTypes;

    // Classic: [defaultToolStart, toolTypesStart) is the stored default tool,
    // [toolTypesStart, toolTypesEnd) the stored tooltype array (either may be empty).
    std::size_t defaultToolStart = 0;
    std::size_t toolTypesStart = 0;
    std::size_t toolTypesEnd = 0;

    // PNG: [chunkStart, chunkEnd) is the first "icOn" chunk, or an empty range at
    // the first PNG's "IEND" when it has none.
    std::size_t chunkStart = 0;
    std::size_t chunkEnd = 0;
    std::vector<IconAttribute> attributes;
};

/// An icon as read. `type`, `defaultTool` and `toolTypes` are what a caller reads
/// and changes; `layout` is what EncodeIcon needs to keep every other byte.
struct DiskObject {
    int type = 0;                              // WBTOOL, WBPROJECT ...; 0 when a PNG icon does not say
    std::optional<std::string> defaultTool;    // absent and empty are different things
    std::vector<std::string> toolTypes;
    IconLayout layout;
};

using DiskObjectHandle = std::unique_ptr<DiskObject>;

/// Parses the bytes of an icon file; null when they are not a complete icon.
/// Never reads outside `bytes`, and allocates no more than they justify.
[[nodiscard]] DiskObjectHandle ParseIcon(std::string_view bytes);

/// The icon file bytes for `icon`: its layout's bytes with the type, default tool
/// and tooltypes replaced. The NewIcons entries of the icon as read (its image) are
/// appended to the new tooltypes unless those already hold the NewIcons marker.
std::string EncodeIcon(const DiskObject& icon);

inline void FreeDiskObject(DiskObjectHandle& icon) { icon.reset(); }

/// The value of the tooltype entry whose name part (the text before the first
/// "=", or the whole entry) equals `name` regardless of the case of A-Z: a pointer
/// into that entry after the "=", or to its terminator when it has none. Null when
/// no entry matches; the first match wins. An entry beginning "(" never matches.
const char* FindToolType(const std::vector<std::string>& toolTypes, std::string_view name);

/// The built-in default project icon: one small 2-plane image, no default tool,
/// no tooltypes.
[[nodiscard]] DiskObjectHandle DefaultProjectIcon();

/// The index of the first NewIcons entry (the blank line before the marker, the
/// marker, or an "IM1=" line when there is no marker); the size when none.
std::size_t NewIconsStart(const std::vector<std::string>& toolTypes);

/// PNG's CRC-32 over the bytes.
std::uint32_t Crc32(std::string_view bytes);

}  // namespace sys
