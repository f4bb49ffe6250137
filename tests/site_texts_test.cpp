// TEXTS: the plain texts beside the guides become pages of the site. What is a
// text, how its lines become HTML, the page and its row in the index, the links
// of guides to it, second runs, and hostile files and state.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/option_set.h"
#include "site/site_command.h"
#include "site/site_run.h"
#include "site/text_pages.h"
#include "system/break_signal.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// The start of a text's lines in its page: a panel of its own that scrolls and
// the keyboard reaches.
const std::string kTextPanel = "<pre tabindex=\"0\" role=\"region\" aria-label=\"File text\">\n";

// GoogleTest needs the cases of a suite to have different names, and the name is made from
// `words`, so two rows must not share theirs.
struct SniffCase {
    const char* words;
    // A std::string and not a char pointer, since some heads hold NUL bytes. Those rows give their
    // length themselves: "text", a NUL and "more text" are 4 + 1 + 9 = 14 bytes, where a plain
    // literal would end after the first 4.
    std::string head;
    bool text;
};

class LooksLikeTextTest : public ::testing::TestWithParam<SniffCase> {};

TEST_P(LooksLikeTextTest, TellsATextByItsFirstBytes) {
    EXPECT_EQ(LooksLikeText(GetParam().head), GetParam().text);
}

// Control bytes are judged by their share: 1 in 50 still passes, while 4 in the 39 bytes of the
// "control bytes" row do not. Escapes that start a colour sequence, tabs, carriage returns and
// form feeds do no harm. An empty head is no text. Mark up counts only where the head begins with
// it, after blanks and line ends and in either case: "<html> is a tag" is refused although it is
// prose, and "Use <html> to begin" passes.
INSTANTIATE_TEST_SUITE_P(
    Heads, LooksLikeTextTest,
    ::testing::Values(SniffCase{"a readme", "Short: a tool\nAuthor: Ann\n\tIndented\r\n\f", true},
                      SniffCase{"letters beyond ASCII", "Caf\xE9 \xBF\xF3\xB3\xE6 \xD0\x9F\xD1\x80\n", true},
                      SniffCase{"colour sequences", "\x1b[1mBold\x1b[0m plain\n", true},
                      SniffCase{"nothing", "", false},
                      SniffCase{"a NUL among text", std::string("text\0more text", 14), false},
                      SniffCase{"an IFF picture", std::string("FORM\0\0\x01\x02ILBMBMHD", 16), false},
                      SniffCase{"a GIF picture", std::string("GIF89a\x12\x00\x12\x00\xF7\x00\x00", 13), false},
                      SniffCase{"control bytes", "ab\x01\x02\x03\x04 and many more letters than those", false},
                      SniffCase{"one control byte in fifty", "\x07" + std::string(49, 'x'), true},
                      SniffCase{"a web page under another name", "\r\n <HTML>\n<HEAD>\n", false},
                      SniffCase{"a web page with its doctype", "<!DOCTYPE html>\n<p>x</p>\n", false},
                      SniffCase{"a text that speaks of html", "<html> is a tag\n", false},
                      SniffCase{"a text with a tag later", "Use <html> to begin\n", true}),
    [](const ::testing::TestParamInfo<SniffCase>& info) { return test::CaseName(info.param.words); });

// The name alone decides here, before a byte is read. Web pages are kept from the texts because
// they need no page made for them: the site takes them over byte for byte, as the test of the
// whole site below shows with docs/page.html.
TEST(NameKeepsFromTextsTest, HiddenFilesAndWebPagesAreNoTexts) {
    for (const char* name : {".backdrop", ".hidden.txt", "page.html", "PAGE.HTM", "x.Html"})
        EXPECT_TRUE(NameKeepsFromTexts(name)) << name;
    // Only a last extension counts: "html" has no dot before it, and "a.html.txt" ends in .txt.
    for (const char* name : {"ReadMe", "notes.txt", "tool.doc", "html", "a.html.txt"})
        EXPECT_FALSE(NameKeepsFromTexts(name)) << name;
}

