// Reading a guide: "quirlin-gui --view" converts it into a private folder of
// the user's cache, shows it from there while it is unchanged, converts it anew
// when it changed, hands its first page to the browser, trusts nothing that
// others may have planted in the cache, and tells every failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "system/desktop_launch.h"
#include "system/file_tree.h"
#include "tests/support/desktop_stand_ins.h"
#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"
#include "workbench/guide_viewer.h"

// AddressSanitizer takes terabytes of address space for itself: a limit of it
// means nothing there.
#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif
#ifndef SANITIZED_BUILD
#define SANITIZED_BUILD 0
#endif

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// The first node is not Main, so its page is not the main page; "é" in UTF-8
// is found by CHARSET=AUTO, and the pen and macro only the full format converts.
constexpr const char* kGuide =
    "@database Reader.guide\n"
    "@macro hi \"@{b}$1@{ub}\"\n"
    "@node Intro \"Caf\xc3\xa9 intro\"\n"
    "@{fg shine}Bright@{fg text} @{hi there}, see @{\"the main node\" link Main}.\n"
    "@endnode\n"
    "@node Main \"Main\"\n"
    "Back to @{\"the intro\" link Intro}.\n"
    "@endnode\n";

// Tells whether a file was left alone between two views: writing into it changes the time, putting
// a new file in its place changes the inode as a rule. Both have to match.
struct FileFacts {
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileFacts&) const = default;
};

// Uses lstat, so a link gives its own facts and not those of its target. If the call fails, the
// test is marked as failed and the facts are zeros. The time is in nanoseconds, so two writes
// within one second still differ.
FileFacts FactsOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The mask drops the file type and keeps the permission bits, so a private folder gives 0700. A
// link is not followed here either, and so can't pass for the folder it leads to.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Calls ViewGuide in this process with a cache below the scratch folder and a browser that only
// takes notes. Tests read the URLs from opened, the result from the returned ViewOutcome, and the
// pages from the folder that FolderOf names.
class GuideViewerTest : public testing::Test {
protected:
    void SetUp() override {
        guide = dir / "Reader.guide";
        WriteFile(guide, kGuide);
        // Neither this folder nor its parent exists yet; the first view has to make both.
        viewer.cacheDirectory = dir / "cache/quirlin";
        // An empty browserFailure means that the page was opened. Any other text makes the opening
        // fail with that text as the reason, after the URL has been noted.
        viewer.openPage = [this](const std::string& url, std::string& why) {
            opened.push_back(url);
            why = browserFailure;
            return browserFailure.empty();
        };
    }

    // Goes by the real path, so the expected name also holds where the scratch folder is reached
    // through a link. The guide must exist when this is called.
    std::string FolderOf(const std::string& path) const {
        return viewer.cacheDirectory + "/" + ViewFolderName(sys::RealPath(path));
    }

    ScratchDir dir;
    std::string guide;
    GuideViewer viewer;
    std::vector<std::string> opened;
    std::string browserFailure;
};

TEST_F(GuideViewerTest, ConvertsLikeTheShellCommandIntoAPrivateFolderAndOpensTheFirstPage) {
    const ViewOutcome outcome = ViewGuide(guide, viewer);
    ASSERT_TRUE(outcome.shown) << outcome.failure;
    EXPECT_TRUE(outcome.converted);
    const std::string folder = FolderOf(guide);
    EXPECT_EQ(outcome.folder, folder);
    // The page to open is that of the first node in the document, Intro, although a node named
    // Main follows.
    EXPECT_EQ(outcome.page, "intro.html");
    EXPECT_EQ(opened, std::vector<std::string>{sys::FileUrl(folder + "/intro.html")});
    // Checked for both levels: the cache folder and the guide's folder in it are open to their
    // owner alone.
    EXPECT_EQ(ModeOf(viewer.cacheDirectory), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);

    // The very pages of the shell command with the viewer's options.
    ScratchDir pages;
    const test::CommandResult run =
        test::RunQuirlin({guide, "TO", pages.path, "FULLFORMAT", "CHARSET=AUTO", "NOWARN"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> made = test::ListFiles(pages.path);
    ASSERT_EQ(made, (std::vector<std::string>{"intro.html", "main.html"}));
    std::vector<std::string> cached = test::ListFiles(folder);
    // The stamp is the one file that the cache has beyond the pages of the command.
    EXPECT_EQ(cached, (std::vector<std::string>{kViewStampName, "intro.html", "main.html"}));
    for (const std::string& page : made)
        EXPECT_EQ(ReadFile(folder + "/" + page), ReadFile(pages / page)) << page;
    const std::string intro = ReadFile(folder + "/intro.html");
    // The two bytes C3 A9 have become one entity, which shows that the text was read as UTF-8;
    // taken byte by byte they would be two characters.
    EXPECT_NE(intro.find("Caf&eacute; intro"), std::string::npos) << intro;
    EXPECT_NE(intro.find("agshine"), std::string::npos) << intro;
}

// The second view has to open the page again without writing anything: neither the page nor the
// stamp may get a new inode or time.
TEST_F(GuideViewerTest, UnchangedGuideIsShownFromThePagesMadeBefore) {
    ASSERT_TRUE(ViewGuide(guide, viewer).shown);
    const std::string page = FolderOf(guide) + "/intro.html";
    const FileFacts before = FactsOf(page);
    const FileFacts stampBefore = FactsOf(FolderOf(guide) + "/" + kViewStampName);

    const ViewOutcome again = ViewGuide(guide, viewer);
    ASSERT_TRUE(again.shown) << again.failure;
    EXPECT_FALSE(again.converted);
    EXPECT_EQ(FactsOf(page), before);
    EXPECT_EQ(FactsOf(FolderOf(guide) + "/" + kViewStampName), stampBefore);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], opened[0]);
}

