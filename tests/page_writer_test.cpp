// The page writer, through the shell command: whole pages, the modes, the messages.

#include <gtest/gtest.h>

#include <memory>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/guide_scanner.h"
#include "engine/option_set.h"
#include "engine/page_head.h"
#include "engine/page_writer.h"
#include "system/break_signal.h"
#include "tests/support/case_name.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/page_text.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ExpectSameText;
using test::WithSite;

using test::CommandResult;
using test::FileExists;
using test::ReadFile;
using test::ScratchDir;


// What follows the head: the part of a page that the page writer itself composes.
std::string BodyOf(const std::string& page) {
    // Skips the seven bytes of the body tag and its line feed. A page without that tag comes back
    // whole, so a failing comparison shows what was written instead.
    std::size_t at = page.find("<body>\n");
    return at == std::string::npos ? page : page.substr(at + 7);
}

class PageWriterTest : public testing::Test {
protected:
    ScratchDir dir;

    // Writes the guide into the scratch folder and runs the command with that folder as its
    // working folder. The guide's name goes in front of the given arguments, and pages land beside
    // it unless TO names another drawer.
    CommandResult Convert(const std::string& guide, std::vector<std::string> args) {
        test::WriteFile(dir / "g.guide", guide);
        args.insert(args.begin(), "g.guide");
        return test::RunQuirlin(args, dir.path);
    }
    /// Convert on a disk that holds no more than the console text and the first
    /// bytes of a page.
    CommandResult ConvertOnFullDisk(const std::string& guide, std::vector<std::string> args) {
        test::WriteFile(dir / "g.guide", guide);
        args.insert(args.begin(), "g.guide");
        return test::RunQuirlinOnFullDisk(args, dir.path, 200);
    }
    std::string Page(const std::string& name) { return ReadFile(dir / name); }
};

