/*
 * Converts icon file bytes to a DiskObject and back, keeping untouched bytes as they were.
 * ParseIcon chooses a reader by the first bytes; ParseClassic or ParsePng then walks the data and
 * records in IconLayout both the values found and the positions they came from. ParseIcon copies
 * those values into the fields a caller may edit, so EncodeIcon can later compare the two sets and
 * splice in what changed. The encoders therefore need a layout that ParseIcon filled. Numbers are
 * stored with the highest byte first.
 */
#include "system/icon_format.h"

#include <array>

#include "system/default_icon.h"
#include "system/text_compare.h"

namespace sys {
namespace {

// The field offsets below all end inside these 78 bytes (the last, 0x46, ends at 74), so one size
// check in ParseClassic covers every header read.
constexpr std::size_t kHeaderSize = 78;
constexpr std::size_t kDrawerDataSize = 56;
constexpr std::size_t kDrawerData2Size = 6;
constexpr std::size_t kImageHeaderSize = 20;

// Header fields (file offsets).
constexpr std::size_t kOffGadgetRender = 0x16;
constexpr std::size_t kOffSelectRender = 0x1A;
constexpr std::size_t kOffUserData = 0x2C;
constexpr std::size_t kOffType = 0x30;
constexpr std::size_t kOffDefaultTool = 0x32;
constexpr std::size_t kOffToolTypes = 0x36;
constexpr std::size_t kOffDrawerData = 0x42;
constexpr std::size_t kOffToolWindow = 0x46;

// Images larger than any Workbench shows are taken for damage, not read.
constexpr std::uint32_t kMaxImageSide = 1024;
constexpr std::uint32_t kMaxImageDepth = 8;

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// Tags of the "icOn" chunk. The value of a string tag is a NUL-terminated text,
// of every other known tag a LONG; an unknown tag cannot be stepped over.
constexpr std::uint32_t kTagToolWindow = 0x80001008;
constexpr std::uint32_t kTagDefaultTool = 0x8000100A;
constexpr std::uint32_t kTagToolType = 0x8000100B;
constexpr std::uint32_t kTagType = 0x8000100F;

// This list and IsLongTag decide how ParseIconChunk finds the end of a value. A tag in neither,
// such as 0x80001010, makes the whole icon unreadable, because the next tag could not be located.
bool IsStringTag(std::uint32_t tag) {
    return tag == kTagToolWindow || tag == kTagDefaultTool || tag == kTagToolType;
}

bool IsLongTag(std::uint32_t tag) {
    return (tag >= 0x80001001 && tag <= 0x80001007) || tag == 0x80001009 ||
           (tag >= 0x8000100C && tag <= 0x8000100F) || tag == 0x80001011 || tag == 0x80001012 ||
           tag == 0x80001107;
}

// Does no bounds check: the caller must know that four bytes exist at `at`. Each byte goes through
// unsigned char first, since a signed char such as 0xE3 would be sign-extended and spill ones into
// the higher bytes.
std::uint32_t LongAt(std::string_view bytes, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

std::uint32_t WordAt(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8 |
           static_cast<unsigned char>(bytes[at + 1]);
}

void PutLong(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value >> 24);
    out += static_cast<char>((value >> 16) & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// Overwrites exactly four bytes, so the length of `out` and all positions after `at` stay valid.
void SetLongAt(std::string& out, std::size_t at, std::uint32_t value) {
    std::string encoded;
    PutLong(encoded, value);
    out.replace(at, 4, encoded);
}

// Reading walks forward through the bytes; every length is checked against
// what is left before anything is taken.
struct ByteCursor {
    std::string_view bytes;
    std::size_t pos = 0;
};

std::size_t Left(const ByteCursor& in) { return in.bytes.size() - in.pos; }

// The count is 64 bits wide and is compared with what is left, not added to pos first, so a huge
// count cannot wrap around. pos never passes the end, which Left relies on for its subtraction.
bool Skip(ByteCursor& in, std::uint64_t count) {
    if (count > Left(in))
        return false;
    in.pos += static_cast<std::size_t>(count);
    return true;
}

bool TakeLong(ByteCursor& in, std::uint32_t& value) {
    if (Left(in) < 4)
        return false;
    value = LongAt(in.bytes, in.pos);
    in.pos += 4;
    return true;
}

// A stored string: a LONG length that counts the terminating NUL, then the bytes.
// A string whose last byte is not NUL has lost its end: the icon is damaged.
bool TakeString(ByteCursor& in, std::string& text) {
    std::uint32_t length = 0;
    if (!TakeLong(in, length))
        return false;
    // A zero length has not even a NUL to check; it is read as an empty text and uses only its
    // four length bytes.
    if (length == 0) {
        text.clear();
        return true;
    }
    if (length > Left(in))
        return false;
    std::string_view stored = in.bytes.substr(in.pos, length);
    if (stored.back() != '\0')
        return false;
    // The text ends at the first NUL, but the cursor moves by the stored length. With length 6 and
    // the bytes "AB", NUL, "CD", NUL, the text is "AB" and all six bytes are passed.
    text.assign(stored.substr(0, stored.find('\0')));
    in.pos += length;
    return true;
}

// Steps over one planar image without keeping anything of it. Rows are padded to 16-bit words:
// width 17, height 10 and depth 2 give 2 * 10 * 2 * 2 = 80 bytes, and 100 with the header.
bool SkipImage(ByteCursor& in) {
    if (Left(in) < kImageHeaderSize)
        return false;
    // The words are read as unsigned, so a negative size appears as a large number and is refused
    // by the limits below.
    std::uint32_t width = WordAt(in.bytes, in.pos + 4);
    std::uint32_t height = WordAt(in.bytes, in.pos + 6);
    std::uint32_t depth = WordAt(in.bytes, in.pos + 8);
    if (width > kMaxImageSide || height > kMaxImageSide || depth > kMaxImageDepth)
        return false;
    // Sized by Depth: PlanePick does not tell how many planes are stored.
    std::uint64_t planes = std::uint64_t{depth} * height * ((width + 15) / 16) * 2;
    return Skip(in, kImageHeaderSize + planes);
}

// The parts after the header have no stored positions: each begins where the one before it ends,
// so they must be walked in this exact order. On failure the icon is left half filled, and
// ParseIcon discards it.
bool ParseClassic(std::string_view bytes, DiskObject& icon) {
    IconLayout& layout = icon.layout;
    if (bytes.size() < kHeaderSize)
        return false;
    ByteCursor in{bytes, kHeaderSize};
    // The pointer fields are used just as flags: non-zero means that the part is stored in the
    // file.
    bool drawerData = LongAt(bytes, kOffDrawerData) != 0;
    if (drawerData && !Skip(in, kDrawerDataSize))
        return false;
    if (LongAt(bytes, kOffGadgetRender) != 0 && !SkipImage(in))
        return false;
    if (LongAt(bytes, kOffSelectRender) != 0 && !SkipImage(in))
        return false;

    // Recorded even when no default tool follows. The range is then empty, and EncodeClassic
    // inserts a new tool at this place.
    layout.defaultToolStart = in.pos;
    if (LongAt(bytes, kOffDefaultTool) != 0) {
        std::string tool;
        if (!TakeString(in, tool))
            return false;
        layout.defaultTool = std::move(tool);
    }

    layout.toolTypesStart = in.pos;
    if (LongAt(bytes, kOffToolTypes) != 0) {
        // A field of 12 means 12 / 4 - 1 = 2 entries; anything below 8 means none.
        std::uint32_t field = 0;
        if (!TakeLong(in, field))
            return false;
        // The field is the size of the in-memory pointer array with its null end.
        std::uint32_t count = field >= 4 ? field / 4 - 1 : 0;
        // Each entry needs at least its four length bytes, so a count that cannot fit is refused
        // before the loop collects anything.
        if (std::uint64_t{count} * 4 > Left(in))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string entry;
            if (!TakeString(in, entry))
                return false;
            layout.toolTypes.push_back(std::move(entry));
        }
    }
    layout.toolTypesEnd = in.pos;

    // Read only to check that it is complete and to reach what follows. The text is dropped, since
    // EncodeClassic copies everything from toolTypesEnd onwards unchanged.
    if (LongAt(bytes, kOffToolWindow) != 0) {
        std::string toolWindow;
        if (!TakeString(in, toolWindow))
            return false;
    }
    // DrawerData2 is stored only by revision 1 icons; other revisions have none,
    // whatever bytes may follow (those are kept as trailing data).
    if (drawerData && (LongAt(bytes, kOffUserData) & 0xFF) == 1 && !Skip(in, kDrawerData2Size))
        return false;

    layout.family = IconFamily::Classic;
    layout.type = static_cast<unsigned char>(bytes[kOffType]);
    return true;
}

// Reads tag and value pairs until the data is used up exactly; a cut-off pair fails the chunk.
// Every pair goes into attributes in file order, repeated ones too, so that EncodePng can write
// them again.
bool ParseIconChunk(std::string_view data, IconLayout& layout) {
    ByteCursor in{data, 0};
    bool typeSeen = false;
    while (Left(in) > 0) {
        IconAttribute attribute;
        if (!TakeLong(in, attribute.tag))
            return false;
        if (IsStringTag(attribute.tag)) {
            std::size_t end = data.find('\0', in.pos);
            if (end == std::string_view::npos)
                return false;
            // The value keeps its NUL, so tag plus value is exactly what goes back into the file;
            // only the copy in `text` loses it.
            attribute.value.assign(data.substr(in.pos, end + 1 - in.pos));
            in.pos = end + 1;
            std::string text = attribute.value.substr(0, attribute.value.size() - 1);
            if (attribute.tag == kTagToolType)
                layout.toolTypes.push_back(std::move(text));
            else if (attribute.tag == kTagDefaultTool && !layout.defaultTool)
                layout.defaultTool = std::move(text);
        } else if (IsLongTag(attribute.tag)) {
            if (Left(in) < 4)
                return false;
            attribute.value.assign(data.substr(in.pos, 4));
            // The first type counts, as does the first default tool above. Later ones remain in
            // attributes without changing the layout's values.
            if (attribute.tag == kTagType && !typeSeen) {
                layout.type = static_cast<int>(LongAt(data, in.pos));
                typeSeen = true;
            }
            in.pos += 4;
        } else {
            return false;
        }
        layout.attributes.push_back(std::move(attribute));
    }
    return true;
}

// Only the first PNG is read: its "icOn" chunk holds the icon. What follows its
// IEND (the selected image, as a second PNG) is kept as it is.
bool ParsePng(std::string_view bytes, DiskObject& icon) {
    IconLayout& layout = icon.layout;
    ByteCursor in{bytes, kPngSignature.size()};
    bool found = false;
    for (;;) {
        // Twelve bytes are the smallest chunk: length, type and CRC of four bytes each, with no
        // data. Running out before IEND means that the file is truncated.
        if (Left(in) < 12)
            return false;
        std::size_t start = in.pos;
        std::uint32_t length = LongAt(bytes, start);
        // The check above keeps Left(in) - 12 from going below zero, and this one keeps `end`
        // within the bytes.
        if (length > 0x7FFFFFFF || length > Left(in) - 12)
            return false;
        std::string_view type = bytes.substr(start + 4, 4);
        std::size_t end = start + 12 + length;
        if (type == "icOn" && !found) {
            std::string_view typeAndData = bytes.substr(start + 4, 4 + length);
            // The CRC covers the type and the data but not the length. It is checked for the icon
            // chunk alone; the other chunks are merely stepped over and copied later.
            if (Crc32(typeAndData) != LongAt(bytes, end - 4))
                return false;
            if (!ParseIconChunk(bytes.substr(start + 8, length), layout))
                return false;
            layout.chunkStart = start;
            layout.chunkEnd = end;
            found = true;
        }
        // Without an icon chunk the range is empty and lies just before IEND, which is where
        // EncodePng then inserts a new one.
        if (type == "IEND") {
            if (!found)
                layout.chunkStart = layout.chunkEnd = start;
            break;
        }
        in.pos = end;
    }
    layout.family = IconFamily::Png;
    return true;
}

// The reverse of TakeString: "abc" becomes the length 4, the three letters and a NUL.
std::string EncodeString(std::string_view text) {
    std::string out;
    PutLong(out, static_cast<std::uint32_t>(text.size() + 1));
    out.append(text);
    out += '\0';
    return out;
}

// The tooltypes to store: the new ones, then the NewIcons image entries of the
// icon as read, unless the new ones already carry an image.
std::vector<std::string> ToolTypesToStore(const DiskObject& icon) {
    // Old entries "A=1", " ", marker, "IM1=..." and a new list of just "B=2" give "B=2", " ",
    // marker, "IM1=...". When the old list has no image, NewIconsStart returns its size and the
    // insertion adds nothing.
    std::vector<std::string> entries = icon.toolTypes;
    if (NewIconsStart(entries) == entries.size()) {
        const std::vector<std::string>& old = icon.layout.toolTypes;
        entries.insert(entries.end(), old.begin() + static_cast<std::ptrdiff_t>(NewIconsStart(old)), old.end());
    }
    return entries;
}

// Builds the file from front to back. Header and images come first, at their old offsets, so the
// header fields can be patched inside `out` while later parts are appended.
std::string EncodeClassic(const DiskObject& icon) {
    const IconLayout& layout = icon.layout;
    std::string_view bytes = layout.bytes;
    std::string out(bytes.substr(0, layout.defaultToolStart));

    if (icon.type != layout.type)
        out[kOffType] = static_cast<char>(icon.type);

    // The comparison tells an absent tool from an empty one. An equal tool is copied as stored
    // bytes, not encoded again, which keeps anything that stood behind an early NUL.
    if (icon.defaultTool == layout.defaultTool) {
        out.append(bytes.substr(layout.defaultToolStart, layout.toolTypesStart - layout.defaultToolStart));
    } else if (icon.defaultTool) {
        // Any non-zero value says "present"; an old non-zero one is kept as it was.
        if (LongAt(out, kOffDefaultTool) == 0)
            SetLongAt(out, kOffDefaultTool, 1);
        out += EncodeString(*icon.defaultTool);
    } else {
        // The flag has to be cleared along with leaving out the string; otherwise a reader would
        // take the tooltypes for the default tool.
        SetLongAt(out, kOffDefaultTool, 0);
    }

    std::vector<std::string> entries = ToolTypesToStore(icon);
    if (entries == layout.toolTypes) {
        out.append(bytes.substr(layout.toolTypesStart, layout.toolTypesEnd - layout.toolTypesStart));
    } else if (!entries.empty() || LongAt(out, kOffToolTypes) != 0) {
        if (LongAt(out, kOffToolTypes) == 0)
            SetLongAt(out, kOffToolTypes, 1);
        // Two entries are written as (2 + 1) * 4 = 12, which ParseClassic turns back into 2. If
        // the last entry was removed while the flag is set, a 4 is still written, since the flag
        // promises an array.
        PutLong(out, static_cast<std::uint32_t>((entries.size() + 1) * 4));
        for (const std::string& entry : entries)
            out += EncodeString(entry);
    }

    // Everything behind the tooltypes moves along unchanged: tool window, DrawerData2 and trailing
    // data.
    out.append(bytes.substr(layout.toolTypesEnd));
    return out;
}

std::string EncodePng(const DiskObject& icon) {
    const IconLayout& layout = icon.layout;
    std::vector<std::string> entries = ToolTypesToStore(icon);
    // Compares the merged entries, not icon.toolTypes, so a caller who removed nothing but the
    // image entries gets the old bytes back.
    if (entries == layout.toolTypes && icon.type == layout.type && icon.defaultTool == layout.defaultTool)
        return layout.bytes;

    auto stringValue = [](std::string_view text) {
        std::string value(text);
        value += '\0';
        return value;
    };
    auto longValue = [](std::uint32_t number) {
        std::string value;
        PutLong(value, number);
        return value;
    };

    // The attributes in their old order; the tooltypes take the place of the
    // first old one; a type or default tool that was missing is added at the end.
    std::vector<IconAttribute> attributes;
    // Each flag marks that the place of the first old attribute has been dealt with. Later
    // tooltypes are then dropped, because the whole new list already stands there.
    bool toolTypesPlaced = false, typePlaced = false, defaultToolPlaced = false;
    auto placeToolTypes = [&]() {
        for (const std::string& entry : entries)
            attributes.push_back({kTagToolType, stringValue(entry)});
        toolTypesPlaced = true;
    };
    for (const IconAttribute& attribute : layout.attributes) {
        if (attribute.tag == kTagToolType) {
            if (!toolTypesPlaced)
                placeToolTypes();
        } else if (attribute.tag == kTagType && !typePlaced) {
            typePlaced = true;
            attributes.push_back(icon.type == layout.type
                                     ? attribute
                                     : IconAttribute{kTagType, longValue(static_cast<std::uint32_t>(icon.type))});
        } else if (attribute.tag == kTagDefaultTool && !defaultToolPlaced) {
            // Set even when the tool was removed and nothing is written in its place.
            defaultToolPlaced = true;
            if (icon.defaultTool == layout.defaultTool)
                attributes.push_back(attribute);
            else if (icon.defaultTool)
                attributes.push_back({kTagDefaultTool, stringValue(*icon.defaultTool)});
        } else if (attribute.tag == kTagDefaultTool && icon.defaultTool != layout.defaultTool) {
            // A repeated default tool would contradict the new one.
        } else {
            // Unrelated attributes pass through here, and so does a repeated type, which
            // ParseIconChunk ignores when reading.
            attributes.push_back(attribute);
        }
    }
    if (!toolTypesPlaced)
        placeToolTypes();
    if (!defaultToolPlaced && icon.defaultTool)
        attributes.push_back({kTagDefaultTool, stringValue(*icon.defaultTool)});
    // A chunk without a type was read as type 0, so one is added only if the caller has set
    // another value.
    if (!typePlaced && icon.type != layout.type)
        attributes.push_back({kTagType, longValue(static_cast<std::uint32_t>(icon.type))});

    // The buffer starts with the chunk type because the CRC covers it; the length written below
    // leaves those four bytes out. A lone tooltype "A=1" takes 4 + 4 = 8 data bytes, so the buffer
    // holds 12 and the stored length is 8.
    std::string typeAndData = "icOn";
    for (const IconAttribute& attribute : attributes) {
        PutLong(typeAndData, attribute.tag);
        typeAndData += attribute.value;
    }
    std::string out(std::string_view(layout.bytes).substr(0, layout.chunkStart));
    PutLong(out, static_cast<std::uint32_t>(typeAndData.size() - 4));
    out += typeAndData;
    PutLong(out, Crc32(typeAndData));
    out.append(std::string_view(layout.bytes).substr(layout.chunkEnd));
    return out;
}

}  // namespace

// Works a byte at a time through a table built on the first call. The register starts with all
// bits set and is inverted at the end, so empty input gives 0.
std::uint32_t Crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

DiskObjectHandle ParseIcon(std::string_view bytes) {
    auto icon = std::make_unique<DiskObject>();
    bool parsed = false;
    // The size is tested first because LongAt does not check it. Only the upper 16 bits must
    // match; the other half of the long is not looked at.
    if (bytes.size() >= 4 && LongAt(bytes, 0) >> 16 == 0xE310)
        parsed = ParseClassic(bytes, *icon);
    else if (bytes.substr(0, kPngSignature.size()) == kPngSignature)
        parsed = ParsePng(bytes, *icon);
    if (!parsed)
        return nullptr;
    // The layout owns a copy, so the icon does not depend on the caller's buffer, and all recorded
    // positions index into this copy.
    icon->layout.bytes.assign(bytes);
    // From here both sets of values are equal, so an icon that is encoded without a change comes
    // out byte for byte as it was read.
    icon->type = icon->layout.type;
    icon->defaultTool = icon->layout.defaultTool;
    icon->toolTypes = icon->layout.toolTypes;
    return icon;
}

std::string EncodeIcon(const DiskObject& icon) {
    return icon.layout.family == IconFamily::Png ? EncodePng(icon) : EncodeClassic(icon);
}

DiskObjectHandle DefaultProjectIcon() { return ParseIcon(DefaultProjectIconBytes()); }


const char* FindToolType(const std::vector<std::string>& toolTypes, std::string_view name) {
    for (const std::string& entry : toolTypes) {
        if (!entry.empty() && entry.front() == '(')
            continue;
        std::size_t equals = entry.find('=');
        // For "TOOLPRI=5" the name is the first 7 characters and the result points at "5". An
        // entry without "=" yields an empty text, not null, so a bare switch can be told from a
        // missing one. The pointer lasts only as long as the entry is neither changed nor moved.
        std::size_t nameLength = equals == std::string::npos ? entry.size() : equals;
        if (EqualsIgnoringCase(std::string_view(entry).substr(0, nameLength), name))
            return entry.c_str() + (equals == std::string::npos ? entry.size() : equals + 1);
    }
    return nullptr;
}

// The marker is searched through the whole list before any "IM1=" line is considered, so it wins
// even over an earlier such line. For "A", " ", marker the result is 1, which keeps the blank line
// with the image.
std::size_t NewIconsStart(const std::vector<std::string>& toolTypes) {
    for (std::size_t i = 0; i < toolTypes.size(); ++i) {
        if (toolTypes[i] == kNewIconsMarker)
            return i > 0 && toolTypes[i - 1] == " " ? i - 1 : i;
    }
    for (std::size_t i = 0; i < toolTypes.size(); ++i)
        if (toolTypes[i].compare(0, 4, "IM1=") == 0)
            return i;
    return toolTypes.size();
}

}  // namespace sys
