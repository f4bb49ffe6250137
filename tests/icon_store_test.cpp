// Icons: the real sample icons read and rewritten byte for byte outside their
// tooltypes, damaged files never taken for icons nor overwritten, the default icon.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <sys/stat.h>

#include "system/default_icon.h"
#include "system/icon_store.h"
#include "tests/support/scratch_dir.h"

namespace sys {
namespace {

using quirlin::test::ReadFile;
using quirlin::test::ScratchDir;
using quirlin::test::SharedPath;
using quirlin::test::WriteFile;

std::string Sample(const std::string& file) { return ReadFile(SharedPath("icons/" + file)); }

std::uint32_t LongIn(const std::string& bytes, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i))); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

struct SampleIcon {
    const char* file;
    IconFamily family;
    int type;                                  // 0: a PNG icon without type attribute
    std::optional<std::string> defaultTool;
    std::size_t toolTypeCount;
    std::string firstToolType, lastToolType;   // when there is at least one
    std::size_t newIconsEntries;               // the image entries a rewrite keeps
    std::size_t keptEnd;                       // bytes before the end that are not the icon's own: FORM ICON, second PNG, stray bytes
};

// The last lines of the two NewIcons samples: the image data is bytes of any value.
const std::string kNewIconsLast =
    "IM2=\xb1""\xda"",!f8\xb3""\xcc""\xc1""&8#+\xc0""]\xc9""\xb4"",\xd1""&\xdd""!`8#,!`\xd1""\xb1"",Qf\xd1""#\xd1""P\xe1"
    "\xb1""\xd1""P\xd2""#\xd1""P\xd1""8\xda";
const std::string kNewIconsToolLast =
    "IM2=(dQ!(\xdb""(\xb1""B1(f01\xde""B1(\xb3""\x22""0\xdf""!,@B\xe2""$@\xf1";

const SampleIcon kSamples[] = {
    {"tool_classic_tooltypes.info", IconFamily::Classic, WBTOOL, std::nullopt, 5, "(EDIT)",
     "(PUBSCREEN=<public screen name>)", 0, 0},
    {"tool_glowicon_tooltypes.info", IconFamily::Classic, WBTOOL, std::nullopt, 13, "(USER=John Doe)", "(NOCATALOG)", 0,
     5200},
    {"tool_os4_argb_tooltypes.info", IconFamily::Classic, WBTOOL, std::nullopt, 13, "(USER=John Doe)", "(NOCATALOG)", 0,
     14224},
    {"tool_empty_tooltype_aros_written.info", IconFamily::Classic, WBTOOL, std::nullopt, 1, "", "", 0, 1254},
    {"project_classic_deftool_zero_tooltypes.info", IconFamily::Classic, WBPROJECT, "MultiView", 0, "", "", 0, 0},
    {"project_glowicon_installer.info", IconFamily::Classic, WBPROJECT, "Installer", 2, "APPNAME=YAM", "MINUSER=AVERAGE",
     0, 1384},
    {"project_rev0_drawerdata_zero_trailer.info", IconFamily::Classic, WBPROJECT, "", 1,
     ">>>>>>>> Icon by Etto <<<<<<<<", ">>>>>>>> Icon by Etto <<<<<<<<", 0, 6},
    {"drawer_classic_os2.info", IconFamily::Classic, WBDRAWER, std::nullopt, 0, "", "", 0, 0},
    {"drawer_os4_argb_8plane.info", IconFamily::Classic, WBDRAWER, std::nullopt, 0, "", "", 0, 14360},
    {"disk_os13_rev0.info", IconFamily::Classic, WBDISK, "SYS:System/DiskCopy", 0, "", "", 0, 0},
    {"newicons_project.info", IconFamily::Classic, WBPROJECT, "sys:Utilities/MultiView", 18, " ", kNewIconsLast, 18, 0},
    {"newicons_tool_no_image_flag.info", IconFamily::Classic, WBTOOL, std::nullopt, 13, " ",
     kNewIconsToolLast, 13, 0},
    {"png_tool_one_image.info", IconFamily::Png, 0, std::nullopt, 1, "DOSDEV=CD0", "DOSDEV=CD0", 0, 0},
    {"png_tool_two_images.info", IconFamily::Png, WBTOOL, std::nullopt, 1, "(SadJesterIcon by Bruno Vaccaro)",
     "(SadJesterIcon by Bruno Vaccaro)", 0, 4698},
    {"png_project_deftool_no_type.info", IconFamily::Png, 0, "SYS:Utilities/MultiView", 0, "", "", 0, 0},
    {"png_drawer_two_icon_chunks.info", IconFamily::Png, WBDRAWER, std::nullopt, 1, "(Icon \xa9" "2007 Ken Lester)",
     "(Icon \xa9" "2007 Ken Lester)", 0, 4101},
};

