// The names of pages: the page a node line creates, the href a link to the node
// writes, and the target the scanner stores for it (which the navigation bar and
// the site links write). They differ on purpose in places; the first table shows
// the three side by side for the same names.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/option_set.h"
#include "engine/page_names.h"
#include "engine/text_line.h"
#include "system/dos_files.h"
#include "tests/support/case_name.h"
#include "tests/support/option_set_fixture.h"

namespace quirlin {
namespace {

using test::OptionSetFixture;

// One row feeds the same written name through three routes: PageNameOf on a node line,
// ConvertTextLine on a link command, and NodeFileName. Keeping the three results in one row makes
// a change to one route show up against the other two.
struct NamingCase {
    const char* what;
    std::string written;   // after "@node " and after "link " alike
    bool msdos;
    // Null leaves LINKADD unset. All three routes get the value, but it shows up in href and
    // stored only, not in page.
    const char* linkadd;
    std::string page;      // the node line's page
    bool inside;           // whether that page stays in the destination drawer
    std::string href;      // a link command's, as written into the page
    std::string stored;    // NodeFileName's, as the bar and the site links take it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NamingCase. A failure then shows the description instead of a dump of the raw struct.
void PrintTo(const NamingCase& c, std::ostream* out) { *out << c.what; }

// The quoted name "Intro: " shows all three rules at once. The node line turns colon and blank
// into an underscore each, giving intro__.html. The stored target makes the colon a folder, giving
// intro/_.html. The link first drops both from the end, giving intro.html.
const NamingCase kNamingCases[] = {
    {"plain", "Main", false, nullptr, "main.html", true, "main.html", "main.html"},
    {"quoted with blanks", "\"Getting Started\"", false, nullptr, "getting_started.html", true,
     "getting_started.html", "getting_started.html"},
    {"capitals", "MAIN", false, nullptr, "main.html", true, "main.html", "main.html"},
    {"a colon: a folder, but a link makes it _", "Docs:Intro", false, nullptr, "docs/intro.html", true,
     "docs_intro.html", "docs/intro.html"},
    {"a quoted colon: _ for the page, / for the target", "\"Docs:Intro Page\"", false, nullptr,
     "docs_intro_page.html", true, "docs_intro_page.html", "docs/intro_page.html"},
    {"a link drops trailing blanks and colons", "\"Intro: \"", false, nullptr, "intro__.html", true,
     "intro.html", "intro/_.html"},
    {"MSDOS", "Main", true, nullptr, "main.htm", true, "main.htm", "main.htm"},
    {"LINKADD is not part of the page's own name", "Main", false, "docs/", "main.html", true,
     "docs/main.html", "docs/main.html"},
    {"LINKADD and MSDOS", "\"Two Words\"", true, "../", "two_words.htm", true, "../two_words.htm",
     "../two_words.htm"},
    {"a slash", "a/b", false, nullptr, "a/b.html", true, "a/b.html", "a/b.html"},
    {"a colon path upwards", "..:escape", false, nullptr, "../escape.html", false, ".._escape.html",
     "../escape.html"},
    {"two dots quoted are a name", "\"..\"", false, nullptr, "...html", true, "...html", "...html"},
    {"a quoted tab, escaped in the href", "\"a\tb\"", false, nullptr, "a\tb.html", true, "a%09b.html",
     "a\tb.html"},
    {"bytes above 127 keep their case, escaped in the href", "\xC4RGER", false, nullptr, "\xC4rger.html", true,
     "%C4rger.html", "\xC4rger.html"},
    {"a browser would read # and ? as the page's end and % as an escape", "\"#1? 100%\"", false, nullptr,
     "#1?_100%.html", true, "%231%3F_100%25.html", "#1?_100%.html"},
    {"a control byte", "a\x01\x7F", false, nullptr, "a\x01\x7F.html", true, "a%01%7F.html", "a\x01\x7F.html"},
    {"a single-file fragment: bytes above 127 as the anchor writes them", "\"\xC6 #\t?\"", false, "#",
     "\xC6_#\t?.html", true, "#&AElig;_%23%09%3F.html", "#\xC6_#\t?.html"},
    {"an ampersand stays", "R&D", false, nullptr, "r&d.html", true, "r&d.html", "r&d.html"},
    {"mark-up characters are escaped in the href only", "x<y>\"z", false, nullptr, "x<y>\"z.html", true,
     "x&lt;y&gt;&quot;z.html", "x<y>\"z.html"},
};

// OptionSetFixture already brings in testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class PageNaming : public OptionSetFixture, public testing::WithParamInterface<NamingCase> {};

// The node line and the stored target take the local set as an argument. ConvertTextLine is not
// handed it, so the same values are also assigned to options before the link is converted.
TEST_P(PageNaming, NodeLineLinkAndStoredTarget) {
    const NamingCase& c = GetParam();
    OptionSet set;
    set.MSDOS = c.msdos;
    set.LINKADD = c.linkadd;

    std::string page;
    // The newline ends an unquoted name, as it does in a guide. LINKADD is set here too, so the
    // rows with "docs/" and "../" prove that it stays out of the page's name.
    PageNameOf(("@node " + c.written + "\n").c_str(), page, set);
    EXPECT_EQ(page, c.page);
    // The check runs on the name just made, not on the written text. "..:escape" becomes
    // ../escape.html and leaves the drawer, while the quoted ".." becomes ...html, an ordinary
    // file name.
    EXPECT_EQ(PageNameStaysInside(page), c.inside);

    // The link, as the line converter writes it from the document.
    options = set;
    std::string converted;
    sys::FileHandle out = sys::OpenMemory(converted);
    // The input line holds nothing but the link, so whatever is written besides the anchor makes
    // the frame checks below fail.
    ASSERT_TRUE(ConvertTextLine(*out, test::TestRun(), test::TestRun().changes, "@{\"x\" link " + c.written + "}", 1));
    // Close comes before the text is looked at, and a failed Close ends the test, so the checks
    // never judge half-written output.
    ASSERT_TRUE(sys::Close(out));
    // These are the fixed parts around the href for the label x. For main.html the output is 25
    // characters: 9 of open, 9 of name and 7 of close, so the last check compares substr(9, 9).
    const std::string open = "<a href=\"", close = "\">x</a>";
    ASSERT_EQ(converted.rfind(open, 0), 0u) << converted;
    // The sizes are unsigned. Without this check a short output would make the subtractions below
    // wrap, and substr would throw instead of reporting a failure.
    ASSERT_GE(converted.size(), open.size() + close.size());
    ASSERT_EQ(converted.substr(converted.size() - close.size()), close) << converted;
    EXPECT_EQ(converted.substr(open.size(), converted.size() - open.size() - close.size()), c.href);

    std::string stored;
    // NodeFileName gets the name alone, without "@node " or "link ", and puts LINKADD in front:
    // "Two Words" with "../" and MSDOS gives ../two_words.htm.
    NodeFileName(c.written.c_str(), stored, set);
    EXPECT_EQ(stored, c.stored);
}

// GoogleTest accepts only ASCII letters, digits and underscores in a case name, so other
// characters become underscores. The results must also be unique: two descriptions that differ
// only in punctuation would clash.
std::string NamingCaseName(const testing::TestParamInfo<NamingCase>& info) {
    std::string name;
    // The cast matters because isalnum is undefined for negative values, which a plain char above
    // 127 can have.
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(SameNames, PageNaming, testing::ValuesIn(kNamingCases), NamingCaseName);

// A stored target goes into an attribute: the LINKADD text as the user gave it,
// the document's part escaped.
TEST(WriteNodeTarget, LinkAddTextIsTheUsersTheRestIsEscaped) {
    struct Case { const char* target; const char* linkadd; const char* written; };
    // The LINKADD text is left alone only where the target really begins with it. If that text
    // holds a #, the rest is a fragment, and byte C6 is written as &AElig; instead of %C6. In
    // "#\xC6\t#.html" the first # stays, the tab becomes %09 and the second # becomes %23.
    const Case cases[] = {
        {"main.html", nullptr, "main.html"},
        {"a\"b.html", nullptr, "a&quot;b.html"},
        {"<x>/a\"b.html", "<x>/", "<x>/a&quot;b.html"},
        {"<y>/a.html", "<x>/", "&lt;y&gt;/a.html"},   // not the LINKADD text: all of it is the document's
        {"#1?_100%\t\xC6.html", nullptr, "%231%3F_100%25%09%C6.html"},
        {"%/\xC6.html", "%/", "%/%C6.html"},
        {"#\xC6\t#.html", "#", "#&AElig;%09%23.html"},   // a fragment of the single file
        {"a.html#\xC6.html", "a.html#", "a.html#&AElig;.html"},
    };
    for (const Case& c : cases) {
        OptionSet set;
        set.LINKADD = c.linkadd;
        std::string page;
        sys::FileHandle out = sys::OpenMemory(page);
        // EXPECT rather than ASSERT lets the remaining rows run after one fails.
        EXPECT_TRUE(WriteNodeTarget(*out, c.target, set));
        EXPECT_TRUE(sys::Close(out));
        EXPECT_EQ(page, c.written) << c.target;
    }
}

struct NodeNameCase {
    const char* written;
    const char* linkadd;
    bool msdos;
    const char* page;
};

// A newline counts as the end of an empty name, but the end of the text does not. A lone quote
// with a newline gives .html, while a lone quote without one gives just the LINKADD text and no
// suffix. Blanks alone without LINKADD give an empty string.
constexpr NodeNameCase kNodeNameCases[] = {
    {"Main", nullptr, false, "main.html"},
    {"\"Getting Started\" Welcome", nullptr, false, "getting_started.html"},
    {"Docs:Intro", nullptr, false, "docs/intro.html"},
    {"\"Docs:Intro Page\"", nullptr, false, "docs/intro_page.html"},
    {"Main", nullptr, true, "main.htm"},
    {"Main", "#", false, "#main.html"},
    {"Main", "../", true, "../main.htm"},
    {"   Main more\n", nullptr, false, "main.html"},
    {"Main\n", nullptr, false, "main.html"},
    {"\"Two  Blanks\"\n", nullptr, false, "two__blanks.html"},
    {"\"Unclosed name\n", nullptr, false, "unclosed_name.html"},
    {"\"\"", nullptr, false, ".html"},
    {"\"\"", "#", false, "#.html"},
    {"\"\n", nullptr, false, ".html"},
    {"  \n", "#", false, "#.html"},
    {"\"", "#", false, "#"},
    {"", "#", false, "#"},
    {"   ", nullptr, false, ""},
    {"\xC4RGER \xE4", nullptr, false, "\xC4rger.html"},
    {"a\tb", nullptr, false, "a.html"},
    {"\t \tMain\tTitle", nullptr, false, "main.html"},
    {"\t\"a\tb\"", nullptr, false, "a\tb.html"},
    {"x<y>\"z", nullptr, false, "x<y>\"z.html"},
};

class NodeFileNameTest : public testing::TestWithParam<NodeNameCase> {};

TEST_P(NodeFileNameTest, GivesThePageNameThatLinksUse) {
    const NodeNameCase& c = GetParam();
    OptionSet set;
    set.LINKADD = c.linkadd;
    set.MSDOS = c.msdos;
    // The old content proves that the result replaces the string instead of being appended, even
    // in the row whose expected name is empty.
    std::string out = "left over";
    NodeFileName(c.written, out, set);
    EXPECT_EQ(out, c.page);
}

// "Main" is written in several rows that differ only in options, so the index is passed along to
// tell their names apart.
INSTANTIATE_TEST_SUITE_P(Examples, NodeFileNameTest, testing::ValuesIn(kNodeNameCases), [](const auto& info) {
    return test::NumberedCaseName(info.index, info.param.written);
});

TEST(PageNameTest, NamesAsLinksNameThem) {
    struct Case { const char* line; bool msdos; const char* name; const char* rest; };
    // After an unquoted name the separating blank or tab is skipped, so rest starts at the title.
    // After a quoted name rest starts right behind the closing quote, which is why " rest" keeps
    // its blank. A newline that ends the name is consumed and leaves an empty rest.
    const Case cases[] = {
        {"@node Main \"Title\"\n", false, "main.html", "\"Title\"\n"},
        {"@NODE   Docs:Intro\n", false, "docs/intro.html", ""},
        {"@node \"Getting Started: Now\" rest\n", false, "getting_started__now.html", " rest\n"},
        {"@node \"Open", false, "open.html", ""},
        {"@node \xC4rger\n", true, "\xC4rger.htm", ""},
        {"@node\t\tMain\t\"Title\"\n", false, "main.html", "\"Title\"\n"},
    };
    for (const Case& c : cases) {
        OptionSet set;
        set.MSDOS = c.msdos;
        // Set on purpose: if PageNameOf put LINKADD in front, every row would fail.
        set.LINKADD = "ignored/";
        std::string name;
        const char* rest = PageNameOf(c.line, name, set);
        EXPECT_EQ(name, c.name) << c.line;
        // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(rest, c.rest) << c.line;
    }
}

TEST(PageNameTest, OnlyNamesInsideTheDrawerPass) {
    // Two leading dots are harmless as long as they are not a whole path part, as in ..x.html.
    for (const char* inside : {"main.html", "docs/intro.html", "..x.html", "...html", "a..b/c.html", "a//b.html"})
        EXPECT_TRUE(PageNameStaysInside(inside)) << inside;
    // "a/../../x.html" goes one folder down and two up, so it ends outside. "a/.." is refused as
    // well, though it only returns to the start.
    for (const char* outside : {"/etc/x.html", "../x.html", "a/../../x.html", "a/..", ".."})
        EXPECT_FALSE(PageNameStaysInside(outside)) << outside;
}

// A collection's page names: the characters of the guide's set in UTF-8, and
// no part that a web server would hide.
struct WebNameCase {
    const char* what;
    CharSetId set;
    std::string name;
    std::size_t from;     // the LINKADD text's length
    std::string made;
};

void PrintTo(const WebNameCase& c, std::ostream* out) { *out << c.what; }

// The literal "\xB1" "cz.html" is split because a hex escape takes every hex digit that follows,
// and c is one. In the last row, from is 3, so the user's "../" is passed over and only ".k" gets
// an underscore.
const WebNameCase kWebNameCases[] = {
    {"ISO-8859-1 letters become UTF-8", CharSetId::Latin1, "l\xF6sung.html", 0, "l\xC3\xB6sung.html"},
    {"ISO-8859-2 letters become UTF-8", CharSetId::Latin2, "\xB1" "cz.html", 0, "\xC4\x85" "cz.html"},
    {"Windows-1251 letters become UTF-8", CharSetId::Windows1251, "\xC0.html", 0, "\xD0\x90.html"},
    {"a UTF-8 name stays", CharSetId::Utf8, "l\xC3\xB6sung.html", 0, "l\xC3\xB6sung.html"},
    {"ASCII stays", CharSetId::Latin1, "docs/intro.html", 0, "docs/intro.html"},
    {"an empty name", CharSetId::Latin1, ".html", 0, "_.html"},
    {"a dot", CharSetId::Latin1, "..html", 0, "_..html"},
    {"a hidden name", CharSetId::Latin1, ".key.html", 0, "_.key.html"},
    {"a hidden part of a path", CharSetId::Latin1, "docs/.key.html", 0, "docs/_.key.html"},
    {"a dot inside a name stays", CharSetId::Latin1, "a.b/c..d.html", 0, "a.b/c..d.html"},
    {"the LINKADD text is the user's", CharSetId::Latin1, "../.k\xE4.html", 3, "../_.k\xC3\xA4.html"},
};

class WebPageNameTest : public testing::TestWithParam<WebNameCase> {};

TEST_P(WebPageNameTest, NamesAPageThatEveryWebServerServes) {
    const WebNameCase& c = GetParam();
    std::string name = c.name;
    // MakeWebPageName changes the string in place, hence the copy of the constant parameter.
    MakeWebPageName(name, SharedCharDecoder(c.set), c.from);
    EXPECT_EQ(name, c.made);
}

INSTANTIATE_TEST_SUITE_P(Cases, WebPageNameTest, testing::ValuesIn(kWebNameCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

// How a link names a node of its guide when the href of its name leads to no
// page: the Amiga's comparison, every letter of the guide's set without regard
// to case; loosely, blanks, underscores and colons alike.
struct NodeKeyCase {
    const char* what;
    CharSetId set;
    std::string name;
    bool loose;
    // The key is UTF-8 whatever the guide's set, as the Latin-2 and Windows-1251 rows show.
    std::string key;
};

void PrintTo(const NodeKeyCase& c, std::ostream* out) { *out << c.what; }

// Lower case follows the character set, not ASCII: Latin-1 DE becomes the letter of FE, while D7,
// the multiplication sign, has no lower case and stays. Loosely, "Docs:A b_ :" turns colons and
// blanks into underscores and loses those at the end, giving docs_a_b.
const NodeKeyCase kNodeKeyCases[] = {
    {"ASCII capitals", CharSetId::Latin1, "FEAR_", false, "fear_"},
    {"Latin-1 capitals", CharSetId::Latin1, "Fl\xC4" "CHEN \xDE\xD7", false, "fl\xC3\xA4" "chen \xC3\xBE\xC3\x97"},
    {"Latin-2 capitals", CharSetId::Latin2, "\xA1\xA3\xAC", false, "\xC4\x85\xC5\x82\xC5\xBA"},
    {"Cyrillic capitals", CharSetId::Windows1251, "\xC0\xDF\xA8", false, "\xD0\xB0\xD1\x8F\xD1\x91"},
    {"UTF-8 capitals", CharSetId::Utf8, "\xC3\x84", false, "\xC3\xA4"},
    {"strictly, blanks and colons are themselves", CharSetId::Latin1, "Docs:A b", false, "docs:a b"},
    {"loosely, blanks, colons and underscores alike, none at the end", CharSetId::Latin1, "Docs:A b_ :", true,
     "docs_a_b"},
};

class NodeNameKeyTest : public testing::TestWithParam<NodeKeyCase> {};

TEST_P(NodeNameKeyTest, ComparesAsTheAmigasViewer) {
    const NodeKeyCase& c = GetParam();
    EXPECT_EQ(NodeNameKey(c.name, SharedCharDecoder(c.set), c.loose), c.key);
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeNameKeyTest, testing::ValuesIn(kNodeKeyCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

}  // namespace
}  // namespace quirlin
