// Files: whole lines, and write failures that only show when a buffer is flushed.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "system/dos_files.h"
#include "system/requester.h"
#include "tests/support/scratch_dir.h"

namespace sys {
namespace {

using quirlin::test::ScratchDir;

TEST(DosFiles, LinesAreReadWholeWhateverTheirLength) {
    ScratchDir dir;
    // 196625 characters, so the line cannot fit in one 65536-byte piece and has to be put together
    // from several reads.
    std::string longLine(3 * 65536 + 17, 'x');
    quirlin::test::WriteFile(dir / "f", "a\n" + longLine + "\n\nlast");
    FileHandle f = Open((dir / "f").c_str(), MODE_OLDFILE);
    ASSERT_TRUE(f);
    std::string line;
    std::vector<std::string> lines;
    while (FGets(*f, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "a\n");
    EXPECT_EQ(lines[1], longLine + "\n");
    EXPECT_EQ(lines[2], "\n");
    // The last line has no line feed in the file, and none is added.
    EXPECT_EQ(lines[3], "last");
    // Rewound, the file reads again from its start.
    EXPECT_GE(Seek(*f, 0, OFFSET_BEGINNING), 0);
    ASSERT_TRUE(FGets(*f, line));
    EXPECT_EQ(line, "a\n");
}

// The lines beginning with "@", each with its line number, as FGetsView alone finds them.
std::vector<std::pair<long, std::string>> CommandLinesOf(File& file, bool skipping) {
    std::vector<std::pair<long, std::string>> found;
    std::string spill;
    std::string_view line;
    long number = 0;
    for (;;) {
        // The lines passed over are added to the count, and the line read next adds one more, so
        // both ways of reading must arrive at the same numbers.
        if (skipping)
            number += SkipLinesNotStartingWith(file, '@');
        if (!FGetsView(file, spill, line))
            return found;
        ++number;
        // The line is copied into the result because the next round hands the same view and spill
        // buffer to FGetsView again.
        if (!line.empty() && line[0] == '@')
            found.emplace_back(number, std::string(line));
    }
}

TEST(DosFiles, SkippedLinesAreCountedAsTheyWouldBeRead) {
    ScratchDir dir;
    std::string text = "@database\nplain\n\n@{b} not a command\n";
    // Lines across the buffer's edges, one longer than the buffer, "@" at an edge.
    for (int i = 0; i < 5000; ++i)
        text += i % 7 == 0 ? "@node n" + std::to_string(i) + "\r\n" : "body line " + std::to_string(i) + " @ x\n";
    text += std::string(70000, 'y') + "\n@endnode\n" + std::string(65535 - text.size() % 65536, 'z') + "\n@last";
    quirlin::test::WriteFile(dir / "f", text);
    FileHandle plain = Open((dir / "f").c_str(), MODE_OLDFILE);
    FileHandle skipping = Open((dir / "f").c_str(), MODE_OLDFILE);
    ASSERT_TRUE(plain && skipping);
    const auto expected = CommandLinesOf(*plain, false);
    // "@database" and "@{b}" make 2, the multiples of 7 from 0 to 4998 make 714 + 1, and
    // "@endnode" and "@last" make 2 more: 719. The " @ x" in the body lines does not begin a line
    // and must not count.
    EXPECT_EQ(expected.size(), 2u + 5000 / 7 + 1 + 2);
    EXPECT_EQ(CommandLinesOf(*skipping, true), expected);
}

// The forms of the line finder: the one in use, the plain one that a machine
// without SSE2 runs, and the SSE2 one where this machine has it.
struct LineFinder {
    const char* name;
    // Returns the offset of the first line that starts with the character, or the length of the
    // text when there is none, and sets the last argument to the number of line feeds before that
    // place.
    std::size_t (*find)(const char*, std::size_t, char, long&);
};

const LineFinder kLineFinders[] = {
    {"in use", FindLineStartingWith},
    {"plain", FindLineStartingWithPlain},
#ifdef __SSE2__
    {"SSE2", FindLineStartingWithSse2},
#endif
};

TEST(DosFiles, FindLineStartingWithAgreesWithALineByLineWalk) {
    // Texts of every length up to 70 from a few characters, so that a find or a
    // line feed falls at every place of a sixteen-byte block and of the tail.
    std::mt19937 random(7);
    // "@" is listed twice to make finds more frequent. The generator has a fixed seed, so a
    // failing text comes up again in the next run.
    const char alphabet[] = {'@', '\n', 'a', '{', '@'};
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 71, ' ');
        for (char& ch : text)
            ch = alphabet[random() % sizeof alphabet];
        // The plain walk starts from "not found", which is the text's length. For "a\n@" it stops
        // at 2 with one line feed counted; for "a@" the "@" is not at a line's start and the
        // answer stays 2, with none.
        std::size_t expected = text.size();
        long expectedFeeds = 0;
        for (std::size_t p = 0; p < text.size(); ++p) {
            if ((p == 0 || text[p - 1] == '\n') && text[p] == '@') {
                expected = p;
                break;
            }
            expectedFeeds += text[p] == '\n';
        }
        for (const LineFinder& finder : kLineFinders) {
            // Starting from -1 shows that a finder sets the count itself, even to zero, instead of
            // adding to what it was given.
            long feeds = -1;
            ASSERT_EQ(finder.find(text.data(), text.size(), '@', feeds), expected) << finder.name << ": " << text;
            ASSERT_EQ(feeds, expectedFeeds) << finder.name << ": " << text;
        }
    }
    // Long runs of line feeds, more than a byte counts, before a find and without one.
    for (const std::size_t count : {255 * 16 - 1, 255 * 16 + 5, 100000}) {
        // Sixteen counters of one byte each are full after 255 blocks of sixteen, which is 4080
        // line feeds. The counts 4079 and 4085 lie on either side of that, and 100000 goes far
        // beyond it.
        const std::string feedsOnly(count, '\n');
        for (const LineFinder& finder : kLineFinders) {
            long feeds = -1;
            EXPECT_EQ(finder.find((feedsOnly + "@").data(), count + 1, '@', feeds), count) << finder.name;
            EXPECT_EQ(feeds, static_cast<long>(count)) << finder.name;
            // The count left by the call before is not cleared, so a finder that added to it would
            // report twice as many.
            EXPECT_EQ(finder.find(feedsOnly.data(), count, '@', feeds), count) << finder.name;
            EXPECT_EQ(feeds, static_cast<long>(count)) << finder.name;
        }
    }
}

TEST(DosFiles, FullDiskIsAFailedWriteEvenWhenOnlyTheCloseFlushes) {
    // On Linux this device opens normally but fails each write as if the disk were full.
    FileHandle f = Open("/dev/full", MODE_NEWFILE);
    ASSERT_TRUE(f);
    EXPECT_TRUE(FPuts(*f, "small"));  // still in the buffer
    // Close has to report the failed flush, since no earlier call could, and it clears the handle
    // even when it fails.
    EXPECT_FALSE(Close(f));
    EXPECT_FALSE(f);
}

TEST(DosFiles, FullDiskFailsTheWriteThatFlushes) {
    FileHandle f = Open("/dev/full", MODE_NEWFILE);
    ASSERT_TRUE(f);
    // A megabyte is more than the buffer holds, so the failure already shows in FPuts.
    std::string big(1 << 20, 'x');
    EXPECT_FALSE(FPuts(*f, big));
    EXPECT_FALSE(FPutC(*f, 'x'));  // and every write after it
    EXPECT_FALSE(Close(f));
}

TEST(DosFiles, MemoryPageFailsAfterItsLimit) {
    std::string sink;
    // The limit is three bytes: "a" and "bc" fill it exactly, and the fourth byte is refused.
    // Close then still reports that failure, while the sink keeps what was accepted.
    FileHandle f = OpenMemory(sink, 3);
    EXPECT_TRUE(FPutC(*f, 'a'));
    EXPECT_TRUE(FPuts(*f, "bc"));
    EXPECT_FALSE(FPutC(*f, 'd'));
    EXPECT_FALSE(Close(f));
    EXPECT_EQ(sink, "abc");
}

TEST(DosFiles, PrintfOfAnyLength) {
    std::string sink;
    FileHandle f = OpenMemory(sink);
    // The result is far longer than a small fixed buffer would hold. The width in the format pads
    // 9 to "009".
    std::string big(1000, 'y');
    EXPECT_TRUE(FPrintf(*f, "&#%03d;%s", 9, big.c_str()));
    EXPECT_TRUE(Close(f));
    EXPECT_EQ(sink, "&#009;" + big);
}

TEST(DosFiles, LockAndCurrentDirRestore) {
    ScratchDir dir;
    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    EXPECT_FALSE(Lock((dir / "missing").c_str(), SHARED_LOCK));
    LockHandle lock = Lock(dir.path.c_str(), SHARED_LOCK);
    ASSERT_TRUE(lock);
    // CurrentDir gives back a lock on the folder that was current before, and that lock is the way
    // back. The working directory belongs to the whole process, so it must be restored for the
    // tests that follow.
    LockHandle previous = CurrentDir(*lock);
    ASSERT_TRUE(previous);
    char inside[4096];
    ASSERT_TRUE(getcwd(inside, sizeof inside));
    // getcwd gives a path free of symbolic links, so the scratch folder's path is resolved too
    // before they are compared.
    EXPECT_EQ(std::string(inside), std::filesystem::canonical(dir.path).string());
    EXPECT_TRUE(CurrentDir(*previous));
    char after[4096];
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(after, before);
}

TEST(DosFiles, AddPartJoinsAsTheAmigaDoes) {
    struct Case {
        const char* path;
        const char* name;
        const char* joined;
    };
    // No slash is added after a path that is empty or ends in "/" or ":", and an absolute name
    // takes the place of the whole path.
    const Case cases[] = {
        {"", "a", "a"}, {"dir", "a", "dir/a"}, {"dir/", "a", "dir/a"}, {"PROGDIR:", "quirlin", "PROGDIR:quirlin"},
        {"dir", "/abs", "/abs"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        EXPECT_TRUE(AddPart(path, c.name, 100));
        EXPECT_EQ(path, c.joined);
    }
    std::string path = "dir";
    // "dir/abcdef" needs 10 characters and only 8 are allowed, so the call fails and must leave
    // the path as it was.
    EXPECT_FALSE(AddPart(path, "abcdef", 8));
    EXPECT_EQ(path, "dir");
}

// ------------------------------------------- opening beneath a drawer

/// A drawer as another user may have prepared it: a plain file, links of every
/// kind, a FIFO, a folder and a link to a folder, beside a victim outside it.
struct PreparedDrawer {
    ScratchDir dir;
    // Initialised from dir, so it has to be declared after it.
    std::string drawer = dir / "drawer";
    PreparedDrawer() {
        namespace fs = std::filesystem;
        fs::create_directory(drawer);
        quirlin::test::WriteFile(dir / "victim", "victim");
        quirlin::test::WriteFile(drawer + "/plain", "old text");
        quirlin::test::WriteFile(drawer + "/kept", "kept text");
        fs::create_directory(drawer + "/sub");
        fs::create_directory(drawer + "/folder");
        fs::create_symlink(dir / "victim", drawer + "/link");
        // The target does not exist. Creating a file through this link would make "made" beside
        // the drawer, which the tests look for.
        fs::create_symlink(dir / "made", drawer + "/dangling");
        // This link leads to a folder inside the same drawer, so refusing it shows that links are
        // refused as such and not only when they lead outside.
        fs::create_directory_symlink(drawer + "/sub", drawer + "/linkdir");
        ::mkfifo((drawer + "/fifo").c_str(), 0600);
    }
};

struct BeneathCase {
    const char* name;
    long mode;
    Refusal why;
};

// "kept" is refused only in the modes that write and may still be read. A name with ".." fails
// even where it first enters a real folder.
constexpr BeneathCase kBeneathCases[] = {
    {"plain", MODE_NEWFILE, Refusal::None},      {"new", MODE_NEWFILE, Refusal::None},
    {"sub/new", MODE_NEWFILE, Refusal::None},    {"plain", MODE_READWRITE, Refusal::None},
    {"plain", MODE_OLDFILE, Refusal::None},      {"link", MODE_NEWFILE, Refusal::Link},
    {"link", MODE_OLDFILE, Refusal::Link},       {"dangling", MODE_NEWFILE, Refusal::Link},
    {"linkdir/new", MODE_NEWFILE, Refusal::Link}, {"fifo", MODE_NEWFILE, Refusal::NotPlainFile},
    {"fifo", MODE_OLDFILE, Refusal::NotPlainFile}, {"folder", MODE_OLDFILE, Refusal::NotPlainFile},
    {"missing", MODE_OLDFILE, Refusal::Missing},  {"kept", MODE_NEWFILE, Refusal::Kept},
    {"kept", MODE_READWRITE, Refusal::Kept},     {"kept", MODE_OLDFILE, Refusal::None},
    {"../victim", MODE_NEWFILE, Refusal::Failed}, {"sub/../../victim", MODE_NEWFILE, Refusal::Failed},
};

using OpenBeneathFunction = FileHandle (*)(const FileLock*, const char*, long, std::span<const FileId>, Refusal&);

// The parameter pairs a test name with a function, so both ways of opening must pass the same
// table.
class OpenBeneathTest : public testing::TestWithParam<std::pair<const char*, OpenBeneathFunction>> {};

TEST_P(OpenBeneathTest, OpensOnlyPlainFilesAndNeverThroughALink) {
    for (const BeneathCase& c : kBeneathCases) {
        // Each case gets a fresh drawer, because the successful ones change or create files that
        // another case relies on.
        PreparedDrawer prepared;
        LockHandle drawer = Lock(prepared.drawer.c_str(), SHARED_LOCK);
        ASSERT_TRUE(drawer);
        struct stat st {};
        ASSERT_EQ(::stat((prepared.drawer + "/kept").c_str(), &st), 0);
        // The file is known by its device and inode numbers, not by its name.
        const FileId kept[] = {{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
        // Starts as a refusal, so a function that succeeds without setting it fails the cases that
        // expect None.
        Refusal why = Refusal::Failed;
        FileHandle file = GetParam().second(drawer.get(), c.name, c.mode, std::span<const FileId>(kept), why);
        EXPECT_EQ(why, c.why) << c.name << " mode " << c.mode;
        EXPECT_EQ(file != nullptr, c.why == Refusal::None) << c.name;
        // A written file is closed with Close, whose result tells whether the text really went
        // out; a file that was only read is let go with Abandon.
        if (file && c.mode != MODE_OLDFILE) {
            EXPECT_TRUE(FPuts(*file, "new"));
            EXPECT_TRUE(Close(file));
        } else if (file) {
            Abandon(file);
        }
        EXPECT_EQ(quirlin::test::ReadFile(prepared.dir / "victim"), "victim") << c.name;
        EXPECT_EQ(quirlin::test::ReadFile(prepared.drawer + "/kept"), "kept text") << c.name;
        EXPECT_FALSE(std::filesystem::exists(prepared.dir / "made")) << c.name;
        // MODE_READWRITE begins at the first byte: "new" is written over "old" in "old text",
        // which leaves "new text". MODE_NEWFILE leaves "new" alone.
        if (c.why == Refusal::None && c.mode != MODE_OLDFILE) {
            // A page opened afresh is emptied; one opened to add to keeps what it held.
            EXPECT_EQ(quirlin::test::ReadFile(prepared.drawer + "/" + c.name),
                      c.mode == MODE_NEWFILE ? "new" : "new text")
                << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Twins, OpenBeneathTest,
                         testing::Values(std::make_pair("Openat2", &OpenBeneath),
                                         std::make_pair("ByParts", &OpenBeneathByParts)),
                         [](const auto& info) { return std::string(info.param.first); });

// The folders of a name are made inside the drawer, or taken when they are
// folders already; a link in a folder's place, "..", an absolute name and a
// file in a folder's place are refused, and nothing is made beside the drawer.
TEST(MakeFoldersBeneath, MakesFoldersInsideAndNeverThroughALink) {
    // The last part of each name is the file and is not made; only the parts before it are
    // folders.
    struct FolderCase {
        const char* name;
        bool made;
        Refusal why;
        const char* folder;   // what is a folder of the drawer afterwards (made: true)
    };
    // "." and doubled slashes add no folder, so "a/b/./c//page.html" makes a/b/c. In
    // "new/linkdir/page.html" the name linkdir lies below "new", where no link stands, and becomes
    // an ordinary folder. An empty folder stands for the drawer itself.
    const FolderCase cases[] = {
        {"page.html", true, Refusal::None, ""},
        {"new/page.html", true, Refusal::None, "new"},
        {"a/b/./c//page.html", true, Refusal::None, "a/b/c"},
        {"sub/page.html", true, Refusal::None, "sub"},
        {"sub/deeper/page.html", true, Refusal::None, "sub/deeper"},
        {"linkdir/x/page.html", false, Refusal::Link, nullptr},
        {"dangling/x/page.html", false, Refusal::Link, nullptr},
        {"new/linkdir/page.html", true, Refusal::None, "new/linkdir"},
        {"plain/page.html", false, Refusal::Failed, nullptr},
        {"../outside/page.html", false, Refusal::Failed, nullptr},
        {"sub/../../outside/page.html", false, Refusal::Failed, nullptr},
        {"/tmp/page.html", false, Refusal::Failed, nullptr},
    };
    for (const FolderCase& c : cases) {
        PreparedDrawer prepared;
        const auto beside = std::set<std::string>{"drawer", "victim"};
        LockHandle drawer = Lock(prepared.drawer.c_str(), SHARED_LOCK);
        ASSERT_TRUE(drawer);
        // No case expects Missing, so a call that leaves the reason unset is noticed.
        Refusal why = Refusal::Missing;
        EXPECT_EQ(MakeFoldersBeneath(drawer.get(), c.name, why), c.made) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(prepared.drawer + "/" + c.folder)) << c.name;
            EXPECT_FALSE(std::filesystem::is_symlink(prepared.drawer + "/" + c.folder)) << c.name;
        }
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(prepared.dir.path))
            names.insert(entry.path().filename().string());
        // Anything made outside the drawer, such as "outside" or the dangling link's target
        // "made", would add a name here.
        EXPECT_EQ(names, beside) << c.name;
        // "linkdir" leads to "sub", so a folder made through the link would show up there. Names
        // that begin with "sub/" may fill it themselves and are let off.
        EXPECT_TRUE(std::filesystem::is_empty(prepared.drawer + "/sub") || std::string(c.name).rfind("sub/", 0) == 0)
            << c.name;
        EXPECT_EQ(quirlin::test::ReadFile(prepared.drawer + "/plain"), "old text") << c.name;
    }
}

TEST(OpenPlainFile, RefusesWhatIsNoPlainFileWithoutWaiting) {
    PreparedDrawer prepared;
    // Here a link to a plain file is followed, unlike in the calls that open beneath a drawer. An
    // ordinary open of a FIFO for reading would wait for a writer, and none ever comes in this
    // test.
    for (const auto& [name, why] : {std::pair{"plain", Refusal::None}, std::pair{"link", Refusal::None},
                                    std::pair{"fifo", Refusal::NotPlainFile}, std::pair{"folder", Refusal::NotPlainFile},
                                    std::pair{"missing", Refusal::Missing}}) {
        Refusal got = Refusal::Failed;
        FileHandle file = OpenPlainFile((prepared.drawer + "/" + name).c_str(), got);
        EXPECT_EQ(got, why) << name;
        if (file)
            Abandon(file);
    }
}

TEST(UniqueNames, CreatedFileTakesItsNameInOneStep) {
    PreparedDrawer prepared;
    LockHandle drawer = Lock(prepared.drawer.c_str(), SHARED_LOCK);
    std::string made;
    FileHandle file = CreateUniqueIn(drawer.get(), ".link", made);
    ASSERT_TRUE(file);
    // The search starts and ends at position 0, so this asks whether the made name begins with
    // ".link.".
    EXPECT_EQ(made.rfind(".link.", 0), 0u) << made;
    EXPECT_TRUE(FPuts(*file, "whole"));
    // The file is written and closed under its temporary name before the rename, so the final name
    // shows only the whole text.
    EXPECT_TRUE(Close(file));
    // The link of that name is replaced, not followed.
    EXPECT_TRUE(RenameIn(drawer.get(), made.c_str(), "link"));
    EXPECT_EQ(quirlin::test::ReadFile(prepared.drawer + "/link"), "whole");
    EXPECT_FALSE(std::filesystem::is_symlink(prepared.drawer + "/link"));
    EXPECT_EQ(quirlin::test::ReadFile(prepared.dir / "victim"), "victim");
}

// ------------------------------------------------------ console text

struct ShowableCase {
    std::string text;
    bool keepLineFeeds;
    std::string shown;
};

TEST(ShowableText, ControlBytesAreWrittenOut) {
    // Tab and the bytes from 0xA0 up stay as they are; the other control bytes, 0x7F and 0x80 to
    // 0x9F become "\x" and two hex digits. A line feed stays only if the flag says so. The text
    // with a zero byte gives its length, 15, as it would otherwise end at that byte.
    const ShowableCase cases[] = {
        {"plain text, tab\tand all of ISO 8859-1: \xa0\xe9\xff\n", true, "plain text, tab\tand all of ISO 8859-1: \xa0\xe9\xff\n"},
        {"\x1b]0;title\x07", true, "\\x1b]0;title\\x07"},
        {std::string("nul \0 cr \r bs \b", 15), true, "nul \\x00 cr \\x0d bs \\x08"},
        {"del \x7f c1 \x80\x9b\x9f, not \xa0", true, "del \\x7f c1 \\x80\\x9b\\x9f, not \xa0"},
        {"line\nend\n", true, "line\nend\n"},
        {"line\nend\n", false, "line\\x0aend\\x0a"},
    };
    for (const ShowableCase& c : cases) {
        EXPECT_EQ(ShowableText(c.text, c.keepLineFeeds), c.shown) << c.text;
        // The two functions must agree: control bytes are reported exactly when the shown text
        // differs from the given one.
        EXPECT_EQ(HasControlBytes(c.text, c.keepLineFeeds), c.shown != c.text) << c.text;
    }
}

}  // namespace
}  // namespace sys