void PrintTo(const SampleIcon& s, std::ostream* os) { *os << s.file; }

class SampleIconTest : public testing::TestWithParam<SampleIcon> {};

TEST_P(SampleIconTest, ReadsTypeDefaultToolAndToolTypes) {
    const SampleIcon& s = GetParam();
    ScratchDir dir;
    WriteFile(dir / "thing.info", Sample(s.file));
    DiskObjectHandle icon = GetIconTags((dir / "thing").c_str(), true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->layout.family, s.family);
    EXPECT_EQ(icon->type, s.type);
    EXPECT_EQ(icon->defaultTool, s.defaultTool);
    ASSERT_EQ(icon->toolTypes.size(), s.toolTypeCount);
    if (s.toolTypeCount > 0) {
        EXPECT_EQ(icon->toolTypes.front(), s.firstToolType);
        EXPECT_EQ(icon->toolTypes.back(), s.lastToolType);
    }
    EXPECT_EQ(icon->toolTypes.size() - NewIconsStart(icon->toolTypes), s.newIconsEntries);
}

// The part of a classic icon that a rewrite may change is its default tool and
// tooltypes; a PNG icon's is its first "icOn" chunk. Everything before and after
// must come out as it went in.
struct ChangedPart {
    std::size_t start, end;
};

ChangedPart ChangedPartOf(const DiskObject& icon) {
    if (icon.layout.family == IconFamily::Png)
        return {icon.layout.chunkStart, icon.layout.chunkEnd};
    return {icon.layout.defaultToolStart, icon.layout.toolTypesEnd};
}

TEST_P(SampleIconTest, RewrittenHoldsTheNewToolTypesAndEveryOtherByte) {
    const SampleIcon& s = GetParam();
    ScratchDir dir;
    const std::string original = Sample(s.file);
    WriteFile(dir / "thing.info", original);
    DiskObjectHandle icon = GetIconTags((dir / "thing").c_str(), true);
    ASSERT_TRUE(icon);
    std::vector<std::string> oldEntries = icon->toolTypes;

    const std::vector<std::string> fresh = {"SMARTWRAP", "(NOAUTO)", "CSS=a=b c", "BAR=", "HOME=H\xe4user \xa9"};
    icon->toolTypes = fresh;
    ASSERT_TRUE(PutIconTags((dir / "thing").c_str(), *icon));

    const std::string rewritten = ReadFile(dir / "thing.info");
    DiskObjectHandle again = ParseIcon(rewritten);
    ASSERT_TRUE(again);
    std::vector<std::string> expected = fresh;
    expected.insert(expected.end(), oldEntries.end() - static_cast<std::ptrdiff_t>(s.newIconsEntries), oldEntries.end());
    EXPECT_EQ(again->toolTypes, expected);
    EXPECT_EQ(again->type, s.type);
    EXPECT_EQ(again->defaultTool, s.defaultTool);

    ChangedPart before = ChangedPartOf(*icon), after = ChangedPartOf(*again);
    EXPECT_EQ(before.start, after.start);
    std::string head = original.substr(0, before.start), newHead = rewritten.substr(0, after.start);
    if (s.family == IconFamily::Classic && LongIn(original, 0x36) == 0) {
        // A tooltype array appears where there was none: only its presence field changes.
        EXPECT_NE(LongIn(newHead, 0x36), 0u);
        newHead.replace(0x36, 4, head.substr(0x36, 4));
    }
    EXPECT_EQ(newHead, head);
    EXPECT_EQ(rewritten.substr(after.end), original.substr(before.end));
    ASSERT_GE(rewritten.size(), s.keptEnd);
    EXPECT_EQ(rewritten.substr(rewritten.size() - s.keptEnd), original.substr(original.size() - s.keptEnd));

    // The size tells that the array holds exactly these entries, in the stored encoding.
    if (s.family == IconFamily::Classic) {
        std::size_t arrayBytes = 4;
        for (const std::string& entry : expected)
            arrayBytes += 4 + entry.size() + 1;
        EXPECT_EQ(again->layout.toolTypesEnd - again->layout.toolTypesStart, arrayBytes);
    }
}