// Each change of the guide or of what its pages were made with converts anew:
// the page that was tampered with is written again, a page no longer made goes.
struct Change {
    const char* name;
    // Gets both paths, though each row changes just one of the files. The lambdas capture nothing,
    // so they convert to this plain function pointer.
    void (*make)(const std::string& guide, const std::string& stamp);
};

// Sets access and modification time to whole seconds. It returns void because ASSERT_EQ can only
// be used in such a function.
void SetModified(const std::string& path, long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A changed guide must still give the same intro page, since the test compares it with the one
// made before; that is why the first row adds no more than a line feed. The second row sets a time
// earlier than the one before, so a time that differs is enough and need not be newer.
const Change kChanges[] = {
    {"TextOfAnotherSize",
     [](const std::string& guide, const std::string&) { WriteFile(guide, std::string(kGuide) + "\n"); }},
    {"SameSizeNewTime", [](const std::string& guide, const std::string&) { SetModified(guide, 1000000000); }},
    {"OtherOptions",
     [](const std::string&, const std::string& stamp) {
         // The stamp has to hold kViewOptions word for word; if it didn't, replace would throw on
         // the position not found and the test would fail.
         std::string text = ReadFile(stamp);
         text.replace(text.find(kViewOptions), std::string(kViewOptions).size(), "FULLFORMAT");
         WriteFile(stamp, text);
     }},
    {"StampMissing", [](const std::string&, const std::string& stamp) { fs::remove(stamp); }},
};

class GuideChangeTest : public GuideViewerTest, public testing::WithParamInterface<Change> {};

// Views once, spoils the folder, makes the row's change and views again. Without the spoiling, a
// page written anew could not be told from one left in place, as both have the same text.
TEST_P(GuideChangeTest, ConvertsAnew) {
    // A fixed time to start from, so that the row that sets 1000000000 is certain to differ from
    // it.
    SetModified(guide, 1500000000);
    ASSERT_TRUE(ViewGuide(guide, viewer).shown);
    const std::string folder = FolderOf(guide);
    const std::string converted = ReadFile(folder + "/intro.html");
    WriteFile(folder + "/intro.html", "tampered");
    WriteFile(folder + "/gone.html", "a page of an older version");

    GetParam().make(guide, folder + "/" + kViewStampName);
    const ViewOutcome outcome = ViewGuide(guide, viewer);
    ASSERT_TRUE(outcome.shown) << outcome.failure;
    EXPECT_TRUE(outcome.converted);
    EXPECT_EQ(ReadFile(folder + "/intro.html"), converted);
    EXPECT_FALSE(test::FileExists(folder + "/gone.html"));
    // A third view must find everything unchanged. It would convert again if the second one had
    // left the old stamp, or none.
    EXPECT_FALSE(ViewGuide(guide, viewer).converted) << "the new stamp is not taken";
}

INSTANTIATE_TEST_SUITE_P(Changes, GuideChangeTest, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// Both guides are called Reader.guide, so only the path can keep their folders apart. In the name,
// each byte that isn't plain becomes an underscore: after "My_Guide" in the pattern come three,
// one for the blank and two for the bytes of the "ü".
TEST_F(GuideViewerTest, GuidesOfOneNameInTwoFoldersKeepApart) {
    fs::create_directory(dir / "other");
    const std::string second = dir / "other/Reader.guide";
    WriteFile(second, "@database Other\n@node Main\nThe other one\n@endnode\n");
    ASSERT_TRUE(ViewGuide(guide, viewer).shown);
    const ViewOutcome other = ViewGuide(second, viewer);
    ASSERT_TRUE(other.shown) << other.failure;
    EXPECT_NE(FolderOf(second), FolderOf(guide));
    EXPECT_EQ(other.page, "main.html");
    // Converting the second guide has not cleared away the pages of the first.
    EXPECT_TRUE(test::FileExists(FolderOf(guide) + "/intro.html"));
    // The name is the path's hash and the guide's name in plain characters.
    EXPECT_TRUE(std::regex_match(ViewFolderName("/x/My Guide \xc3\xbc.guide"),
                                 std::regex("[0-9a-f]{16}-My_Guide___\\.guide")))
        << ViewFolderName("/x/My Guide \xc3\xbc.guide");
    // The readable part is a.guide in both names, so the difference has to come from the hash.
    EXPECT_NE(ViewFolderName("/x/a.guide"), ViewFolderName("/y/a.guide"));
}

struct BadGuide {
    const char* name;
    const char* content;   // null: nothing under the name; "/": a folder
    const char* failure;   // after the guide's path
};

// Each row fails at another point: nothing there, the wrong first line, no plain file, and a good
// database line with no node after it.
const BadGuide kBadGuides[] = {
    {"Missing", nullptr, " does not exist."},
    {"NotAGuide", "Just some text\n", " is not an AmigaGuide document: it does not begin with @database."},
    {"Folder", "/", " is no plain file (a folder, a device or a pipe)."},
    {"NoNode", "@database Empty\n", " has no node, so there is no page to show."},
};

class BadGuideTest : public GuideViewerTest, public testing::WithParamInterface<BadGuide> {};

TEST_P(BadGuideTest, IsToldAndNothingIsOpened) {
    const std::string path = dir / "bad.guide";
    if (GetParam().content && std::string(GetParam().content) == "/")
        fs::create_directory(path);
    else if (GetParam().content)
        WriteFile(path, GetParam().content);
    const ViewOutcome outcome = ViewGuide(path, viewer);
    EXPECT_FALSE(outcome.shown);
    // The message begins with the path just as the caller gave it.
    EXPECT_EQ(outcome.failure, path + GetParam().failure);
    EXPECT_TRUE(opened.empty());
    // A guide that can't be shown leaves no files below the cache folder.
    EXPECT_EQ(test::ListFiles(dir / "cache"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Guides, BadGuideTest, testing::ValuesIn(kBadGuides),
                         [](const testing::TestParamInfo<BadGuide>& info) { return std::string(info.param.name); });

// The conversion itself succeeds here, yet shown is false because the reader sees nothing. The
// message joins the page's path, the reason from openPage and a full stop.
TEST_F(GuideViewerTest, ABrowserThatFailsIsTold) {
    browserFailure = "xdg-open ended with status 3";
    const ViewOutcome outcome = ViewGuide(guide, viewer);
    EXPECT_FALSE(outcome.shown);
    EXPECT_EQ(outcome.failure, "Couldn't open " + FolderOf(guide) + "/intro.html in the web browser: " +
                                   browserFailure + ".");
}

TEST_F(GuideViewerTest, ALinkPlantedForTheGuidesFolderIsReplacedNotFollowed) {
    fs::create_directories(viewer.cacheDirectory);
    // With other permissions the cache folder itself could be refused, and the test would never
    // get to the link inside it.
    fs::permissions(viewer.cacheDirectory, fs::perms::owner_all);
    // The folder it points to looks like a cache folder of the user's own.
    fs::create_directory(dir / "victim");
    // The target is as private as a real cache folder, so its mode gives nothing away; only the
    // link itself does.
    fs::permissions(dir / "victim", fs::perms::owner_all);
    WriteFile(dir / "victim/intro.html", "the victim's own");
    fs::create_directory_symlink(dir / "victim", FolderOf(guide));

    const ViewOutcome outcome = ViewGuide(guide, viewer);
    ASSERT_TRUE(outcome.shown) << outcome.failure;
    // A conversion through the link would have added main.html and the stamp here and replaced
    // intro.html.
    EXPECT_EQ(test::ListFiles(dir / "victim"), std::vector<std::string>{"intro.html"});
    EXPECT_EQ(ReadFile(dir / "victim/intro.html"), "the victim's own");
    EXPECT_FALSE(fs::is_symlink(FolderOf(guide)));
    EXPECT_EQ(ModeOf(FolderOf(guide)), 0700u);
    EXPECT_NE(ReadFile(FolderOf(guide) + "/intro.html").find("<html>"), std::string::npos);
}

// Here the folder is the viewer's own and just one page in it is a link. Opening that name for
// writing would put the page's HTML into victim.txt.
TEST_F(GuideViewerTest, ALinkPlantedForAPageIsRemovedNotWrittenThrough) {
    ASSERT_TRUE(ViewGuide(guide, viewer).shown);
    const std::string folder = FolderOf(guide);
    WriteFile(dir / "victim.txt", "the victim's own");
    fs::remove(folder + "/intro.html");
    fs::create_symlink(dir / "victim.txt", folder + "/intro.html");
    // Without its stamp the guide is converted again; otherwise it would count as unchanged and no
    // page would be written at all.
    fs::remove(folder + "/" + kViewStampName);

    const ViewOutcome outcome = ViewGuide(guide, viewer);
    ASSERT_TRUE(outcome.shown) << outcome.failure;
    EXPECT_EQ(ReadFile(dir / "victim.txt"), "the victim's own");
    EXPECT_FALSE(fs::is_symlink(folder + "/intro.html"));
}

// The folder has mode 0777, so what it holds may be anyone's. It must go as a whole, with its
// subfolder and links, before a private one takes its place.
TEST_F(GuideViewerTest, AFolderLeftOpenToOthersIsReplacedWithAllItHolds) {
    fs::create_directories(viewer.cacheDirectory);
    fs::permissions(viewer.cacheDirectory, fs::perms::owner_all);
    const std::string folder = FolderOf(guide);
    fs::create_directories(folder + "/sub");
    fs::permissions(folder, fs::perms::all);
    WriteFile(dir / "victim.txt", "the victim's own");
    fs::create_symlink(dir / "victim.txt", folder + "/intro.html");
    // This link leads back to the scratch folder, which holds the guide and the cache. A removal
    // that went through it would delete them, hence the check at the end that the guide is still
    // there.
    fs::create_directory_symlink(dir.path, folder + "/sub/up");

    const ViewOutcome outcome = ViewGuide(guide, viewer);
    ASSERT_TRUE(outcome.shown) << outcome.failure;
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(test::ListFiles(folder), (std::vector<std::string>{kViewStampName, "intro.html", "main.html"}));
    EXPECT_EQ(ReadFile(dir / "victim.txt"), "the victim's own");
    EXPECT_TRUE(test::FileExists(guide));
}

// A long conversion gives a sign of life once it has lasted the viewer's time;
// pages taken from the cache, or a conversion done in time, give none.
TEST_F(GuideViewerTest, ALongConversionIsToldOnceWhilePagesTakenFromTheCacheAreNot) {
    std::vector<std::string> told;
    viewer.tellProgress = [&told](const std::string& words) { told.push_back(words); };
    viewer.progressAfter = std::chrono::milliseconds(0);
    ASSERT_TRUE(ViewGuide(guide, viewer).converted);
    EXPECT_EQ(told, std::vector<std::string>{"Converting " + guide +
                                             " for reading; its first page opens when its pages are made."});
    ASSERT_FALSE(ViewGuide(guide, viewer).converted);
    EXPECT_EQ(told.size(), 1u);
    WriteFile(guide, std::string(kGuide) + "\n");
    viewer.progressAfter = std::chrono::hours(1);
    ASSERT_TRUE(ViewGuide(guide, viewer).converted);
    EXPECT_EQ(told.size(), 1u);
}

// The cache's own folder is the user's: what is wrong with it is told, and
// nothing is written there or through it.
struct UntrustedCache {
    const char* name;
    // Makes the cache folder in a state that must be refused; victim is an empty folder for the
    // row that needs somewhere to link to.
    void (*plant)(const std::string& cache, const std::string& victim);
    const char* failure;   // after the cache folder's path
};

const UntrustedCache kUntrustedCaches[] = {
    {"Link", [](const std::string& cache, const std::string& victim) { fs::create_directory_symlink(victim, cache); },
     " is a symbolic link or no folder; it is not trusted, and nothing is written there."},
    {"WritableByOthers",
     [](const std::string& cache, const std::string&) {
         fs::create_directory(cache);
         // Set in a separate step, because the umask may take write permission away from a folder
         // that is just being created.
         fs::permissions(cache, fs::perms::all);
     },
     " may be written by other users; it is not trusted, and nothing is written there."},
};

class UntrustedCacheTest : public GuideViewerTest, public testing::WithParamInterface<UntrustedCache> {};

TEST_P(UntrustedCacheTest, IsRefused) {
    // Makes only the parent; the cache folder itself is left for plant to create.
    fs::create_directories(dir / "cache");
    fs::create_directory(dir / "victim");
    GetParam().plant(viewer.cacheDirectory, dir / "victim");
    const ViewOutcome outcome = ViewGuide(guide, viewer);
    EXPECT_FALSE(outcome.shown);
    // The path comes twice: once from the sentence about the cache folder and once at the start of
    // the reason.
    EXPECT_EQ(outcome.failure, "Couldn't use the cache folder " + viewer.cacheDirectory + ": " +
                                   viewer.cacheDirectory + GetParam().failure);
    EXPECT_TRUE(opened.empty());
    // In the row with the link, the cache path and victim are one folder, so both lists must be
    // empty. In the other row, it is the second list that shows nothing was written.
    EXPECT_EQ(test::ListFiles(dir / "victim"), std::vector<std::string>{});
    EXPECT_EQ(test::ListFiles(viewer.cacheDirectory), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Caches, UntrustedCacheTest, testing::ValuesIn(kUntrustedCaches),
                         [](const testing::TestParamInfo<UntrustedCache>& info) {
                             return std::string(info.param.name);
                         });

// Above the cache's own folder, no folder may let others rename what it holds:
// one they may write into needs the sticky bit, as /tmp has. Else another user
// swaps the guide's folder for one of his, and the browser opens his page.
struct FolderAbove {
    const char* name;
    const char* folder;   // below the scratch folder; the cache home is "shared/cache"
    unsigned mode;
    bool refused;
};

const FolderAbove kFoldersAbove[] = {
    {"CacheHomeOpenToAll", "shared/cache", 0777, true},
    {"CacheHomeOthersMayWrite", "shared/cache", 0757, true},
    {"CacheHomeOpenToAllButSticky", "shared/cache", 01777, false},
    {"CacheHomeOwnGroupMayWrite", "shared/cache", 0775, false},
    {"CacheHomeOwn", "shared/cache", 0755, false},
    {"FurtherUpOpenToAll", "shared", 0777, true},
    {"FurtherUpOpenToAllButSticky", "shared", 01777, false},
};

class FolderAboveTest : public GuideViewerTest, public testing::WithParamInterface<FolderAbove> {};

TEST_P(FolderAboveTest, MayLetOthersRenameNothing) {
    const FolderAbove& c = GetParam();
    fs::create_directories(dir / "shared/cache");
    viewer.cacheDirectory = dir / "shared/cache/quirlin";
    ASSERT_EQ(::chmod((dir / c.folder).c_str(), c.mode), 0);
    const ViewOutcome outcome = ViewGuide(guide, viewer);
    if (c.refused) {
        EXPECT_FALSE(outcome.shown);
        EXPECT_EQ(outcome.failure, "Couldn't use the cache folder " + viewer.cacheDirectory + ": " + (dir / c.folder) +
                                       " may be written by other users and has no sticky bit, so they could rename what " +
                                       viewer.cacheDirectory + " holds; it is not trusted, and nothing is written there.");
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(fs::exists(viewer.cacheDirectory));
    } else {
        EXPECT_TRUE(outcome.shown) << outcome.failure;
        EXPECT_EQ(opened.size(), 1u);
    }
}

// Reached through a link, the folders the link leads through count too.
TEST_F(GuideViewerTest, ACacheHomeLinkedIntoAFolderOpenToAllIsRefused) {
    fs::create_directories(dir / "shared/cache");
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 0777), 0);
    fs::create_directory_symlink(dir / "shared/cache", dir / "mycache");
    viewer.cacheDirectory = dir / "mycache/quirlin";
    const ViewOutcome outcome = ViewGuide(guide, viewer);
    EXPECT_FALSE(outcome.shown);
    EXPECT_NE(outcome.failure.find(dir / "shared may be written by other users and has no sticky bit"), std::string::npos)
        << outcome.failure;
    EXPECT_FALSE(fs::exists(dir / "shared/cache/quirlin"));
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderAboveTest, testing::ValuesIn(kFoldersAbove),
                         [](const testing::TestParamInfo<FolderAbove>& info) { return std::string(info.param.name); });

TEST(FileUrl, EscapesEveryByteButThePlainOnes) {
    EXPECT_EQ(sys::FileUrl("/home/ann/My Guides/a%b#c?d\xc3\xa9/main.html"),
              "file:///home/ann/My%20Guides/a%25b%23c%3Fd%C3%A9/main.html");
    EXPECT_EQ(sys::FileUrl("/a-b_c.d~e/F9"), "file:///a-b_c.d~e/F9");
}

#if defined(QUIRLIN_GUI_BINARY)

// The program as a file manager starts it, with stand-ins for the desktop's
// browser opener and notifier on its search path and no display.
class ViewCommandTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "bin");
        fs::create_directory(dir / "home");
        guide = dir / "Reader.guide";
        WriteFile(guide, kGuide);
    }

    // Runs the program in the scratch folder, so tests can name the guide by a relative path. An
    // empty cacheHome is for the case where XDG_CACHE_HOME gives no folder.
    test::CommandResult View(const std::vector<std::string>& args, const std::string& cacheHome) {
        std::vector<std::string> all = {"--view"};
        all.insert(all.end(), args.begin(), args.end());
        return test::RunWithEnvironment(QUIRLIN_GUI_BINARY, all,
                                        test::DesktopEnvironment(dir / "bin", dir / "home", cacheHome), dir.path);
    }

    ScratchDir dir;
    std::string guide;
};

