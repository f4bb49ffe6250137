// The site's search index: how words are compared, what a guide's pages tell,
// the exact files of a small index, and the index of a collection run, a rerun
// and a destination with links planted in it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <tuple>

#include "site/search_index.h"
#include "site/search_page.h"
#include "site/search_runs.h"
#include "site/search_words.h"
#include "site/site_command.h"
#include "site/site_run.h"
#include "tests/support/scratch_dir.h"

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

const std::string kMark = "\xEF\xBB\xBF";

std::u32string Utf32(const std::string& utf8) {
    std::u32string out;
    for (std::size_t k = 0; k < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[k]);
        const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        char32_t c = more ? lead & (0x3F >> more) : lead;
        for (int i = 1; i <= more; ++i)
            c = (c << 6) | (static_cast<unsigned char>(utf8[k + i]) & 0x3F);
        out += c;
        k += 1 + more;
    }
    return out;
}

// A word's list of pages from (page, count, in the title, first place) rows.
struct Posting {
    std::uint32_t page, count, title, first;
};
using Listed = std::tuple<std::string, std::string, std::uint32_t>;   // word, list, last page

Listed Word(const std::string& word, const std::vector<Posting>& postings) {
    std::string list;
    std::int64_t last = -1;
    for (const Posting& p : postings) {
        AppendSearchNumber(list, static_cast<std::uint32_t>(p.page - last));
        AppendSearchNumber(list, p.count * 2 + p.title);
        AppendSearchNumber(list, p.first);
        last = p.page;
    }
    return {word, list, static_cast<std::uint32_t>(last)};
}

void Fill(GuideSearchWords& guide, const std::vector<Listed>& words) {
    for (const auto& [word, list, last] : words)
        guide.Add(word, list, last);
    GroupWords(guide);
}

// A guide's words sorted, as rows.
std::vector<Listed> Rows(const GuideSearchWords& guide) {
    std::vector<Listed> rows;
    for (std::size_t g = 0; g < kWordGroups; ++g)
        guide.ForEachOfGroup(g, [&](const GuideWord& entry) {
            rows.emplace_back(std::string(entry.word), std::string(entry.postings), entry.lastPage);
        });
    std::sort(rows.begin(), rows.end());
    return rows;
}