TEST_P(SampleIconTest, MadeAProjectItTakesTypeAndDefaultToolAndKeepsTheRest) {
    const SampleIcon& s = GetParam();
    ScratchDir dir;
    const std::string original = Sample(s.file);
    WriteFile(dir / "thing.info", original);
    DiskObjectHandle icon = GetIconTags((dir / "thing").c_str(), true);
    ASSERT_TRUE(icon);
    DiskObject before = *icon;
    icon->type = WBPROJECT;
    icon->defaultTool = "quirlin";
    icon->toolTypes = {"FILE=x.guide"};
    ASSERT_TRUE(PutIconTags((dir / "thing").c_str(), *icon));
    DiskObjectHandle again = GetIconTags((dir / "thing").c_str(), true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->type, WBPROJECT);
    EXPECT_EQ(again->defaultTool, "quirlin");
    EXPECT_EQ(again->toolTypes.front(), "FILE=x.guide");
    const std::string rewritten = again->layout.bytes;
    if (s.family == IconFamily::Png) {
        // Every other attribute stays, in its order.
        std::vector<IconAttribute> kept, keptAgain;
        for (const IconAttribute& a : before.layout.attributes)
            if (a.tag != 0x8000100B && a.tag != 0x8000100A && a.tag != 0x8000100F)
                kept.push_back(a);
        for (const IconAttribute& a : again->layout.attributes)
            if (a.tag != 0x8000100B && a.tag != 0x8000100A && a.tag != 0x8000100F)
                keptAgain.push_back(a);
        ASSERT_EQ(kept.size(), keptAgain.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].tag, keptAgain[i].tag);
            EXPECT_EQ(kept[i].value, keptAgain[i].value);
        }
        EXPECT_EQ(rewritten.substr(0, before.layout.chunkStart), original.substr(0, before.layout.chunkStart));
        EXPECT_EQ(rewritten.substr(again->layout.chunkEnd), original.substr(before.layout.chunkEnd));
    } else {
        // Only the type byte and the presence fields of the header may differ.
        std::string head = original.substr(0, 78), newHead = rewritten.substr(0, 78);
        EXPECT_EQ(newHead[0x30], 4);
        newHead[0x30] = head[0x30];
        EXPECT_NE(LongIn(newHead, 0x32), 0u);
        EXPECT_NE(LongIn(newHead, 0x36), 0u);
        for (std::size_t field : {0x32, 0x36})
            if (LongIn(head, field) != 0)
                EXPECT_EQ(newHead.substr(field, 4), head.substr(field, 4));
            else
                newHead.replace(field, 4, head.substr(field, 4));
        EXPECT_EQ(newHead, head);
        EXPECT_EQ(rewritten.substr(78, before.layout.defaultToolStart - 78),
                  original.substr(78, before.layout.defaultToolStart - 78));
        EXPECT_EQ(rewritten.substr(again->layout.toolTypesEnd), original.substr(before.layout.toolTypesEnd));
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleIconTest, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<SampleIcon>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

TEST(IconStore, UnchangedIconIsWrittenBackByteForByte) {
    for (const SampleIcon& s : kSamples) {
        std::string original = Sample(s.file);
        DiskObjectHandle icon = ParseIcon(original);
        ASSERT_TRUE(icon) << s.file;
        EXPECT_EQ(EncodeIcon(*icon), original) << s.file;
    }
}

TEST(IconStore, NewIconsImageStaysAfterTheNewEntriesOnlyOnce) {
    DiskObjectHandle icon = ParseIcon(Sample("newicons_project.info"));
    ASSERT_TRUE(icon);
    std::vector<std::string> image = icon->toolTypes;
    // Handing the image back in the new entries must not store it twice.
    icon->toolTypes.insert(icon->toolTypes.begin(), "NEW");
    DiskObjectHandle again = ParseIcon(EncodeIcon(*icon));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->toolTypes.size(), image.size() + 1);
    EXPECT_EQ(std::vector<std::string>(again->toolTypes.begin() + 1, again->toolTypes.end()), image);
}