struct BodyCase {
    const char* words;
    // The bytes as they lie in the file, before any set of characters is applied; `html` is what
    // they must become, byte for byte.
    std::string text;
    // The name of a character set, or AUTO to have it found from the bytes.
    const char* set;
    std::vector<const char*> switches;   // NOLINKS, NOEMAIL
    std::string html;
};

class TextBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(TextBodyTest, BecomesExactlyTheseLines) {
    const BodyCase& c = GetParam();
    OptionSet options;
    // The loop variable is a std::string so that == compares the letters and not two pointers. A
    // word other than NOLINKS sets NOEMAIL, so a row with a third switch needs a branch of its own
    // here.
    for (const std::string word : c.switches)
        (word == "NOLINKS" ? options.NOLINKS : options.NOEMAIL) = 1;
    EXPECT_EQ(TextBodyOf(c.text, c.set, options), c.html);
}

// A control byte becomes its picture at 9216 plus its code: 7 gives 9223, 27 gives 9243, and a
// carriage return without a line feed gives 9229. Delete is 9249, while tab and form feed stay as
// numeric references. The literals in that row are split because "\x07b" would be read as one
// longer escape. An address is written twice, differently: a quote in it is %22 in the href and
// &quot; in the words. A full stop after a bare host stays outside the link, but once a path has
// begun even "]" belongs to it.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextBodyTest,
    ::testing::Values(
        BodyCase{"mark up is escaped", "<b>\"a\" & 'b'</b>\n", "AUTO", {}, "&lt;b&gt;&quot;a&quot; &amp; 'b'&lt;/b&gt;\n"},
        BodyCase{"colour sequences and carriage returns go", "\x1b[1;33mWarm\x1b[0m\r\nnext\n", "AUTO", {},
                 "Warm\nnext\n"},
        BodyCase{"other control bytes are their pictures", "a\x07" "b\x1b" "c\x7f\r.\t\f\n", "AUTO", {},
                 "a&#9223;b&#9243;c&#9249;&#9229;.&#009;&#012;\n"},
        BodyCase{"the C1 codes of ISO-8859-1 as a browser shows them", "\x80\x81\x85\x9f\xa0\n", "ISO-8859-1", {},
                 "&#8364;&#65533;&#8230;&#376;&nbsp;\n"},
        BodyCase{"addresses are links", "Mail ann@orvandel.test, see www.orvandel.example or ftp://x.test/a?b=1&c\n",
                 "AUTO", {},
                 "Mail <a href=\"mailto:ann@orvandel.test\">ann@orvandel.test</a>, see <a "
                 "href=\"http://www.orvandel.example\">www.orvandel.example</a> or <a "
                 "href=\"ftp://x.test/a?b=1&amp;c\">ftp://x.test/a?b=1&amp;c</a>\n"},
        BodyCase{"an address ends at a byte beyond ASCII", "http://a.test/\"x\xE9y z\n", "ISO-8859-1", {},
                 "<a href=\"http://a.test/%22x\">http://a.test/&quot;x</a>&eacute;y z\n"},
        BodyCase{"an address without a host is text", "see http:// or www.. or https://.x/\n", "AUTO", {},
                 "see http:// or www.. or https://.x/\n"},
        BodyCase{"a host ends where no host name goes on", "<http://a.test>, www.b.test. ftp://c.test:21/x]\n",
                 "AUTO", {},
                 "&lt;<a href=\"http://a.test\">http://a.test</a>&gt;, <a href=\"http://www.b.test\">www.b.test</a>. "
                 "<a href=\"ftp://c.test:21/x]\">ftp://c.test:21/x]</a>\n"},
        BodyCase{"a line whose one address is www", "see WWW.a.test now\n", "AUTO", {},
                 "see <a href=\"http://WWW.a.test\">WWW.a.test</a> now\n"},
        BodyCase{"no e-mail links", "ann@orvandel.test www.a.test\n", "AUTO", {"NOEMAIL"},
                 "ann@orvandel.test <a href=\"http://www.a.test\">www.a.test</a>\n"},
        BodyCase{"no links at all", "ann@orvandel.test www.a.test\n", "AUTO", {"NOLINKS"},
                 "ann@orvandel.test www.a.test\n"},
        BodyCase{"UTF-8 found", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\n", "AUTO", {}, "Gr&uuml;&szlig; &#8364;\n"},
        BodyCase{"a set named", "\xCF\xF0\xE8\xE2\xE5\xF2\n", "Windows-1251", {},
                 "&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;\n"},
        BodyCase{"a last line without its line feed gets one", "end", "AUTO", {}, "end\n"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return test::CaseName(info.param.words); });

// The text has no line feed at all, so it is one line, and the cuts made in it must not show. A
// cut inside an address would lose its link or split it in two, and a blank dropped at a cut would
// shift all that follows.
TEST(TextBodyTest, AHugeLineIsCutAtBlanksAndLosesNoAddress) {
    std::string text;
    std::string expected;
    for (int k = 0; k < 40000; ++k) {
        text += "word" + std::to_string(k) + " ann@orvandel.test ";
        expected += "word" + std::to_string(k) +
                    " <a href=\"mailto:ann@orvandel.test\">ann@orvandel.test</a> ";
    }
    // Guards the test itself: a piece is 23 bytes and the digits of its number, so 40000 of them
    // make 920000 + 188890 = 1108890 bytes. With fewer or shorter pieces the line might no longer
    // be long enough to be cut.
    EXPECT_GT(text.size(), 1000000u);
    // Compared without printing a megabyte: where they part.
    auto firstDifference = [](const std::string& a, const std::string& b) {
        // The form with four iterators stops at the end of the shorter string, so a result that
        // was cut off is reported at the place where it ends and nothing is read past it.
        const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        return std::to_string(x - a.begin()) + ": " + std::string(x, a.end()).substr(0, 80) + " / " +
               std::string(y, b.end()).substr(0, 80);
    };
    // The text ends in a blank and has no line feed, so the expected lines keep that blank and
    // gain the line feed that a last line is given.
    const std::string html = TextBodyOf(text, "AUTO", OptionSet{});
    EXPECT_TRUE(html == expected + "\n") << firstDifference(html, expected + "\n");
    // A line without a blank is cut where it must be, and nothing is lost.
    const std::string letters(300000, 'x');
    // With 300000 equal letters there is no blank to cut at. The result must still be the same
    // letters in one line, so a forced cut may leave no line end or blank behind.
    const std::string plain = TextBodyOf(letters, "ISO-8859-1", OptionSet{});
    EXPECT_TRUE(plain == letters + "\n") << firstDifference(plain, letters + "\n");
}

using SiteOutcome = test::SiteRunResult;

// The callback is empty unless a test needs to act in the middle of a run, as the one for Ctrl-C
// does.
SiteOutcome RunIt(const std::vector<std::string>& args, std::function<void(std::size_t)> guideDone = {}) {
    return test::RunSiteWith(args, std::move(guideDone));
}

// The site's files, its search page and index left out (their tests are the search's).
std::set<std::string> FilesBelow(const std::string& folder) {
    // A set is sorted, so the comparisons don't depend on the order in which the file system lists
    // a folder.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // rfind with position 0 can match at the start only, so it tests for a prefix:
        // "search/index.js" is left out, but "docs/search/x" would be kept.
        if (!entry.is_directory() && name != "search.html" && name.rfind("search/", 0) != 0 &&
            name.rfind(".quirlin-site/words/", 0) != 0)
            files.insert(name);
    }
    return files;
}

