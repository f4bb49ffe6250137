// The first pass: the database line, the node list, the document-wide targets,
// and the names that links use for nodes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/guide_scanner.h"
#include "engine/option_set.h"
#include "system/break_signal.h"
#include "system/dos_files.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::OptionSetFixture;
using test::ShownMessages;

// Feeds small guide texts to ScanGuide and checks what the pass leaves behind: its result, the
// text it prints, the messages it shows and the node list of the run. Scan writes the text to a
// scratch file, ScanFile opens that and captures standard output around the call, and Entries then
// reads the nodes from test::TestRun(). That run is shared by the scans of one test, so a test
// that scans more than once resets it or empties its list in between. The last test leaves the run
// out and reads lines straight from ReadGuideLine.
struct Scanned {
    bool ok = false;
    std::string console;
};

class GuideScanner : public OptionSetFixture {
protected:
    test::ScratchDir dir;

    // A file that can't be opened is recorded as a test failure and gives back ok = false with an
    // empty console, so the null handle is never dereferenced.
    Scanned ScanFile(const std::string& path) {
        Scanned result;
        sys::FileHandle guide = sys::Open(path.c_str(), sys::MODE_OLDFILE);
        EXPECT_TRUE(guide) << path;
        if (!guide)
            return result;
        testing::internal::CaptureStdout();
        result.ok = ScanGuide(*guide, test::TestRun());
        // Pushes out what is still in the stdio buffer while the stream is redirected, so that it
        // counts as output of this scan.
        std::fflush(stdout);
        result.console = testing::internal::GetCapturedStdout();
        return result;
    }

    Scanned Scan(const std::string& text) {
        test::WriteFile(dir / "doc.guide", text);
        return ScanFile(dir / "doc.guide");
    }

    // The pointers lead to the run's own entries, not to copies. Take them after the scan, and
    // anew after another one.
    static std::vector<const NodeEntry*> Entries() {
        std::vector<const NodeEntry*> entries;
        test::TestRun().nodes.ForEach([&](const NodeEntry& entry) { entries.push_back(&entry); });
        return entries;
    }
};

// Tests compare the whole console with this text, so a warning that nobody expected makes them
// fail too.
constexpr const char* kProgress = "Scanning AmigaGuide document\n";

// The first nine bytes decide, in any letter case, and nothing has to follow them:
// "@databaseanything" passes. A blank, an empty line or another command in front of them is enough
// for a refusal.
TEST_F(GuideScanner, DatabaseLineDecidesWhetherTheFileIsAGuide) {
    const struct { const char* text; bool accepted; } cases[] = {
        {"@DATABASE Manual\n", true},
        {"@database", true},
        {"@databaseanything\n", true},
        {"@Database\r\n", true},
        {" @database\n", false},
        {"\n@database\n", false},
        {"@datab\n", false},
        {"@{database}\n", false},
        {"@node Main\n@database\n", false},
    };
    for (const auto& c : cases) {
        // The messages are compared as a whole list, so a refusal left over from the row before
        // would be counted here again.
        test::ResetRunState();
        Scanned result = Scan(c.text);
        EXPECT_EQ(result.ok, c.accepted) << c.text;
        EXPECT_EQ(ShownMessages(), c.accepted ? std::vector<std::string>{}
                                              : std::vector<std::string>{"This is not a valid AmigaGuide file!"})
            << c.text;
        EXPECT_EQ(result.console, kProgress);
        // The last row has a node line ahead of its database line; the zero shows that the refusal
        // comes before any node is recorded.
        EXPECT_EQ(test::TestRun().nodes.count, 0u);
    }
}

// With no first line there is nothing to compare with @database, so this is told as an end of file
// with its line number, not as an invalid guide.
TEST_F(GuideScanner, EmptyFileIsAnUnexpectedEndInLineOne) {
    Scanned result = Scan("");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"Line 1: Unexpected EOF!\n"});
    EXPECT_EQ(test::TestRun().outcome(), Outcome::Failed);
}

// ScanFile always passes the shared run, so this test builds its own with progress switched off
// and does the capturing itself.
TEST_F(GuideScanner, ProgressLineOnlyWhereTheConsoleShowsProgress) {
    test::WriteFile(dir / "doc.guide", "@database\n");
    sys::FileHandle guide = sys::Open((dir / "doc.guide").c_str(), sys::MODE_OLDFILE);
    ASSERT_TRUE(guide);
    RunConsole quiet;
    quiet.progress = false;
    quirlin::Run run(options, quiet);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ScanGuide(*guide, run));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// One document takes the scanner through its three places: before the first node, inside a node