struct NotAnIcon {
    const char* what;
    std::string bytes;
};

std::string PngWithBadIconCrc() {
    std::string bytes = Sample("png_tool_one_image.info");
    DiskObjectHandle icon = ParseIcon(bytes);
    bytes[icon->layout.chunkEnd - 1] = static_cast<char>(bytes[icon->layout.chunkEnd - 1] ^ 1);
    return bytes;
}

std::string ClassicWith(std::size_t at, std::string replacement) {
    std::string bytes = Sample("tool_classic_tooltypes.info");
    bytes.replace(at, replacement.size(), replacement);
    return bytes;
}

const NotAnIcon kNotIcons[] = {
    {"the damaged sample", Sample("corrupt_bad_string_lengths.info")},
    {"a GNU Info manual", "This is grep.info, produced by makeinfo version 6.8 from grep.texi.\n\x1f\nFile: grep.info"},
    {"an empty file", ""},
    {"a bare magic", std::string("\xe3\x10\x00\x01", 4)},
    {"an image 60000 pixels wide", ClassicWith(0x4E + 4, std::string("\xea\x60", 2))},
    {"an image of 9 planes", ClassicWith(0x4E + 8, std::string("\x00\x09", 2))},
    {"a tooltype count of a billion", ClassicWith(514, std::string("\xee\x6b\x28\x00", 4))},
    {"a tooltype without its end", ClassicWith(617 - 1, "x")},
    {"an icOn chunk with a wrong CRC", PngWithBadIconCrc()},
    {"a PNG signature alone", std::string("\x89PNG\r\n\x1a\n", 8)},
};

TEST(IconStore, DamagedOrForeignFileIsNoIconAndIsLeftUntouchedByAWrite) {
    for (const NotAnIcon& c : kNotIcons) {
        ScratchDir dir;
        WriteFile(dir / "thing.info", c.bytes);
        EXPECT_FALSE(GetIconTags((dir / "thing").c_str(), true)) << c.what;
        EXPECT_FALSE(GetIconTags((dir / "thing").c_str(), false)) << c.what;
        DiskObjectHandle icon = DefaultProjectIcon();
        icon->toolTypes = {"NEW"};
        std::string why;
        EXPECT_FALSE(PutIconTags((dir / "thing").c_str(), *icon, &why)) << c.what;
        EXPECT_NE(why.find("left as it was"), std::string::npos) << c.what;
        EXPECT_EQ(ReadFile(dir / "thing.info"), c.bytes) << c.what;
        EXPECT_FALSE(quirlin::test::FileExists(dir / "thing.info.tmp")) << c.what;
    }
}

TEST(IconStore, MissingIconIsNothingOrTheDefaultProjectIcon) {
    ScratchDir dir;
    EXPECT_FALSE(GetIconTags((dir / "none").c_str(), true));
    DiskObjectHandle icon = GetIconTags((dir / "none").c_str(), false);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->type, WBPROJECT);
    EXPECT_FALSE(icon->defaultTool);
    EXPECT_TRUE(icon->toolTypes.empty());
    EXPECT_EQ(icon->layout.bytes, DefaultProjectIconBytes());
    // A directory of that name is no icon, and no default one either.
    std::filesystem::create_directory(dir / "drawer.info");
    EXPECT_FALSE(GetIconTags((dir / "drawer").c_str(), false));
}