TEST_F(ViewCommandTest, HandsTheFirstPageToTheDesktopsBrowser) {
    test::WriteRecordingCommand(dir / "bin", "xdg-open", dir / "opened");
    // The notifier is there although it isn't needed: only then does the missing record show that
    // it was not called.
    test::WriteRecordingCommand(dir / "bin", "notify-send", dir / "told");
    const test::CommandResult r = View({"Reader.guide"}, dir / "cache");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string folder = dir / ("cache/quirlin/" + ViewFolderName(sys::RealPath(guide)));
    // The recording command writes one argument to a line, so this also shows that the opener got
    // the URL and nothing else.
    EXPECT_EQ(ReadFile(dir / "opened"), sys::FileUrl(folder + "/intro.html") + "\n");
    EXPECT_FALSE(test::FileExists(dir / "told"));
}

// A browser opener that has to start the browser runs as long as it does, and
// the browser talks on its standard error: the viewer hands the page over and
// ends, the opener still running in a session of its own, its output not ours.
TEST_F(ViewCommandTest, TheBrowserIsLeftToRunAndItsOutputIsNotTheViewers) {
    WriteFile(dir / "bin/xdg-open", "#!/bin/sh\necho $$ > '" + dir / "opener.pid" + "'\necho \"$1\" > '" +
                                        dir / "opened" + "'\necho 'browser: a log line' >&2\necho 'and one' \n"
                                        "exec /bin/sleep 60\n");
    fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
    const test::CommandResult r = View({"Reader.guide"}, dir / "cache");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const std::string folder = dir / ("cache/quirlin/" + ViewFolderName(sys::RealPath(guide)));
    EXPECT_EQ(ReadFile(dir / "opened"), sys::FileUrl(folder + "/intro.html") + "\n");
    const pid_t opener = std::stoi(ReadFile(dir / "opener.pid"));
    EXPECT_EQ(::kill(opener, 0), 0) << "the opener was waited for";
    EXPECT_EQ(::getsid(opener), opener) << "the opener is in the viewer's session";
    ::kill(opener, SIGKILL);
}

