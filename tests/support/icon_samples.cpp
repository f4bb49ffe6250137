/*
 * Builds icon files byte by byte and pairs each with what the tests expect of it. Classic icons go
 * through one writer, which turns a ClassicParts into header, drawer, images, strings and trailing
 * bytes; PNG icons are rows of checksummed chunks, with the icon's own data as a list of tags in
 * one of them. Both are put together with the same big-endian helpers, which append to a string.
 * One table lists the made icons and another the real files, and SampleBytes fetches the bytes of
 * either, so that a test can treat both alike.
 */
#include "tests/support/icon_samples.h"

#include <cstdint>

#include "tests/support/scratch_dir.h"

namespace quirlin::test {
namespace {

using sys::IconFamily;

// Appends the low 16 bits, high byte first, whatever the machine's own byte order. Higher bits are
// dropped: 0x12345 would be stored as 23 45.
void PutWord(std::string& out, std::uint32_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void PutLong(std::string& out, std::uint32_t value) {
    PutWord(out, value >> 16);
    PutWord(out, value & 0xFFFF);
}

// The stored length counts the closing zero byte: "MultiView", nine characters, is written as the
// length 10 and then ten bytes.
void PutString(std::string& out, const std::string& text) {
    PutLong(out, static_cast<std::uint32_t>(text.size() + 1));
    out += text;
    out += '\0';
}

struct PlanarImage {
    std::uint32_t width, height, depth, planePick;
};

// The parts of a classic icon, in the order they are stored.
struct ClassicParts {
    int type = sys::WBTOOL;
    bool drawerData = false;
    // Only revision 1 together with drawerData adds the six bytes of DrawerData2.
    std::uint32_t revision = 1;
    // At least one is required, since the gadget's size in the header is taken from the first.
    std::vector<PlanarImage> images;           // the normal one, then the selected one
    std::optional<std::string> defaultTool;
    // No value gives a zero pointer and no array; an empty vector gives a nonzero pointer and an
    // array of no entries.
    std::optional<std::vector<std::string>> toolTypes;
    std::optional<std::string> toolWindow;
    std::string trailing;
};

// The pointer fields hold old memory addresses, as in real icons: only zero or
// not zero means anything.
std::string ClassicIconBytes(const ClassicParts& parts) {
    // The header takes 78 bytes and the parts follow in a fixed order, with no offsets stored. A
    // reader knows which parts are there from the nonzero pointers, so each pointer's condition in
    // the header must stay the same as the condition under which its part is written further down.
    const PlanarImage& first = parts.images.front();
    std::string out;
    PutLong(out, 0xE3100001);                                  // magic, version
    PutLong(out, 0);                                           // NextGadget
    PutLong(out, 0x00170009);                                  // LeftEdge, TopEdge: garbage
    PutWord(out, first.width);
    PutWord(out, first.height + 1);
    PutWord(out, parts.images.size() > 1 ? 6 : 5);             // Flags
    PutWord(out, 1);                                           // Activation
    PutWord(out, 1);                                           // GadgetType
    PutLong(out, 0x070022A8);                                  // GadgetRender
    PutLong(out, parts.images.size() > 1 ? 0x070022BC : 0);    // SelectRender
    PutLong(out, 0);                                           // GadgetText
    PutLong(out, 0xFFFFFFFF);                                  // MutualExclude
    PutLong(out, 0x00D90087);                                  // SpecialInfo
    PutWord(out, 100);                                         // GadgetID
    // The revision sits in the low bits below a set top bit: revision 1 is stored as 0x80000001,
    // so comparing the whole long with 1 would miss it.
    PutLong(out, 0x80000000 | parts.revision);                 // UserData
    out += static_cast<char>(parts.type);
    out += '\x9b';                                             // pad
    PutLong(out, parts.defaultTool ? 0xABADCAFE : 0);
    PutLong(out, parts.toolTypes ? 0x0700230C : 0);
    PutLong(out, 0x80000000);                                  // NO_ICON_POSITION
    PutLong(out, 0x80000000);
    PutLong(out, parts.drawerData ? 0x07002400 : 0);
    PutLong(out, parts.toolWindow ? 0x07002480 : 0);
    PutLong(out, 8192);                                        // stack

    // These 56 bytes are the same for either revision; what revision 1 adds comes only after all
    // the strings.
    if (parts.drawerData) {
        for (std::uint32_t field : {10u, 20u, 300u, 200u})     // the window's box
            PutWord(out, field);
        out += "\xff\xff";                                     // DetailPen, BlockPen
        PutLong(out, 0);                                       // IDCMPFlags
        PutLong(out, 0x0240027F);                              // window Flags
        for (int pointer = 0; pointer < 5; ++pointer)
            PutLong(out, 0x07002500 + 4 * static_cast<std::uint32_t>(pointer));
        for (std::uint32_t field : {90u, 40u, 0xFFFFu, 0xFFFFu, 1u})   // min, max, Type
            PutWord(out, field);
        PutLong(out, 0);                                       // scroll position
        PutLong(out, 12);
    }
    for (const PlanarImage& image : parts.images) {
        PutLong(out, 0);                                       // LeftEdge, TopEdge
        PutWord(out, image.width);
        PutWord(out, image.height);
        PutWord(out, image.depth);
        PutLong(out, 0x07003000);                              // ImageData
        out += static_cast<char>(image.planePick);
        out += '\0';                                           // PlaneOnOff
        PutLong(out, 0);                                       // NextImage
        // Each row of a plane is rounded up to whole 16-bit words. An image 20 wide, 10 high and 2
        // deep has 2 words, or 4 bytes, a row, so 2 * 10 * 4 = 80 bytes. The depth alone sets the
        // number of planes stored; planePick has no part in it.
        const std::uint32_t planeBytes = image.depth * image.height * ((image.width + 15) / 16) * 2;
        // The width shifts the pattern, so two images of different widths start with different
        // bytes: 20, 57, 94 for width 20, but 21, 58, 95 for width 21.
        for (std::uint32_t i = 0; i < planeBytes; ++i)
            out += static_cast<char>((i * 37 + image.width) & 0xFF);
    }
    if (parts.defaultTool)
        PutString(out, *parts.defaultTool);
    if (parts.toolTypes) {
        // The array's head is not the plain count but four bytes for each entry and for one more:
        // three tooltypes give 16, none gives 4.
        PutLong(out, static_cast<std::uint32_t>((parts.toolTypes->size() + 1) * 4));
        for (const std::string& entry : *parts.toolTypes)
            PutString(out, entry);
    }
    if (parts.toolWindow)
        PutString(out, *parts.toolWindow);
    // DrawerData2 has no pointer of its own in the header: a reader can tell that it is there only
    // from the drawer pointer and the revision.
    if (parts.drawerData && parts.revision == 1) {
        PutLong(out, 3);                                       // dd_Flags
        PutWord(out, 2);                                       // dd_ViewModes: by name
    }
    return out + parts.trailing;
}

// The default tool stays unset, so its pointer is zero and no string is written. The two images
// differ in width, height and depth, so a reader that used the first one's measures for the second
// would lose its place in everything after it.
ClassicParts ClassicToolParts() {
    ClassicParts parts;
    parts.type = sys::WBTOOL;
    parts.drawerData = true;
    parts.images = {{20, 10, 2, 3}, {21, 11, 3, 7}};
    parts.toolTypes = std::vector<std::string>{"DONOTWAIT", "(PUBSCREEN=Workbench)", "HOME=H\xe4user \xa9"};
    parts.toolWindow = "CON:0/0/640/200/Output";
    return parts;
}

// An IFF chunk: its size does not count the pad byte that an odd size takes.
std::string IffChunk(const char* id, const std::string& data) {
    std::string chunk = id;
    PutLong(chunk, static_cast<std::uint32_t>(data.size()));
    chunk += data;
    // Data of 35 bytes is stored with the size 35 but takes 36, so that the next chunk starts at
    // an even offset.
    if (data.size() % 2 != 0)
        chunk += '\0';
    return chunk;
}

// A 4×4 image of three colours, raw, with its palette.
std::string FormIcon() {
    std::string face = {3, 3, 0, 0};                           // width - 1, height - 1, flags, aspect
    PutWord(face, 9 - 1);                                      // the largest palette in bytes - 1
    std::string imag = {0, 3 - 1, 3, 0, 0, 2};                 // transparent, colours - 1, flags, formats, depth
    PutWord(imag, 16 - 1);
    PutWord(imag, 9 - 1);
    // The values run 0, 1, 2 and start again, so no pixel points past the three colours of the
    // palette.
    for (int pixel = 0; pixel < 16; ++pixel)
        imag += static_cast<char>(pixel % 3);
    // The length is given because the literal holds zero bytes; without it the string would end
    // after the first colour.
    imag += std::string("\x99\x99\x99\x00\x00\x00\xff\xff\xff", 9);
    std::string body = "ICON" + IffChunk("FACE", face) + IffChunk("IMAG", imag);
    std::string form = "FORM";
    // The size counts "ICON" and both chunks with their padding, but not the eight bytes of "FORM"
    // and the size itself: 4 + 14 + 44 = 62.
    PutLong(form, static_cast<std::uint32_t>(body.size()));
    return form + body;
}

// NewIcons lines: after "IM1=", transparency, width and height + 0x21, the colour
// count in two characters, the palette, then the pixels on lines of their own.
// The data characters are bytes of any value above 0x20.
const std::string kMadeNewIconsLast = "IM2=\xb1\xda,!f8\xb3\xcc\xc1&8#+\xc0]\xd1";

// Six entries, in the order in which they must follow an icon's ordinary tooltypes. The MadeIcons
// table counts them as its newIconsEntries and expects the last one as lastToolType.
const std::vector<std::string> kMadeNewIconsEntries = {
    " ",
    std::string(sys::kNewIconsMarker),
    "IM1=B%%!#\xe1\xd1\xb3\xc9(8\xa1",
    "IM1=\xd2(0\xb1!\xd3",
    "IM2=B%%!#\xff\xff\xff\xa1\xa1\xa1\xa1",
    kMadeNewIconsLast,
};

// The length counts the data alone, while the checksum covers type and data. A chunk is thus 12
// bytes longer than its data, and an empty one such as IEND takes 12.
std::string PngChunk(const char* type, const std::string& data) {
    std::string chunk;
    PutLong(chunk, static_cast<std::uint32_t>(data.size()));
    const std::string typeAndData = type + data;
    chunk += typeAndData;
    PutLong(chunk, sys::Crc32(typeAndData));
    return chunk;
}

// A whole 1×1 grey PNG; `icon`, when given, is the data of its "icOn" chunk.
std::string PngFile(const std::optional<std::string>& icon, unsigned char grey) {
    std::string header;
    PutLong(header, 1);
    PutLong(header, 1);
    header += std::string("\x08\x00\x00\x00\x00", 5);          // 8 bits of grey, no interlace
    // A zlib stream of one stored block: the filter byte and the pixel, then Adler-32.
    std::string pixels = {'\x78', '\x01', '\x01', '\x02', '\x00', '\xfd', '\xff', '\x00', static_cast<char>(grey)};
    // Adler-32 of the bytes 0 and grey, worked out by hand: the low sum goes 1, 1, 1 + grey and
    // the high sum 0, 1, 2 + grey. For grey 0x40 that is 0x00420041. Both sums stay far below
    // 65521, so no remainder is taken; another pixel or filter byte would need a new formula.
    PutLong(pixels, static_cast<std::uint32_t>(2 + grey) << 16 | (1 + grey));
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", pixels);
    // The chunk goes before IEND, which must be the last of a PNG.
    if (icon)
        png += PngChunk("icOn", *icon);
    return png + PngChunk("IEND", "");
}

void PutTag(std::string& out, std::uint32_t tag, std::uint32_t value) {
    PutLong(out, tag);
    PutLong(out, value);
}

// Unlike PutString, this stores no length: the zero byte alone ends the text, so the text itself
// must not contain one.
void PutTag(std::string& out, std::uint32_t tag, const std::string& text) {
    PutLong(out, tag);
    out += text;
    out += '\0';
}

// Without the tag 0x8000100F the icon names no type, which is why its row in MadeIcons expects
// type 0.
std::string MadePngProjectIcon() {
    std::string icon;
    PutTag(icon, 0x80001009, 4096);                            // stack
    PutTag(icon, 0x8000100A, "SYS:Utilities/MultiView");       // default tool, and no type
    return PngFile(icon, 0x40);
}

std::string MadePngWithoutIconChunk() { return PngFile(std::nullopt, 0x80); }

// The six trailing zeros are just as long as a DrawerData2, but at revision 0 they are not part of
// the icon. The table therefore expects them as keptEnd 6, not as drawer data.
std::string MadeDrawerIcon() {
    ClassicParts parts;
    parts.type = sys::WBDRAWER;
    parts.drawerData = true;
    parts.revision = 0;                                        // so no DrawerData2
    parts.images = {{16, 8, 2, 0}};
    parts.toolTypes = std::vector<std::string>{};              // an array of no entries
    parts.trailing = std::string(6, '\0');                     // a DrawerData2 written regardless
    return ClassicIconBytes(parts);
}

// IHDR and IDAT each hold 13 bytes of data, so each takes 25. The sum, 70, holds only for a
// PngFile made without an icon chunk.
constexpr std::size_t kPngFileBytes = 8 + 25 + 25 + 12;        // signature, IHDR, IDAT, IEND

}  // namespace

std::string MadeClassicToolIcon() { return ClassicIconBytes(ClassicToolParts()); }

// With no tooltypes and no tool window, the FORM follows directly after the default tool's string.
std::string MadeGlowIcon() {
    ClassicParts parts;
    parts.type = sys::WBPROJECT;
    parts.images = {{4, 4, 1, 0}};                             // a placeholder; PlanePick 0 with a plane stored
    parts.defaultTool = "SYS:Utilities/MultiView";
    parts.trailing = FormIcon();
    return ClassicIconBytes(parts);
}

// One ordinary tooltype and the six image entries make the seven that the table expects.
std::string MadeNewIcon() {
    ClassicParts parts;
    parts.type = sys::WBPROJECT;
    parts.images = {{3, 3, 2, 3}};
    parts.defaultTool = "MultiView";
    std::vector<std::string> entries = {"FILETYPE=text"};
    entries.insert(entries.end(), kMadeNewIconsEntries.begin(), kMadeNewIconsEntries.end());
    parts.toolTypes = entries;
    return ClassicIconBytes(parts);
}

// The tag 0x8000100B comes once for each tooltype, and their order is the order of the tooltypes.
// The second PNG has no icon chunk of its own, so all its 70 bytes count as keptEnd.
std::string MadePngToolIcon() {
    std::string icon;
    PutTag(icon, 0x80001001, 10);                              // position
    PutTag(icon, 0x80001002, 20);
    PutTag(icon, 0x80001009, 8192);                            // stack
    PutTag(icon, 0x8000100F, sys::WBTOOL);
    PutTag(icon, 0x8000100B, "DOSDEV=CD0");
    PutTag(icon, 0x8000100B, "(Icon \xa9 2024 Quirlin)");
    return PngFile(icon, 0x40) + PngFile(std::nullopt, 0xC0);
}

std::string MadeDamagedIcon() {
    std::string bytes = MadeClassicToolIcon();
    // The whole icon is parsed only to find the array, so it must parse before the damage is done.
    sys::DiskObjectHandle icon = sys::ParseIcon(bytes);
    // Skips the array's head, the first entry's length, its text and its zero byte: for
    // "DONOTWAIT" 4 + 4 + 9 + 1 = 18 bytes past the start of the array.
    const std::size_t second = icon->layout.toolTypesStart + 4 + 4 + icon->toolTypes[0].size() + 1;
    // Four bytes replace four, so nothing else moves. The characters "00" and two zero bytes read
    // as 0x30300000, far more than the icon holds.
    bytes.replace(second, 4, std::string("00\0\0", 4));
    return bytes;
}

std::uint32_t LongIn(const std::string& bytes, std::size_t at) {
    // The step through unsigned char keeps a byte such as 0xE3 from being sign-extended and
    // spoiling the bytes above it. Reading past the end throws std::out_of_range through at().
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i))); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// GoogleTest finds this by the argument's type and prints the name instead of the struct's raw
// bytes.
void PrintTo(const SampleIcon& s, std::ostream* os) { *os << s.name; }