TEST(IconStore, DefaultIconIsAValidTwoPlaneProjectIcon) {
    const std::string bytes = DefaultProjectIconBytes();
    ASSERT_GE(bytes.size(), 98u);
    EXPECT_EQ(LongIn(bytes, 0), 0xE3100001u);
    EXPECT_EQ(bytes[0x30], 4);
    EXPECT_NE(LongIn(bytes, 0x16), 0u);                       // an image
    EXPECT_EQ(LongIn(bytes, 0x1A), 0u);                       // no second one
    std::uint32_t width = LongIn(bytes, 0x4E + 4) >> 16, height = LongIn(bytes, 0x4E + 4) & 0xFFFF;
    std::uint32_t depth = LongIn(bytes, 0x4E + 8) >> 16;
    EXPECT_EQ(depth, 2u);
    EXPECT_EQ(LongIn(bytes, 0x0C), width << 16 | height);     // the gadget is the image
    EXPECT_EQ(bytes.size(), 78 + 20 + depth * height * ((width + 15) / 16) * 2);
    // It is not a blank: every pen of the palette is used.
    std::string planes = bytes.substr(98);
    std::size_t planeBytes = planes.size() / 2;
    bool pens[4] = {};
    for (std::size_t i = 0; i < planeBytes; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            int pen = ((planes[i] >> bit) & 1) | (((planes[planeBytes + i] >> bit) & 1) << 1);
            pens[pen] = true;
        }
    EXPECT_TRUE(pens[0] && pens[1] && pens[2] && pens[3]);

    // With tooltypes and a default tool it is the minimal icon of the format.
    DiskObjectHandle icon = DefaultProjectIcon();
    icon->defaultTool = "mytool";
    icon->toolTypes = {"NAME=value", "SWITCH"};
    std::string written = EncodeIcon(*icon);
    EXPECT_EQ(written.substr(bytes.size()),
              std::string("\0\0\0\x07mytool\0\0\0\0\x0c\0\0\0\x0bNAME=value\0\0\0\0\x07SWITCH\0", 41));
}

TEST(IconStore, ToolTypeTextIsStoredAsItsOwnBytes) {
    DiskObjectHandle icon = DefaultProjectIcon();
    icon->toolTypes = {"HOME=H\xe4user"};
    std::string bytes = EncodeIcon(*icon);
    EXPECT_NE(bytes.find(std::string("\0\0\0\x0cHOME=H\xe4user\0", 16)), std::string::npos);
}

TEST(IconStore, FailedWriteLeavesTheOldIcon) {
    ScratchDir dir;
    const std::string original = Sample("tool_classic_tooltypes.info");
    WriteFile(dir / "thing.info", original);
    // A drawer in the place of the temporary file makes the write fail.
    std::filesystem::create_directories(dir / "thing.info.tmp/inside");
    DiskObjectHandle icon = GetIconTags((dir / "thing").c_str(), true);
    ASSERT_TRUE(icon);
    icon->toolTypes = {"NEW"};
    std::string why;
    EXPECT_FALSE(PutIconTags((dir / "thing").c_str(), *icon, &why));
    EXPECT_NE(why.find("thing.info.tmp"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "thing.info"), original);
}