TEST_F(ViewCommandTest, WithoutXdgCacheHomeThePagesGoBelowTheHomeFolder) {
    test::WriteRecordingCommand(dir / "bin", "xdg-open", dir / "opened");
    const test::CommandResult r = View({guide}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string folder = dir / ("home/.cache/quirlin/" + ViewFolderName(sys::RealPath(guide)));
    EXPECT_EQ(ReadFile(dir / "opened"), sys::FileUrl(folder + "/intro.html") + "\n");
}

// One way in which the command fails; browserStatus is what the recording xdg-open ends with, and
// 0 where the failure comes before the browser.
struct CommandFailure {
    const char* name;
    std::vector<std::string> args;
    int browserStatus;
    const char* told;   // the line on standard error after "quirlin-gui: "; {folder}: the guide's cache folder
};

// The second row gives the recording xdg-open itself as the guide: a file that is certain to exist
// and doesn't begin with @database.
const CommandFailure kCommandFailures[] = {
    {"MissingGuide", {"missing.guide"}, 0, "missing.guide does not exist."},
    {"NotAGuide", {"bin/xdg-open"}, 0, "bin/xdg-open is not an AmigaGuide document: it does not begin with @database."},
    {"BrowserFails", {"Reader.guide"}, 3, "Couldn't open {folder}/intro.html in the web browser: xdg-open ended with status 3."},
};

class ViewCommandFailureTest : public ViewCommandTest, public testing::WithParamInterface<CommandFailure> {};

// The same sentence has to reach the user twice, on standard error with the program's name in
// front and as the body of the notification.
TEST_P(ViewCommandFailureTest, IsANotificationAndStatusTen) {
    test::WriteRecordingCommand(dir / "bin", "xdg-open", dir / "opened", GetParam().browserStatus);
    test::WriteRecordingCommand(dir / "bin", "notify-send", dir / "told");
    std::string told = GetParam().told;
    // The folder's name depends on the scratch path and so is known only now. The 8 is the length
    // of "{folder}".
    if (const std::size_t at = told.find("{folder}"); at != std::string::npos)
        told.replace(at, 8, dir / ("cache/quirlin/" + ViewFolderName(sys::RealPath(guide))));
    const test::CommandResult r = View(GetParam().args, dir / "cache");
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "quirlin-gui: " + told + "\n");
    EXPECT_EQ(ReadFile(dir / "told"),
              "--app-name=Quirlin Viewer\n--icon=quirlin-gui\n--\nQuirlin Viewer\n" + told + "\n");
}