// A guide that links a text and a picture; a readme, a text in a folder
// without guides, and files that are no texts.
void WriteSources(const ScratchDir& s) {
    fs::create_directories(s / "src/docs");
    fs::create_directories(s / "src/tools");
    // The guide writes "readme" in small letters while the file is ReadMe. The tests expect the
    // link to reach it nevertheless, and under the file's own spelling.
    WriteFile(s / "src/docs/G.guide",
              "@database G\n@node Main \"G\"\n@{\"readme\" link \"readme/main\"} @{\"pic\" link \"pic.iff/main\"}\n"
              "@endnode\n");
    // 16 + 23 = 39 bytes, the size that the index must show for it. Its "<a>" and its address show
    // that escaping and linking both happen in a whole run.
    WriteFile(s / "src/docs/ReadMe", "Short: <a> tool\nMail ann@orvandel.test\n");
    // 5 bytes. A single E9 before a line feed is not valid UTF-8, so the set found must be a
    // one-byte one.
    WriteFile(s / "src/tools/notes.txt", "Caf\xE9\n");
    // The length is given because of the NULs: 4 + 4 + 4 = 12 bytes. The picture reaches the site
    // although it is no text, since the guide links it.
    WriteFile(s / "src/docs/pic.iff", std::string("FORM\0\0\0\4ILBM", 12));
    // Nothing links this file and an empty head is no text, so it must appear neither in the site
    // nor in the count of texts.
    WriteFile(s / "src/docs/empty", "");
    WriteFile(s / "src/docs/page.html", "<p>a page</p>\n");
    WriteFile(s / "src/docs/.hidden", "hidden text\n");
}