// The skeleton of a small document, every page whole.
TEST_F(PageWriterTest, SmallDocumentGivesItsPagesByteForByte) {
    test::WriteFile(dir / "g.guide", test::TestData("skeleton.guide"));
    CommandResult r = test::RunQuirlin({"g.guide"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Quirlin 3.7\nScanning AmigaGuide document\nConverting into HTML\nAll finished!\n");
    // Three names stand for the three expected pages on disk. The same stem builds the page's name
    // and that of its expected text, skeleton_main.html for main.html.
    for (const char* page : {"main", "intro", "usage"})
        ExpectSameText(Page(std::string(page) + ".html"),
                       WithSite(test::TestData(std::string("skeleton_") + page + ".html")), page);
    // Pages take the letter case of the links to them.
    EXPECT_FALSE(FileExists(dir / "Main.html"));
    // The nodes' own capitals must not appear in file names; on a file system that tells case
    // apart this catches a page written under the node's spelling.
    EXPECT_FALSE(FileExists(dir / "Usage.html"));
}

TEST_F(PageWriterTest, SmallDocumentInOneFile) {
    test::WriteFile(dir / "g.guide", test::TestData("skeleton.guide"));
    CommandResult r = test::RunQuirlin({"g.guide", "SINGLEFILE"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // One file takes the name main.html and holds the nodes that would otherwise have pages of
    // their own, which is why intro.html must be absent afterwards.
    ExpectSameText(Page("main.html"), WithSite(test::TestData("skeleton_single.html")), "single file");
    EXPECT_FALSE(FileExists(dir / "intro.html"));
}

constexpr const char* kTwoNodes =
    "@database two.guide\n"
    "@node Main \"One\"\n"
    "First line\n"
    "\n"
    "second\n"
    "@endnode\n"
    "@node Intro \"Two\"\n"
    "Other\n"
    "@endnode\n";

// These are macros and not constants so that the compiler joins them with the string literals
// beside them in the table. The @SITE@ mark is filled in by WithSite, so an expected text that
// contains CREDIT has to pass through it before it is compared.
#define CREDIT "<address>Converted using <a href=\"@SITE@/quirlin/\">Quirlin 3.7</a></address>\n"
#define END "</body>\n</html>\n"
// The bars of the two-node document without images. The first node has no page before it and gets
// no Contents link; the last has none after it.
#define MAIN_BAR "<a href=\"intro.html\">Browse &gt;</a>\n"
#define INTRO_BAR "<a href=\"main.html\">Contents</a> | <a href=\"main.html\">&lt; Browse</a>\n"

// One row is one run and one page of its result. The last three members default to null, so a row
// may stop after the body; a row that needs a head file but no console line must still write the
// null between them.
struct PageCase {
    const char* what;
    const char* guide;                 // null: the two-node document
    std::vector<std::string> args;
    const char* page;
    const char* body;                  // the page after its head (all of it with NOHTML)
    // Null is a check too: the test then demands that the console does not say that a wrap command
    // was detected.
    const char* console = nullptr;     // a line the console must show
    const char* headFile = nullptr;    // content of head.txt, passed as HTMLHEADF
    const char* footFile = nullptr;    // content of foot.txt, passed as HTMLFOOTF
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.what; }

// The command words are spelled in mixed and upper case on purpose, while the messages expected
// for them are in lower case.
constexpr const char* kWordWrapInPreamble = "@database w\n@WordWrap\n@node Main\nA\n@endnode\n";
constexpr const char* kSmartWrapInPreamble = "@database w\n@SMARTWRAP\n@node Main\nA\n\nB\n@endnode\n";
// As dieroller.guide writes a link of its main menu.
constexpr const char* kLinkOverTwoLines =
    "@database t\n@node Main\nsee @{\"  Menus  \" Link\n\"Menus\"} now\n@endnode\n@node Menus\nM\n@endnode\n";
// One wrap command stands inside the node and one after it. Neither is in the preamble, so the
// page must keep its pre element.
constexpr const char* kWrapInsideNode = "@database w\n@node Main\n@wordwrap\nA\n@endnode\n@smartwrap\n";

// The wrap rows show how the modes add up for "First line", an empty line and "second". WORDWRAP
// puts a br after every source line. SMARTWRAP turns the empty line alone into a br and lets the
// others flow. With both, the empty line gives its own br and then the one after the line, hence
// "<br><br>". VARWIDTH drops the tt tags but has no effect on a pre body.
const PageCase kPageCases[] = {
    {"first page carries the credit footer", nullptr, {}, "main.html",
     MAIN_BAR "<hr>\n<pre>\nFirst line\n\nsecond\n</pre>\n<hr>\n" CREDIT END},
    {"only the first page", nullptr, {}, "intro.html", INTRO_BAR "<hr>\n<pre>\nOther\n</pre>\n" END},
    {"FOOTER", nullptr, {"FOOTER"}, "main.html",
     MAIN_BAR "<hr>\n<pre>\nFirst line\n\nsecond\n</pre>\n<hr>\n" MAIN_BAR "<hr>\n" CREDIT END},
    {"FOOTER, second page", nullptr, {"FOOTER"}, "intro.html",
     INTRO_BAR "<hr>\n<pre>\nOther\n</pre>\n<hr>\n" INTRO_BAR END},
    {"FOOTER with NONAVBAR: the rule, no bar", nullptr, {"FOOTER", "NONAVBAR"}, "main.html",
     "<pre>\nFirst line\n\nsecond\n</pre>\n<hr>\n<hr>\n" CREDIT END},
    {"NONAVBAR", nullptr, {"NONAVBAR"}, "intro.html", "<pre>\nOther\n</pre>\n" END},
    {"NOHTML: no head, no end tags, the credit still once", nullptr, {"NOHTML"}, "main.html",
     MAIN_BAR "<hr>\n<pre>\nFirst line\n\nsecond\n</pre>\n<hr>\n" CREDIT},
    {"NOHTML, second page", nullptr, {"NOHTML"}, "intro.html", INTRO_BAR "<hr>\n<pre>\nOther\n</pre>\n"},
    {"WORDWRAP", nullptr, {"WORDWRAP"}, "main.html",
     MAIN_BAR "<hr>\n<tt>\nFirst line\n<br>\n<br>second\n<br></tt>\n<hr>\n" CREDIT END},
    {"SMARTWRAP", nullptr, {"SMARTWRAP"}, "main.html",
     MAIN_BAR "<hr>\n<tt>\nFirst line\n<br>\nsecond\n</tt>\n<hr>\n" CREDIT END},
    {"both wrap modes", nullptr, {"WORDWRAP", "SMARTWRAP"}, "main.html",
     MAIN_BAR "<hr>\n<tt>\nFirst line\n<br><br>\n<br>second\n<br></tt>\n<hr>\n" CREDIT END},
    {"WORDWRAP with VARWIDTH: no font tags", nullptr, {"WORDWRAP", "VARWIDTH"}, "main.html",
     MAIN_BAR "<hr>\nFirst line\n<br>\n<br>second\n<br><hr>\n" CREDIT END},
    {"VARWIDTH without a wrap mode changes nothing", nullptr, {"VARWIDTH"}, "main.html",
     MAIN_BAR "<hr>\n<pre>\nFirst line\n\nsecond\n</pre>\n<hr>\n" CREDIT END},
    {"MSDOS names the pages .htm", nullptr, {"MSDOS"}, "intro.htm",
     "<a href=\"main.htm\">Contents</a> | <a href=\"main.htm\">&lt; Browse</a>\n<hr>\n<pre>\nOther\n</pre>\n" END},
    {"HTMLHEAD and HTMLFOOT: the user's HTML, no credit footer", nullptr,
     {"HTMLHEAD=<div class=\"x\">", "HTMLFOOT=</div>\xE4"}, "main.html",
     " <div class=\"x\">" MAIN_BAR "<hr>\n<pre>\nFirst line\n\nsecond\n</pre>\n </div>&auml;" END},
    {"head and foot files", nullptr, {}, "intro.html",
     " <p>H&eacute; & co</p>\n" INTRO_BAR "<hr>\n<pre>\nOther\n</pre>\n <p>F</p>\n" END, nullptr,
     "<p>H\xE9 & co</p>\n", "<p>F</p>\n"},
    {"wrap command in the preamble", kWordWrapInPreamble, {}, "main.html",
     "\n<hr>\n<tt>\nA\n<br></tt>\n<hr>\n" CREDIT END, "@wordwrap detected!\n"},
    {"wrap command in the preamble with NOAUTO", kWordWrapInPreamble, {"NOAUTO"}, "main.html",
     "\n<hr>\n<pre>\nA\n</pre>\n<hr>\n" CREDIT END},
    {"smart-wrap command in the preamble", kSmartWrapInPreamble, {}, "main.html",
     "\n<hr>\n<tt>\nA\n<br>\nB\n</tt>\n<hr>\n" CREDIT END, "@smartwrap detected!\n"},
    {"wrap commands inside and after a node are not detected", kWrapInsideNode, {}, "main.html",
     "\n<hr>\n<pre>\nA\n</pre>\n<hr>\n" CREDIT END},
    {"title from the node's title command", "@database t\n@node Main\n@title \"From Title\"\nA\n@endnode\n",
     {"NOMOZNAV", "NONAVBAR", "VERBATIM"}, "main.html", "<pre>\nA\n</pre>\n<hr>\n" CREDIT END,
     "Creating page 'main.html' (Title: 'From Title')\n"},
    {"quoted name with blanks, quoted title", "@database t\n@node \"Getting Started\" \"The Start\"\nA\n@endnode\n",
     {"NONAVBAR", "VERBATIM"}, "getting_started.html", "<pre>\nA\n</pre>\n<hr>\n" CREDIT END,
     "Creating page 'getting_started.html' (Title: 'The Start')\n"},
    {"a tab after the node word", "@database t\n@NODE\tMain\t\"The Start\"\nA\n@endnode\n@node\t \tRules\nB\n@endnode\n",
     {"NONAVBAR", "NOMOZNAV", "VERBATIM"}, "rules.html", "<pre>\nB\n</pre>\n" END,
     "Creating page 'main.html' (Title: 'The Start')\n"},
    {"a tab after the title word", "@database t\n@node Main\n@title\t\"Tabbed\"\nA\n@endnode\n",
     {"NONAVBAR", "NOMOZNAV", "VERBATIM"}, "main.html", "<pre>\nA\n</pre>\n<hr>\n" CREDIT END,
     "Creating page 'main.html' (Title: 'Tabbed')\n"},
    {"a link over two lines joins, the line feed a blank", kLinkOverTwoLines, {"NONAVBAR", "NOMOZNAV"}, "main.html",
     "<pre>\nsee <a href=\"menus.html\">  Menus  </a> now\n</pre>\n<hr>\n" CREDIT END},
    {"a joined link is one line for WORDWRAP", kLinkOverTwoLines, {"NONAVBAR", "NOMOZNAV", "WORDWRAP"}, "main.html",
     "<tt>\nsee <a href=\"menus.html\">  Menus  </a> now\n<br></tt>\n<hr>\n" CREDIT END},
    {"a label over two lines", "@database t\n@node Main\n@{\"Two\nWords\" link Main} x\n@endnode\n",
     {"NONAVBAR", "NOMOZNAV"}, "main.html", "<pre>\n<a href=\"main.html\">Two Words</a> x\n</pre>\n<hr>\n" CREDIT END},
    {"links over three lines, one after the other",
     "@database t\n@node Main\n@{\"A\" link\nMain} and @{\"B\"\nlink Main}.\n@endnode\n", {"NONAVBAR", "NOMOZNAV"},
     "main.html", "<pre>\n<a href=\"main.html\">A</a> and <a href=\"main.html\">B</a>.\n</pre>\n<hr>\n" CREDIT END},
    {"a command line cannot continue a link", "@database t\n@node Main\nA @{\"Label\" link\n@remark\nB\n@endnode\n",
     {"NONAVBAR", "NOMOZNAV"}, "main.html", "<pre>\nA @{&quot;Label&quot; link\nB\n</pre>\n<hr>\n" CREDIT END,
     "Line 3: WARNING: Unclosed link command written as text!\n"},
    {"a next line that does not complete the link is its own line",
     "@database t\n@node Main\nx @{\"L\" link Main\nno <brace>\n@endnode\n", {"NONAVBAR", "NOMOZNAV", "WORDWRAP"},
     "main.html", "<tt>\nx @{&quot;L&quot; link Main\n<br>no &lt;brace&gt;\n<br></tt>\n<hr>\n" CREDIT END,
     "Line 3: WARNING: Unclosed link command written as text!\n"},
    {"the second link of a joined line, left open, is named by its own line",
     "@database t\n@node Main\n@{\"A\" link\nMain} @{\"B\"\n@endnode\n", {"NONAVBAR", "NOMOZNAV"}, "main.html",
     "<pre>\n<a href=\"main.html\">A</a> @{&quot;B&quot;\n</pre>\n<hr>\n" CREDIT END,
     "Line 4: WARNING: Unclosed link command written as text!\n"},
    {"blanks and a tab before the label still make a link",
     "@database t\n@node Main\n@{ \t\"Label\" link Main} and @{  \"Beep\" beep}\n@endnode\n", {"NONAVBAR", "NOMOZNAV"},
     "main.html", "<pre>\n<a href=\"main.html\">Label</a> and <u>Beep</u>\n</pre>\n<hr>\n" CREDIT END,
     "Line 3: WARNING: 'beep' command skipped!\n"},
    {"alink is no link of the first versions", "@database t\n@node Main\n@{\"Map\" alink Main}\n@endnode\n",
     {"NONAVBAR", "NOMOZNAV"}, "main.html", "<pre>\n<u>Map</u>\n</pre>\n<hr>\n" CREDIT END,
     "Line 3: WARNING: 'alink' command skipped!\n"},
    {"a link open at the end of the file", "@database t\n@node Main\nx @{\"L\" link", {"NONAVBAR", "NOMOZNAV"},
     "main.html", "<pre>\nx @{&quot;L&quot; link</pre>\n<hr>\n" CREDIT END,
     "Line 3: WARNING: Unclosed link command written as text!\n"},
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PageCaseTest : public PageWriterTest, public testing::WithParamInterface<PageCase> {};

TEST_P(PageCaseTest, WritesThePageOfTheMode) {
    const PageCase& c = GetParam();
    // A copy, because the parameter is const and the head and foot options are added below.
    std::vector<std::string> args = c.args;
    // The file is passed by its bare name, which the command resolves against the scratch folder
    // it runs in.
    if (c.headFile) {
        test::WriteFile(dir / "head.txt", c.headFile);
        args.push_back("HTMLHEADF=head.txt");
    }
    if (c.footFile) {
        test::WriteFile(dir / "foot.txt", c.footFile);
        args.push_back("HTMLFOOTF=foot.txt");
    }
    CommandResult r = Convert(c.guide ? c.guide : kTwoNodes, args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string page = Page(c.page);
    // The option changes what can be compared: such a page has no head to cut off and must not
    // contain a document type at all, while other pages must begin with one at byte 0.
    bool noHtml = std::find(args.begin(), args.end(), "NOHTML") != args.end();
    if (noHtml)
        EXPECT_EQ(page.find("<!DOCTYPE"), std::string::npos);
    else
        ASSERT_EQ(page.rfind("<!DOCTYPE", 0), 0u) << c.page;
    // The whole remaining text is compared, not searched, so an additional tag or line feed
    // anywhere in the body fails the row.
    ExpectSameText(noHtml ? page : BodyOf(page), WithSite(c.body), c.what);
    if (c.console)
        EXPECT_NE(r.out.find(c.console), std::string::npos) << r.out;
    else
        EXPECT_EQ(r.out.find("detected"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Modes, PageCaseTest, testing::ValuesIn(kPageCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

// The node line ends in blanks and has no quoted title, and no title command follows. The blanks
// must not become a title; the element is still written, but empty.
TEST_F(PageWriterTest, TitleIsEmptyWithoutEitherSource) {
    Convert("@database t\n@node Main   \nA\n@endnode\n", {});
    EXPECT_NE(Page("main.html").find("<title></title>\n"), std::string::npos);
}

// Text outside a node belongs to no page. The run succeeds without a message, and the folder holds
// nothing but the guide; in one-file mode no empty main.html is created either.
TEST_F(PageWriterTest, DocumentWithoutNodesWritesNothingAndSucceeds) {
    CommandResult r = Convert("@database t\nJust text.\n@endnode\n", {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename(), "g.guide");
    r = Convert("@database t\nJust text.\n", {"SINGLEFILE"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(FileExists(dir / "main.html"));
}

// A file that ends inside its last node (hardnheavy_a_to_z.guide misspells its
// last "@endnode") ends that node as an endnode would, and the run goes on.
TEST_F(PageWriterTest, LastNodeWithoutEndnodeIsFinishedAtTheFileEnd) {
    // Pages and one file, each without and with images, since each pair finishes the last node in
    // a different layout.
    const std::vector<std::string> modes[] = {{}, {"IMAGES"}, {"SINGLEFILE"}, {"SINGLEFILE", "IMAGES"}};
    for (const std::vector<std::string>& args : modes) {
        const std::string what = testing::PrintToString(args);
        // The folder is shared by all four runs. Without this the next.gif of the second run would
        // still be there in the third, where its absence is checked.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            std::filesystem::remove(entry.path());
        CommandResult r = Convert("@database t\n@node Main\nA\n@endnode\n@node Intro\nB\n@endonde\n", args);
        EXPECT_EQ(r.status, 0) << what << r.err;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_NE(r.out.find("Line 8: WARNING: No closing @endnode found!\n"), std::string::npos) << what << r.out;
        EXPECT_TRUE(r.out.ends_with("All finished!\n")) << what << r.out;
        // The option, if present, is first in the list and IMAGES is last. The size is tested
        // first because the first mode has no arguments at all.
        const bool single = args.size() && args[0] == "SINGLEFILE";
        const bool images = args.size() && args.back() == "IMAGES";
        if (single) {
            const std::string file = Page("main.html");
            // In one file a rule follows every node, also the one that the end of the file closes,
            // and the end tags come once after the credit.
            EXPECT_NE(file.find("B\n</pre>\n<hr>\n"), std::string::npos) << what;
            EXPECT_TRUE(file.ends_with("</address>\n" END)) << what;
        } else {
            // With images the bars are made of pictures, so the whole bodies are compared just for
            // the text bars; the end of the page is checked for both.
            if (!images) {
                EXPECT_EQ(BodyOf(Page("main.html")), WithSite(MAIN_BAR "<hr>\n<pre>\nA\n</pre>\n<hr>\n" CREDIT END));
                EXPECT_EQ(BodyOf(Page("intro.html")), INTRO_BAR "<hr>\n<pre>\nB\n</pre>\n" END);
            }
            EXPECT_TRUE(Page("intro.html").ends_with("B\n</pre>\n" END)) << what;
        }
        // The picture must be there exactly when IMAGES was given, which shows that finishing at
        // the file's end does not skip the copying of pictures.
        EXPECT_EQ(FileExists(dir / "next.gif"), images) << what;
    }
}

// Every href and src of a page that names a file of the drawer, as a browser
// reads it (against the page's folder, or against its base element), with the
// file it leads to: the page's folder and the name, made plain.
std::vector<std::pair<std::string, std::filesystem::path>> LocalTargetsOf(const std::filesystem::path& drawer,
                                                                          const std::filesystem::path& page) {
    // Works on the text of the page by plain search, which suffices because the writer puts
    // attributes in double quotes with one blank before them. Each result pairs the address as
    // written with the path it leads to inside the drawer, so that a failure can name both.
    const std::string text = ReadFile(drawer / page);
    std::filesystem::path base = page.parent_path();
    const std::size_t baseAt = text.find("<base href=\"");
    // The base address is added to the page's folder, as a browser would do. For
    // console_input/output.html with the base "../" the folder becomes console_input/../, and a
    // link to main.html comes out as main.html once made plain.
    if (baseAt != std::string::npos)
        base /= text.substr(baseAt + 12, text.find('"', baseAt + 12) - baseAt - 12);
    std::vector<std::pair<std::string, std::filesystem::path>> targets;
    for (const char* attribute : {" href=\"", " src=\""}) {
        // The search goes on one byte after the last find, so several attributes of the same kind
        // in one tag or line are all seen.
        for (std::size_t at = text.find(attribute); at != std::string::npos; at = text.find(attribute, at + 1)) {
            const std::size_t from = at + std::strlen(attribute);
            std::string address = text.substr(from, text.find('"', from) - from);
            // Addresses with a scheme and mail addresses lead out of the drawer and are left out.
            // So is the href of the base element itself, whose blank stands five bytes after the
            // start of "<base".
            if (address.find("://") != std::string::npos || address.rfind("mailto:", 0) == 0 || (baseAt != std::string::npos && at == baseAt + 5))
                continue;
            // The part after a number sign names a place inside a file and not the file. Without
            // such a sign find gives npos and the address stays whole.
            address = address.substr(0, address.find('#'));
            targets.emplace_back(address, (base / address).lexically_normal());
        }
    }
    return targets;
}

// A node name with a folder part gets its page in that folder of the drawer,
// made by the run: the guide converts, links and buttons lead to the pages,
// and the folder's pages reach the drawer's pages and pictures as the others do.
TEST_F(PageWriterTest, PageNamesWithFoldersGetTheirFolders) {
    // The names reach folders in two ways, by a slash and by a colon, and at two depths. Blanks
    // become underscores and capitals small letters, so "console input/output" is expected at
    // console_input/output.html and Docs:Intro at docs/intro.html.
    const std::string guide =
        "@database t\n@node Main \"Main\"\nSee @{\"io\" link \"console input/output\"} and @{\"deep\" link a/b/c}.\n"
        "@endnode\n@node \"console input/output\" \"Console\"\nBack @{\"home\" link Main}, on @{\"deep\" link a/b/c}.\n"
        "@endnode\n@node Docs:Intro\nIntro\n@endnode\n@node a/b/c\nDeep, back @{\"io\" link \"console input/output\"}\n"
        "@endnode\n";
    // The test makes the drawer itself; the folders below it are left for the run to make.
    std::filesystem::create_directory(dir / "out");
    CommandResult r = Convert(guide, {"TO=out", "IMAGES"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::filesystem::path drawer = dir / "out";
    const std::vector<std::filesystem::path> pages = {"main.html", "console_input/output.html", "docs/intro.html",
                                                      "a/b/c.html"};
    for (const std::filesystem::path& page : pages) {
        // An assertion, because the links of a page that was not written cannot be examined.
        ASSERT_TRUE(std::filesystem::is_regular_file(drawer / page)) << page;
        int linksToPages = 0;
        for (const auto& [address, target] : LocalTargetsOf(drawer, page)) {
            // A plain path that still begins with ".." points above the drawer, as a base element
            // with one step too many would cause.
            EXPECT_FALSE(target.empty() || *target.begin() == "..") << page << ": " << address;
            EXPECT_TRUE(std::filesystem::is_regular_file(drawer / target)) << page << ": " << address;
            linksToPages += target.extension() == ".html";
        }
        // Pictures count as targets but not as pages. The body of docs/intro.html has no link, so
        // its two must come from the head or the bars the writer adds.
        EXPECT_GE(linksToPages, 2) << page;
    }
    // A page at the top of the drawer needs no base element. In a folder the element has one "../"
    // for each folder level, and it must stand before the first link element, since that link is
    // already read against it.
    EXPECT_EQ(Page("out/main.html").find("<base"), std::string::npos);
    EXPECT_NE(Page("out/console_input/output.html").find("</title>\n<meta name=\"Generator\""), std::string::npos);
    EXPECT_NE(Page("out/console_input/output.html").find("\">\n<base href=\"../\">\n<link rel=\"up\""),
              std::string::npos);
    EXPECT_NE(Page("out/a/b/c.html").find("<base href=\"../../\">\n"), std::string::npos);
    // The links to the folder's page name it as its file is named.
    EXPECT_NE(Page("out/main.html").find("<a href=\"console_input/output.html\">io</a>"), std::string::npos);
}

// A single dot and an empty part between two slashes are no folders, so "./a//b.html" has depth 1.
// The depth decides how many steps up a page's base element needs.
TEST(FolderDepth, CountsTheFoldersOfAPageName) {
    EXPECT_EQ(FolderDepthOf("main.html"), 0);
    EXPECT_EQ(FolderDepthOf("console_input/output.html"), 1);
    EXPECT_EQ(FolderDepthOf("a/b/c.html"), 2);
    EXPECT_EQ(FolderDepthOf("./a//b.html"), 1);
}

// A node line and the message it must give. The message names the page as a path, after the colons
// have become slashes and the extension is added.
struct RefusedCase {
    const char* nodeLine;
    const char* message;
};

// A colon becomes a slash, so ".." between colons climbs and a colon in front makes the path
// absolute. The second case goes down into sub first and then up twice, which a check of the
// name's beginning alone would let through.
TEST_F(PageWriterTest, PageNamesThatLeaveTheDrawerAreRefused) {
    const RefusedCase cases[] = {
        {"@node ..:escape", "Line 4: Page name ../escape.html leaves the destination drawer!\n"},
        {"@node sub:..:..:escape", "Line 4: Page name sub/../../escape.html leaves the destination drawer!\n"},
        {"@node :tmp:quirlin_probe_page", "Line 4: Page name /tmp/quirlin_probe_page.html leaves the destination drawer!\n"},
    };
    // With out/sub in place, sub/../../escape.html is a path that could be written. The refusal
    // therefore cannot be mistaken for a failure to open a file in a folder that is not there.
    std::filesystem::create_directories(dir / "out/sub");
    // A file left in the shared temporary folder by something else would make the absence check
    // below fail for no reason.
    std::filesystem::remove("/tmp/quirlin_probe_page.html");
    for (const RefusedCase& c : cases) {
        std::string guide = std::string("@database t\n@node Main\n@endnode\n") + c.nodeLine + "\nA\n@endnode\n";
        CommandResult r = Convert(guide, {"TO=out"});
        EXPECT_EQ(r.status, 10) << c.nodeLine;
        EXPECT_EQ(r.err, std::string(c.message) + "\n**ERROR: Conversion failed.\n");
        EXPECT_TRUE(FileExists(dir / "out/main.html"));
        EXPECT_FALSE(FileExists(dir / "escape.html"));
        EXPECT_FALSE(FileExists("/tmp/quirlin_probe_page.html"));
    }
    // A name that only looks like it is a name like any other.
    CommandResult r = Convert("@database t\n@node ..x\nA\n@endnode\n@node \"..\"\nB\n@endnode\n", {"TO=out"});
    // The dots here are part of a longer file name. With the extension added, "..x" gives
    // "..x.html" and ".." gives three dots and "html", neither of which is a step upwards.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(dir / "out/..x.html"));
    EXPECT_TRUE(FileExists(dir / "out/...html"));
}

// The folder of a colon's page is made, or taken as it is when it is there; a
// file in its place is no folder, and the page is not written.
TEST_F(PageWriterTest, SubFolderFromAColonIsMadeOrTaken) {
    // The same guide is run three times: with no folder, with the folder of the first run, and
    // with a plain file called docs. Overwriting an existing page is no error.
    const char* guide = "@database t\n@node Main\n@endnode\n@node Docs:Intro\nA\n@endnode\n";
    CommandResult r = Convert(guide, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(dir / "docs/intro.html"));
    r = Convert(guide, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(dir / "docs/intro.html"));
    std::filesystem::remove_all(dir / "docs");
    test::WriteFile(dir / "docs", "a file\n");
    r = Convert(guide, {});
    // The message is the ordinary one for a page that cannot be opened, with the line of the node
    // that wanted it. The file in the way keeps its content.
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Line 4: Couldn't open docs/intro.html for writing!\n\n**ERROR: Conversion failed.\n");
    EXPECT_EQ(ReadFile(dir / "docs"), "a file\n");
}

// The buffered rest of a page goes out when it is closed: a full disk shows then.
TEST_F(PageWriterTest, FullDiskIsReportedWithTheLine) {
    CommandResult r = ConvertOnFullDisk(kTwoNodes, {});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Line 6: Error writing file!\n\n**ERROR: Conversion failed.\n");
    EXPECT_FALSE(FileExists(dir / "intro.html"));
}

// A page longer than the output buffer meets the full disk inside the body: that is
// a write failure too, not a line that could not be converted.
TEST_F(PageWriterTest, FullDiskInsideTheBodyIsAWriteFailure) {
    std::string guide = "@database t\n@node Main\n";
    for (int i = 0; i < 4000; ++i)
        guide += "A line of text with @{b}mark-up@{ub} & entities, long enough to fill buffers.\n";
    guide += "@endnode\n";
    CommandResult r = ConvertOnFullDisk(guide, {"WORDWRAP"});
    EXPECT_EQ(r.status, 10);
    long line = 0;
    // The line depends on the size of the buffer, so the test reads it from the message and checks
    // its range: after the node line and before the endnode. The return value of 1 proves only
    // that a number was read, which is why the whole message is compared afterwards.
    ASSERT_EQ(std::sscanf(r.err.c_str(), "Line %ld: Error writing file!\n", &line), 1) << r.err;
    EXPECT_GT(line, 2);
    EXPECT_LT(line, 4003);
    EXPECT_EQ(r.err, "Line " + std::to_string(line) + ": Error writing file!\n\n**ERROR: Conversion failed.\n");
}

TEST_F(PageWriterTest, FullDiskInOneFileIsReported) {
    CommandResult r = ConvertOnFullDisk(kTwoNodes, {"SINGLEFILE"});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Line 6: Error writing file!\n\n**ERROR: Conversion failed.\n");
}

TEST_F(PageWriterTest, OneFileStartsAfreshWhateverTheFirstNodeIs) {
    // The old content must vanish although the first node is Intro and not Main. If the file were
    // emptied only when the node called Main came up, the stale text would remain or the first
    // node would be lost.
    test::WriteFile(dir / "main.html", "STALE\n");
    // MainMenu is there because its name begins with Main; it must neither start the file again
    // nor be taken for that node.
    CommandResult r = Convert("@database t\n@node Intro\nA\n@endnode\n@node Main\nB\n@endnode\n"
                              "@node MainMenu\nC\n@endnode\n",
                              {"SINGLEFILE", "NONAVBAR", "NOMOZNAV"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string file = Page("main.html");
    EXPECT_EQ(file.find("STALE"), std::string::npos);
    EXPECT_EQ(file.rfind("<!DOCTYPE", 0), 0u);
    EXPECT_EQ(file.find("<!DOCTYPE", 1), std::string::npos);   // one head
    // Each node starts with an anchor called after the page it would have had, so links between
    // nodes keep working inside one file. The nodes stay in the order of the guide.
    EXPECT_EQ(BodyOf(file), WithSite("<a name=\"intro.html\"></a><p><pre>\nA\n</pre>\n<hr>\n"
                                     "<a name=\"main.html\"></a><p><pre>\nB\n</pre>\n<hr>\n"
                                     "<a name=\"mainmenu.html\"></a><p><pre>\nC\n</pre>\n<hr>\n" CREDIT END));
}

TEST_F(PageWriterTest, OneFileEndsWithTheClosingBarAndTheFootText) {
    // With SHOWALL, buttons that lead nowhere are plain words, and in the closing bar that is true
    // of every button but Home, which has the address given. HTMLFOOT takes the place of the
    // credit and is written with a blank before it.
    CommandResult r = Convert(kTwoNodes, {"SINGLEFILE", "FOOTER", "SHOWALL", "HOMEURL=http://h.example/",
                                          "HTMLFOOT=<p>end</p>"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string file = Page("main.html");
    const std::string tail = "<pre>\nOther\n</pre>\n<hr>\n"
                             "<a href=\"http://h.example/\">Home</a> | Contents | Index | Help | &lt; Browse | "
                             "Browse &gt;\n <p>end</p></body>\n</html>\n";
    // Guards the subtraction in the next line, which would wrap around for a file shorter than the
    // expected tail.
    ASSERT_GE(file.size(), tail.size());
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
}

// Everything the document says is text: no tag and no attribute of the pages comes from it.
TEST_F(PageWriterTest, DocumentCannotAddTagsOrAttributes) {
    // Quotes and angle brackets stand wherever the guide can put text into a page: the database
    // name, author, version and keywords, titles, addresses in running text, a link's label and
    // target, a node name, and the target of a next command.
    const char* guide =
        "@database \"<script>x</script>\"\n"
        "@author \"><script>alert(1)</script>\n"
        "@$VER: <b onmouseover=\"x\">\n"
        "@keywords a\" onload=\"b\n"
        "@node Main \"<script>alert('t')</script>\"\n"
        "Visit http://a.example/\"><script>x</script> or www.b.example/\"onclick=\"y now\n"
        "@{\"go <b>\" link x\"><script>} @{\"<i>\" beep}\n"
        "@endnode\n"
        "@node x\"><script>\n"
        "@title \"<img src=x onerror=alert(1)>\"\n"
        "@next \"a\" onclick=\"c\n"
        "text\n"
        "@endnode\n";
    // Lists of what the writer itself uses. Tags such as script and img occur in the guide's text
    // and are absent here, so one that came through unescaped is caught by its name.
    const std::set<std::string> allowedTags = {"html", "head", "title", "meta", "link", "body", "a",
                                               "hr",   "pre",  "address", "b", "i", "u", "br", "p"};
    const std::set<std::string> allowedAttributes = {"name", "content", "http-equiv", "rel", "href", "title", "type"};
    // MULTI is just a word for the messages; no option of that name is passed, and the run then
    // uses its default of one page per node.
    for (const char* mode : {"MULTI", "SINGLEFILE"}) {
        std::vector<std::string> args = {"FOOTER", "SHOWALL"};
        if (std::string(mode) == "SINGLEFILE")
            args.push_back(mode);
        // Made anew for each mode, since the count of pages below would otherwise include those of
        // the mode before.
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directory(dir / "out");
        args.push_back("TO=out");
        CommandResult r = Convert(guide, args);
        EXPECT_EQ(r.status, 0) << r.err;
        int pages = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
            ++pages;
            std::string page = ReadFile(entry.path());
            // Reads the page as a strict little parser. A "<" from the document is written as an
            // entity, so each one found in the output has to begin a tag.
            for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
                std::size_t p = at + 1;
                if (page.compare(p, 8, "!DOCTYPE") == 0)
                    continue;
                if (page[p] == '/')
                    ++p;
                // A tag's name ends at a blank, the closing bracket or a slash. For an end tag the
                // slash in front has already been stepped over.
                std::size_t nameEnd = page.find_first_of(" >/", p);
                ASSERT_NE(nameEnd, std::string::npos);
                std::string tag = page.substr(p, nameEnd - p);
                EXPECT_TRUE(allowedTags.count(tag)) << mode << " " << entry.path() << ": tag <" << tag << ">";
                // Attributes: name="value" pairs up to the end of the tag.
                p = nameEnd;
                // Each turn takes one attribute: blanks, a name up to the equals sign, and a value
                // in double quotes. A quote that slipped out of a value would end it early, and
                // the text behind it would then show up as an attribute name that is not on the
                // list.
                for (;;) {
                    while (page[p] == ' ')
                        ++p;
                    if (page[p] == '>' || page.compare(p, 2, "/>") == 0)
                        break;
                    std::size_t eq = page.find('=', p);
                    ASSERT_NE(eq, std::string::npos);
                    std::string attribute = page.substr(p, eq - p);
                    EXPECT_TRUE(allowedAttributes.count(attribute))
                        << mode << " " << entry.path() << ": attribute " << attribute << " in <" << tag << ">";
                    ASSERT_EQ(page[eq + 1], '"') << entry.path();
                    std::size_t close = page.find('"', eq + 2);
                    ASSERT_NE(close, std::string::npos);
                    std::string value = page.substr(eq + 2, close - eq - 2);
                    // An angle bracket inside a value would mean that the text was not escaped,
                    // even where the quotes still match.
                    EXPECT_EQ(value.find_first_of("<>"), std::string::npos) << entry.path() << ": " << value;
                    p = close + 1;
                }
            }
        }
        // The guide has two nodes: two pages, or one when they share a file. It also proves that
        // the loop had pages to look at.
        EXPECT_EQ(pages, std::string(mode) == "SINGLEFILE" ? 1 : 2);
    }
}

// ---------------------------------------------------------------------------
// Long documents, made with the pages they must give: bodies of many kinds of
// text, command lines among them, CR LF line ends, NULs, a line longer than the
// read buffer, node ends at and around the read buffer's edges, and a last line
// without a line feed.

struct LongVariant {
    // The settings that change the expected text. Each default is the command's behaviour without
    // arguments, so the two flags that are true by default produce an argument when they are
    // false.
    bool addresses = true;   // NOEMAIL and NOLINKS when false
    bool msdos = false;
    bool wordwrap = false;
    bool warn = true;        // NOWARN when false

    std::vector<std::string> Args() const {
        std::vector<std::string> args;
        if (!addresses)
            args.insert(args.end(), {"NOEMAIL", "NOLINKS"});
        if (msdos)
            args.push_back("MSDOS");
        if (wordwrap)
            args.push_back("WORDWRAP");
        if (!warn)
            args.push_back("NOWARN");
        return args;
    }
};

// A guide and the result it must give, built side by side, so the expected text comes from the
// construction and not from a second converter.
struct LongDocument {
    std::string guide;                                         // the whole document
    std::vector<std::pair<std::string, std::string>> pages;   // name, its text from "<pre>" on
    std::string warnings;                                      // on the console, in order
    long lines = 0;                                            // in the guide, or up to the failing line
};

// Every call adds to the guide and, where the line shows in a page, to the newest page as well.
// Node has to come before Body and EndNode, because both append to the last page in the list.
class LongDocumentMaker {
public:
    explicit LongDocumentMaker(const LongVariant& variant) : v_(variant) {}

    // A node with its body lines, each given with the HTML it converts to (without
    // its line feed); a null HTML marks a command line, which gives nothing.
    void Node(const std::string& nodeLine, const std::string& page) {
        Line(nodeLine + "\n");
        doc_.pages.emplace_back(page, v_.wordwrap ? "<tt>\n" : "<pre>\n");
    }
    // The ending goes into the guide alone: a line ended by CR LF is expected with a plain line
    // feed in the page. With WORDWRAP a br follows each line.
    void Body(const std::string& text, const std::string& html, const char* end = "\n") {
        Line(text + end);
        doc_.pages.back().second += html + "\n" + (v_.wordwrap ? "<br>" : "");
    }
    void Command(const std::string& text) { Line(text + "\n"); }
    void EndNode(const char* end = "\n") {
        Line(std::string("@endnode") + end);
        doc_.pages.back().second += v_.wordwrap ? "</tt>\n" : "</pre>\n";
    }
    // For text outside the nodes. The caller says how many lines it holds, and a wrong count would
    // shift the line number of every later warning.
    void Raw(const std::string& text, long lines) {
        doc_.guide += text;
        doc_.lines += lines;
    }
    // Must be called before the line it is about is added, because it names the line after those
    // counted so far. With NOWARN nothing is expected on the console.
    void Warn(const std::string& command) {
        if (v_.warn)
            doc_.warnings += "Line " + std::to_string(doc_.lines + 1) + ": WARNING: '" + command + "' command skipped!\n";
    }
    // Two lines that one link command spans, converted into one.
    void Joined(const std::string& first, const std::string& second, const std::string& html) {
        // Both source lines count for the numbering, but the page gets one line and, with
        // WORDWRAP, a single br.
        Line(first + "\n");
        Line(second + "\n");
        doc_.pages.back().second += html + "\n" + (v_.wordwrap ? "<br>" : "");
    }
    // A line that ends inside a link command, written as text; a command line follows it.
    void Unclosed(const std::string& text, const std::string& html) {
        if (v_.warn)
            doc_.warnings += "Line " + std::to_string(doc_.lines + 1) + ": WARNING: Unclosed link command written as text!\n";
        Body(text, html);
        // A command line cannot continue a link. Without it the following line of text might
        // complete the link and change what is expected here.
        Command("@remark the link above is not continued");
    }
    std::size_t Size() const { return doc_.guide.size(); }
    LongDocument& Document() { return doc_; }

private:
    void Line(const std::string& text) {
        doc_.guide += text;
        ++doc_.lines;
    }
    LongVariant v_;
    LongDocument doc_;
};

// The generator is seeded with a fixed number and draws the same values for every variant, so both
// variants get the same choice of pieces and differ only in the HTML, warnings and file names
// expected for them.
LongDocument MakeLongDocument(unsigned seed, const LongVariant& v) {
    const bool a = v.addresses;
    const std::string ext = v.msdos ? ".htm" : ".html";
    struct Piece { std::string text, html; const char* warning = nullptr; };
    // Each piece converts on its own, whatever stands beside it, so a line's HTML is simply the
    // pieces' HTML in the same order. The piece with the NUL is given its length of 8, since a
    // plain literal would end at the zero byte.
    const Piece pieces[] = {
        {"plain words here", "plain words here"},
        {"@{b}bold@{ub}", "<b>bold</b>"},
        {"@{\" Link \" link Other}", "<a href=\"other" + ext + "\"> Link </a>"},
        {"@{\"x\" system run}", "<u>x</u>", "system"},
        {"mail some.one@example.com",
         a ? "mail <a href=\"mailto:some.one@example.com\">some.one@example.com</a>" : "mail some.one@example.com"},
        {"http://www.example.org/a?b=c",
         a ? "<a href=\"http://www.example.org/a?b=c\">http://www.example.org/a?b=c</a>" : "http://www.example.org/a?b=c"},
        {"www.example.net", a ? "<a href=\"http://www.example.net\">www.example.net</a>" : "www.example.net"},
        {"<&>\"", "&lt;&amp;&gt;&quot;"},
        {"\\@ and \\\\", "@ and \\"},
        {"\t", "&#009;"},
        {"\xe4\xf6\xfc", "&auml;&ouml;&uuml;"},
        {std::string("nul\0byte", 8), "nul&#000;byte"},
        {"@{fg shine}x@{fg text}",
         "<font color=\"#ffffff\" class=\"agshine\">x<font color=\"#000000\" class=\"agtext\">"},
        {"a@b", "a@b"},
        {"trailing @", "trailing @"},
    };
    // Lines that leave no trace in the page. A lone "@" at the start of a line is among them,
    // whereas "trailing @" in the pieces above stays text.
    const char* const commands[] = {"@title \"Inside\"", "@", "@toc main", "@remark anything"};

    std::mt19937 random(seed);
    LongDocumentMaker make(v);
    make.Raw("@database long.guide\n", 1);
    make.Node("@node Main \"Start\"", "main" + ext);
    make.Body("short node", "short node");
    make.EndNode();
    make.Node("@node Long \"Long\"", "long" + ext);
    // Counts steps, not lines of the guide: one step can add two or more lines, which is why the
    // line numbers come from the maker.
    for (long line = 1; line <= 9000; ++line) {
        // The links that depend on the next line are placed once by hand, as random pieces could
        // not promise what follows them.
        if (line == 6000) {
            make.Joined("before @{\" Wrapped \" link", "Other} after", "before <a href=\"other" + ext + "\"> Wrapped </a> after");
            make.Unclosed("before @{\"no end", "before @{&quot;no end");
            continue;
        }
        if (random() % 40 == 0) {
            make.Command(commands[random() % std::size(commands)]);
            continue;
        }
        if (random() % 50 == 0) {   // an inline command at the start is text, not a command line
            make.Body("@{b} text line", "<b> text line");
            continue;
        }
        std::string text, html;
        // Collected first and reported before the line is added, so all warnings of one line carry
        // its number, in the order of their commands.
        std::vector<const char*> warnings;
        const int count = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < count; ++k) {
            const Piece& piece = pieces[random() % std::size(pieces)];
            // The blank after each piece keeps an address from running into the next piece and
            // becoming part of it.
            text += piece.text + " ";
            html += piece.html + " ";
            if (piece.warning)
                warnings.push_back(piece.warning);
        }
        for (const char* warning : warnings)
            make.Warn(warning);
        make.Body(text, html, random() % 10 == 0 ? "\r\n" : "\n");
        // With 70000 letters the line is longer than the 64 KiB read buffer, so it cannot be held
        // in one filling; the mark-up at its end shows that conversion still works after the join.
        if (line == 4000)
            make.Body(std::string(70000, 'w') + "@{b}long@{ub}", std::string(70000, 'w') + "<b>long</b>");
    }
    make.EndNode();
    // Nodes whose "@endnode" begins just before, at and just after an edge of
    // the read buffer (64 KiB from the start of the file).
    for (const long offset : {-9L, -8L, -1L, 0L, 1L, 2L, 8L}) {
        // The offset is moved up by 9 so that no name holds a minus sign: -9 gives Edge0 and 8
        // gives Edge17.
        const std::string name = "Edge" + std::to_string(offset + 9);
        make.Node("@node " + name, "edge" + std::to_string(offset + 9) + ext);
        // The next multiple of 65536 above the present size. The division rounds down, so a size
        // of 70000 gives 131072.
        const std::size_t edge = (make.Size() / 65536 + 1) * 65536;
        const std::size_t end = static_cast<std::size_t>(static_cast<long>(edge) + offset);
        // A filling line is 91 bytes with its line feed: 79 letters, 11 for the marked-up x and
        // one for the end. Once the loop has run, 10 to 100 bytes are left for the last line.
        while (make.Size() + 100 < end)
            make.Body(std::string(79, 'e') + " @{b}x@{ub}", std::string(79, 'e') + " <b>x</b>");
        // One byte less than the gap, because Body adds the line feed. The "@endnode" after it
        // then begins exactly at the wanted byte; with offset -8 its eight letters end right at
        // the edge, with 0 they start there.
        const std::string last(end - make.Size() - 1, 'f');
        make.Body(last, last);
        make.EndNode();
    }
    // Many tiny nodes in a row, with bodies of 0 to 49 letters. The first has one empty line,
    // which must still give a line feed in its page.
    for (int k = 0; k < 50; ++k) {
        make.Node("@node N" + std::to_string(k), "n" + std::to_string(k) + ext);
        make.Body(std::string(static_cast<std::size_t>(k), 'z'), std::string(static_cast<std::size_t>(k), 'z'));
        make.EndNode();
    }
    // The target of the links above comes last, so they all point forward to a node that has not
    // been reached when they are converted.
    make.Node("@node Other", "other" + ext);
    make.Body("last line without a line feed", "last line without a line feed");
    make.EndNode("");
    // The maker ends with this function, so its document is moved out rather than copied.
    return std::move(make.Document());
}

// Empty when the page holds the text from its first "<pre>" (or "<tt>") on; else
// both from shortly before where they part.
std::string BodyDifference(const std::string& page, const std::string& body, bool wordwrap) {
    // The page is compared from its body tag on and only as far as the expected text goes; the
    // rule and credit that follow on the first page are not looked at.
    const std::size_t at = page.find(wordwrap ? "<tt>\n" : "<pre>\n");
    if (at == std::string::npos)
        return "no body in the page";
    std::size_t k = 0;
    while (k < body.size() && at + k < page.size() && page[at + k] == body[k])
        ++k;
    if (k == body.size())
        return "";
    // Both excerpts start up to 60 bytes before the first difference. Printing the whole texts
    // would bury it, as one of the pages is over 500000 bytes long.
    const std::size_t from = k > 60 ? k - 60 : 0;
    return "at byte " + std::to_string(k) + " of the body:\n[" + page.substr(at + from, 120) + "]\n[" +
           body.substr(from, 120) + "]";
}

TEST_F(PageWriterTest, LongDocumentsGiveTheirPagesLineByLine) {
    // The second variant turns every setting round, so each is seen in both states with two runs.
    const LongVariant variants[] = {
        {},
        {.addresses = false, .msdos = true, .wordwrap = true, .warn = false},
    };
    for (const LongVariant& v : variants) {
        const LongDocument doc = MakeLongDocument(1, v);
        CommandResult r = Convert(doc.guide, v.Args());
        const std::string what = testing::PrintToString(v.Args());
        EXPECT_EQ(r.status, 0) << what << r.err;
        EXPECT_EQ(r.err, "") << what;
        // The complete console text is compared, so a warning that is missing, doubled, out of
        // order or given the wrong line fails, as does a line nobody expected.
        EXPECT_EQ(r.out, "Quirlin 3.7\nScanning AmigaGuide document\nConverting into HTML\n" + doc.warnings +
                             "All finished!\n") << what;
        // Makes sure that the document contains something to warn about when warnings are on;
        // otherwise the comparison above could pass without testing them.
        EXPECT_EQ(doc.warnings.empty(), !v.warn);
        for (const auto& [name, body] : doc.pages)
            EXPECT_EQ(BodyDifference(Page(name), body, v.wordwrap), "") << what << ": " << name;
        EXPECT_GT(Page(v.msdos ? "long.htm" : "long.html").size(), 500000u);
    }
}

TEST_F(PageWriterTest, LongNodeThatTheFileEndsInsideIsFinished) {
    // The file ends inside a long node, its last line without a line feed.
    const std::string cut = "@database t\n@node Main\n" + std::string(100000, 'q') + "\n" + "no end";
    CommandResult r = Convert(cut, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Line 5: WARNING: No closing @endnode found!\n"), std::string::npos) << r.out;
    const std::string page = Page("main.html");
    EXPECT_EQ(page.substr(page.find("<pre>\n")),
              "<pre>\n" + std::string(100000, 'q') + "\nno end</pre>\n<hr>\n" + WithSite(CREDIT END));
}

// The pass itself, in this process: the break signal is polled at each node.
class PageWriterPassTest : public test::OptionSetFixture {
protected:
    // The options need their labels before the run is made from them and before the labels are
    // copied into it. Changing the working folder comes last; the tests then open files and find
    // pages by bare names.
    void SetUp() override {
        test::OptionSetFixture::SetUp();
        SetLabelDefaults(options);
        options.NOWARN = 1;
        quiet = test::TestConsole();
        quiet.progress = false;   // no console lines
        run = std::make_unique<quirlin::Run>(options, quiet);
        CopyTextLabels(options, run->textLabels);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
    }
    // The old working folder is restored here, before the scratch folder is destroyed with the
    // fixture, so that the process is not left standing in a folder that is gone.
    void TearDown() override {
        std::filesystem::current_path(previous);
        test::OptionSetFixture::TearDown();
    }
    ScratchDir dir;
    std::filesystem::path previous;
    RunConsole quiet;
    std::unique_ptr<quirlin::Run> run;
};

TEST_F(PageWriterPassTest, BreakAtANodeStopsThePass) {
    test::WriteFile("g.guide", kTwoNodes);
    sys::FileHandle guide = sys::Open("g.guide", sys::MODE_OLDFILE);
    ASSERT_TRUE(guide);
    // The pass over the nodes needs what the scan found. The scan has read the file, so it must be
    // set back to its start before the pages are written from the same handle.
    ASSERT_TRUE(ScanGuide(*guide, *run));
    ASSERT_GE(sys::Seek(*guide, 0, sys::OFFSET_BEGINNING), 0);
    sys::SetSignal(sys::SIGBREAKF_CTRL_C, sys::SIGBREAKF_CTRL_C);
    EXPECT_FALSE(WritePages(*guide, *run));
    ASSERT_EQ(test::ShownMessages().size(), 1u);
    EXPECT_EQ(test::ShownMessages()[0], "Line 2: <CTRL-C> pressed!\n");
    EXPECT_FALSE(FileExists("main.html"));
}

TEST_F(PageWriterPassTest, ReadErrorFailsThePassInsteadOfEndingIt) {
    // The process's own memory file cannot be read from its start (EIO).
    sys::FileHandle unreadable = sys::Open("/proc/self/mem", sys::MODE_OLDFILE);
    ASSERT_TRUE(unreadable);
    EXPECT_FALSE(WritePages(*unreadable, *run));
    EXPECT_TRUE(unreadable->ReadFailed());
    EXPECT_EQ(test::ShownMessages(), std::vector<std::string>{"Line 1: Error reading file!\n"});
    sys::Abandon(unreadable);
}

TEST_F(PageWriterPassTest, DetectedWrapModeHoldsForThatRunOnly) {
    test::WriteFile("g.guide", "@database w\n@smartwrap\n@node Main\nA\n@endnode\n");
    sys::FileHandle guide = sys::Open("g.guide", sys::MODE_OLDFILE);
    // The file is given to the scan first, as a run does, and then read again from the start by
    // the pass, after which the changes are examined.
    ASSERT_TRUE(ScanGuide(*guide, *run));
    ASSERT_GE(sys::Seek(*guide, 0, sys::OFFSET_BEGINNING), 0);
    EXPECT_TRUE(WritePages(*guide, *run));
    // Found, it is what the run changed; what it was given stays as it was,
    // and so do the options it was made from (the window's).
    EXPECT_TRUE(run->changes.smartWrapFound);
    EXPECT_FALSE(run->changes.wordWrapFound);
    // The run answers with what was given and what was found taken together, so this is true while
    // the option itself stays off.
    EXPECT_TRUE(run->SmartWrap());
    EXPECT_FALSE(run->options.SMARTWRAP);
    EXPECT_FALSE(options.SMARTWRAP);
}

}  // namespace
}  // namespace quirlin