INSTANTIATE_TEST_SUITE_P(Failures, ViewCommandFailureTest, testing::ValuesIn(kCommandFailures),
                         [](const testing::TestParamInfo<CommandFailure>& info) {
                             return std::string(info.param.name);
                         });

// A guide's name is text, not mark-up for the notifier nor commands for the
// terminal: "<", ">" and "&" are references in the notification, ESC and BEL
// are written out in both.
TEST_F(ViewCommandTest, AGuidesNameTakesNoMarkUpOrTerminalControl) {
    test::WriteRecordingCommand(dir / "bin", "xdg-open", dir / "opened");
    test::WriteRecordingCommand(dir / "bin", "notify-send", dir / "told");
    const test::CommandResult r = View({"<b>x</b> & <a href=\"http://e.example/\">\x1b]0;owned\a</a>.guide"}, dir / "cache");
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "quirlin-gui: <b>x</b> & <a href=\"http://e.example/\">\\x1b]0;owned\\x07</a>.guide does not exist.\n");
    EXPECT_EQ(ReadFile(dir / "told"),
              "--app-name=Quirlin Viewer\n--icon=quirlin-gui\n--\nQuirlin Viewer\n"
              "&lt;b&gt;x&lt;/b&gt; &amp; &lt;a href=\"http://e.example/\"&gt;\\x1b]0;owned\\x07&lt;/a&gt;.guide does not exist.\n");
}