// and between two nodes. The same command words occur in each, and where they stand decides what
// they set.
TEST_F(GuideScanner, NodesAndTheirTargetsInDocumentOrder) {
    Scanned result = Scan(
        "@database Manual\n"
        "@index Contents_Index\n"
        "@HELP \"Help Me\"\n"
        "@prev Nowhere\n"
        "@next Nowhere\n"
        "@toc Nowhere\n"
        "@title Nowhere\n"
        "@NODE Main \"Main title\"\n"
        "@prev Up\n"
        "@Next \"Next Node\" extra\n"
        "@toc Docs:Contents\n"
        "@help Own_Help\n"
        "@index IDX\n"
        "@{node Fake} is text\n"
        "text\n"
        "@endnode\n"
        "@next Between\n"
        "@node Second\n"
        "@node Third\n"
        "@title \"  Third title  \"  \n"
        "@ENDNODE and more\n"
        "@endnode\n");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.console, kProgress);
    EXPECT_TRUE(ShownMessages().empty());
    // Ahead of the first node, @index and @help name targets for the whole document. Names become
    // page names: "Help Me" loses its quotes, goes to lower case, gets an underscore for the blank
    // and ends as help_me.html.
    EXPECT_EQ(test::TestRun().guideIndexName, "contents_index.html");
    EXPECT_EQ(test::TestRun().guideHelpName, "help_me.html");

    std::vector<const NodeEntry*> entries = Entries();
    // "@{node Fake}" starts a line but is text, so it adds no entry. Second has no @endnode; the
    // next @node line ends it, without a warning.
    ASSERT_EQ(entries.size(), 3u);
    // A quoted target stops at its closing quote, so "extra" is dropped and next_node.html
    // remains. The colon of Docs:Contents becomes a slash.
    const NodeEntry& main = *entries[0];
    EXPECT_EQ(main.number, 0);
    EXPECT_EQ(main.name, "main.html");
    EXPECT_EQ(main.prev, "up.html");
    EXPECT_EQ(main.next, "next_node.html");
    EXPECT_EQ(main.toc, "docs/contents.html");
    EXPECT_EQ(main.help, "own_help.html");
    EXPECT_EQ(main.index, "idx.html");
    EXPECT_EQ(main.title, "");  // the node line's title is the page writer's

    const NodeEntry& second = *entries[1];
    EXPECT_EQ(second.number, 1);
    EXPECT_EQ(second.name, "second.html");
    EXPECT_EQ(second.next, "");  // the next line between the nodes had no node
    EXPECT_EQ(second.title, "");

    // Blanks inside the quotes belong to the title, those after the closing quote don't. The
    // second @endnode finds no open node and passes silently.
    const NodeEntry& third = *entries[2];
    EXPECT_EQ(third.number, 2);
    EXPECT_EQ(third.name, "third.html");
    EXPECT_EQ(third.title, "  Third title  ");
    EXPECT_EQ(third.prev, "");

    EXPECT_EQ(entries[0]->successor, entries[1]);
    EXPECT_EQ(entries[2]->predecessor, entries[1]);
}

// "@node" without a name and "@nodes X" open nothing, and "@titles X" sets no title. @endnode is
// the exception: it is taken by its beginning, so "@endnodeX" closes A, while "@endnod" is too
// short.
TEST_F(GuideScanner, CommandWordsNeedTheirBlank) {
    Scanned result = Scan(
        "@database\n"
        "@node\n"
        "@nodes X\n"
        "@node A\n"
        "@prev\n"
        "@titles X\n"
        "@endnod\n"
        "@endnodeX\n");
    EXPECT_TRUE(result.ok);
    std::vector<const NodeEntry*> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->name, "a.html");
    EXPECT_EQ(entries[0]->prev, "");
    EXPECT_EQ(entries[0]->title, "");
    EXPECT_EQ(result.console, kProgress);  // closed by "@endnodeX"
}

// Blanks and tabs before the value are skipped, but only blanks are cut from its end, so "tab"
// keeps its last tab. Quotes count only when the value starts with one, and just the outer pair
// goes: "x"" gives x".
TEST_F(GuideScanner, TitleValueRule) {
    const struct { const char* line; const char* title; } cases[] = {
        {"@title   \"Word\"   \n", "Word"},
        {"@title Plain words  \n", "Plain words"},
        {"@title    \n", ""},
        {"@title \"\n", ""},
        {"@title \"\"\n", ""},
        {"@title A \"quoted\" word\n", "A \"quoted\" word"},
        {"@title \"x\"\"\n", "x\""},
        {"@title \ttab\t\n", "tab\t"},
        {"@title\t \t\"tab\"\n", "tab"},
        {"@title \xC4rger\n", "\xC4rger"},
        {"@title <script>\n", "<script>"},  // stored as written; the head encodes it
        {"@title no line feed", "no line feed"},
    };
    for (const auto& c : cases) {
        test::ResetRunState();
        Scanned result = Scan(std::string("@database\n@node N\n") + c.line);
        EXPECT_TRUE(result.ok) << c.line;
        // An assertion, because head is dereferenced next and an empty list has no entry there.
        ASSERT_EQ(test::TestRun().nodes.count, 1u) << c.line;
        EXPECT_EQ(test::TestRun().nodes.head->title, c.title) << c.line;
    }
}