// Numbers of five bits to a character, and what stops them.
TEST(SearchNumberTest, NumbersGoAndComeBackWhole) {
    std::string text;
    for (std::uint32_t value : {0u, 31u, 32u, 1023u, 1024u, 4000000000u})
        AppendSearchNumber(text, value);
    EXPECT_EQ(text, "0" "V" "X0" "_V" "XW0" "ZtcsgW0");
    std::size_t at = 0;
    std::uint32_t value = 0;
    for (std::uint32_t expected : {0u, 31u, 32u, 1023u, 1024u, 4000000000u}) {
        ASSERT_TRUE(ReadSearchNumber(text, at, value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(ReadSearchNumber(text, at, value));
    at = 0;
    EXPECT_FALSE(ReadSearchNumber("W", at, value));   // a number cut short
    at = 0;
    EXPECT_FALSE(ReadSearchNumber("*", at, value));
}

struct FoldCase {
    const char* name;
    const char* word;
    const char* folded;
};

class FoldTest : public testing::TestWithParam<FoldCase> {};

// Latin letters lose case and accents; Cyrillic and Greek only their case.
TEST_P(FoldTest, WordIsComparedAsTheSearchComparesIt) {
    EXPECT_EQ(FoldedWord(Utf32(GetParam().word)), GetParam().folded);
}

INSTANTIATE_TEST_SUITE_P(
    Words, FoldTest,
    testing::Values(FoldCase{"Ascii", "Workbench3", "workbench3"},
                    FoldCase{"Polish", "Kr\xC3\xB3l\xC3\xB3w \xC5\x81\xC3\xB3\x64\xC5\xBA", "krolowlodz"},
                    FoldCase{"GermanSharpS", "Stra\xC3\x9F" "e", "strasse"},
                    FoldCase{"Ligature", "\xC3\x86on", "aeon"},
                    FoldCase{"CzechCarons", "\xC4\x8C" "e\xC5\xA1tina", "cestina"},
                    FoldCase{"Cyrillic", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
                             "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
                    FoldCase{"CyrillicYoKeepsItsMarks", "\xD0\x81", "\xD1\x91"},
                    FoldCase{"GreekKeepsItsAccent", "\xCE\x86\xCE\xA3", "\xCE\xAC\xCF\x83"},
                    FoldCase{"PunctuationParts", "a-b.c", "abc"}),
    [](const testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// Titles and text as the engine tells them: counts, the title flag, the first
// place, the excerpt with blanks run together; one letter is no word.
TEST(SearchWordsTest, PagesTellTheirWordsTitlesAndExcerpts) {
    SearchWordsCollector collector;
    collector.PageStarted("main.html");
    collector.Text("Caf");
    collector.Character(U'\u00E9');
    collector.Text(" Guide");
    collector.TitleEnded();
    collector.Text("The  guide\tof a caf\xE9\n");   // ISO-8859-1 bytes
    collector.Text("GUIDE");
    collector.PageEnded();
    collector.PageStarted("two.html");
    collector.TitleEnded();
    collector.Character(U'\u041C');
    collector.Character(U'\u0438');
    collector.Character(U'\u0440');
    collector.PageEnded();
    const GuideSearchWords words = collector.Finish();
    EXPECT_TRUE(words.Grouped());
    ASSERT_EQ(words.pages.size(), 2u);
    EXPECT_EQ(words.pages[0].name, "main.html");
    EXPECT_EQ(words.pages[0].title, "Caf\xC3\xA9 Guide");
    EXPECT_EQ(words.pages[0].excerpt, "The guide of a caf\xC3\xA9 GUIDE");
    EXPECT_EQ(words.pages[1].title, "");
    EXPECT_EQ(words.pages[1].excerpt, "\xD0\x9C\xD0\xB8\xD1\x80");
    const std::vector<Listed> expected = {Word("cafe", {{0, 2, 1, 0}}), Word("guide", {{0, 3, 1, 0}}),
                                             Word("of", {{0, 1, 0, 2}}), Word("the", {{0, 1, 0, 0}}),
                                             Word("\xD0\xBC\xD0\xB8\xD1\x80", {{1, 1, 0, 0}})};
    EXPECT_EQ(Rows(words), expected);
}

// A gap between words keeps three of its characters in the excerpt, blanks
// aside: ASCII art takes no room from the words; the words are all counted.
TEST(SearchWordsTest, ExcerptKeepsFewCharactersOfEachGap) {
    SearchWordsCollector collector;
    collector.PageStarted("main.html");
    collector.Text("Box ==== title");
    collector.TitleEnded();
    collector.Text("+-------+ Box +-------+\n| - - - - - |\nWords ===");
    collector.PageEnded();
    const GuideSearchWords words = collector.Finish();
    ASSERT_EQ(words.pages.size(), 1u);
    EXPECT_EQ(words.pages[0].title, "Box ==== title");
    EXPECT_EQ(words.pages[0].excerpt, "+-- Box +-- Words ===");
    EXPECT_EQ(words.pages[0].words, 2u);
}

// Two guides, three pages: every file of the index, byte for byte.
TEST(SearchIndexTest, SmallIndexFilesExactly) {
    GuideSearchWords a, b;
    a.pages = {{"docs/A.guide/main.html", "Caf\xC3\xA9", "A caf\xC3\xA9 <b>", 3},
               {"docs/A.guide/two.html", "Two", "\"x\" & y", 2}};
    Fill(a, {Word("cafe", {{0, 2, 1, 0}}), Word("xy", {{1, 1, 0, 0}})});
    b.pages = {{"B%23.guide/main.html", "\xD0\x9C\xD0\xB8\xD1\x80", "", 41}};
    Fill(b, {Word("cafe", {{0, 1, 0, 40}}), Word("\xD0\xBC\xD0\xB8\xD1\x80", {{0, 1, 1, 0}})});
    SearchFiles files =
        BuildSearchIndex({{"docs/A.guide", &a, {}}, {"empty.guide", nullptr, {}}, {"B#.guide", &b, {}}}, 2);
    SearchFiles expected = {
        {"index.js", kMark + "QuirlinSearch.index({\"pages\":3,\"perFile\":16,\"split\":[],\"common\":[]});\n"},
        {"p-0.js", kMark + "QuirlinSearch.pages(0,["
                           "[\"docs/A.guide/main.html\",\"Caf\xC3\xA9\",\"docs/A.guide\",\"A caf\xC3\xA9 \\u003cb\\u003e\"],\n"
                           "[\"docs/A.guide/two.html\",\"Two\",\"docs/A.guide\",\"\\u0022x\\u0022 \\u0026 y\"],\n"
                           "[\"B%23.guide/main.html\",\"\xD0\x9C\xD0\xB8\xD1\x80\",\"B#.guide\",\"\"]]);\n"},
        // The groups of "ca", "xy" and "ми" by FNV-1a of their bytes, modulo 64.
        // Each list: the count of its pages, then for each page the step to it,
        // its weight times two plus the title's flag and the first place. The
        // pages have 3, 2 and 41 words (a mean of 15.33):
        // cafe: page 0, twice in 3 words: 16*2*2.2/(2+1.2*(0.25+0.75*3/15.33)) = 28.4, in the title:
        // 57 = "XP"; page 2, once in 41 words: 9.5 (9), 18 = "I", first 40 = "X8".
        {"g-9.js", kMark + "QuirlinSearch.words(\"g-9.js\",{\"cafe\":\"21XP02IX8\"});\n"},
        // xy: page 1, once in 2 words: 24.8 (25), 50 = "XI".
        {"g-26.js", kMark + "QuirlinSearch.words(\"g-26.js\",{\"xy\":\"12XI0\"});\n"},
        // ми: page 2, once in 41 words, in the title: 19 = "J".
        {"g-25.js", kMark + "QuirlinSearch.words(\"g-25.js\",{\"\xD0\xBC\xD0\xB8\xD1\x80\":\"13J0\"});\n"},
    };
    ASSERT_EQ(files.count("search.js"), 1u);
    EXPECT_EQ(files["search.js"], SearchScript());
    files.erase("search.js");
    EXPECT_EQ(files, expected);
}

// A start of two letters whose words fill more than a file: one file for
// each start of three letters, and the word of two letters alone in one.
TEST(SearchIndexTest, BigStartIsSplitByTheThirdLetter) {
    GuideSearchWords guide;
    guide.pages = {{"g/p.html", "P", "", 1}};
    std::vector<Listed> words;
    for (int k = 0; k < 3000; ++k)
        words.push_back(Word((k % 2 ? "coa" : "cob") + std::to_string(100000 + k), {{0, 1, 0, 0}}));
    words.push_back(Word("co", {{0, 1, 0, 0}}));
    Fill(guide, words);
    const SearchFiles files = BuildSearchIndex({{"g", &guide, {}}}, 3);
    EXPECT_EQ(files.at("index.js"),
              kMark + "QuirlinSearch.index({\"pages\":1,\"perFile\":16,\"split\":[\"636f\"],\"common\":[]});\n");
    EXPECT_EQ(files.count("w-636f.js"), 1u);
    // One page of one word: the weight 16*2.2/(1+1.2) = 16, 32 = "X0".
    EXPECT_EQ(files.at("w-636f.js"), kMark + "QuirlinSearch.words(\"w-636f.js\",{\"co\":\"11X00\"});\n");
    ASSERT_EQ(files.count("w-636f61.js"), 1u);
    ASSERT_EQ(files.count("w-636f62.js"), 1u);
    EXPECT_NE(files.at("w-636f61.js").find("\"coa100001\":\"11X00\""), std::string::npos);
    EXPECT_EQ(files.at("w-636f61.js").find("cob"), std::string::npos);
    EXPECT_EQ(files.size(), 6u);   // index, script, the page file and three word files
}

// The file the search page loads for a word: its start of two letters, split
// (index.js names it) by a letter more as long as the longer start is split too.
std::string FileOfWord(const std::string& word, const std::set<std::string>& split) {
    const auto hex = [](std::string_view bytes) {
        std::string out;
        for (unsigned char c : bytes)
            out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
        return out;
    };
    std::size_t n = 2;
    while (split.count(hex(WordStart(word, n)))) {
        ++n;
        if (WordStart(word, n) == WordStart(word, n - 1))
            break;
    }
    if (n > 2)
        return "w-" + hex(WordStart(word, n)) + ".js";
    return "g-" + std::to_string(WordGroup(WordStart(word, 2))) + ".js";
}

// Starts too big for a file at three letters are split further, and starts
// that together would make their group's file too big are split too: every
// word file stays small, and every word is in the file the page loads for it.
TEST(SearchIndexTest, StartsAreSplitUntilEveryWordFileIsSmall) {
    std::vector<std::string> sameGroup;   // starts of two letters of the group of "co"
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b)
            if (const std::string start{a, b}; start != "co" && WordGroup(start) == WordGroup("co"))
                sameGroup.push_back(start);
    ASSERT_GE(sameGroup.size(), 5u);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> starts;   // each with its count of words
        std::vector<std::string> split;                    // the starts split, as hex
    };
    const std::vector<Case> cases = {
        {"a start of three letters too big", {{"coa", 6000}},
         {"636f", "636f61", "636f6131", "636f613130"}},
        {"starts that fit their group's file", {{sameGroup[0], 1500}, {sameGroup[1], 1500}}, {}},
        {"starts too many for their group's file",
         {{sameGroup[0], 1500}, {sameGroup[1], 1500}, {sameGroup[2], 1500}, {sameGroup[3], 1500}, {sameGroup[4], 1500}},
         {}},
    };
    for (const Case& c : cases) {
        GuideSearchWords guide;
        guide.pages = {{"g/p.html", "P", "", 1}};
        std::vector<Listed> words;
        std::vector<std::string> all;
        for (const auto& [start, count] : c.starts)
            for (int k = 0; k < count; ++k) {
                all.push_back(start + std::to_string(100000 + k));
                words.push_back(Word(all.back(), {{0, 1, 0, 0}}));
            }
        Fill(guide, words);
        const SearchFiles files = BuildSearchIndex({{"g", &guide, {}}}, 2);
        const std::string& index = files.at("index.js");
        const std::size_t from = index.find("\"split\":[") + 9, to = index.find(']', from);
        std::set<std::string> split;
        for (std::size_t at = from; at < to; at = index.find('"', at + 1) + 2)
            split.insert(index.substr(at + 1, index.find('"', at + 1) - at - 1));
        if (c.starts.size() == 5)
            EXPECT_FALSE(split.empty()) << c.name;
        else
            EXPECT_EQ(split, std::set<std::string>(c.split.begin(), c.split.end())) << c.name;
        for (const auto& [name, bytes] : files) {
            if (name[0] == 'g' || name[0] == 'w') {
                EXPECT_LE(bytes.size(), name[0] == 'g' ? kGroupFileBytes : kSplitBytes) << c.name << " " << name;
            }
        }
        for (const std::string& word : all) {
            const std::string file = FileOfWord(word, split);
            ASSERT_EQ(files.count(file), 1u) << c.name << " " << word << " " << file;
            EXPECT_NE(files.at(file).find("\"" + word + "\":"), std::string::npos) << c.name << " " << word;
        }
    }
}

// Guides of words made up from a seed: some words every guide has, some a
// few, many of one start (so that it is split), pages of every guide.
GuideSearchWords MadeUpGuide(unsigned seed) {
    SearchWordsCollector collector;
    const unsigned pages = 1 + seed % 4;
    for (unsigned p = 0; p < pages; ++p) {
        collector.PageStarted("page" + std::to_string(p) + ".html");
        collector.Text("Title " + std::to_string(seed) + " amiga");
        collector.TitleEnded();
        std::string text = "the amiga and the workbench ";
        for (unsigned k = 0; k < 200; ++k)
            text += "co" + std::to_string((seed * 1319 + p * 211 + k * 7) % 20000) + "x w" + std::to_string(k % (seed + 2)) + " ";
        text += seed % 3 ? "kickstart " : "Kr\xC3\xB3l\xC3\xB3w ";
        collector.Text(text);
        collector.PageEnded();
    }
    return collector.Finish();
}

// The index merged from runs on disk is, byte for byte, the index built in
// memory, whether the runs are merged at once or a fan-in of two at a time
// (through merge files, which are gone afterwards).
TEST(SearchIndexTest, MergedRunsGiveTheIndexBuiltInMemory) {
    ScratchDir s;
    const sys::LockHandle folder = sys::Lock(s.path.c_str(), sys::SHARED_LOCK);
    ASSERT_TRUE(folder);
    std::vector<GuideSearchWords> words;
    std::vector<SearchGuide> inMemory;
    std::vector<SearchRun> runs;
    for (unsigned g = 0; g < 9; ++g)
        words.push_back(MadeUpGuide(g));
    for (unsigned g = 0; g < 9; ++g) {
        const std::string sitePath = "guides/G" + std::to_string(g) + ".guide";
        const bool empty = g == 4;   // a guide without pages
        inMemory.push_back({sitePath, empty ? nullptr : &words[g], {}});
        SearchRun run;
        run.sitePath = sitePath;
        if (!empty) {
            run.name = SearchRunName(sitePath);
            WriteFile(s / run.name, EncodeSearchRun(sitePath, words[g], run));
            SearchRun read;
            read.sitePath = sitePath;
            read.name = run.name;
            ASSERT_TRUE(ReadSearchRunHead(*folder, read));
            EXPECT_EQ(read.groupStart, run.groupStart);
            EXPECT_EQ(read.wordsAt, run.wordsAt);
            EXPECT_EQ(read.pages, words[g].pages.size());
        }
        runs.push_back(run);
    }
    const SearchFiles expected = BuildSearchIndex(inMemory, 3);
    EXPECT_NE(expected.at("index.js").find("\"split\":[\"636f\"]"), std::string::npos);
    for (std::size_t fanIn : {std::size_t{2}, std::size_t{3}, kMergeFanIn}) {
        SearchFiles merged;
        std::mutex lock;
        ASSERT_TRUE(BuildSearchIndexFromRuns(*folder, runs, 4, fanIn, [&](const std::string& name, std::string&& bytes) {
            const std::lock_guard<std::mutex> hold(lock);
            merged[name] = std::move(bytes);
            return true;
        }));
        EXPECT_EQ(merged, expected) << "fan-in " << fanIn;
        std::size_t left = 0;
        for (const auto& entry : fs::directory_iterator(s.path))
            left += entry.path().filename().string().rfind(kMergeStem, 0) == 0;
        EXPECT_EQ(left, 0u) << "fan-in " << fanIn;
    }
    // A run of another guide under the name, or one cut short, is not taken.
    SearchRun other = runs[0];
    other.sitePath = "guides/G1.guide";
    EXPECT_FALSE(ReadSearchRunHead(*folder, other));
    const std::string bytes = ReadFile(s / runs[0].name);
    WriteFile(s / runs[0].name, bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(ReadSearchRunHead(*folder, runs[0]));
}

// The weights of the ranking, as a word's list carries them: the count of
// its pages first, then for each page its weight (times two, plus the title).
std::vector<std::uint32_t> Numbers(const std::string& list) {
    std::vector<std::uint32_t> numbers;
    std::size_t at = 0;
    for (std::uint32_t value; ReadSearchNumber(list, at, value);)
        numbers.push_back(value);
    return numbers;
}

std::string ListOf(const SearchFiles& files, const std::string& word) {
    for (const auto& [name, bytes] : files) {
        const std::size_t at = bytes.find("\"" + word + "\":\"");
        if (at != std::string::npos) {
            const std::size_t from = at + word.size() + 4;
            return bytes.substr(from, bytes.find('"', from) - from);
        }
    }
    return "";
}

// BM25's normalisation: the same count weighs more on a short page than on a
// long one, and a page of the mean length weighs kWeightScale*count*(k1+1)/
// (count+k1); more of a word weighs more, but less than in proportion.
TEST(SearchIndexTest, WeightsFollowCountsAndPageLengths) {
    GuideSearchWords guide;
    // Pages of 2, 10 and 18 words (a mean of 10): "disk" once on each, "boot" 1 and 4 times on pages of 10.
    guide.pages = {{"g/a.html", "A", "", 2}, {"g/b.html", "B", "", 10}, {"g/c.html", "C", "", 18},
                   {"g/d.html", "D", "", 10}};
    Fill(guide, {Word("disk", {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}}), Word("boot", {{1, 1, 0, 0}, {3, 4, 1, 0}})});
    const SearchFiles files = BuildSearchIndex({{"g", &guide, {}}}, 1);
    // disk: 3 pages; weights 16*2.2/(1+1.2*(0.25+0.75*L/10)) for L = 2, 10, 18: 23.8, 16, 12.05.
    EXPECT_EQ(Numbers(ListOf(files, "disk")), (std::vector<std::uint32_t>{3, 1, 48, 0, 1, 32, 0, 1, 24, 0}));
    // boot: once (16) and four times (16*4*2.2/5.2 = 27.1) on pages of the mean length; the title's flag.
    EXPECT_EQ(Numbers(ListOf(files, "boot")), (std::vector<std::uint32_t>{2, 2, 32, 0, 2, 55, 0}));
}

// A word on more pages than a list keeps: the count of them all, the best
// kept (the title's first, then the heaviest), and the word named as common.
TEST(SearchIndexTest, ListsKeepTheBestPagesAndTheirCount) {
    GuideSearchWords guide;
    std::vector<Posting> postings;
    for (std::uint32_t page = 0; page < kMostPostings + 2; ++page) {
        guide.pages.push_back({"g/p" + std::to_string(page) + ".html", "", "", 10});
        // Page 0 holds the word in its title; the others 1 to 3 times, page 7 the most.
        postings.push_back({page, page == 7 ? 9u : 1 + page % 3, page == 0 ? 1u : 0u, 0});
    }
    Fill(guide, {Word("the", postings), Word("rare", {{5, 1, 0, 0}})});
    const SearchFiles files = BuildSearchIndex({{"g", &guide, {}}}, 2);
    const std::vector<std::uint32_t> list = Numbers(ListOf(files, "the"));
    ASSERT_EQ(list.size(), 1 + 3 * kMostPostings);
    EXPECT_EQ(list[0], kMostPostings + 2);
    std::set<std::int64_t> kept;
    std::int64_t page = -1;
    for (std::size_t k = 1; k < list.size(); k += 3)
        kept.insert(page += list[k]);
    EXPECT_TRUE(kept.count(0) && kept.count(7));   // the title, the heaviest
    // Of the pages that hold the word once (3, 6, ... 399), the last two are left out.
    EXPECT_TRUE(kept.count(393) && kept.count(400) && kept.count(401));
    EXPECT_FALSE(kept.count(396) || kept.count(399));
    EXPECT_NE(files.at("index.js").find("\"common\":[\"the\"]"), std::string::npos);
}

SiteCommand Command(const std::vector<std::string>& args) {
    std::string error;
    std::optional<SiteCommand> command = ParseSiteCommand(args, error);
    EXPECT_TRUE(command) << error;
    return command ? std::move(*command) : SiteCommand{};
}

int RunCollection(const std::vector<std::string>& args, std::string* console = nullptr) {
    SiteConsole quiet;
    std::string sink;
    quiet.write = [&](std::string_view text) { sink.append(text); };
    quiet.error = [&](std::string_view text) { sink.append(text); };
    const int status = RunSite(Command(args), quiet);
    if (console)
        *console = sink;
    return status;
}

std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
    return files;
}

void WriteGuides(const std::string& src) {
    fs::create_directories(src + "/pl");
    fs::create_directories(src + "/ru");
    WriteFile(src + "/Main.guide", "@database Main\n@node Main \"Gadgets\"\nThe Messier gadget.\n"
                                   "@{\"More\" link More}\n@endnode\n@node More \"More\"\nA gadget, and a Messier one.\n@endnode\n");
    WriteFile(src + "/pl/Krolow.guide", "@database Krolow\n@node Main \"Kr\xC3\xB3l\xC3\xB3w\"\n"
                                       "Zam\xC3\xB3k w Kr\xC3\xB3l\xC3\xB3w.\n@endnode\n");
    WriteFile(src + "/ru/Privet.guide", "@database Privet\n@node Main \"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\"\n"
                                       "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 \xD0\xBC\xD0\xB8\xD1\x80\n@endnode\n");
}

// The words come from the pages as a visitor reads them: decoded text, link
// labels, titles; not the way home, the bar or the mark-up.
TEST(SiteSearchTest, CollectionIndexHoldsTheWordsOfItsPages) {
    ScratchDir s;
    WriteGuides(s / "src");
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site", "-j", "2"}), 0);
    const std::string pages = ReadFile(s / "site/search/p-0.js");
    EXPECT_EQ(pages, kMark + "QuirlinSearch.pages(0,["
                             "[\"Main.guide/main.html\",\"Gadgets\",\"Main.guide\",\"The Messier gadget. More\"],\n"
                             "[\"Main.guide/more.html\",\"More\",\"Main.guide\",\"A gadget, and a Messier one.\"],\n"
                             "[\"pl/Krolow.guide/main.html\",\"Kr\xC3\xB3l\xC3\xB3w\",\"pl/Krolow.guide\","
                             "\"Zam\xC3\xB3k w Kr\xC3\xB3l\xC3\xB3w.\"],\n"
                             "[\"ru/Privet.guide/main.html\",\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\","
                             "\"ru/Privet.guide\",\"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 "
                             "\xD0\xBC\xD0\xB8\xD1\x80\"]]);\n");
    // The pages' texts have 4, 6, 3 and 2 words (a mean of 3.75). "gadget": on two
    // pages, page 0 once in 4 words (weight 15.6, 32 = "X0", first word 2), page 1
    // once in 6 (12.8, 26 = "Q", first word 1). The groups of "ga", "kr" and "пр";
    // no other word is in them.
    EXPECT_EQ(ReadFile(s / "site/search/g-37.js"),
              kMark + "QuirlinSearch.words(\"g-37.js\",{\"gadget\":\"21X021Q1\",\n\"gadgets\":\"11X10\"});\n");
    // In the title, the text and the guide's name: three times in 3 words
    // (weight 26.3, in the title: 53 = "XL"), first at the start.
    EXPECT_EQ(ReadFile(s / "site/search/g-8.js"), kMark + "QuirlinSearch.words(\"g-8.js\",{\"krolow\":\"13XL0\"});\n");
    // The name, "Privet", is another word: twice in 2 words (25.3, 51 = "XJ").
    EXPECT_EQ(ReadFile(s / "site/search/g-41.js"),
              kMark + "QuirlinSearch.words(\"g-41.js\",{\"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\":\"14XJ0\"});\n");
    // Not the words of the way home, the bar or the search link.
    std::string every;
    for (const auto& entry : fs::directory_iterator(s / "site/search"))
        every += ReadFile(entry.path().string());
    for (const char* word : {"\"site\":", "\"browse\":", "\"search\":", "\"contents\":"})
        EXPECT_EQ(every.find(word), std::string::npos) << word;
    EXPECT_EQ(ReadFile(s / "site/search.html"), SearchPageHtml(Command({s / "src", "TO", s / "site"}).options));
}

// A rerun writes nothing when nothing changed; after a change the index is,
// byte for byte, what a first run over the same sources writes, though only
// the changed guide was converted.
TEST(SiteSearchTest, RerunIndexIsTheFirstRunsIndex) {
    ScratchDir s;
    WriteGuides(s / "src");
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}), 0);
    const auto firstTime = fs::last_write_time(s / "site/search/g-37.js");
    const auto before = FilesBelow(s / "site/search");
    ::usleep(20000);
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}), 0);
    EXPECT_EQ(FilesBelow(s / "site/search"), before);
    EXPECT_EQ(fs::last_write_time(s / "site/search/g-37.js"), firstTime);

    WriteFile(s / "src/pl/Krolow.guide", "@database Krolow\n@node Main \"Kr\xC3\xB3l\xC3\xB3w\"\n"
                                        "Zamek gadget.\n@endnode\n@node Two\nKronika\n@endnode\n");
    std::string console;
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}, &console), 0);
    EXPECT_NE(console.find("(1 by this run, 2 kept)"), std::string::npos) << console;
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "fresh"}), 0);
    EXPECT_EQ(FilesBelow(s / "site/search"), FilesBelow(s / "fresh/search"));

    // An index file spoilt by hand: the guide whose pages it lost is converted again.
    WriteFile(s / "site/search/p-0.js", "QuirlinSearch.pages(0,[[\"x\"");
    fs::remove(s / "src/ru/Privet.guide");
    fs::remove_all(s / "fresh");
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}, &console), 0);
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "fresh"}), 0);
    EXPECT_EQ(FilesBelow(s / "site/search"), FilesBelow(s / "fresh/search"));

    // A guide's run spoilt by hand (cut short) or gone: the guide is converted
    // again; the index files are never read back.
    WriteFile(s / "site/search/index.js", kMark + "QuirlinSearch.index({\"pages\":4000000000,\"perFile\":32});\n");
    const std::string run = s / ("site/.quirlin-site/words/" + SearchRunName("Main.guide"));
    const std::string bytes = ReadFile(run);
    for (const std::string& spoilt : {bytes.substr(0, bytes.size() - 1), bytes + "x", std::string("QuirlinWords 2\n")}) {
        WriteFile(run, spoilt);
        WriteFile(s / "src/pl/Krolow.guide", ReadFile(s / "src/pl/Krolow.guide") + "@node More\nmore\n@endnode\n");
        fs::remove_all(s / "fresh");
        ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}, &console), 0);
        EXPECT_NE(console.find("(2 by this run, 0 kept)"), std::string::npos) << console;
        ASSERT_EQ(RunCollection({s / "src", "TO", s / "fresh"}), 0);
        EXPECT_EQ(FilesBelow(s / "site/search"), FilesBelow(s / "fresh/search"));
        EXPECT_EQ(ReadFile(run), bytes);
    }
}