const std::vector<SampleIcon>& MadeIcons() {
    // The values are set by hand from the makers above, so a changed maker needs its row changed
    // too. The FORM of the second row is 8 for its head, 4 for "ICON", 14 for FACE and 44 for IMAG
    // (8 + 35 and a pad byte): 70 bytes.
    static const std::vector<SampleIcon> icons = {
        {"made_tool_classic", MadeClassicToolIcon, IconFamily::Classic, sys::WBTOOL, std::nullopt, 3, "DONOTWAIT",
         "HOME=H\xe4user \xa9", 0, 0},
        {"made_project_glowicon", MadeGlowIcon, IconFamily::Classic, sys::WBPROJECT, "SYS:Utilities/MultiView", 0, "",
         "", 0, 8 + 4 + 14 + 44},
        {"made_project_newicons", MadeNewIcon, IconFamily::Classic, sys::WBPROJECT, "MultiView", 7, "FILETYPE=text",
         kMadeNewIconsLast, 6, 0},
        {"made_drawer_rev0_zero_trailer", MadeDrawerIcon, IconFamily::Classic, sys::WBDRAWER, std::nullopt, 0, "", "",
         0, 6},
        {"made_png_tool_two_images", MadePngToolIcon, IconFamily::Png, sys::WBTOOL, std::nullopt, 2, "DOSDEV=CD0",
         "(Icon \xa9 2024 Quirlin)", 0, kPngFileBytes},
        {"made_png_project_no_type", MadePngProjectIcon, IconFamily::Png, 0, "SYS:Utilities/MultiView", 0, "", "", 0,
         0},
        {"made_png_without_icon_chunk", MadePngWithoutIconChunk, IconFamily::Png, 0, std::nullopt, 0, "", "", 0, 0},
    };
    return icons;
}

