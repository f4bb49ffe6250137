// Files: whole lines, and write failures that only show when a buffer is flushed.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "system/dos_files.h"
#include "tests/support/scratch_dir.h"

namespace sys {
namespace {

using quirlin::test::ScratchDir;

TEST(DosFiles, LinesAreReadWholeWhateverTheirLength) {
    ScratchDir dir;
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
        if (skipping)
            number += SkipLinesNotStartingWith(file, '@');
        if (!FGetsView(file, spill, line))
            return found;
        ++number;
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
    EXPECT_EQ(expected.size(), 2u + 5000 / 7 + 1 + 2);
    EXPECT_EQ(CommandLinesOf(*skipping, true), expected);
}

// The forms of the line finder: the one in use, the plain one that a machine
// without SSE2 runs, and the SSE2 one where this machine has it.
struct LineFinder {
    const char* name;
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
    const char alphabet[] = {'@', '\n', 'a', '{', '@'};
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 71, ' ');
        for (char& ch : text)
            ch = alphabet[random() % sizeof alphabet];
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
            long feeds = -1;
            ASSERT_EQ(finder.find(text.data(), text.size(), '@', feeds), expected) << finder.name << ": " << text;
            ASSERT_EQ(feeds, expectedFeeds) << finder.name << ": " << text;
        }
    }
    // Long runs of line feeds, more than a byte counts, before a find and without one.
    for (const std::size_t count : {255 * 16 - 1, 255 * 16 + 5, 100000}) {
        const std::string feedsOnly(count, '\n');
        for (const LineFinder& finder : kLineFinders) {
            long feeds = -1;
            EXPECT_EQ(finder.find((feedsOnly + "@").data(), count + 1, '@', feeds), count) << finder.name;
            EXPECT_EQ(feeds, static_cast<long>(count)) << finder.name;
            EXPECT_EQ(finder.find(feedsOnly.data(), count, '@', feeds), count) << finder.name;
            EXPECT_EQ(feeds, static_cast<long>(count)) << finder.name;
        }
    }
}

TEST(DosFiles, FullDiskIsAFailedWriteEvenWhenOnlyTheCloseFlushes) {
    FileHandle f = Open("/dev/full", MODE_NEWFILE);
    ASSERT_TRUE(f);
    EXPECT_TRUE(FPuts(*f, "small"));  // still in the buffer
    EXPECT_FALSE(Close(f));
    EXPECT_FALSE(f);
}

TEST(DosFiles, FullDiskFailsTheWriteThatFlushes) {
    FileHandle f = Open("/dev/full", MODE_NEWFILE);
    ASSERT_TRUE(f);
    std::string big(1 << 20, 'x');
    EXPECT_FALSE(FPuts(*f, big));
    EXPECT_FALSE(FPutC(*f, 'x'));  // and every write after it
    EXPECT_FALSE(Close(f));
}

TEST(DosFiles, MemoryPageFailsAfterItsLimit) {
    std::string sink;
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
    LockHandle previous = CurrentDir(*lock);
    ASSERT_TRUE(previous);
    char inside[4096];
    ASSERT_TRUE(getcwd(inside, sizeof inside));
    EXPECT_EQ(std::string(inside), std::filesystem::canonical(dir.path).string());
    CurrentDir(*previous);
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
    EXPECT_FALSE(AddPart(path, "abcdef", 8));
    EXPECT_EQ(path, "dir");
}

}  // namespace
}  // namespace sys