// The same guide in two packages is found once: its pages are listed under
// the first, which names the other; a guide that differs stays apart.
TEST(SiteSearchTest, SameGuideInTwoPackagesIsFoundOnce) {
    ScratchDir s;
    const std::string guide = "@database Tool\n@node Main \"Tool\"\nThe tool.\n@endnode\n";
    for (const char* package : {"a", "b", "c"})
        fs::create_directories(s / "src/" + package);
    WriteFile(s / "src/a/Tool.guide", guide);
    WriteFile(s / "src/b/Tool.guide", guide);
    WriteFile(s / "src/c/Tool.guide", guide + "@node Two\nMore.\n@endnode\n");
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}), 0);
    EXPECT_EQ(ReadFile(s / "site/search/p-0.js"),
              kMark + "QuirlinSearch.pages(0,["
                      "[\"a/Tool.guide/main.html\",\"Tool\",\"a/Tool.guide\",\"The tool.\",[\"b/Tool.guide\"]],\n"
                      "[\"c/Tool.guide/main.html\",\"Tool\",\"c/Tool.guide\",\"The tool.\"],\n"
                      "[\"c/Tool.guide/two.html\",\"Two\",\"c/Tool.guide\",\"More.\"]]);\n");
    EXPECT_NE(ReadFile(s / "site/search/index.js").find("{\"pages\":3,"), std::string::npos);
}

