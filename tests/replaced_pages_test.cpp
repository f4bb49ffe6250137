// Pages written under a temporary name and renamed when whole (what a
// collection asks for): the same pages and messages as pages written in place,
// the same refusals, and a page that fails is gone rather than half there.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "system/dos_files.h"
#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Converts one guide twice, once with pages written in place and once with replacePages set, and
// compares outcomes, messages and files. ConvertInto is the way into the engine here: it fills an
// OptionSet, gathers what the console is given in a PagesRun and returns it, and Temporaries then
// searches the folder for leftover temporary names. The later tests plant a link, a FIFO or the
// guide itself under a page's name, and let a byte budget run out inside a page. Runs that are
// compared write into folders of their own, so neither sees the other's pages.
struct PagesRun {
    Outcome outcome = Outcome::Ok;
    std::vector<std::string> messages;
};

struct RunShape {
    bool singleFile = false, images = false, fullFormat = false;
    // Borrowed from the caller, who must keep it alive until ConvertInto returns. The cases of
    // kSameCases leave it null.
    sys::WriteBudget* budget = nullptr;
};

PagesRun ConvertInto(const std::string& folder, const std::string& guide, const RunShape& shape, bool replace) {
    OptionSet set;
    SetLabelDefaults(set);
    // FILE and TO are bare pointers into the caller's strings, which must not change or go away
    // before RunConversion returns.
    set.FILE = guide.c_str();
    set.TO = folder.c_str();
    set.SINGLEFILE = shape.singleFile ? 1 : 0;
    set.IMAGES = shape.images ? 1 : 0;
    set.FULLFORMAT = shape.fullFormat ? 1 : 0;
    PagesRun run;
    RunConsole console;
    console.progress = false;
    // Both callbacks append to the same list, so comparing two runs also compares the order in
    // which written text and messages came.
    console.write = [&](std::string_view text) { run.messages.emplace_back(text); };
    console.message = [&](const std::string& text) { run.messages.push_back(text); };
    console.replacePages = replace;
    console.pageBudget = shape.budget;
    run.outcome = RunConversion(set, console);
    return run;
}

std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names;
    // A listed name may carry folders in front, so the test for a temporary name looks at its last
    // part alone.
    for (const std::string& name : test::ListFiles(folder))
        if (sys::TemporaryNameOwner(fs::path(name).filename().string()))
            names.push_back(name);
    return names;
}

struct SameCase {
    const char* name;
    const char* example;   // of tests/examples
    RunShape shape;
};

const SameCase kSameCases[] = {
    {"PagesInFolders", "links.guide", {}},
    {"SingleFile", "links.guide", {.singleFile = true}},
    {"Images", "default.guide", {.images = true}},
    {"FullFormat", "full_format.guide", {.fullFormat = true}},
};

class ReplacedPagesTest : public testing::TestWithParam<SameCase> {};

TEST_P(ReplacedPagesTest, AreThePagesWrittenInPlace) {
    const SameCase& c = GetParam();
    ScratchDir inPlace, replaced;
    const std::string guide = std::string(QUIRLIN_TEST_EXAMPLES) + "/" + c.example;
    const PagesRun a = ConvertInto(inPlace.path, guide, c.shape, false);
    const PagesRun b = ConvertInto(replaced.path, guide, c.shape, true);
    EXPECT_EQ(a.outcome, Outcome::Ok);
    EXPECT_EQ(b.outcome, a.outcome);
    EXPECT_EQ(b.messages, a.messages);
    const std::vector<std::string> files = test::ListFiles(inPlace.path);
    // An assertion that ends the test, because the loop below opens each listed name in both
    // folders and needs the lists to agree.
    ASSERT_EQ(test::ListFiles(replaced.path), files);
    for (const std::string& file : files)
        EXPECT_EQ(test::ReadFile(replaced / file), test::ReadFile(inPlace / file)) << file;
    EXPECT_EQ(Temporaries(replaced.path), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplacedPagesTest, testing::ValuesIn(kSameCases),
                         [](const testing::TestParamInfo<SameCase>& info) { return std::string(info.param.name); });

// A link or a FIFO under a page's name is refused in the same words, and what
// the link leads to is left alone; the guide itself is never replaced.
TEST(ReplacedPages, RefuseWhatStandsUnderTheNameAsPagesInPlaceDo) {
    for (const char* planted : {"link", "fifo", "guide"}) {
        std::vector<std::string> told[2];
        // The flag doubles as the index into told: 0 holds the messages of pages in place, 1 those
        // of replaced pages.
        for (const bool replace : {false, true}) {
            ScratchDir dir;
            test::WriteFile(dir / "victim", "the victim's own");
            std::string guide = dir / "g.guide";
            test::WriteFile(guide, "@database g\n@node Main\nx\n@endnode\n");
            if (std::string(planted) == "link") {
                fs::create_symlink(dir / "victim", dir / "main.html");
            } else if (std::string(planted) == "fifo") {
                // Nothing reads from this FIFO, so a plain blocking open for writing would hang
                // the test rather than fail it.
                ASSERT_EQ(::mkfifo((dir / "main.html").c_str(), 0600), 0);
            } else {
                // The node Main gives the page main.html, so under this name the guide stands
                // exactly where its own output would go.
                fs::rename(guide, dir / "main.html");
                guide = dir / "main.html";
            }
            const PagesRun run = ConvertInto(dir.path, guide, {}, replace);
            EXPECT_EQ(run.outcome, Outcome::Failed) << planted;
            told[replace] = run.messages;
            EXPECT_EQ(test::ReadFile(dir / "victim"), "the victim's own") << planted;
            EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{}) << planted;
            if (std::string(planted) == "guide") {
                EXPECT_EQ(test::ReadFile(guide), "@database g\n@node Main\nx\n@endnode\n");
            }
        }
        EXPECT_EQ(told[1], told[0]) << planted;
    }
}

// A page whose write fails (here its budget ends in it) is removed: what
// stays has its end. Written in place, the page would stay cut short.
TEST(ReplacedPages, APageThatFailsIsGoneAndTheOnesBeforeItStayWhole) {
    ScratchDir dir;
    std::string guide = "@database g\n@node One\nfirst\n@endnode\n@node Two\n";
    // 2000 lines of 62 bytes make 124000 bytes, far over the budget of 20000, while the page of
    // node One fits well within it.
    for (int k = 0; k < 2000; ++k)
        guide += "a line of the second page, which is far longer than the first\n";
    guide += "@endnode\n";
    test::WriteFile(dir / "g.guide", guide);
    for (const bool single : {false, true}) {
        const std::string out = dir / (single ? "single" : "pages");
        fs::create_directories(out);
        // Made anew in each pass, so that the second run starts with the full amount.
        sys::WriteBudget budget{20000};
        const PagesRun run = ConvertInto(out, dir / "g.guide", {.singleFile = single, .budget = &budget}, true);
        EXPECT_EQ(run.outcome, Outcome::Failed) << single;
        // With a page for each node, one.html is finished before two.html fails and stays. In a
        // single file both nodes share the failing page, so nothing is left and the loop below has
        // no page to read.
        EXPECT_EQ(test::ListFiles(out), single ? std::vector<std::string>{} : std::vector<std::string>{"one.html"});
        for (const std::string& page : test::ListFiles(out))
            EXPECT_TRUE(test::ReadFile(out + "/" + page).ends_with("</html>\n")) << page;
    }
}

}  // namespace
}  // namespace quirlin
