// One run: labels, the single-file prefix, head and foot files, the drawer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

#include <new>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "tests/support/install_tree.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ScratchDir;

// A run as the settings window starts it: no parse, no console lines.
class WindowRunTest : public testing::Test {
protected:
    // The options outlive a single test, so they are cleared first. The label defaults must come
    // after that, or the clearing would wipe them.
    void SetUp() override {
        options = OptionSet{};
        SetLabelDefaults(options);
        options.NOWARN = 1;
    }
    // Tests store c_str() pointers to their local strings in the options. Those strings are gone
    // when the test body ends, so the pointers are dropped here before another test could read
    // them.
    void TearDown() override { options = OptionSet{}; }

    Outcome Convert() { return RunConversion(options, console); }

    // The lambda is called on the spot, which lets one field be changed while the member itself
    // stays const.
    const RunConsole console = [] {
        RunConsole quiet;
        quiet.progress = false;
        return quiet;
    }();
    ScratchDir dir;
};

TEST(ImageLabels, LabelsBecomeImageElements) {
    OptionSet set;
    SetLabelDefaults(set);
    // Changed from the default to show that the alt text comes from the label in the set at that
    // moment.
    set.HELP = "Hilfe";
    ImageLabelSet images;
    SubstituteImageLabels(set, images);
    EXPECT_STREQ(set.PREV, "<img src=\"prev.gif\" alt=\"&lt; Browse\" border=0>");
    EXPECT_STREQ(set.NEXT, "<img src=\"next.gif\" alt=\"Browse &gt;\" border=0>");
    EXPECT_STREQ(set.INDEX, "<img src=\"index.gif\" alt=\"Index\" border=0>");
    EXPECT_STREQ(set.TOC, "<img src=\"toc.gif\" alt=\"Contents\" border=0>");
    EXPECT_STREQ(set.HOME, "<img src=\"home.gif\" alt=\"Home\" border=0>");
    EXPECT_STREQ(set.HELP, "<img src=\"help.gif\" alt=\"Hilfe\" border=0>");
    EXPECT_STREQ(set.FIND, "<img src=\"find.gif\" alt=\"Search\" border=0>");
    EXPECT_EQ(set.RETRACE, nullptr);  // no back button without its label
    EXPECT_STREQ(set.BAR, "");        // the default bar goes
}

TEST(ImageLabels, GivenRetraceAndBarStay) {
    OptionSet set;
    SetLabelDefaults(set);
    set.RETRACE = "Back";
    // Equal to the default, but the user's own (a literal could be merged with it).
    static const std::string givenText = " | ";
    const char* givenBar = givenText.c_str();
    set.BAR = givenBar;
    ImageLabelSet images;
    SubstituteImageLabels(set, images);
    EXPECT_STREQ(set.RETRACE, "<img src=\"retrace.gif\" alt=\"Back\" border=0>");
    // EXPECT_EQ on two char pointers compares addresses, so this holds only if the very pointer
    // that was given is still there. EXPECT_STREQ would also accept another string with the same
    // text.
    EXPECT_EQ(set.BAR, givenBar);
}

TEST(ImageLabels, TextLabelsKeepTheTextAcrossTheRestore) {
    OptionSet set;
    SetLabelDefaults(set);
    TextLabelSet labels;
    // The copy has to be taken before the substitution; taken later it would hold the image
    // elements instead of the text.
    CopyTextLabels(set, labels);
    ImageLabelSet images;
    SubstituteImageLabels(set, images);
    EXPECT_STREQ(labels.PREV, "&lt; Browse");
    RestoreTextLabels(set, labels);
    EXPECT_STREQ(set.PREV, "&lt; Browse");
    // The substitution had emptied the default bar, and the restore must bring back the same
    // pointer, not just equal text.
    EXPECT_EQ(set.BAR, kDefaultBar);
}

// The run ends in the scan, long before its normal end, and LINKADD must still read "docs/"
// afterwards. This covers the early way out, where putting the prefix back is easily missed.
TEST_F(WindowRunTest, SingleFilePrefixIsRestoredAfterAFailedScan) {
    test::WriteFile(dir / "bad.guide", "not a guide\n");
    std::string file = dir / "bad.guide";
    options.FILE = file.c_str();
    options.SINGLEFILE = 1;
    options.LINKADD = "docs/";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Convert(), Outcome::Failed);
    std::string err = testing::internal::GetCapturedStderr();
    // The whole of the error output is compared, so an additional line, or the two in another
    // order, fails the test.
    EXPECT_EQ(err, "This is not a valid AmigaGuide file!\n**ERROR: Scanning failed.\n");
    EXPECT_STREQ(options.LINKADD, "docs/");
}