// With TEXTS a text's page is searched as a guide's page is: its result, after
// the guides', shows the page, the text's name and its place; its words are
// a run of their own that the texts' state names and the next run keeps. A
// run lost has the page written again; a text gone leaves the index as a
// fresh run's.
TEST(SiteSearchTest, TextPagesAreSearchedAndTheirRunsKept) {
    ScratchDir s;
    fs::create_directories(s / "src/docs");
    WriteFile(s / "src/Tool.guide", "@database Tool\n@node Main \"Tool\"\nThe tool.\n@endnode\n");
    WriteFile(s / "src/docs/ReadMe.txt", "Install the \x1b[1mZorblax\x1b[0m driver, caf\xE9 first.\n\n"
                                         "  Version 2\n");
    const auto run = [&](const std::string& to) { return RunCollection({s / "src", "TO", s / to, "TEXTS"}); };
    ASSERT_EQ(run("site"), 0);
    EXPECT_EQ(ReadFile(s / "site/search/p-0.js"),
              kMark + "QuirlinSearch.pages(0,["
                      "[\"Tool.guide/main.html\",\"Tool\",\"Tool.guide\",\"The tool.\"],\n"
                      "[\"docs/ReadMe.txt.html\",\"ReadMe.txt\",\"docs/ReadMe.txt\","
                      "\"Install the Zorblax driver, caf\xC3\xA9 first. Version 2\"]]);\n");
    const auto every = [&](const std::string& to) {
        std::string all;
        for (const auto& entry : fs::directory_iterator(s / (to + "/search")))
            all += ReadFile(entry.path().string());
        return all;
    };
    for (const char* word : {"\"zorblax\":", "\"cafe\":", "\"readme\":", "\"version\":"})
        EXPECT_NE(every("site").find(word), std::string::npos) << word;
    const std::string textRun = s / ("site/.quirlin-site/words/" + SearchRunName("docs/ReadMe.txt"));
    ASSERT_TRUE(fs::exists(textRun));
    EXPECT_NE(ReadFile(s / "site/.quirlin-site/texts").find("\twords/" + SearchRunName("docs/ReadMe.txt") + "\n"),
              std::string::npos);

    // Nothing changed: nothing written again.
    const auto before = FilesBelow(s / "site/search");
    const auto pageTime = fs::last_write_time(s / "site/docs/ReadMe.txt.html");
    const auto runTime = fs::last_write_time(textRun);
    ::usleep(20000);
    ASSERT_EQ(run("site"), 0);
    EXPECT_EQ(FilesBelow(s / "site/search"), before);
    EXPECT_EQ(fs::last_write_time(s / "site/docs/ReadMe.txt.html"), pageTime);
    EXPECT_EQ(fs::last_write_time(textRun), runTime);

    // A guide changed: the text's run is merged as it was kept.
    WriteFile(s / "src/Tool.guide", "@database Tool\n@node Main \"Tool\"\nThe new tool.\n@endnode\n");
    ASSERT_EQ(run("site"), 0);
    ASSERT_EQ(run("fresh"), 0);
    EXPECT_EQ(FilesBelow(s / "site/search"), FilesBelow(s / "fresh/search"));
    EXPECT_EQ(fs::last_write_time(textRun), runTime);

    // The run lost or spoilt: the page is written again with its words.
    for (const std::string& spoilt : {std::string(), std::string("QuirlinWords 1\n")}) {
        if (spoilt.empty())
            fs::remove(textRun);
        else
            WriteFile(textRun, spoilt);
        ASSERT_EQ(run("site"), 0);
        EXPECT_EQ(FilesBelow(s / "site/search"), FilesBelow(s / "fresh/search"));
        EXPECT_EQ(ReadFile(textRun), ReadFile(s / ("fresh/.quirlin-site/words/" + SearchRunName("docs/ReadMe.txt"))));
    }

    // The texts' state of the version before names no runs: its texts' pages
    // are written once more for their words, and the state is of this version.
    {
        const std::string statePath = s / "site/.quirlin-site/texts";
        std::string state = ReadFile(statePath);
        ASSERT_EQ(state.rfind("quirlin-site texts 3\n", 0), 0u);
        state.replace(19, 1, "2");
        const std::size_t words = state.find("\twords/");
        ASSERT_NE(words, std::string::npos);
        state.erase(words, state.find('\n', words) - words);
        WriteFile(statePath, state);
        std::string console;
        ASSERT_EQ(RunCollection({s / "src", "TO", s / "site", "TEXTS"}, &console), 0);
        EXPECT_NE(console.find("1 text: 1 page (1 by this run, 0 kept)"), std::string::npos) << console;
        EXPECT_EQ(ReadFile(statePath).rfind("quirlin-site texts 3\n", 0), 0u);
        EXPECT_EQ(FilesBelow(s / "site/search"), FilesBelow(s / "fresh/search"));
    }

    // The text gone, or TEXTS not given: its words and its run go too.
    fs::remove(s / "src/docs/ReadMe.txt");
    ASSERT_EQ(run("site"), 0);
    EXPECT_EQ(every("site").find("\"zorblax\":"), std::string::npos);
    EXPECT_FALSE(fs::exists(textRun));
    WriteFile(s / "src/docs/ReadMe.txt", "Zorblax.\n");
    ASSERT_EQ(run("site"), 0);
    EXPECT_NE(every("site").find("\"zorblax\":"), std::string::npos);
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}), 0);
    EXPECT_EQ(every("site").find("\"zorblax\":"), std::string::npos);
    EXPECT_FALSE(fs::exists(textRun));
}