TEST_F(GuideScanner, LastNodeWithoutEndnodeIsKeptAndWarnedAbout) {
    // The sixth line has 3000 characters; a reader that took it in pieces would count more than
    // six lines and put a wrong number in the warning.
    const std::string text = "@database\n@node A\n@endnode\n@node B\ntext\n" + std::string(3000, 'x') + "\n";
    for (bool nowarn : {false, true}) {
        test::ResetRunState();
        options.NOWARN = nowarn;
        Scanned result = Scan(text);
        EXPECT_TRUE(result.ok);
        std::vector<const NodeEntry*> entries = Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1]->name, "b.html");
        // Six lines; the warning names the one after the last, however long the lines.
        EXPECT_EQ(result.console,
                  std::string(kProgress) + (nowarn ? "" : "Line 7: WARNING: No closing @endnode found!\n"));
        EXPECT_TRUE(ShownMessages().empty());
    }
}

// The carriage return has to go before values are cut out of the line, or the target would become
// "other\r.html" and match no page.
TEST_F(GuideScanner, CarriageReturnBeforeLineFeedBelongsToTheLineEnd) {
    Scanned result = Scan(
        "@database\r\n"
        "@node Main \"Title\"\r\n"
        "@title Its title\r\n"
        "@next Other\r\n"
        "@endnode\r\n"
        "@node Other\rX\r\n"
        "@endnode\r\n");
    EXPECT_TRUE(result.ok);
    std::vector<const NodeEntry*> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->name, "main.html");
    EXPECT_EQ(entries[0]->title, "Its title");
    EXPECT_EQ(entries[0]->next, "other.html");
    EXPECT_EQ(entries[1]->name, "other\rx.html");  // a carriage return elsewhere is text
    EXPECT_EQ(result.console, kProgress);
}

// Checks rules that hold for every entry instead of exact names, and is skipped where the shared
// corpus is not at hand.
TEST_F(GuideScanner, RealGuideWithCarriageReturnsGivesCleanNames) {
    QUIRLIN_SKIP_WITHOUT_SHARED("corpus/guides");
    Scanned result = ScanFile(test::SharedPath("corpus/guides/psx_allied_general_crlf.guide"));
    EXPECT_TRUE(result.ok);
    ASSERT_GT(test::TestRun().nodes.count, 1u);
    test::TestRun().nodes.ForEach([](const NodeEntry& entry) {
        for (const std::string* field :
             {&entry.name, &entry.prev, &entry.next, &entry.toc, &entry.help, &entry.index, &entry.title})
            EXPECT_EQ(field->find('\r'), std::string::npos) << entry.name;
        EXPECT_EQ(entry.name.substr(entry.name.size() - 5), ".html");
    });
}

// The signal is pending before the scan starts, so the very first line notices it and node A is
// never reached.
TEST_F(GuideScanner, BreakStopsThePass) {
    sys::SetSignal(sys::SIGBREAKF_CTRL_C, sys::SIGBREAKF_CTRL_C);
    Scanned result = Scan("@database\n@node A\n@endnode\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"Line 1: <CTRL-C> pressed!\n"});
    EXPECT_EQ(test::TestRun().nodes.count, 0u);
    // The call hands back the state before it; a signal left set would stop the next scan in this
    // process as well.
    EXPECT_EQ(sys::SetSignal(0, sys::SIGBREAKF_CTRL_C), 0) << "the break is cleared once noticed";
}

// Only the list is emptied here, not the whole run, so the numbering has to start again by the
// scan's own doing.
TEST_F(GuideScanner, SecondScanNumbersFromZeroAgain) {
    const std::string text = "@database\n@node A\n@endnode\n@node B\n@endnode\n";
    EXPECT_TRUE(Scan(text).ok);
    sys::NewList(test::TestRun().nodes);
    EXPECT_TRUE(Scan(text).ok);
    std::vector<const NodeEntry*> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->number, 0);
    EXPECT_EQ(entries[1]->number, 1);
}

// 2000 characters go in and 2005 come out: the name in lower case and ".html".
TEST_F(GuideScanner, LongNodeNamesAreNotCut) {
    const std::string name(2000, 'N');
    Scanned result = Scan("@database\n@node " + name + "\n@endnode\n");
    EXPECT_TRUE(result.ok);
    ASSERT_EQ(test::TestRun().nodes.count, 1u);
    EXPECT_EQ(test::TestRun().nodes.head->name, std::string(2000, 'n') + ".html");
}

// Of "b\r\r\n" just the carriage return next to the line feed goes, which leaves "b\r\n". The last
// piece has no line feed, so it is still returned as a line and keeps its final carriage return.
TEST(ReadGuideLine, DropsOnlyTheCarriageReturnOfALineEnd) {
    test::ScratchDir dir;
    test::WriteFile(dir / "f", "a\r\n\r\nb\r\r\nc\rd\n\re\r");
    sys::FileHandle f = sys::Open((dir / "f").c_str(), sys::MODE_OLDFILE);
    ASSERT_TRUE(f);
    std::vector<std::string> lines;
    std::string line;
    while (ReadGuideLine(*f, line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "\n", "b\r\n", "c\rd\n", "\re\r"}));
}

}  // namespace
}  // namespace quirlin