// The current directory belongs to the whole process. A failed run that left it changed would make
// later tests resolve relative paths from the wrong place.
TEST_F(WindowRunTest, MissingDrawerLeavesTheCurrentDirectory) {
    test::WriteFile(dir / "a.guide", "@database\n");
    std::string file = dir / "a.guide";
    std::string to = dir / "missing";
    options.FILE = file.c_str();
    options.TO = to.c_str();
    char before[4096], after[4096];
    // getcwd returns null when the path does not fit. The ASSERT then ends the test before a
    // buffer without a valid string is compared.
    ASSERT_TRUE(getcwd(before, sizeof before));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Convert(), Outcome::Failed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "**ERROR: Couldn't lock destination drawer.\n");
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);
}

// A run that Stop (or Ctrl-C) ends keeps what it wrote whole: every page,
// and the single file, ends as the pages of the guide cut where the run was
// stopped end. Node n1's body is longer than the stretch between two looks at
// the stop flag, so a stop asked while n1 is written comes inside its body.
struct StoppedRun {
    const char* name;
    bool singleFile;
    const char* stopAtPage;   // the stop is asked when this page is begun
    bool cutInBody;           // ... and met inside its body, not at the next node
};

const StoppedRun kStoppedRuns[] = {
    {"SingleFileAtANode", true, "n0", false},
    {"SingleFileInsideABody", true, "n1", true},
    {"PagesAtANode", false, "n0", false},
    {"PagesInsideABody", false, "n1", true},
};

class StoppedRunTest : public testing::TestWithParam<StoppedRun> {};

// Each node names its neighbours, so that a guide cut after n1 links as the whole one does.
std::string StoppedRunGuide() {
    std::string guide = "@database stopped\n@node n0 \"First\"\n@next n0\n@prev n0\nThe first node.\n@endnode\n"
                        "@node n1 \"Long\"\n@next n0\n@prev n0\n";
    for (int i = 0; i < 3000; ++i)
        guide += "Line " + std::to_string(i) + " of a long node, @{b}bold@{ub} and <plain>.\n";
    guide += "@endnode\n@node n2 \"Last\"\n@next n0\n@prev n0\nThe last node.\n@endnode\n";
    return guide;
}

/// Converts `guide` in `folder` as the window does, stopping when `stopAtPage`
/// is begun (null: never); the messages of the run.
std::vector<std::string> ConvertStopping(const std::string& folder, const std::string& guide, bool singleFile,
                                         const char* stopAtPage) {
    test::WriteFile(folder + "/g.guide", guide);
    const std::string file = folder + "/g.guide";
    OptionSet set;
    SetLabelDefaults(set);
    set.FILE = file.c_str();
    set.TO = folder.c_str();
    set.SINGLEFILE = singleFile ? 1 : 0;
    set.NOWARN = 1;
    set.VERBATIM = 1;
    std::atomic<bool> stop{false};
    std::vector<std::string> messages;
    RunConsole console;
    console.progress = false;
    console.stop = &stop;
    const std::string begun = stopAtPage ? std::string("Creating page '") + stopAtPage : std::string();
    console.write = [&](std::string_view text) {
        // "Creating page 'n1.html' (Title: ...", or 'n1' for a section of the single file
        if (!begun.empty() && text.starts_with(begun) && text.size() > begun.size() &&
            (text[begun.size()] == '.' || text[begun.size()] == '\''))
            stop = true;
    };
    console.message = [&](const std::string& text) { messages.push_back(text); };
    EXPECT_EQ(RunConversion(set, console), stopAtPage ? Outcome::Failed : Outcome::Ok);
    return messages;
}