// Whatever a visitor asks on the sample archive's site, the search loads no
// more than 400 kB: the page, its script, index.js, a word file for each word
// it looks up and the files of pages of the results it shows, each at most as
// big as the biggest of its kind. (The pages it reads over HTTP for snippets
// around the words it finds are read only while that sum stays under the
// bound: the browser's test counts those.)
TEST(SiteSearchTest, NoQueryOfTheSampleLoadsMoreThan400kB) {
    QUIRLIN_SKIP_WITHOUT_SHARED("archive-sample");
    ScratchDir s;
    // With the texts' pages, which the index holds too.
    ASSERT_EQ(RunCollection({test::SharedPath("archive-sample"), "TO", s / "site", "-j", "4", "TEXTS"}), 0);
    std::uintmax_t words = 0, pages = 0;
    for (const auto& entry : fs::directory_iterator(s / "site/search")) {
        const std::string name = entry.path().filename().string();
        (name.rfind("p-", 0) == 0 ? pages : words) =
            std::max(name.rfind("p-", 0) == 0 ? pages : words,
                     name.rfind("g-", 0) == 0 || name.rfind("w-", 0) == 0 || name.rfind("p-", 0) == 0 ? entry.file_size() : 0);
    }
    constexpr std::uintmax_t kShown = 10;   // the results a search page shows at first
    const std::uintmax_t most = fs::file_size(s / "site/search.html") + fs::file_size(s / "site/search/search.js") +
                                fs::file_size(s / "site/search/index.js") + kMostQueryWords * words + kShown * pages;
    EXPECT_LE(most, kQueryBytes) << "word files up to " << words << " bytes, page files up to " << pages;
}

