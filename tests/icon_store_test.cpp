// Icon files: icons made here and the real sample icons read, and rewritten byte
// for byte outside their tooltypes; damaged files never taken for icons nor
// overwritten; the default icon for a file that has none; atomic replacement.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "system/default_icon.h"
#include "system/icon_store.h"
#include "tests/support/icon_samples.h"
#include "tests/support/scratch_dir.h"

namespace sys {
namespace {

using quirlin::test::IconSet;
using quirlin::test::IconSetTest;
using quirlin::test::LongIn;
using quirlin::test::ReadFile;
using quirlin::test::SampleBytes;
using quirlin::test::SampleIcon;
using quirlin::test::SampleIconTest;
using quirlin::test::ScratchDir;
using quirlin::test::SharedPath;
using quirlin::test::WriteFile;

std::string Sample(const std::string& file) { return ReadFile(SharedPath("icons/" + file)); }

TEST_P(SampleIconTest, ReadsTypeDefaultToolAndToolTypes) {
    const SampleIcon& s = GetParam();
    ScratchDir dir;
    WriteFile(dir / "thing.info", SampleBytes(s));
    // The name is given without ".info". True asks for a null handle if there is no such file;
    // false would give the default icon instead.
    DiskObjectHandle icon = GetIconTags((dir / "thing").c_str(), true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->layout.family, s.family);
    EXPECT_EQ(icon->type, s.type);
    EXPECT_EQ(icon->defaultTool, s.defaultTool);
    // This must stop the test on a mismatch, because front() and back() below are undefined on an
    // empty vector.
    ASSERT_EQ(icon->toolTypes.size(), s.toolTypeCount);
    if (s.toolTypeCount > 0) {
        EXPECT_EQ(icon->toolTypes.front(), s.firstToolType);
        EXPECT_EQ(icon->toolTypes.back(), s.lastToolType);
    }
    // The NewIcons entries are the tail of the list. NewIconsStart gives the index of the first
    // one, or the size if there are none, so the difference is their number.
    EXPECT_EQ(icon->toolTypes.size() - NewIconsStart(icon->toolTypes), s.newIconsEntries);
}

// The part of a classic icon that a rewrite may change is its default tool and
// tooltypes; a PNG icon's is its first "icOn" chunk. Everything before and after
// must come out as it went in.
struct ChangedPart {
    // Offsets into the file's bytes: start is the first byte that may change, end the first one
    // after that part.
    std::size_t start, end;
};

// The offsets are valid only for the bytes this icon was parsed from. In a classic icon the
// default tool and the tooltypes are covered as one stretch; in a PNG icon the chunk is covered up
// to and including its CRC.
ChangedPart ChangedPartOf(const DiskObject& icon) {
    if (icon.layout.family == IconFamily::Png)
        return {icon.layout.chunkStart, icon.layout.chunkEnd};
    return {icon.layout.defaultToolStart, icon.layout.toolTypesEnd};
}

TEST_P(SampleIconTest, RewrittenHoldsTheNewToolTypesAndEveryOtherByte) {
    const SampleIcon& s = GetParam();
    ScratchDir dir;
    const std::string original = SampleBytes(s);
    WriteFile(dir / "thing.info", original);
    DiskObjectHandle icon = GetIconTags((dir / "thing").c_str(), true);
    ASSERT_TRUE(icon);
    // Copied before the list is replaced, since the NewIcons entries at its end are needed for the
    // expectation.
    std::vector<std::string> oldEntries = icon->toolTypes;

    // The entries cover a switch, one in parentheses, a value with "=" and a space, an empty value
    // and bytes above 0x7F.
    const std::vector<std::string> fresh = {"SMARTWRAP", "(NOAUTO)", "CSS=a=b c", "BAR=", "HOME=H\xe4user \xa9"};
    icon->toolTypes = fresh;
    ASSERT_TRUE(PutIconTags((dir / "thing").c_str(), *icon));

    const std::string rewritten = ReadFile(dir / "thing.info");
    DiskObjectHandle again = ParseIcon(rewritten);
    ASSERT_TRUE(again);
    std::vector<std::string> expected = fresh;
    // The fresh list has no NewIcons entries, yet the writer must keep the old ones and put them
    // after it. With none in the sample this appends nothing.
    expected.insert(expected.end(), oldEntries.end() - static_cast<std::ptrdiff_t>(s.newIconsEntries), oldEntries.end());
    EXPECT_EQ(again->toolTypes, expected);
    EXPECT_EQ(again->type, s.type);
    EXPECT_EQ(again->defaultTool, s.defaultTool);

    // Each pair of offsets belongs to its own string: before to original, after to rewritten. The
    // starts must agree, but the ends move when the tooltypes change length.
    ChangedPart before = ChangedPartOf(*icon), after = ChangedPartOf(*again);
    EXPECT_EQ(before.start, after.start);
    std::string head = original.substr(0, before.start), newHead = rewritten.substr(0, after.start);
    if (s.family == IconFamily::Classic && LongIn(original, 0x36) == 0) {
        // A tooltype array appears where there was none: only its presence field changes.
        EXPECT_NE(LongIn(newHead, 0x36), 0u);
        // The old zero goes back into the copy, so that the comparison below still covers the rest
        // of the head.
        newHead.replace(0x36, 4, head.substr(0x36, 4));
    }
    EXPECT_EQ(newHead, head);
    EXPECT_EQ(rewritten.substr(after.end), original.substr(before.end));
    // Without this check a file that came out too short would make the unsigned subtraction wrap,
    // and substr would throw.
    ASSERT_GE(rewritten.size(), s.keptEnd);
    EXPECT_EQ(rewritten.substr(rewritten.size() - s.keptEnd), original.substr(original.size() - s.keptEnd));

    // The size tells that the array holds exactly these entries, in the stored encoding.
    if (s.family == IconFamily::Classic) {
        // Four bytes for the count field, then for each entry a four-byte length, its text and a
        // closing zero: "SMARTWRAP" takes 4 + 9 + 1 = 14. Text recoded as UTF-8 would be longer,
        // as 0xE4 and 0xA9 would take two bytes each.
        std::size_t arrayBytes = 4;
        for (const std::string& entry : expected)
            arrayBytes += 4 + entry.size() + 1;
        EXPECT_EQ(again->layout.toolTypesEnd - again->layout.toolTypesStart, arrayBytes);
    }
}

TEST_P(SampleIconTest, MadeAProjectItTakesTypeAndDefaultToolAndKeepsTheRest) {
    const SampleIcon& s = GetParam();
    ScratchDir dir;
    const std::string original = SampleBytes(s);
    WriteFile(dir / "thing.info", original);
    DiskObjectHandle icon = GetIconTags((dir / "thing").c_str(), true);
    ASSERT_TRUE(icon);
    // A full copy, because the icon itself is changed next while the checks below need the
    // attributes and offsets of the original.
    DiskObject before = *icon;
    icon->type = WBPROJECT;
    icon->defaultTool = "quirlin";
    icon->toolTypes = {"FILE=x.guide"};
    ASSERT_TRUE(PutIconTags((dir / "thing").c_str(), *icon));
    DiskObjectHandle again = GetIconTags((dir / "thing").c_str(), true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->type, WBPROJECT);
    EXPECT_EQ(again->defaultTool, "quirlin");
    // Only the first entry is checked, since NewIcons entries of the sample may follow it.
    EXPECT_EQ(again->toolTypes.front(), "FILE=x.guide");
    // layout.bytes is the whole file as it was read back, so the offsets in again->layout fit it.
    const std::string rewritten = again->layout.bytes;
    if (s.family == IconFamily::Png) {
        // Every other attribute stays, in its order.
        std::vector<IconAttribute> kept, keptAgain;
        // The three tags left out are not compared. All the others must match in number, order,
        // tag and value, and the same filter has to be used on both lists.
        for (const IconAttribute& a : before.layout.attributes)
            if (a.tag != 0x8000100B && a.tag != 0x8000100A && a.tag != 0x8000100F)
                kept.push_back(a);
        for (const IconAttribute& a : again->layout.attributes)
            if (a.tag != 0x8000100B && a.tag != 0x8000100A && a.tag != 0x8000100F)
                keptAgain.push_back(a);
        // The loop below indexes both lists by the size of the first, so a difference in size must
        // end the test here.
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
        // 4 is the type byte of a project icon. The old byte is then put back in the copy, so that
        // it does not count in the comparison of the headers.
        EXPECT_EQ(newHead[0x30], 4);
        newHead[0x30] = head[0x30];
        EXPECT_NE(LongIn(newHead, 0x32), 0u);
        EXPECT_NE(LongIn(newHead, 0x36), 0u);
        // A field that was already set must keep its exact value. One that was zero has been
        // filled by the writer, so its zero is restored in the copy before the whole header is
        // compared.
        for (std::size_t field : {0x32, 0x36})
            if (LongIn(head, field) != 0)
                EXPECT_EQ(newHead.substr(field, 4), head.substr(field, 4));
            else
                newHead.replace(field, 4, head.substr(field, 4));
        EXPECT_EQ(newHead, head);
        // The bytes between the header and the default tool, the images among them, must not move
        // or change.
        EXPECT_EQ(rewritten.substr(78, before.layout.defaultToolStart - 78),
                  original.substr(78, before.layout.defaultToolStart - 78));
        EXPECT_EQ(rewritten.substr(again->layout.toolTypesEnd), original.substr(before.layout.toolTypesEnd));
    }
}

// Both instantiations run the same tests, and their different prefixes tell in a failure which set
// of icons the sample came from.
INSTANTIATE_TEST_SUITE_P(Made, SampleIconTest, testing::ValuesIn(quirlin::test::MadeIcons()),
                         quirlin::test::SampleTestName);
INSTANTIATE_TEST_SUITE_P(Shared, SampleIconTest, testing::ValuesIn(quirlin::test::SharedIcons()),
                         quirlin::test::SampleTestName);

// The whole content of a file and a text for the failure message. The bytes are a std::string, as
// many contain zeros.
struct NotAnIcon {
    const char* what;
    std::string bytes;
};

// Overwrites in place without changing the length, so offsets taken from the undamaged icon stay
// valid. The replacement must end within the bytes, or the string would grow.
std::string Patched(std::string bytes, std::size_t at, const std::string& replacement) {
    bytes.replace(at, replacement.size(), replacement);
    return bytes;
}

// Damage done to a classic icon and a PNG icon of the set, and, with the icons
// made here, files that are no icons at all.
std::vector<NotAnIcon> NotIconsOf(IconSet set) {
    const bool made = set == IconSet::Made;
    const std::string classic = made ? quirlin::test::MadeClassicToolIcon() : Sample("tool_classic_tooltypes.info");
    const std::string png = made ? quirlin::test::MadePngToolIcon() : Sample("png_tool_one_image.info");
    // The undamaged icon must parse, as the handle is used without a check. The layout is copied
    // because the handle is gone at the end of the statement.
    const IconLayout classicLayout = ParseIcon(classic)->layout;
    const IconLayout pngLayout = ParseIcon(png)->layout;
    // The first image follows the 78 bytes of the header and, if the field at 0x42 is set, 56
    // bytes more. Its width is then at 78 + 4 = 82 or 134 + 4 = 138, and its depth four bytes
    // further.
    const std::size_t image = 78 + (LongIn(classic, 0x42) != 0 ? 56 : 0);
    // Each patch breaks one thing in an icon that is otherwise valid. 0xEA60 is 60000. The count
    // field holds four times the number of entries plus one, so 0xEE6B2800, four billion, claims
    // nearly a billion tooltypes. The patch before toolTypesEnd replaces the closing zero of the
    // last entry, and the one before chunkEnd flips a single bit of the stored CRC.
    std::vector<NotAnIcon> cases = {
        {"a damaged icon", made ? quirlin::test::MadeDamagedIcon() : Sample("corrupt_bad_string_lengths.info")},
        {"an image 60000 pixels wide", Patched(classic, image + 4, std::string("\xea\x60", 2))},
        {"an image of 9 planes", Patched(classic, image + 8, std::string("\x00\x09", 2))},
        {"a tooltype count of a billion",
         Patched(classic, classicLayout.toolTypesStart, std::string("\xee\x6b\x28\x00", 4))},
        {"a tooltype without its end", Patched(classic, classicLayout.toolTypesEnd - 1, "x")},
        {"an icOn chunk with a wrong CRC",
         Patched(png, pngLayout.chunkEnd - 1, std::string(1, static_cast<char>(png[pngLayout.chunkEnd - 1] ^ 1)))},
    };
    // These files do not depend on the set, so they are added for one set only. The last two begin
    // like real icons and then end.
    if (made) {
        cases.push_back({"a GNU Info manual",
                         "This is grep.info, produced by makeinfo version 6.8 from grep.texi.\n\x1f\nFile: grep.info"});
        cases.push_back({"an empty file", ""});
        cases.push_back({"a bare magic", std::string("\xe3\x10\x00\x01", 4)});
        cases.push_back({"a PNG signature alone", std::string("\x89PNG\r\n\x1a\n", 8)});
    }
    return cases;
}

TEST_P(IconSetTest, DamagedOrForeignFileIsNoIconAndIsLeftUntouchedByAWrite) {
    for (const NotAnIcon& c : NotIconsOf(GetParam())) {
        ScratchDir dir;
        WriteFile(dir / "thing.info", c.bytes);
        EXPECT_FALSE(GetIconTags((dir / "thing").c_str(), true)) << c.what;
        // Asking for a default must not help here: it is given only when the file is missing, or a
        // later write could replace a file that is no icon.
        EXPECT_FALSE(GetIconTags((dir / "thing").c_str(), false)) << c.what;
        // The icon handed in is valid, so the refusal can come only from what the file on disk
        // holds.
        DiskObjectHandle icon = DefaultProjectIcon();
        icon->toolTypes = {"NEW"};
        std::string why;
        EXPECT_FALSE(PutIconTags((dir / "thing").c_str(), *icon, &why)) << c.what;
        EXPECT_NE(why.find("left as it was"), std::string::npos) << c.what;
        EXPECT_EQ(ReadFile(dir / "thing.info"), c.bytes) << c.what;
        EXPECT_FALSE(quirlin::test::FileExists(dir / "thing.info.tmp")) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Icons, IconSetTest, testing::Values(IconSet::Made, IconSet::Shared),
                         quirlin::test::IconSetTestName);

TEST(IconStore, MissingIconIsNothingOrTheDefaultProjectIcon) {
    ScratchDir dir;
    EXPECT_FALSE(GetIconTags((dir / "none").c_str(), true));
    DiskObjectHandle icon = GetIconTags((dir / "none").c_str(), false);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->type, WBPROJECT);
    // The default tool is not set at all, which differs from being an empty text.
    EXPECT_FALSE(icon->defaultTool);
    EXPECT_TRUE(icon->toolTypes.empty());
    EXPECT_EQ(icon->layout.bytes, DefaultProjectIconBytes());
    // A directory of that name is no icon, and no default one either.
    std::filesystem::create_directory(dir / "drawer.info");
    // The name exists, so this does not count as a missing icon.
    EXPECT_FALSE(GetIconTags((dir / "drawer").c_str(), false));
}

// The new bytes go to thing.info.tmp before they take the place of the icon, so a failure at that
// step must leave the old file whole. The message has to name the temporary file.
TEST(IconStore, FailedWriteLeavesTheOldIcon) {
    ScratchDir dir;
    const std::string original = quirlin::test::MadeClassicToolIcon();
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
    WriteFile(dir / "real.info", quirlin::test::MadeClassicToolIcon());
    ::chmod((dir / "real.info").c_str(), 0640);
    // The target is relative, so it is resolved from the directory of the link and not from the
    // working directory.
    std::filesystem::create_symlink("real.info", dir / "link.info");
    DiskObjectHandle icon = GetIconTags((dir / "link").c_str(), true);
    ASSERT_TRUE(icon);
    icon->toolTypes = {"NEW"};
    ASSERT_TRUE(PutIconTags((dir / "link").c_str(), *icon));
    // Renaming a new file onto the link's own name would replace the link, so the writer has to
    // work on the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.info"));
    struct stat st;
    ASSERT_EQ(::stat((dir / "real.info").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which a newly created file
    // would not have by itself.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Reading by the real name shows that the new tooltypes reached the target of the link.
    EXPECT_EQ(GetIconTags((dir / "real").c_str(), true)->toolTypes, std::vector<std::string>{"NEW"});
}

}  // namespace
}  // namespace sys