// The last lines of the two NewIcons samples: the image data is bytes of any value.
const std::string kNewIconsLast =
    "IM2=\xb1""\xda"",!f8\xb3""\xcc""\xc1""&8#+\xc0""]\xc9""\xb4"",\xd1""&\xdd""!`8#,!`\xd1""\xb1"",Qf\xd1""#\xd1""P\xe1"
    "\xb1""\xd1""P\xd2""#\xd1""P\xd1""8\xda";
// The literals are split because a hex escape takes in every hex digit after it: "\xb1" directly
// before "B1" would be read as one number too large for a char.
const std::string kNewIconsToolLast =
    "IM2=(dQ!(\xdb""(\xb1""B1(f01\xde""B1(\xb3""\x22""0\xdf""!,@B\xe2""$@\xf1";

const std::vector<SampleIcon>& SharedIcons() {
    // A null maker marks the name as a file name. An empty default tool is not the same as
    // std::nullopt: the first is a string of no characters, the second no string at all.
    static const std::vector<SampleIcon> icons = {
        {"tool_classic_tooltypes.info", nullptr, IconFamily::Classic, sys::WBTOOL, std::nullopt, 5, "(EDIT)",
         "(PUBSCREEN=<public screen name>)", 0, 0},
        {"tool_glowicon_tooltypes.info", nullptr, IconFamily::Classic, sys::WBTOOL, std::nullopt, 13, "(USER=John Doe)",
         "(NOCATALOG)", 0, 5200},
        {"tool_os4_argb_tooltypes.info", nullptr, IconFamily::Classic, sys::WBTOOL, std::nullopt, 13, "(USER=John Doe)",
         "(NOCATALOG)", 0, 14224},
        {"tool_empty_tooltype_aros_written.info", nullptr, IconFamily::Classic, sys::WBTOOL, std::nullopt, 1, "", "", 0,
         1254},
        {"project_classic_deftool_zero_tooltypes.info", nullptr, IconFamily::Classic, sys::WBPROJECT, "MultiView", 0,
         "", "", 0, 0},
        {"project_glowicon_installer.info", nullptr, IconFamily::Classic, sys::WBPROJECT, "Installer", 2, "APPNAME=YAM",
         "MINUSER=AVERAGE", 0, 1384},
        {"project_rev0_drawerdata_zero_trailer.info", nullptr, IconFamily::Classic, sys::WBPROJECT, "", 1,
         ">>>>>>>> Icon by Etto <<<<<<<<", ">>>>>>>> Icon by Etto <<<<<<<<", 0, 6},
        {"drawer_classic_os2.info", nullptr, IconFamily::Classic, sys::WBDRAWER, std::nullopt, 0, "", "", 0, 0},
        {"drawer_os4_argb_8plane.info", nullptr, IconFamily::Classic, sys::WBDRAWER, std::nullopt, 0, "", "", 0, 14360},
        {"disk_os13_rev0.info", nullptr, IconFamily::Classic, sys::WBDISK, "SYS:System/DiskCopy", 0, "", "", 0, 0},
        {"newicons_project.info", nullptr, IconFamily::Classic, sys::WBPROJECT, "sys:Utilities/MultiView", 18, " ",
         kNewIconsLast, 18, 0},
        {"newicons_tool_no_image_flag.info", nullptr, IconFamily::Classic, sys::WBTOOL, std::nullopt, 13, " ",
         kNewIconsToolLast, 13, 0},
        {"png_tool_one_image.info", nullptr, IconFamily::Png, 0, std::nullopt, 1, "DOSDEV=CD0", "DOSDEV=CD0", 0, 0},
        {"png_tool_two_images.info", nullptr, IconFamily::Png, sys::WBTOOL, std::nullopt, 1,
         "(SadJesterIcon by Bruno Vaccaro)", "(SadJesterIcon by Bruno Vaccaro)", 0, 4698},
        {"png_project_deftool_no_type.info", nullptr, IconFamily::Png, 0, "SYS:Utilities/MultiView", 0, "", "", 0, 0},
        {"png_drawer_two_icon_chunks.info", nullptr, IconFamily::Png, sys::WBDRAWER, std::nullopt, 1,
         "(Icon \xa9" "2007 Ken Lester)", "(Icon \xa9" "2007 Ken Lester)", 0, 4101},
    };
    return icons;
}