// A guide's run stays for the next run; the run of a guide gone and the
// merge files a stopped run left are removed by the next run that makes the
// index, and nothing but runs is left in the folder of words.
TEST(SiteSearchTest, RunsOfGuidesGoneAndMergeFilesLeftAreRemoved) {
    ScratchDir s;
    WriteGuides(s / "src");
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}), 0);
    const std::string words = s / "site/.quirlin-site/words";
    const auto names = [&] {
        std::set<std::string> all;
        for (const auto& entry : fs::directory_iterator(words))
            all.insert(entry.path().filename().string());
        return all;
    };
    const std::set<std::string> runs = {SearchRunName("Main.guide"), SearchRunName("pl/Krolow.guide"),
                                        SearchRunName("ru/Privet.guide")};
    EXPECT_EQ(names(), runs);
    WriteFile(words + "/" + kMergeStem + ".99999-0-0", "left by a stopped run");
    fs::remove(s / "src/ru/Privet.guide");
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}), 0);
    EXPECT_EQ(names(), (std::set<std::string>{SearchRunName("Main.guide"), SearchRunName("pl/Krolow.guide")}));
}

// Links planted where the search files go are replaced or refused, never
// followed: nothing outside the site is written.
TEST(SiteSearchTest, PlantedLinksAreNeverFollowed) {
    ScratchDir s;
    WriteGuides(s / "src");
    fs::create_directories(s / "victim");
    WriteFile(s / "victim/file", "keep");
    fs::create_directories(s / "site/search");
    fs::create_symlink(s / "victim/file", s / "site/search/index.js");
    fs::create_symlink(s / "victim/file", s / "site/search.html");
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}), 0);
    EXPECT_EQ(ReadFile(s / "victim/file"), "keep");
    EXPECT_FALSE(fs::is_symlink(s / "site/search/index.js"));
    EXPECT_FALSE(fs::is_symlink(s / "site/search.html"));

    ScratchDir t;
    WriteGuides(t / "src");
    fs::create_directories(t / "victim");
    fs::create_directories(t / "site");
    fs::create_directory_symlink(t / "victim", t / "site/search");
    std::string console;
    EXPECT_EQ(RunCollection({t / "src", "TO", t / "site"}, &console), 10);
    EXPECT_TRUE(fs::is_empty(t / "victim"));
    EXPECT_NE(console.find("couldn't write"), std::string::npos) << console;

    // The folder of the guides' words a link: nothing is written through it.
    ScratchDir u;
    WriteGuides(u / "src");
    fs::create_directories(u / "victim");
    fs::create_directories(u / "site/.quirlin-site");
    fs::create_directory_symlink(u / "victim", u / "site/.quirlin-site/words");
    EXPECT_EQ(RunCollection({u / "src", "TO", u / "site"}, &console), 10);
    EXPECT_TRUE(fs::is_empty(u / "victim"));
    EXPECT_NE(console.find(".quirlin-site/words/"), std::string::npos) << console;
}

}  // namespace
}  // namespace quirlin::site