TEST(IconStore, RewriteKeepsTheFileModeAndALinkStaysALink) {
    ScratchDir dir;
    WriteFile(dir / "real.info", Sample("tool_classic_tooltypes.info"));
    ::chmod((dir / "real.info").c_str(), 0640);
    std::filesystem::create_symlink("real.info", dir / "link.info");
    DiskObjectHandle icon = GetIconTags((dir / "link").c_str(), true);
    ASSERT_TRUE(icon);
    icon->toolTypes = {"NEW"};
    ASSERT_TRUE(PutIconTags((dir / "link").c_str(), *icon));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.info"));
    struct stat st;
    ASSERT_EQ(::stat((dir / "real.info").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(GetIconTags((dir / "real").c_str(), true)->toolTypes, std::vector<std::string>{"NEW"});
}

struct FindCase {
    const char* name;
    const char* expected;   // null: not found
};

TEST(IconStore, FindToolTypeMatchesTheWholeNamePartIgnoringCase) {
    const std::vector<std::string> entries = {"(CSS=off)", "FILETYPE=text|ILBM", "DONOTWAIT", "NAMEXYZ=1",
                                              "BAR=", "X=a=b", "bar=second", "=nameless", ""};
    const FindCase cases[] = {
        {"filetype", "text|ILBM"}, {"FILETYPE", "text|ILBM"}, {"DONOTWAIT", ""}, {"NAME", nullptr},
        {"NAMEXYZ", "1"},          {"BAR", ""},               {"X", "a=b"},      {"CSS", nullptr},
        {"(CSS", nullptr},         {"text", nullptr},         {"FILE", nullptr}, {"", "nameless"},
    };
    for (const FindCase& c : cases) {
        const char* found = FindToolType(entries, c.name);
        EXPECT_STREQ(found, c.expected) << c.name;   // both null, or the same text
    }
    // The value is the entry's own text, not a copy.
    EXPECT_EQ(FindToolType(entries, "X"), entries[5].c_str() + 2);
}

TEST(IconStore, Crc32IsThePngOne) {
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32("IEND"), 0xAE426082u);
}

// Where the bytes that make up the icon end: a cut before it can no longer be an icon.
std::size_t EssentialEnd(const SampleIcon& s, const std::string& bytes) { return bytes.size() - s.keptEnd; }

TEST(IconStore, EveryTruncationOfEverySampleIsNoIconOrAValidOne) {
    for (const SampleIcon& s : kSamples) {
        const std::string bytes = Sample(s.file);
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            DiskObjectHandle icon = ParseIcon(std::string_view(bytes).substr(0, length));
            if (length < EssentialEnd(s, bytes)) {
                EXPECT_FALSE(icon) << s.file << " cut at " << length;
                continue;
            }
            ASSERT_TRUE(icon) << s.file << " cut at " << length;
            EXPECT_EQ(icon->toolTypes.size(), s.toolTypeCount);
        }
    }
    const std::string damaged = Sample("corrupt_bad_string_lengths.info");
    for (std::size_t length = 0; length <= damaged.size(); ++length)
        EXPECT_FALSE(ParseIcon(std::string_view(damaged).substr(0, length))) << length;
}

TEST(IconStore, RandomCorruptionsReadAsNoIconOrAsAnIconThatRewritesCleanly) {
    std::mt19937 random(20040904);
    int valid = 0, invalid = 0;
    for (const SampleIcon& s : kSamples) {
        const std::string original = Sample(s.file);
        std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255), count(1, 8);
        for (int round = 0; round < 300; ++round) {
            std::string bytes = original;
            for (int n = count(random); n > 0; --n)
                bytes[position(random)] = static_cast<char>(byte(random));
            DiskObjectHandle icon = ParseIcon(bytes);
            if (!icon) {
                ++invalid;
                continue;
            }
            ++valid;
            icon->type = WBPROJECT;
            icon->defaultTool = "quirlin";
            icon->toolTypes = {"FILE=a", "(TO=)"};
            DiskObjectHandle again = ParseIcon(EncodeIcon(*icon));
            ASSERT_TRUE(again) << s.file << " round " << round;
            EXPECT_EQ(std::vector<std::string>(again->toolTypes.begin(), again->toolTypes.begin() + 2),
                      icon->toolTypes);
            EXPECT_EQ(again->defaultTool, "quirlin");
        }
    }
    // Both outcomes occur, or the corruptions did not reach the parsed parts.
    EXPECT_GT(valid, 0);
    EXPECT_GT(invalid, 0);
}

}  // namespace
}  // namespace sys