TEST_P(StoppedRunTest, LeavesEveryPageItWroteComplete) {
    const StoppedRun& c = GetParam();
    ScratchDir stopped, cut;
    const std::string guide = StoppedRunGuide();
    const std::vector<std::string> messages = ConvertStopping(stopped.path, guide, c.singleFile, c.stopAtPage);
    ASSERT_EQ(messages.size(), 2u);
    const long line = std::stol(messages[0].substr(5));
    EXPECT_EQ(messages[0], "Line " + std::to_string(line) + ": <CTRL-C> pressed!\n");

    // The guide as far as the stopped run read it, the node it was in ended.
    std::string shorter;
    std::size_t at = 0;
    for (long i = 0; i < (c.cutInBody ? line : line - 1); ++i)
        at = guide.find('\n', at) + 1;
    shorter = guide.substr(0, at) + (c.cutInBody ? "@endnode\n" : "");
    EXPECT_EQ(shorter.find("@node n1") != std::string::npos, c.cutInBody);
    EXPECT_EQ(shorter.find("@node n2"), std::string::npos);
    ASSERT_EQ(ConvertStopping(cut.path, shorter, c.singleFile, nullptr), std::vector<std::string>{});

    std::vector<std::string> pages;
    for (const std::string& name : test::ListFiles(cut.path))
        if (name.ends_with(".html"))
            pages.push_back(name);
    const std::vector<std::string> expectedPages =
        c.singleFile ? std::vector<std::string>{"main.html"}
                     : (c.cutInBody ? std::vector<std::string>{"n0.html", "n1.html"} : std::vector<std::string>{"n0.html"});
    EXPECT_EQ(pages, expectedPages);
    for (const std::string& page : pages) {
        const std::string written = test::ReadFile(stopped / page);
        EXPECT_EQ(written, test::ReadFile(cut / page)) << page;
        EXPECT_TRUE(written.ends_with("</body>\n</html>\n")) << page;
    }
    EXPECT_FALSE(test::FileExists(stopped / "n2.html"));
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedRunTest, testing::ValuesIn(kStoppedRuns),
                         [](const testing::TestParamInfo<StoppedRun>& info) { return std::string(info.param.name); });

