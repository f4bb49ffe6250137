// The one door beneath a folder: the walk down a name's folders, the listing
// of what lies beneath, and the writer that replaces a file whole.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "system/dos_files.h"
#include "system/file_replacing.h"
#include "system/file_tree.h"
#include "system/folder_walk.h"
#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace sys {
namespace {

namespace fs = std::filesystem;
using quirlin::test::ReadFile;
using quirlin::test::ScratchDir;
using quirlin::test::WriteFile;

// A folder with a file, a hidden file, a folder two deep, a hidden folder, a
// link to a folder and a FIFO.
void MakeTree(const ScratchDir& s) {
    fs::create_directories(s / "top/a/b");
    fs::create_directories(s / "top/.hid");
    // This folder stands beside top, not in it, so the link and "../outside" both lead to a folder
    // that exists. A refusal in the tests therefore comes from the rule and not from a missing
    // target.
    fs::create_directories(s / "outside");
    WriteFile(s / "top/f", "f");
    WriteFile(s / "top/.dot", "dot");
    WriteFile(s / "top/a/g", "g");
    WriteFile(s / "top/a/b/h", "h");
    WriteFile(s / "top/.hid/i", "i");
    WriteFile(s / "outside/secret", "secret");
    fs::create_directory_symlink(s / "outside", s / "top/link");
    // ASSERT_EQ returns from the function it stands in, so this helper has to return void.
    ASSERT_EQ(::mkfifo((s / "top/fifo").c_str(), 0600), 0);
}

// One run of WalkBeneath from top. The listed strings must be in sorted order, since the test
// sorts what it got before comparing.
struct WalkCase {
    const char* name;
    WalkRules rules;
    std::vector<std::string> listed;   // "place kind", sorted
};

// The FIFO of the tree falls to the default and becomes "other".
const char* KindWord(EntryKind kind) {
    switch (kind) {
    case EntryKind::File:
        return "file";
    case EntryKind::Folder:
        return "folder";
    case EntryKind::Link:
        return "link";
    default:
        return "other";
    }
}

// Depth counts levels of files: 1 gives f, 2 adds a/g, and a/b/h at the third level needs
// kEveryDepth here. With folders asked for, depth 2 still names a/b itself but not the h within
// it. Rows that leave hidden unset rely on its default, which lets .dot through.
const WalkCase kWalkCases[] = {
    {"FilesOfTheFolderOnly", {.depth = 1}, {".dot file", "f file"}},
    {"NoHiddenNames", {.hidden = false, .depth = 1}, {"f file"}},
    {"TwoDeep", {.hidden = false, .depth = 2}, {"a/g file", "f file"}},
    {"EveryDepth", {.hidden = false, .depth = kEveryDepth}, {"a/b/h file", "a/g file", "f file"}},
    {"HiddenFoldersEntered", {.depth = kEveryDepth}, {".dot file", ".hid/i file", "a/b/h file", "a/g file", "f file"}},
    {"OthersListedNeverEntered",
     {.hidden = false, .depth = 1, .others = true},
     {"f file", "fifo other", "link link"}},
    {"FoldersToo",
     {.hidden = false, .depth = 2, .folders = true},
     {"a folder", "a/b folder", "a/g file", "f file"}},
};

class WalkBeneathTest : public testing::TestWithParam<WalkCase> {};

// No row lists outside/secret under link, so a walk that followed the link would add an entry and
// fail the comparison.
TEST_P(WalkBeneathTest, ListsByItsRulesAndNeverThroughALink) {
    const WalkCase& c = GetParam();
    ScratchDir s;
    MakeTree(s);
    const LockHandle top = Lock((s / "top").c_str(), SHARED_LOCK);
    ASSERT_TRUE(top);
    const std::optional<std::vector<WalkedEntry>> walked = WalkBeneath(*top, "", c.rules);
    ASSERT_TRUE(walked);
    std::vector<std::string> listed;
    for (const WalkedEntry& entry : *walked)
        listed.push_back(entry.place + " " + KindWord(entry.kind));
    // A directory is read in no fixed order, so the entries are sorted to make the comparison
    // steady.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.listed);
}

INSTANTIATE_TEST_SUITE_P(Rules, WalkBeneathTest, testing::ValuesIn(kWalkCases),
                         [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(WalkBeneath, AFolderReachedThroughALinkIsNoFolder) {
    ScratchDir s;
    MakeTree(s);
    const LockHandle top = Lock((s / "top").c_str(), SHARED_LOCK);
    ASSERT_TRUE(top);
    EXPECT_FALSE(WalkBeneath(*top, "link", {}));
    EXPECT_FALSE(WalkBeneath(*top, "f", {}));
    EXPECT_FALSE(WalkBeneath(*top, "../outside", {}));
    ASSERT_TRUE(WalkBeneath(*top, "a", {}));
    // Folder a holds g and, one level down, b/h. A count of one means the default rules list g, do
    // not name b and do not go into it.
    EXPECT_EQ(WalkBeneath(*top, "a", {})->size(), 1u);
}

// One name given to WalkDownFrom, with the errno expected when it returns a negative descriptor.
struct DownCase {
    const char* folders;
    PartRules rules;
    int error;                   // 0: entered
    const char* made = nullptr;  // a folder there afterwards
};

// An empty name enters top itself. Empty and "." parts are skipped unless passOverEmpty is off,
// when "a//b" gives ENOENT. A ".." gives EXDEV even in "a/../a", which would end inside top again.
// With make set, "link/x" must stop at the link before x is made, while "new/er" makes both
// folders.
const DownCase kDownCases[] = {
    {"", {}, 0},
    {"a/b", {}, 0},
    {"a//b/.", {}, 0},
    {"a//b", {.passOverEmpty = false}, ENOENT},
    {"a/../a", {}, EXDEV},
    {"/tmp", {}, EXDEV},
    {"link", {}, ELOOP},
    {"link/x", {.make = true}, ELOOP},
    {"f", {}, ENOTDIR},
    {"new/er", {}, ENOENT},
    {"new/er", {.make = true}, 0, "new/er"},
};

class WalkDownTest : public testing::TestWithParam<DownCase> {};

TEST_P(WalkDownTest, EntersFolderByFolderNeverThroughALink) {
    const DownCase& c = GetParam();
    ScratchDir s;
    MakeTree(s);
    const LockHandle top = Lock((s / "top").c_str(), SHARED_LOCK);
    ASSERT_TRUE(top);
    errno = 0;
    const int fd = WalkDownFrom(top->fd, c.folders, c.rules);
    // Copied before close, which may set errno itself.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    // After a success errno means nothing, so a valid descriptor counts as 0 whatever errno holds.
    EXPECT_EQ(fd >= 0 ? 0 : error, c.error) << c.folders;
    if (c.made) {
        EXPECT_TRUE(fs::is_directory(s / ("top/" + std::string(c.made))));
    }
    // Matters for "link/x" with make: a walk through the link would have made x here.
    EXPECT_FALSE(fs::exists(s / "outside/x"));
}

INSTANTIATE_TEST_SUITE_P(Names, WalkDownTest, testing::ValuesIn(kDownCases));

// The iterator leaves out just "." and "..", so a forgotten temporary with a hidden name shows up
// in the list.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What stands under the name is replaced whole, a link or a FIFO too (never
// written through or waited on), and nothing but the name is left.
TEST(ReplaceFileWith, ReplacesWhatHasTheNameAndLeavesNoTemporary) {
    for (const char* standing : {"nothing", "file", "link", "fifo"}) {
        ScratchDir s;
        fs::create_directories(s / "d/sub");
        // The link case points here, so a write that went through the link would change this text.
        WriteFile(s / "victim", "the victim's own");
        const std::string place = s / "d/sub/page.html";
        if (std::string(standing) == "file") {
            WriteFile(place, "old");
        } else if (std::string(standing) == "link") {
            fs::create_symlink(s / "victim", place);
        } else if (std::string(standing) == "fifo") {
            ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0);
        }
        const LockHandle d = Lock((s / "d").c_str(), SHARED_LOCK);
        ASSERT_TRUE(d);
        // The second round replaces the plain file that the first one put there.
        for (const Durability durability : {Durability::Process, Durability::Machine}) {
            ASSERT_TRUE(ReplaceFileWith(d.get(), "sub/page.html", "new", durability)) << standing;
            // Asked separately because ReadFile would follow a link and could find "new" in its
            // target.
            EXPECT_FALSE(fs::is_symlink(place)) << standing;
            EXPECT_EQ(ReadFile(place), "new") << standing;
        }
        EXPECT_EQ(NamesIn(s / "d/sub"), std::vector<std::string>{"page.html"}) << standing;
        EXPECT_EQ(ReadFile(s / "victim"), "the victim's own") << standing;
    }
}

TEST(ReplaceFileWith, RefusesANameOutsideTheFolderOrThroughALink) {
    ScratchDir s;
    fs::create_directories(s / "d");
    fs::create_directories(s / "outside");
    fs::create_directory_symlink(s / "outside", s / "d/link");
    const LockHandle d = Lock((s / "d").c_str(), SHARED_LOCK);
    ASSERT_TRUE(d);
    // Besides the names that lead out, the empty name has no file to write, and
    // "missing/page.html" shows that absent folders are not made on the way.
    for (const char* name : {"../escaped", "link/page.html", "/tmp/page.html", "", "missing/page.html"})
        EXPECT_FALSE(ReplaceFileWith(d.get(), name, "x")) << name;
    EXPECT_EQ(NamesIn(s / "outside"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(s / "escaped"));
    // Empty and "." parts are passed over, as a page's name is opened.
    fs::create_directories(s / "d/in");
    EXPECT_TRUE(ReplaceFileWith(d.get(), "./in//page.html", "x"));
    EXPECT_EQ(ReadFile(s / "d/in/page.html"), "x");
}

// A write that failed leaves the old file and no temporary; the temporary's
// name is hidden while it is written.
TEST(FinishReplacing, AFailedWriteKeepsTheOldFile) {
    ScratchDir s;
    WriteFile(s / "page.html", "old");
    const LockHandle d = Lock(s.path.c_str(), SHARED_LOCK);
    // The first name has an old file to keep. The second has none, so after the failure nothing
    // may stand under it, as the listing at the end checks.
    for (const char* name : {"page.html", ".hidden"}) {
        Replacement replacing;
        FileHandle file = BeginReplacing(d.get(), name, replacing);
        ASSERT_TRUE(file);
        // rfind from position 0 is a test for a prefix: the temporary of page.html must begin with
        // ".page.html.".
        EXPECT_EQ(replacing.temporary.rfind(TemporaryStemOf(name) + ".", 0), 0u) << replacing.temporary;
        // The temporary's name carries the process number of its writer, by which
        // RemoveLeftTemporaries can tell a running owner from a gone one. A name without an owner
        // becomes -1, which no process has.
        EXPECT_EQ(TemporaryNameOwner(replacing.temporary).value_or(-1), ::getpid());
        ASSERT_TRUE(FPuts(*file, "half"));
        // The false says that the writing failed. The handle must be empty afterwards in this case
        // too.
        EXPECT_FALSE(FinishReplacing(file, replacing, false));
        EXPECT_FALSE(file);
    }
    // A dot is put in front only where the name has none, so .hidden keeps its name as the stem.
    EXPECT_EQ(TemporaryStemOf("page.html"), ".page.html");
    EXPECT_EQ(TemporaryStemOf(".hidden"), ".hidden");
    EXPECT_EQ(NamesIn(s.path), std::vector<std::string>{"page.html"});
    EXPECT_EQ(ReadFile(s / "page.html"), "old");
}

TEST(FinishReplacing, GivesTheFileThePermissionsAsked) {
    ScratchDir s;
    const LockHandle d = Lock(s.path.c_str(), SHARED_LOCK);
    Replacement replacing;
    FileHandle file = BeginReplacing(d.get(), "kept", replacing);
    ASSERT_TRUE(file);
    // Set between BeginReplacing and FinishReplacing, which applies it to the finished file.
    replacing.permissions = 0640;
    ASSERT_TRUE(FinishReplacing(file, replacing, FPuts(*file, "x"), Durability::Machine));
    struct stat info {};
    ASSERT_EQ(::stat((s / "kept").c_str(), &info), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Only temporaries of a process that no longer runs, whose name the caller
// owns, plain files, go.
TEST(RemoveLeftTemporaries, RemovesOnlyWhatAKilledRunOfOursLeft) {
    ScratchDir s;
    // The first number is the process, as the next line shows with getpid. Linux gives out none
    // above 4194304, so this one cannot be running.
    const std::string gone = ".99999999-0-65f0a1b2";
    const std::string running = "." + std::to_string(::getpid()) + "-0-65f0a1b2";
    for (const std::string& name : std::vector<std::string>{".page.html" + gone, ".state" + gone, ".other.html" + gone,
                                    ".page.html" + running, "page.html" + gone, "page.html"})
        WriteFile(s / name, "x");
    WriteFile(s / "victim", "the victim's own");
    fs::create_symlink(s / "victim", s / (".page.html.99999999-1-65f0a1b2"));
    fs::create_directory(s / (".page.html.99999999-2-65f0a1b2"));
    const LockHandle d = Lock(s.path.c_str(), SHARED_LOCK);
    // The stem alone does not tell whether a name had its own dot, so the predicate accepts one
    // name of each sort: page.html, whose stem gains a dot, and .state, whose stem is itself.
    RemoveLeftTemporaries(*d, [](std::string_view name) { return name == "page.html" || name == ".state"; });
    // Of the nine entries two go, the gone temporaries of page.html and .state. The others stay
    // for one reason each: a name not owned, a running process, a link, a folder, no leading dot,
    // or no temporary at all. The running one sorts before those of 99999999 for a process number
    // of fewer digits, because "-" comes before the digits.
    EXPECT_EQ(NamesIn(s.path),
              (std::vector<std::string>{".other.html" + gone, ".page.html" + running, ".page.html.99999999-1-65f0a1b2",
                                        ".page.html.99999999-2-65f0a1b2", "page.html", "page.html" + gone, "victim"}));
    EXPECT_EQ(ReadFile(s / "victim"), "the victim's own");
}

}  // namespace
}  // namespace sys