// A notifier that cannot reach the desktop complains on its standard error;
// that is not the viewer's line.
TEST_F(ViewCommandTest, TheNotifiersOwnComplaintsAreNotTheViewers) {
    WriteFile(dir / "bin/notify-send", "#!/bin/sh\necho 'Cannot autolaunch D-Bus without X11 $DISPLAY' >&2\n"
                                       "echo 'said' \nexit 1\n");
    fs::permissions(dir / "bin/notify-send", fs::perms::owner_all);
    const test::CommandResult r = View({"missing.guide"}, dir / "cache");
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "quirlin-gui: missing.guide does not exist.\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(ViewCommandTest, WithoutNotifierOrDisplayAFailureStillEndsWithTen) {
    const test::CommandResult r = View({"missing.guide"}, dir / "cache");
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "quirlin-gui: missing.guide does not exist.\n");
}

#if !SANITIZED_BUILD
struct LimitedView {
    bool signalled = false;
    int code = 0;
    std::string err;
};

/// The viewer with at most `kib` KiB of address space, as ViewCommandTest runs it.
LimitedView ViewUnderLimit(const ScratchDir& dir, std::size_t kib, const std::vector<std::string>& args) {
    const std::vector<std::string> environment = test::DesktopEnvironment(dir / "bin", dir / "home", dir / "cache");
    const std::string errName = dir / "limited-err.txt";
    std::error_code ignored;
    fs::remove_all(dir / "cache", ignored);   // converted every time, not taken from the cache
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = ::open("/dev/null", O_RDWR);
        if (err < 0 || none < 0 || ::chdir(dir.path.c_str()) != 0)
            ::_exit(126);
        ::dup2(none, 0);
        ::dup2(none, 1);
        ::dup2(err, 2);
        ::alarm(20);
        std::vector<char*> argv = {const_cast<char*>("quirlin-gui")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        struct rlimit limit = {kib << 10, kib << 10};
        ::setrlimit(RLIMIT_AS, &limit);
        ::execve(QUIRLIN_GUI_BINARY, argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    LimitedView run;
    run.signalled = WIFSIGNALED(status);
    run.code = run.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    run.err = ReadFile(errName);
    return run;
}

/// Whether a library's own start gave up, in its own words, for want of memory.
bool LibraryGaveUp(const std::string& err) {
    for (const char* words : {"error while loading shared libraries", "cannot allocate TLS", "libgomp: Out of memory",
                              "Fatal glibc error: "})
        if (err.find(words) != std::string::npos)
            return true;
    return false;
}

// Out of memory anywhere in the viewer, the window library's set-up before
// main too: from the least address space the program loads in up to what
// showing a guide needs, it ends with status 10 and a line of words (or shows
// the guide), never by a signal. The limits come from this machine.
TEST_F(ViewCommandTest, EveryLimitOfMemoryEndsInWordsOrShowsTheGuide) {
    test::WriteRecordingCommand(dir / "bin", "xdg-open", dir / "opened");
    ASSERT_EQ(ViewUnderLimit(dir, 1 << 22, {"--view", "Reader.guide"}).code, 0);
    // Below this the loader, or a library's own start, gives up before any
    // code of the program runs (a line of theirs, their status).
    const std::size_t loads = test::LeastLimit(1024, 1 << 22, [&](std::size_t kib) {
        const LimitedView r = ViewUnderLimit(dir, kib, {"--version"});
        return r.signalled || !LibraryGaveUp(r.err);
    });
    const std::size_t shows = test::LeastLimit(loads, 1 << 22, [&](std::size_t kib) {
        const LimitedView r = ViewUnderLimit(dir, kib, {"--view", "Reader.guide"});
        return !r.signalled && r.code == 0;
    });
    ASSERT_GT(shows, loads);
    const std::size_t step = std::max<std::size_t>(4, (shows - loads) / 256 / 4 * 4);
    int outOfMemory = 0;
    for (std::size_t kib = loads; kib <= shows + 64; kib += step) {
        const LimitedView r = ViewUnderLimit(dir, kib, {"--view", "Reader.guide"});
        ASSERT_FALSE(r.signalled) << kib << " KiB: signal " << r.code << "\n" << r.err;
        // A library may give up in its own start (the loader in a plugin's
        // dlopen, OpenMP's threads), with its own line and status, before any
        // code of ours could answer.
        if (r.code != 0 && r.code != 10 && LibraryGaveUp(r.err))
            continue;
        ASSERT_TRUE(r.code == 0 || r.code == 10) << kib << " KiB: status " << r.code << "\n" << r.err;
        if (r.code == 10) {
            EXPECT_TRUE(r.err.starts_with("quirlin-gui: ") && r.err.ends_with("\n")) << kib << " KiB: " << r.err;
            outOfMemory += r.err.find("Not enough memory!") != std::string::npos;
        }
    }
    EXPECT_GT(outOfMemory, 0) << "loads at " << loads << " KiB, shows at " << shows << " KiB";
}
#endif

// No guide and two guides get the same usage line, even though the file named exists.
TEST_F(ViewCommandTest, TakesExactlyOneGuide) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"Reader.guide", "Reader.guide"}}) {
        const test::CommandResult r = View(args, dir / "cache");
        EXPECT_EQ(r.status, 10);
        EXPECT_EQ(r.err, "Usage: quirlin-gui --view FILE\n");
    }
    // The arguments are checked before any work is done, so not even the cache folder has been
    // made.
    EXPECT_FALSE(test::FileExists(dir / "cache"));
}

#endif

}  // namespace
}  // namespace quirlin