// With NOHTML and no bar a page begins with the head text: " " and the text.
std::string PageWithHeadFile(const std::string& headContent, const char* htmlHead, bool giveFile) {
    ScratchDir dir;
    test::WriteFile(dir / "a.guide", "@database a\n@node Main\nx\n@endnode\n");
    if (giveFile)
        test::WriteFile(dir / "head.html", headContent);
    std::vector<std::string> args = {"a.guide", "TO", ".", "NOHTML", "NONAVBAR", "HTMLHEADF", "head.html"};
    if (htmlHead) {
        args.push_back("HTMLHEAD");
        args.push_back(htmlHead);
    }
    test::CommandResult r = test::RunQuirlin(args, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    const bool cut = headContent.size() > 4095;
    EXPECT_EQ(r.out.find("head.html loaded ok\n") != std::string::npos, giveFile && !cut) << r.out;
    EXPECT_EQ(r.out.find("head.html: only the first 4095 bytes are used\n") != std::string::npos, giveFile && cut)
        << r.out;
    return test::ReadFile(dir / "main.html");
}

std::string Letters(std::size_t n) {
    std::string content;
    for (std::size_t i = 0; i < n; ++i)
        content += static_cast<char>('a' + i % 26);
    return content;
}

TEST(HeadAndFootFiles, HeadFileGivesAtMostItsFirst4095Bytes) {
    const std::string content = Letters(5000);
    std::string page = PageWithHeadFile(content, nullptr, true);
    EXPECT_EQ(page.rfind(" " + content.substr(0, 4095) + "<pre>\n", 0), 0u) << page.substr(0, 80);
}

// The console tells a file cut short, in place of "loaded ok", for the head and
// the foot alike; a file of 4095 bytes is whole.
TEST(HeadAndFootFiles, FileCutAtTheLimitIsToldOnTheConsole) {
    const struct {
        const char* option;
        std::size_t size;
        const char* line;
    } cases[] = {
        {"HTMLHEADF", 4095, "part.html loaded ok\n"},
        {"HTMLHEADF", 4096, "part.html: only the first 4095 bytes are used\n"},
        {"HTMLFOOTF", 4095, "part.html loaded ok\n"},
        {"HTMLFOOTF", 4096, "part.html: only the first 4095 bytes are used\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        test::WriteFile(dir / "a.guide", "@database a\n@node Main\nx\n@endnode\n");
        const std::string content = Letters(c.size);
        test::WriteFile(dir / "part.html", content);
        const test::CommandResult r =
            test::RunQuirlin({"a.guide", "NOHTML", "NONAVBAR", c.option, "part.html"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("Quirlin 3.7\n") + c.line +
                             "Scanning AmigaGuide document\nConverting into HTML\nAll finished!\n")
            << c.option << " " << c.size;
        const std::string used = content.substr(0, 4095);
        const std::string page = test::ReadFile(dir / "main.html");
        // The head file stands before the body, the foot file in place of the credit line.
        EXPECT_TRUE(std::string(c.option) == "HTMLHEADF" ? page.rfind(" " + used + "<pre>\nx\n</pre>\n<hr>", 0) == 0
                                                         : page == "<pre>\nx\n</pre>\n " + used)
            << c.option << " " << c.size;
    }
}

// Both options are given and the file wins, even with nothing in it: HTMLHEAD's text is gone and
// only the space before it remains.
TEST(HeadAndFootFiles, EmptyHeadFileClearsHtmlHead) {
    std::string page = PageWithHeadFile("", "<b>HEAD</b>", true);
    EXPECT_EQ(page.find("HEAD"), std::string::npos);
    EXPECT_EQ(page.rfind(" <pre>\n", 0), 0u) << page.substr(0, 80);
}

// A head file that cannot be found is no error: the status is still 0, as the helper checks, and
// the text given with HTMLHEAD is used.
TEST(HeadAndFootFiles, MissingHeadFileLeavesHtmlHead) {
    std::string page = PageWithHeadFile("", "<b>HEAD</b>", false);
    EXPECT_EQ(page.rfind(" <b>HEAD</b><pre>\n", 0), 0u) << page.substr(0, 80);
}

TEST(HeadAndFootFiles, FootFileReplacesTheCreditFooter) {
    ScratchDir dir;
    test::WriteFile(dir / "a.guide", "@database a\n@node Main\nx\n@endnode\n");
    test::WriteFile(dir / "foot.html", "<p>FOOT</p>");
    test::CommandResult r = test::RunQuirlin({"a.guide", "NOHTML", "NONAVBAR", "HTMLFOOTF=foot.html"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // The page is compared as a whole, so a credit footer left before or after the foot text would
    // show.
    EXPECT_EQ(test::ReadFile(dir / "main.html"), "<pre>\nx\n</pre>\n <p>FOOT</p>");
}

TEST_F(WindowRunTest, TwoRunsWithAndWithoutAHeadFile) {
    test::WriteFile(dir / "a.guide", "@database a\n@node Main\nx\n@endnode\n");
    test::WriteFile(dir / "head.html", "HEADTEXT");
    std::string file = dir / "a.guide", head = dir / "head.html";
    options.FILE = file.c_str();
    options.TO = dir.path.c_str();
    options.NOHTML = 1;
    options.NONAVBAR = 1;
    options.HTMLHEADF = head.c_str();
    EXPECT_EQ(Convert(), Outcome::Ok);
    EXPECT_EQ(test::ReadFile(dir / "main.html").rfind(" HEADTEXT<pre>\n", 0), 0u);
    // Only the option is cleared; head.html stays on disk. Head text kept from the first run would
    // show in the second page, which must begin at <pre> without even the leading space.
    options.HTMLHEADF = nullptr;
    EXPECT_EQ(Convert(), Outcome::Ok);
    EXPECT_EQ(test::ReadFile(dir / "main.html").rfind("<pre>\n", 0), 0u);
}

// Out of memory anywhere in a run is a failure told in words, not an abort: the
// allocation that fails is stood for by the console, which throws as a failing
// allocation does, at each point of the run in turn.
TEST(OutOfMemory, RunEndsInTheMessageWhereverMemoryRunsOut) {
    ScratchDir dir;
    test::WriteFile(dir / "a.guide", "@database a\n@node Main\nText @{b}bold@{ub}\n@endnode\n@node Two\nMore\n@endnode\n");
    const std::string guide = dir / "a.guide";
    // Each entry marks one point of the run, from the scan to the closing line. A point that is
    // never reached would throw nothing, so the run would not fail and the entry's checks would
    // report it.
    for (const char* failingLine : {"Scanning AmigaGuide document\n", "Converting into HTML\n", "Creating page 'two.html'",
                                    "Saving images\n", "All finished!\n"}) {
        std::vector<std::string> messages;
        RunConsole console;
        console.write = [failingLine](std::string_view text) {
            // Only the start of the text has to match, as the page line may go on after the file
            // name.
            if (text.rfind(failingLine, 0) == 0)
                throw std::bad_alloc();
        };
        console.message = [&messages](const std::string& text) { messages.push_back(text); };
        // A fresh set for each point keeps anything that a failed run left in the options out of
        // the next one.
        OptionSet set;
        SetLabelDefaults(set);
        set.FILE = guide.c_str();
        set.TO = dir.path.c_str();
        set.IMAGES = 1;
        set.VERBATIM = 1;
        EXPECT_EQ(RunConversion(set, console), Outcome::Failed) << failingLine;
        // Comparing the whole vector demands exactly one message, so a second one given while the
        // run unwinds would fail too.
        EXPECT_EQ(messages, std::vector<std::string>{"Not enough memory!"}) << failingLine;
    }
}

}  // namespace
}  // namespace quirlin
