// The icon formats as bytes: icons made here and the real sample icons written
// back byte for byte, a NewIcons image kept once, every cut or corruption read as
// no icon or as one that rewrites cleanly, the default icon, the tooltype lookup
// and the PNG CRC.

#include <gtest/gtest.h>

#include <random>

#include "system/default_icon.h"
#include "system/icon_format.h"
#include "tests/support/icon_samples.h"
#include "tests/support/scratch_dir.h"

namespace sys {
namespace {

using quirlin::test::IconSet;
using quirlin::test::IconSetTest;
using quirlin::test::IconsOf;
using quirlin::test::LongIn;
using quirlin::test::SampleBytes;
using quirlin::test::SampleIcon;

// An icon that parses part of the way: no prefix of it, nor the whole, is an icon.
std::string DamagedIcon(IconSet set) {
    return set == IconSet::Made ? quirlin::test::MadeDamagedIcon()
                                : quirlin::test::ReadFile(quirlin::test::SharedPath("icons/corrupt_bad_string_lengths.info"));
}

TEST_P(IconSetTest, UnchangedIconIsWrittenBackByteForByte) {
    for (const SampleIcon& s : IconsOf(GetParam())) {
        std::string original = SampleBytes(s);
        DiskObjectHandle icon = ParseIcon(original);
        ASSERT_TRUE(icon) << s.name;
        EXPECT_EQ(EncodeIcon(*icon), original) << s.name;
    }
}

TEST_P(IconSetTest, NewIconsImageStaysAfterTheNewEntriesOnlyOnce) {
    int newIcons = 0;
    for (const SampleIcon& s : IconsOf(GetParam())) {
        if (s.newIconsEntries == 0)
            continue;
        ++newIcons;
        DiskObjectHandle icon = ParseIcon(SampleBytes(s));
        ASSERT_TRUE(icon) << s.name;
        std::vector<std::string> old = icon->toolTypes;
        // Handing the image back in the new entries must not store it twice.
        icon->toolTypes.insert(icon->toolTypes.begin(), "NEW");
        DiskObjectHandle again = ParseIcon(EncodeIcon(*icon));
        ASSERT_TRUE(again) << s.name;
        ASSERT_EQ(again->toolTypes.size(), old.size() + 1) << s.name;
        EXPECT_EQ(std::vector<std::string>(again->toolTypes.begin() + 1, again->toolTypes.end()), old) << s.name;
    }
    EXPECT_GT(newIcons, 0);
}

// Where the bytes that make up the icon end: a cut before it can no longer be an icon.
std::size_t EssentialEnd(const SampleIcon& s, const std::string& bytes) { return bytes.size() - s.keptEnd; }

TEST_P(IconSetTest, EveryTruncationIsNoIconOrAValidOne) {
    for (const SampleIcon& s : IconsOf(GetParam())) {
        const std::string bytes = SampleBytes(s);
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            DiskObjectHandle icon = ParseIcon(std::string_view(bytes).substr(0, length));
            if (length < EssentialEnd(s, bytes)) {
                EXPECT_FALSE(icon) << s.name << " cut at " << length;
                continue;
            }
            ASSERT_TRUE(icon) << s.name << " cut at " << length;
            EXPECT_EQ(icon->toolTypes.size(), s.toolTypeCount);
        }
    }
    const std::string damaged = DamagedIcon(GetParam());
    ASSERT_FALSE(damaged.empty());
    for (std::size_t length = 0; length <= damaged.size(); ++length)
        EXPECT_FALSE(ParseIcon(std::string_view(damaged).substr(0, length))) << length;
}

TEST_P(IconSetTest, RandomCorruptionsReadAsNoIconOrAsAnIconThatRewritesCleanly) {
    std::mt19937 random(20040904);
    int valid = 0, invalid = 0;
    for (const SampleIcon& s : IconsOf(GetParam())) {
        const std::string original = SampleBytes(s);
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
            ASSERT_TRUE(again) << s.name << " round " << round;
            EXPECT_EQ(std::vector<std::string>(again->toolTypes.begin(), again->toolTypes.begin() + 2),
                      icon->toolTypes);
            EXPECT_EQ(again->defaultTool, "quirlin");
        }
    }
    // Both outcomes occur, or the corruptions did not reach the parsed parts.
    EXPECT_GT(valid, 0);
    EXPECT_GT(invalid, 0);
}

INSTANTIATE_TEST_SUITE_P(Icons, IconSetTest, testing::Values(IconSet::Made, IconSet::Shared),
                         quirlin::test::IconSetTestName);

TEST(IconFormat, DefaultIconIsAValidTwoPlaneProjectIcon) {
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

TEST(IconFormat, ToolTypeTextIsStoredAsItsOwnBytes) {
    DiskObjectHandle icon = DefaultProjectIcon();
    icon->toolTypes = {"HOME=H\xe4user"};
    std::string bytes = EncodeIcon(*icon);
    EXPECT_NE(bytes.find(std::string("\0\0\0\x0cHOME=H\xe4user\0", 16)), std::string::npos);
}

struct FindCase {
    const char* name;
    const char* expected;   // null: not found
};

TEST(IconFormat, FindToolTypeMatchesTheWholeNamePartIgnoringCase) {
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

TEST(IconFormat, Crc32IsThePngOne) {
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32("IEND"), 0xAE426082u);
}

}  // namespace
}  // namespace sys