std::string SampleBytes(const SampleIcon& s) {
    return s.make ? s.make() : ReadFile(SharedPath(std::string("icons/") + s.name));
}

std::string SampleTestName(const testing::TestParamInfo<SampleIcon>& info) {
    const std::string name = info.param.name;
    // A name without a dot is kept whole, as find then gives npos. GoogleTest allows no dots in
    // test names, so "disk_os13_rev0.info" becomes "disk_os13_rev0".
    return name.substr(0, name.find('.'));
}

// The made icons need no folder, so their tests run everywhere.
void SampleIconTest::SetUp() {
    if (!GetParam().make)
        QUIRLIN_SKIP_WITHOUT_SHARED("icons");
}

const std::vector<SampleIcon>& IconsOf(IconSet set) { return set == IconSet::Made ? MadeIcons() : SharedIcons(); }

// The check comes before the test body, so that no file of the shared table is read when the
// folder is missing.
void IconSetTest::SetUp() {
    if (GetParam() == IconSet::Shared)
        QUIRLIN_SKIP_WITHOUT_SHARED("icons");
}

void PrintTo(IconSet set, std::ostream* os) { *os << (set == IconSet::Made ? "Made" : "Shared"); }

std::string IconSetTestName(const testing::TestParamInfo<IconSet>& info) {
    return info.param == IconSet::Made ? "Made" : "Shared";
}

}  // namespace quirlin::test