TEST(SiteTextsTest, TextsBecomePagesListedUnderTheirFolderAndGuidesLeadToThem) {
    ScratchDir s;
    WriteSources(s);
    const SiteOutcome run = RunIt({s / "src", "TO", s / "site", "TEXTS", "-j", "2"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("1 page, 0 warnings, 0 dead links\n2 texts: 2 pages (2 by this run, 0 kept)\nIndex:"),
              std::string::npos)
        << run.console;
    // The whole set is compared, so a file too many fails as well as one missing: docs/empty and
    // docs/.hidden must have left no trace. The page of a text keeps the full name and adds .html,
    // which gives notes.txt.html.
    EXPECT_EQ(FilesBelow(s / "site"),
              (std::set<std::string>{".quirlin-site/state", ".quirlin-site/texts", "docs/G.guide/main.html",
                                     "docs/ReadMe.html", "docs/page.html", "docs/pic.iff", "favicon.svg", "index.html", "quirlin-keys.js",
                                     "quirlin.css", "report.html", "tools/notes.txt.html"}));
    // The page lies one folder deep, so each way to the site's own files begins with "../". The
    // anchor g-docs_2FReadMe is the text's path with the slash written as _2F, its hex code, and
    // must be the same as the id of its row in the index.
    EXPECT_EQ(ReadFile(s / "site/docs/ReadMe.html"),
              "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
              "<title>ReadMe</title>\n<meta name=\"description\" content=\"The text ReadMe in docs/.\">\n"
              "<meta name=\"Generator\" content=\"Quirlin 3.7 (http://www.orvandel.example/quirlin/)\">\n"
              "<link rel=\"icon\" href=\"../favicon.svg\" type=\"image/svg+xml\">\n"
              "<link rel=\"stylesheet\" href=\"../quirlin.css\">\n"
              "</head>\n<body>\n<nav class=\"own\" aria-label=\"Way home\">\n"
              "<div><a href=\"../index.html\">Site</a> &gt; <a href=\"../index.html#f-docs\">docs</a> &gt; "
              "<a href=\"../index.html#g-docs_2FReadMe\">ReadMe</a> <small>(<a href=\"../search.html\">Search</a>)"
              "</small></div>\n</nav>\n<main class=\"own\">\n<h1>ReadMe</h1>\n"
              "<pre tabindex=\"0\" role=\"region\" aria-label=\"File text\">\nShort: &lt;a&gt; tool\n"
              "Mail <a href=\"mailto:ann@orvandel.test\">ann@orvandel.test</a>\n</pre>\n</main>\n"
              "<footer class=\"own\">\n<hr>\n<p>Converted using <a href=\"http://www.orvandel.example/quirlin/\">"
              "Quirlin 3.7</a></p>\n</footer>\n</body>\n</html>\n");
    // The web page of the sources is copied as it is.
    EXPECT_EQ(ReadFile(s / "site/docs/page.html"), "<p>a page</p>\n");
    const std::string guidePage = ReadFile(s / "site/docs/G.guide/main.html");
    EXPECT_NE(guidePage.find("<a href=\"../ReadMe.html\">readme</a> <a href=\"../pic.iff\">pic</a>"), std::string::npos)
        << guidePage;
    const std::string index = ReadFile(s / "site/index.html");
    // Rows are sorted without regard to case: page.html stands before ReadMe, where plain byte
    // order would put the capital R first. Guides, web pages and texts share one list. Plain ASCII
    // is shown as ISO-8859-1.
    EXPECT_NE(index.find("<main class=\"own\">\n<h1>Guides</h1>\n<nav aria-label=\"Folders\">\n<ul class=\"folders\">\n"
                         "<li><a href=\"#f-docs\">docs/</a></li>\n<li><a href=\"#f-tools\">tools/</a></li>\n</ul>\n</nav>\n"
                         "<h2 id=\"f-docs\">docs/</h2>\n<ul class=\"guides\">\n"
                         "<li><a id=\"g-docs_2FG.guide\" href=\"docs/G.guide/main.html\">G.guide</a>: G "
                         "<small>database G</small></li>\n"
                         "<li><a id=\"g-docs_2Fpage.html\" href=\"docs/page.html\">page.html "
                         "<small>14 bytes, web page</small></a></li>\n"
                         "<li><a id=\"g-docs_2FReadMe\" href=\"docs/ReadMe.html\">ReadMe "
                         "<small>39 bytes, ISO-8859-1</small></a></li>\n</ul>\n"
                         "<h2 id=\"f-tools\">tools/</h2>\n<ul class=\"guides\">\n"
                         "<li><a id=\"g-tools_2Fnotes.txt\" href=\"tools/notes.txt.html\">notes.txt "
                         "<small>5 bytes, ISO-8859-1</small></a></li>\n</ul>\n<p>1 guide. "),
              std::string::npos)
        << index;
}

TEST(SiteTextsTest, AReadmeAboveTheGuidesKeepsTheirFoldersInTheContents) {
    ScratchDir s;
    fs::create_directories(s / "src/help/a");
    fs::create_directories(s / "src/help/b");
    WriteFile(s / "src/help/a/A.guide", "@database A\n@node Main\nx\n@endnode\n");
    WriteFile(s / "src/help/b/B.guide", "@database B\n@node Main\nx\n@endnode\n");
    // The only file directly in the root. Its folder has an empty path, so its anchor is just "f-"
    // and it is shown as "/".
    WriteFile(s / "src/SOURCES.md", "Where the guides come from\n");
    ASSERT_EQ(RunIt({s / "src", "TO", s / "site", "TEXTS"}).status, 0);
    const std::string index = ReadFile(s / "site/index.html");
    // The root's entry comes first, and the two folders of guides must still be listed separately
    // and by their whole paths, not folded into the root that contains them both.
    EXPECT_NE(index.find("<h1>Guides</h1>\n<nav aria-label=\"Folders\">\n<ul class=\"folders\">\n"
                         "<li><a href=\"#f-\">/</a></li>\n<li><a href=\"#f-help_2Fa\">help/a/</a></li>\n"
                         "<li><a href=\"#f-help_2Fb\">help/b/</a></li>\n</ul>\n</nav>\n<h2 id=\"f-\">/</h2>\n"
                         "<ul class=\"guides\">\n"),
              std::string::npos)
        << index;
}

TEST(SiteTextsTest, ASecondRunWritesOnlyTheTextsThatChangedAndWithoutTextsTheyGo) {
    ScratchDir s;
    WriteSources(s);
    ASSERT_EQ(RunIt({s / "src", "TO", s / "site", "TEXTS"}).status, 0);
    // A page that is current is not written again: what was put in it stays.
    WriteFile(s / "site/docs/ReadMe.html", "kept\n");
    // Both pages get the same marker, so the next run shows by what remains which of them it
    // wrote: the marker must survive in ReadMe.html and be gone from notes.txt.html, whose source
    // changes in the next line.
    WriteFile(s / "site/tools/notes.txt.html", "kept\n");
    WriteFile(s / "src/tools/notes.txt", "Changed\n");
    const SiteOutcome second = RunIt({s / "src", "TO", s / "site", "TEXTS"});
    EXPECT_NE(second.console.find("2 texts: 2 pages (1 by this run, 1 kept)\n"), std::string::npos) << second.console;
    EXPECT_EQ(ReadFile(s / "site/docs/ReadMe.html"), "kept\n");
    EXPECT_NE(ReadFile(s / "site/tools/notes.txt.html").find(kTextPanel + "Changed\n</pre>"), std::string::npos);
    // The guide's pages are kept: where its links lead has not changed.
    EXPECT_NE(second.console.find("1 converted (0 by this run, 1 kept)"), std::string::npos);

    // Without TEXTS the link to the readme leads to a copy of the file itself, docs/ReadMe, and no
    // longer to docs/ReadMe.html. So the guide must be converted again although its source is the
    // same. The texts' pages and their state go, even the page whose content was replaced by hand
    // above.
    const SiteOutcome without = RunIt({s / "src", "TO", s / "site"});
    EXPECT_EQ(without.console.find("texts:"), std::string::npos) << without.console;
    EXPECT_NE(without.console.find("1 converted (1 by this run, 0 kept)"), std::string::npos);
    // The web page copied as it was goes with the texts.
    EXPECT_EQ(FilesBelow(s / "site"), (std::set<std::string>{".quirlin-site/state", "docs/G.guide/main.html", "docs/ReadMe",
                                                             "docs/pic.iff", "favicon.svg", "index.html", "quirlin-keys.js",
                                                             "quirlin.css", "report.html"}));
    EXPECT_NE(ReadFile(s / "site/docs/G.guide/main.html").find("<a href=\"../ReadMe\">readme</a>"), std::string::npos);
}

TEST(SiteTextsTest, CtrlCLeavesTheTextsNotYetWrittenForTheNextRun) {
    ScratchDir s;
    WriteSources(s);
    // The handler must be in place before the signal is sent: by default SIGINT ends the process,
    // and the whole test program with it.
    sys::InstallBreakHandler();
    // Clears a break that may still be pending in this process, so that the run is stopped by the
    // signal sent below and not before it has done its guide: 0 is the new value and the second
    // argument says which bit takes it.
    sys::SetSignal(0, sys::SIGBREAKF_CTRL_C);
    // The signal is sent when the only guide is done, before a text is written. That is why the
    // count below is exactly 0 pages and 2 left, and not some number that depends on timing.
    const SiteOutcome stopped =
        RunIt({s / "src", "TO", s / "site", "TEXTS", "-j", "1"}, [](std::size_t) { ::kill(::getpid(), SIGINT); });
    EXPECT_EQ(stopped.status, 10);
    EXPECT_NE(stopped.console.find("2 texts: 0 pages (0 by this run, 0 kept), 2 left unwritten by the break\n"),
              std::string::npos)
        << stopped.console;
    EXPECT_FALSE(fs::exists(s / "site/docs/ReadMe.html"));
    // The test does not clear the break again before this run, which must all the same finish with
    // status 0 and write both texts.
    const SiteOutcome again = RunIt({s / "src", "TO", s / "site", "TEXTS"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.console.find("2 texts: 2 pages (2 by this run, 0 kept)\n"), std::string::npos) << again.console;
}

TEST(SiteTextsTest, ACharSetItemNamesTheSetOfATextToo) {
    ScratchDir s;
    fs::create_directories(s / "src/ru");
    WriteFile(s / "src/G.guide", "@database G\n@node Main\nx\n@endnode\n");
    // Six letters and a line feed, the 7 bytes shown in the index. In Windows-1251 the first, CF,
    // is character 1055.
    WriteFile(s / "src/ru/read.me", "\xCF\xF0\xE8\xE2\xE5\xF2\n");
    // The item names a folder of the sources, and the set holds for the text below it.
    ASSERT_EQ(RunIt({s / "src", "TO", s / "site", "TEXTS", "CHARSET", s / "src/ru=Windows-1251"}).status, 0);
    EXPECT_NE(
        ReadFile(s / "site/ru/read.me.html").find(kTextPanel + "&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;\n</pre>"),
        std::string::npos);
    EXPECT_NE(ReadFile(s / "site/index.html").find("<small>7 bytes, Windows-1251</small>"), std::string::npos);
    // A changed item writes the text's page again.
    const SiteOutcome again = RunIt({s / "src", "TO", s / "site", "TEXTS"});
    // The file itself has not changed, but without the item its set is no longer the one its page
    // was made with. Keeping the page would leave it in the old set.
    EXPECT_NE(again.console.find("1 text: 1 page (1 by this run, 0 kept)"), std::string::npos) << again.console;
}

TEST(SiteTextsHostileTest, APageThatCannotBeWrittenFailsTheRunAndItsLinks) {
    ScratchDir s;
    WriteSources(s);
    // A folder in the page's place: the page cannot be renamed over it.
    fs::create_directories(s / "site/docs/ReadMe.html/sub");
    const SiteOutcome run = RunIt({s / "src", "TO", s / "site", "TEXTS"});
    EXPECT_EQ(run.status, 10);
    // One failed page does not stop the others: notes.txt still gets its page, and only the status
    // of 10 and the count tell of the failure.
    EXPECT_NE(run.console.find("2 texts: 1 page (1 by this run, 0 kept), 1 not written\n"), std::string::npos)
        << run.console;
    // The page is missing, so the guide's link to it is dead. The report gives the link as the
    // guide wrote it, together with the reason.
    EXPECT_NE(ReadFile(s / "site/report.html").find("<td>readme/main</td><td>couldn't write the page docs/ReadMe.html</td>"),
              std::string::npos);
    EXPECT_TRUE(fs::is_directory(s / "site/docs/ReadMe.html/sub"));
}

// Two sources may both hold "X.guide": a guide in one, a folder of texts in the
// other. A text whose page would lie in the guide's folder is left out, and the
// guide's own pages stay its own.
TEST(SiteTextsHostileTest, ATextIsNeverWrittenIntoTheFolderOfAGuide) {
    ScratchDir s;
    fs::create_directories(s / "a");
    fs::create_directories(s / "b/X.guide/sub");
    WriteFile(s / "a/X.guide", "@database X\n@node Main\nthe guide\n@endnode\n");
    // This text's page would be X.guide/main.html, the very file that the guide's node Main gets.
    // The one in sub/ would overwrite nothing, but is refused too, as it would lie in a folder
    // that belongs to the guide.
    WriteFile(s / "b/X.guide/main", "a text named as the guide's page\n");
    WriteFile(s / "b/X.guide/sub/notes", "a text below the guide's folder\n");
    const SiteOutcome run = RunIt({s / "a", s / "b", "TO", s / "site", "TEXTS"});
    EXPECT_NE(run.console.find("Text left out: X.guide/main (its page X.guide/main.html is in the folder of a "
                               "guide)\nText left out: X.guide/sub/notes (its page X.guide/sub/notes.html is in "
                               "the folder of a guide)\n"),
              std::string::npos)
        << run.console;
    EXPECT_NE(ReadFile(s / "site/X.guide/main.html").find("the guide"), std::string::npos);
    EXPECT_FALSE(fs::exists(s / "site/X.guide/sub"));
}

TEST(SiteTextsHostileTest, PlantedLinksCraftedStateAndTheSitesOwnNamesAreSafe) {
    ScratchDir s;
    fs::create_directories(s / "src/docs");
    fs::create_directories(s / "site/docs");
    WriteFile(s / "src/docs/G.guide", "@database G\n@node Main\nx\n@endnode\n");
    WriteFile(s / "src/docs/ReadMe", "text\n");
    // Its page would be index.html, which the site writes itself. The text must be left out and
    // reported, without making the run fail.
    WriteFile(s / "src/index", "a text named as the index\n");
    WriteFile(s / "victim", "victim\n");
    // A link planted under the text's page, and a state naming a file outside.
    fs::create_symlink(s / "victim", s / "site/docs/ReadMe.html");
    // The entry names a path that leads out of the site by "..". A run that took it as its own
    // earlier work could remove something there when it clears away old pages.
    WriteFile(s / "site/.quirlin-site-texts", "quirlin-site texts 1\noptions x\ntext ../victim\t/x\t1\t1\t\t\n");
    const SiteOutcome run = RunIt({s / "src", "TO", s / "site", "TEXTS"});
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("1 text: 1 page (1 by this run, 0 kept)\n"
                               "Text left out: index (the site keeps the name index.html for itself)\n"),
              std::string::npos)
        << run.console;
    // The file behind the link is unchanged and the link is gone, so the page has taken the link's
    // place instead of being written through it.
    EXPECT_EQ(ReadFile(s / "victim"), "victim\n");
    EXPECT_FALSE(fs::is_symlink(s / "site/docs/ReadMe.html"));
    EXPECT_NE(ReadFile(s / "site/docs/ReadMe.html").find(kTextPanel + "text\n</pre>"), std::string::npos);
    EXPECT_NE(ReadFile(s / "site/index.html").find("<h1>Guides</h1>"), std::string::npos);
    // The crafted state is replaced; a second run removes nothing outside.
    ASSERT_EQ(RunIt({s / "src", "TO", s / "site"}).status, 0);
    // This run had no TEXTS, so it clears away the pages of texts. It must remove
    // docs/ReadMe.html, which the site did make, and leave alone what the planted entry named.
    EXPECT_EQ(ReadFile(s / "victim"), "victim\n");
    EXPECT_FALSE(fs::exists(s / "site/docs/ReadMe.html"));
    EXPECT_FALSE(fs::exists(s / "site/.quirlin-site-texts"));
}

// A texts' state naming copies of web pages the site never made: outside the
// site, its own names, a guide's page, a hidden file. None is removed.
TEST(SiteTextsHostileTest, ACraftedStateOfCopiesRemovesNothingButCopies) {
    for (const char* named : {"../victim", "/victim", "index.html", "docs/G.guide/main.html", "docs/.keep",
                              "docs/ReadMe.html"}) {
        SCOPED_TRACE(named);
        // A new folder for each name, so that what one round removed or left behind can't decide
        // the next.
        ScratchDir s;
        fs::create_directories(s / "src/docs");
        WriteFile(s / "src/docs/G.guide", "@database G\n@node Main\nx\n@endnode\n");
        WriteFile(s / "src/docs/ReadMe", "text\n");
        WriteFile(s / "victim", "victim\n");
        ASSERT_EQ(RunIt({s / "src", "TO", s / "site", "TEXTS"}).status, 0);
        // Written after the first run, so it is a file in the site's folder that the site did not
        // make.
        WriteFile(s / "site/docs/.keep", "kept\n");
        WriteFile(s / "site/.quirlin-site-texts", std::string(ReadFile(s / "site/.quirlin-site-texts")) + "copy " +
                                                      named + "\n");
        ASSERT_EQ(RunIt({s / "src", "TO", s / "site", "TEXTS"}).status, 0);
        EXPECT_EQ(ReadFile(s / "victim"), "victim\n");
        EXPECT_TRUE(fs::exists(s / "site/index.html"));
        EXPECT_TRUE(fs::exists(s / "site/docs/G.guide/main.html"));
        EXPECT_TRUE(fs::exists(s / "site/docs/ReadMe.html"));
        EXPECT_EQ(ReadFile(s / "site/docs/.keep"), "kept\n");
    }
}

}  // namespace
}  // namespace quirlin::site
