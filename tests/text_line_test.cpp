// The text line converter: one body line in, its HTML out, compared byte for byte.

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "engine/body_tokens.h"
#include "engine/html_char.h"
#include "engine/option_set.h"
#include "engine/text_line.h"
#include "system/dos_files.h"
#include "tests/support/option_set_fixture.h"

namespace quirlin {
namespace {

using test::OptionSetFixture;

// For tests that loop over their own inputs. The reset happens once for each test, not for each
// input, so an option set in one pass of a loop stays until it is set again.
class TextLine : public OptionSetFixture {};

// What one conversion left behind: the converter's return value, the bytes of the page, and the
// text that went to standard output, where the warnings appear.
struct Converted {
    bool ok = false;
    std::string page;
    std::string console;
};

// Converts one line into a page held in memory, with standard output captured meanwhile. Options
// must be set before the call, since TestRun() copies them into the run as the arguments are
// evaluated.
Converted Convert(std::string_view line, long lineNumber = 1) {
    Converted result;
    // The handle writes straight into `result.page`, so it has to be closed before the result is
    // returned.
    sys::FileHandle page = sys::OpenMemory(result.page);
    testing::internal::CaptureStdout();
    result.ok = ConvertTextLine(*page, test::TestRun(), test::TestRun().changes, line, lineNumber);
    // The capture works on the file descriptor, so text still in the C library's buffer has to be
    // pushed out before the capture ends.
    std::fflush(stdout);
    result.console = testing::internal::GetCapturedStdout();
    // The page may hold back its last byte until it is closed, so `result.page` is complete only
    // after this line.
    EXPECT_TRUE(sys::Close(page));
    return result;
}

// The options a row switches on; everything else is off.
struct Switches {
    // Rows name these members with designated initialisers, which must follow the order of
    // declaration; a new member can go anywhere as long as the rows that combine members keep to
    // that order.
    bool nolinks = false, noemail = false, nowarn = false, msdos = false, smartwrap = false;
    // Null means that link targets get no prefix.
    const char* linkadd = nullptr;
};

// Assigns all six options, the ones that are off included, so a row does not depend on what they
// held before.
void Apply(const Switches& s) {
    options.NOLINKS = s.nolinks;
    options.NOEMAIL = s.noemail;
    options.NOWARN = s.nowarn;
    options.MSDOS = s.msdos;
    options.SMARTWRAP = s.smartwrap;
    options.LINKADD = s.linkadd;
}

// One row of a table: the input line, the exact page expected and the options it needs. `what`
// also becomes the test's name, so within one table the texts must still differ after CaseName has
// replaced their punctuation.
struct LineCase {
    const char* what;
    std::string line;
    std::string page;
    Switches switches = {};
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing row would be printed
// from its contents, and some rows hold lines of 100000 characters.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.what; }

// Runs the single test below on the rows of each table that is instantiated with it.
class ConvertsLine : public OptionSetFixture, public testing::WithParamInterface<LineCase> {};

TEST_P(ConvertsLine, ToExactlyThisHtml) {
    const LineCase& c = GetParam();
    Apply(c.switches);
    Converted result = Convert(c.line);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.page, c.page);
    // Rows of these tables must convert without a warning. A line that warns belongs in one of the
    // TEST_F loops further down, which check the console text.
    EXPECT_EQ(result.console, "");
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so "only A-Z change
// case" becomes "only_A_Z_change_case". The cast keeps isalnum defined for bytes above 127.
std::string CaseName(const testing::TestParamInfo<LineCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Block words are known by their first three letters, then skipped at the full word's length plus
// one for the brace. "lindent 2}" is taken as "line": the five bytes "linde" go and "nt 2}" stays
// as text. In the same way "pard}" loses four bytes and leaves its brace. An unrecognised command
// vanishes up to its brace or, with no brace, up to the end of the line, line feed included.
// "@{plain}" closes all three styles whether or not they are open, as no state is kept between
// commands.
const LineCase kAttributeCases[] = {
    {"bold and italic", "@{b}bold@{ub} and @{i}italic@{ui}\n", "<b>bold</b> and <i>italic</i>\n"},
    {"capitals", "@{B}x@{CODE}y@{Ub}\n", "<b>x<pre>y</b>\n"},
    {"underline", "@{u}a@{uu}\n", "<u>a</u>\n"},
    {"block commands", "@{body}@{line}@{par}@{plain}\n", "</pre><br><p></b></i></u>\n"},
    {"justification", "@{jcenter}a@{jleft}b@{jright}c\n",
     "<p align=\"center\">a<p align=\"left\">b<p align=\"right\">c\n"},
    {"three letters name a long command", "@{lindent 2}\n", "<br>nt 2}\n"},
    {"the whole word is skipped", "@{pard}\n", "<p>}\n"},
    {"skip stops at the end of the line", "@{cod", "<pre>"},
    {"fg with a pen", "@{fg highlight}x\n", "<font color=\"#ffffff\" class=\"aghighlight\">x\n"},
    {"fg with blanks and capitals", "@{fg   FillText}x\n", "<font color=\"#000000\" class=\"agfilltext\">x\n"},
    {"fill is not filltext", "@{fg fill}x\n", "<font color=\"#3864a0\" class=\"agfill\">x\n"},
    {"fg with another pen", "a@{fg red}b\n", "ab\n"},
    {"fg without a pen name", "a@{fg \n", "a"},
    {"unrecognised commands", "a@{bg red}b@{settabs 4 8}c@{cleartabs}d@{amigaguide}e\n", "abcde\n"},
    {"unrecognised without brace ends the line", "a @{tab\n", "a "},
    {"empty command", "x@{}y\n", "xy\n"},
    {"brace at the end", "x@{", "x"},
    {"bold is not body", "@{bold}x\n", "x\n"},
    {"at sign alone", "a@b @ c@\n", "a@b @ c@\n"},
    {"no state from attribute to attribute", "@{b}@{b}@{plain}@{plain}\n", "<b><b></b></i></u></b></i></u>\n"},
};
// The first argument is the prefix of the test names and must differ between the tables, since
// they all instantiate the same test.
INSTANTIATE_TEST_SUITE_P(Attributes, ConvertsLine, testing::ValuesIn(kAttributeCases), CaseName);

TEST_F(TextLine, EveryPenWritesItsColourAndClass) {
    const struct { const char* pen; const char* colour; const char* cls; } pens[] = {
        {"text", "#000000", "agtext"},           {"shine", "#ffffff", "agshine"},
        {"shadow", "#000000", "agshadow"},       {"fill", "#3864a0", "agfill"},
        {"filltext", "#000000", "agfilltext"},   {"background", "#949494", "agbackground"},
        {"highlight", "#ffffff", "aghighlight"},
    };
    // The colour alone cannot tell the pens apart: text, shadow and filltext share one, as do
    // shine and highlight. The class, "ag" and the pen's name, makes each tag distinct. The "x"
    // shows that the command was consumed up to its brace and no further.
    for (const auto& pen : pens) {
        Converted result = Convert(std::string("@{fg ") + pen.pen + "}x\n");
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.page, std::string("<font color=\"") + pen.colour + "\" class=\"" + pen.cls + "\">x\n");
    }
}

// Targets are built from the node name: A-Z become small, blanks and colons become underscores,
// and trailing underscores go. So "Two Words " turns into "two_words_" and then "two_words.html",
// and a name of underscores alone leaves just ".html". A slash is kept, which lets a link lead
// into another guide's folder. The word is matched on its four letters only, so "linkage" is a
// link to "age". A line number after the name has no effect on the target.
const LineCase kLinkCases[] = {
    {"node link", "@{\"Intro\" link Intro}\n", "<a href=\"intro.html\">Intro</a>\n"},
    {"msdos", "@{\"Intro\" link Intro}\n", "<a href=\"intro.htm\">Intro</a>\n", {.msdos = true}},
    {"linkadd", "@{\"Intro\" link Intro}\n", "<a href=\"docs/intro.html\">Intro</a>\n", {.linkadd = "docs/"}},
    {"single file anchor", "@{\"Intro\" link Intro}\n", "<a href=\"#intro.html\">Intro</a>\n", {.linkadd = "#"}},
    {"quoted name and line number", "@{\" Two words \" link \"Two Words \" 12}\n",
     "<a href=\"two_words.html\"> Two words </a>\n"},
    {"text around", "see @{\"Intro\" link Intro} now\n", "see <a href=\"intro.html\">Intro</a> now\n"},
    {"word in capitals", "@{\"x\" LINK Main}", "<a href=\"main.html\">x</a>"},
    {"commas and tabs before the word", "@{\"x\" ,\t,link Docs:Intro 5}", "<a href=\"docs_intro.html\">x</a>"},
    {"longer word beginning with link", "@{\"x\" linkage}", "<a href=\"age.html\">x</a>"},
    {"folder in the name", "@{\"x\" link other.guide/Main}", "<a href=\"other.guide/main.html\">x</a>"},
    {"trailing quote dropped", "@{\"x\" link Intro\"}", "<a href=\"intro.html\">x</a>"},
    {"trailing underscores dropped", "@{\"x\" link \"Intro_ :_\"}", "<a href=\"intro.html\">x</a>"},
    {"name of underscores", "@{\"x\" link __}", "<a href=\".html\">x</a>"},
    {"quoted name ended by the brace", "@{\"x\" link \"Intro}y", "<a href=\"intro.html\">x</a>y"},
    {"only A-Z change case", "@{\"x\" link \xC4rger}", "<a href=\"%C4rger.html\">x</a>"},
    {"label encoded", "@{\"a<b> & \xE4\" link Intro}", "<a href=\"intro.html\">a&lt;b&gt; &amp; &auml;</a>"},
    {"empty label", "@{\"\" link Intro}", "<a href=\"intro.html\"></a>"},
    {"two links", "@{\"a\" link A}@{\"b\" link B}\n", "<a href=\"a.html\">a</a><a href=\"b.html\">b</a>\n"},
    {"long name is not cut", "@{\"x\" link " + std::string(300, 'N') + "}",
     "<a href=\"" + std::string(300, 'n') + ".html\">x</a>"},
};
INSTANTIATE_TEST_SUITE_P(Links, ConvertsLine, testing::ValuesIn(kLinkCases), CaseName);

// Document text never adds a tag or an attribute: "<", ">" and the double quote
// of addresses and link targets come out as references.
const LineCase kInjectionCases[] = {
    {"script in a web address", "http://x/\"><script>alert(1)</script>\n",
     "<a href=\"http://x/&quot;&gt;&lt;script&gt;alert(1\">http://x/&quot;&gt;&lt;script&gt;alert(1</a>)"
     "&lt;/script&gt;\n"},
    {"attribute in a web address", "www.x\"onmouseover=\"y\n",
     "<a href=\"http://www.x&quot;onmouseover=&quot;y\">www.x&quot;onmouseover=&quot;y</a>\n"},
    {"script as a link target", "@{\"x\" link <script>}", "<a href=\"&lt;script&gt;.html\">x</a>"},
    {"attribute in a link target", "@{\"x\" link a\"onclick=alert(1)}",
     "<a href=\"a&quot;onclick=alert(1).html\">x</a>"},
    {"script in a label", "@{\"<script>\" link A}", "<a href=\"a.html\">&lt;script&gt;</a>"},
    {"script as text", "<script>\"\n", "&lt;script&gt;&quot;\n"},
};
// In the first row the closing parenthesis ends the address, so "alert(1" is still inside the link
// while ")" and the end tag follow as encoded text. A quote within a link target is encoded,
// unlike the trailing quote in the link table, which is dropped.
INSTANTIATE_TEST_SUITE_P(NoMarkupFromTheDocument, ConvertsLine, testing::ValuesIn(kInjectionCases), CaseName);

// A backslash protects only "@" and another backslash; before anything else it is dropped and the
// next byte is converted as usual. Pairs are used up from the left: in the row with two
// backslashes before "@{b}" they give one backslash, and the "@" is then free to start its
// command. C++ escaping doubles each backslash in these literals.
const LineCase kEscapeCases[] = {
    {"escaped at sign starts no command", "\\@{b}x\n", "@{b}x\n"},
    {"escaped backslash", "a\\\\b\n", "a\\b\n"},
    {"other backslash dropped", "a\\qb\n", "aqb\n"},
    {"backslash at the end dropped", "end\\", "end"},
    {"backslash before the line feed dropped", "a\\\n", "a\n"},
    {"escaped backslash then a command", "\\\\@{b}", "\\<b>"},
    {"dropped backslash before a command", "\\x@{b}", "x<b>"},
    {"backslash before an encoded byte", "\\<", "&lt;"},
};
INSTANTIATE_TEST_SUITE_P(Escapes, ConvertsLine, testing::ValuesIn(kEscapeCases), CaseName);

// An address runs from its prefix to a blank, a line feed, a closing parenthesis, a NUL or a
// command. A prefix may begin inside a word, and nothing need follow it, as "news:" shows. Tabs,
// "&" and bytes above 127 go into the link as they are. The NUL row passes the length 10 (eight
// bytes of address, the NUL and "b"), since a plain literal would stop at the NUL.
const LineCase kWebCases[] = {
    {"www", "Visit www.aaa.bb now\n", "Visit <a href=\"http://www.aaa.bb\">www.aaa.bb</a> now\n"},
    {"closing parenthesis ends it", "(ftp://aaa.bb/c)\n", "(<a href=\"ftp://aaa.bb/c\">ftp://aaa.bb/c</a>)\n"},
    {"prefix alone", "Good news: today\n", "Good <a href=\"news:\">news:</a> today\n"},
    {"capitals kept", "HTTP://AAA.BB\n", "<a href=\"HTTP://AAA.BB\">HTTP://AAA.BB</a>\n"},
    {"www in capitals", "WWW.x", "<a href=\"http://WWW.x\">WWW.x</a>"},
    {"inside a word", "xhttps://a.b\n", "x<a href=\"https://a.b\">https://a.b</a>\n"},
    {"every prefix",
     "gopher:a telnet:b nntp:c mailto:d ftp://e http://f\n",
     "<a href=\"gopher:a\">gopher:a</a> <a href=\"telnet:b\">telnet:b</a> <a href=\"nntp:c\">nntp:c</a> "
     "<a href=\"mailto:d\">mailto:d</a> <a href=\"ftp://e\">ftp://e</a> <a href=\"http://f\">http://f</a>\n"},
    {"bytes unencoded", "http://a\tb&c\xE4\x01 x\n",
     "<a href=\"http://a\tb&c\xE4\x01\">http://a\tb&c\xE4\x01</a> x\n"},
    {"a command ends it", "http://a@b@{b}x\n", "<a href=\"http://a@b\">http://a@b</a><b>x\n"},
    {"a nul ends it", std::string("http://a\0b", 10), "<a href=\"http://a\">http://a</a>&#000;b"},
    {"incomplete prefix", "http:/ www ftp:/\n", "http:/ www ftp:/\n"},
    {"mailto prefix takes the address", "mailto:abc@de.fg\n",
     "<a href=\"mailto:abc@de.fg\">mailto:abc@de.fg</a>\n"},
    {"web address after the run of letters", "xyzhttp://a\n", "xyz<a href=\"http://a\">http://a</a>\n"},
    {"web address inside a run with an at sign", "ab@cwww.d\n", "ab@c<a href=\"http://www.d\">www.d</a>\n"},
    {"nolinks", "Visit www.aaa.bb now\n", "Visit www.aaa.bb now\n", {.nolinks = true}},
    {"nolinks and noemail", "www.aaa.bb abc@de.fg\n", "www.aaa.bb abc@de.fg\n", {.nolinks = true, .noemail = true}},
    {"noemail keeps web addresses", "http://a abc@de.fg\n", "<a href=\"http://a\">http://a</a> abc@de.fg\n",
     {.noemail = true}},
};
INSTANTIATE_TEST_SUITE_P(WebAddresses, ConvertsLine, testing::ValuesIn(kWebCases), CaseName);

// "mailto:" link of a run that is an address.
std::string Mail(const std::string& address) {
    // The address goes in unencoded, which is right because the characters an e-mail address may
    // consist of here need no reference in HTML.
    return "<a href=\"mailto:" + address + "\">" + address + "</a>";
}

const LineCase kEmailCases[] = {
    {"seven word characters", "abc@de.fg\n", Mail("abc@de.fg") + "\n"},
    {"six word characters", "ab@de.fg\n", "ab@de.fg\n"},
    {"final segment of four", "abc@de.fghi\n", Mail("abc@de.fghi") + "\n"},
    {"final segment of five", "abc@de.fghij\n", "abc@de.fghij\n"},
    {"final segment of one", "abcdef@g.h\n", "abcdef@g.h\n"},
    {"no dot after the at sign", "abc.def@ghij\n", "abc.def@ghij\n"},
    {"full stop after it", "write to abcd@efg.hi.\n", "write to abcd@efg.hi.\n"},
    {"two at signs: linked from the second word", "aaa@user@example.com\n", "aaa@" + Mail("user@example.com") + "\n"},
    {"too short after the second at sign", "a@bc@de.fg\n", "a@bc@de.fg\n"},
    {"two at signs together", "a@@bcdefg.hi\n", "a@@bcdefg.hi\n"},
    {"command ends the run", "user@example.com@{b}\n", Mail("user@example.com") + "<b>\n"},
    {"dots before the at sign", "a.b@cdefg.hi\n", Mail("a.b@cdefg.hi") + "\n"},
    {"two dots after the at sign", "abc@de.fg.hi\n", Mail("abc@de.fg.hi") + "\n"},
    {"underscore and hyphen count", "x_y-z@ab.cd", Mail("x_y-z@ab.cd")},
    {"underscore and hyphen do not start", "_xyz@ab.cd -abcdef@g.hi", "_" + Mail("xyz@ab.cd") + " -" + Mail("abcdef@g.hi")},
    {"capitals and digits", "9ABC@DE.FG", Mail("9ABC@DE.FG")},
    {"byte above 127 ends the run", "\xE4" "abc@de.fgh\xE4", "&auml;" + Mail("abc@de.fgh") + "&auml;"},
    {"e-mail before web", "www.abc@de.fg", Mail("www.abc@de.fg")},
    {"noemail", "abc@de.fg\n", "abc@de.fg\n", {.noemail = true}},
};
INSTANTIATE_TEST_SUITE_P(EmailAddresses, ConvertsLine, testing::ValuesIn(kEmailCases), CaseName);

// The break depends on the length in bytes, line feed included: lines of zero or one byte get
// "<br>" in front. So "x" without a line feed gets one, while "x\n" and " \n" with two bytes do
// not.
const LineCase kSmartWrapCases[] = {
    {"empty line", "\n", "<br>\n", {.smartwrap = true}},
    {"nothing at all", "", "<br>", {.smartwrap = true}},
    {"one character without line feed", "x", "<br>x", {.smartwrap = true}},
    {"text line", "x\n", "x\n", {.smartwrap = true}},
    {"blank line", " \n", " \n", {.smartwrap = true}},
    {"without smartwrap", "\n", "\n"},
};
INSTANTIATE_TEST_SUITE_P(SmartWrap, ConvertsLine, testing::ValuesIn(kSmartWrapCases), CaseName);

// Lengths far beyond an ordinary line, to show that nothing is cut or split. After 1020 blanks the
// 21 bytes of the link command take up offsets 1020 to 1040, and must still be read as one
// command.
const LineCase kLongLineCases[] = {
    {"command after 5000 characters", std::string(5000, 'x') + "@{b}y\n", std::string(5000, 'x') + "<b>y\n"},
    {"link command across the old line limit", std::string(1020, ' ') + "@{\"Intro\" link Intro}\n",
     std::string(1020, ' ') + "<a href=\"intro.html\">Intro</a>\n"},
    {"long web address", "http://" + std::string(100000, 'a') + " x",
     "<a href=\"http://" + std::string(100000, 'a') + "\">http://" + std::string(100000, 'a') + "</a> x"},
};
INSTANTIATE_TEST_SUITE_P(LongLines, ConvertsLine, testing::ValuesIn(kLongLineCases), CaseName);

// ---------------------------------------------------------------------------
// Link commands that are not node links, and malformed ones.

struct SkippedCase {
    // `word` is the command word as the warning quotes it, in the line's own capitals ("ALINK").
    std::string line;
    std::string page;
    std::string word;
};

TEST_F(TextLine, OtherCommandWordsKeepTheLabelAndWarn) {
    // The label stays, underlined and encoded, and the rest of the command disappears. With no
    // closing brace the rest of the line goes too, line feed included, as the last row shows.
    // "lin" is here because it falls one letter short of "link".
    const SkippedCase cases[] = {
        {"@{\"Beep\" beep} after\n", "<u>Beep</u> after\n", "beep"},
        {"@{\"Run\" system echo hi}x\n", "<u>Run</u>x\n", "system"},
        {"@{\"Run\" rx \"script.rexx\"}\n", "<u>Run</u>\n", "rx"},
        {"@{\"Go\" ALINK Intro}\n", "<u>Go</u>\n", "ALINK"},
        {"@{\"Go\",close}\n", "<u>Go</u>\n", "close"},
        {"@{\"a<b\" lin}\n", "<u>a&lt;b</u>\n", "lin"},
        {"@{\"Q\" quit", "<u>Q</u>", "quit"},
        {"@{\"Q\" quit now\n", "<u>Q</u>", "quit"},
    };
    for (const SkippedCase& c : cases) {
        // Each line runs with and without warnings: the option may silence the message but must
        // not change the page or the result.
        for (bool nowarn : {false, true}) {
            options.NOWARN = nowarn;
            // A line number other than Convert's default of 1 proves that the warning reports the
            // number passed in.
            Converted result = Convert(c.line, 42);
            EXPECT_TRUE(result.ok) << c.line;
            EXPECT_EQ(result.page, c.page) << c.line;
            EXPECT_EQ(result.console, nowarn ? "" : "Line 42: WARNING: '" + c.word + "' command skipped!\n")
                << c.line;
        }
    }
}

// A line that ends inside a link command, with nothing to continue it: the
// command goes out as text, as the reader sees it in the guide, and the line
// goes on. Its line feed stays the end of the line.
TEST_F(TextLine, UnclosedLinkCommandsAreWrittenAsText) {
    // The open command is written from its "@{" on, with its quotes and tabs as references. What
    // stands before it is converted as usual, so in the last row the complete link to A remains a
    // link and only the second command becomes text.
    const struct { std::string line, page; } cases[] = {
        {"@{\"Label\" link Intro\n", "@{&quot;Label&quot; link Intro\n"},
        {"@{\"Label", "@{&quot;Label"},
        {"ok @{\"Label\n", "ok @{&quot;Label\n"},
        {"@{\"Label\"\n", "@{&quot;Label&quot;\n"},
        {"@{\"Label\"   ,\t", "@{&quot;Label&quot;   ,&#009;"},
        {"@{\"Label\" link   ", "@{&quot;Label&quot; link   "},
        {"@{\"Label\" link", "@{&quot;Label&quot; link"},
        {"<b> @{\"Label\" link \"Intro\" 12", "&lt;b&gt; @{&quot;Label&quot; link &quot;Intro&quot; 12"},
        {"@{b}x @{\"\xC4\" link \"A B\"\n", "<b>x @{&quot;&Auml;&quot; link &quot;A B&quot;\n"},
        {"@{\"A\" link A} @{\"B\" link B\n", "<a href=\"a.html\">A</a> @{&quot;B&quot; link B\n"},
    };
    for (const auto& c : cases) {
        // The expected text holds one warning for the line, and none with NOWARN; the page is the
        // same in both passes.
        for (bool nowarn : {false, true}) {
            options.NOWARN = nowarn;
            Converted result = Convert(c.line, 7);
            EXPECT_TRUE(result.ok) << c.line;
            EXPECT_EQ(result.page, c.page) << c.line;
            EXPECT_EQ(result.console, nowarn ? "" : "Line 7: WARNING: Unclosed link command written as text!\n")
                << c.line;
        }
    }
}

// The form the page writer uses leaves the open command to it, and says where it begins.
TEST_F(TextLine, UnclosedLinkCommandIsLeftWhereItBegins) {
    // `openAt` counts bytes of the input line, not of the page. In the third row the first command
    // takes 13 bytes and " and " 5, which gives 18, although the page is longer by then. The page
    // ends just before the open command, and a line without one gives npos.
    const struct { std::string line, page; std::size_t openAt; } cases[] = {
        {"ok @{\"Label\" link\n", "ok ", 3},
        {"@{\"Label\n", "", 0},
        {"@{\"A\" link A} and @{\"B\",link\n", "<a href=\"a.html\">A</a> and ", 18},
        {"complete @{\"A\" link A}\n", "complete <a href=\"a.html\">A</a>\n", std::string::npos},
    };
    for (const auto& c : cases) {
        std::string page;
        sys::FileHandle out = sys::OpenMemory(page);
        // Starting from 0 lets the last row show that the converter stores npos itself.
        std::size_t openAt = 0;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(ConvertTextLine(*out, test::TestRun(), test::TestRun().changes, c.line, 1, openAt)) << c.line;
        // This form gives no warning, even with NOWARN off, because the command may yet be
        // completed by its caller.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.line;
        EXPECT_TRUE(sys::Close(out));
        EXPECT_EQ(page, c.page) << c.line;
        EXPECT_EQ(openAt, c.openAt) << c.line;
    }
}

// ---------------------------------------------------------------------------
// Write failures: the line stops at the first failed write, with what came before.

TEST_F(TextLine, AFailedWriteFailsTheLine) {
    // Between them the lines make the converter write plain stretches, references, attribute tags,
    // a font tag, a node link, an escape, an e-mail link, a web link and a skipped command, so a
    // limit can strike in each of these.
    const std::string lines[] = {
        "plain text with <encoded> \xE4 bytes\n",
        "@{b}bold@{ub} @{fg shine}x @{\"Intro\" link Intro} \\@\n",
        "abc@de.fg www.aaa.bb @{\"Beep\" beep}\n",
    };
    // The last line's "beep" would otherwise print a warning on the passes that get that far, and
    // nothing captures standard output in the loop below.
    options.NOWARN = 1;
    for (const std::string& line : lines) {
        // An unlimited conversion supplies both the length to loop over and the text that the cut
        // pages are compared with.
        const Converted whole = Convert(line);
        ASSERT_TRUE(whole.ok);
        // The page passes every byte on at once but holds the last one; every limit
        // up to two below the whole must fail during the conversion.
        for (long limit = 0; limit + 2 <= static_cast<long>(whole.page.size()); ++limit) {
            // With a page of 10 bytes, for example, the limits run from 0 to 8. At 9 the one byte
            // too many would be the held one, and the failure would show only at Close.
            std::string sink;
            sys::FileHandle page = sys::OpenMemory(sink, limit);
            EXPECT_FALSE(ConvertTextLine(*page, test::TestRun(), test::TestRun().changes, line, 1)) << line << " limit " << limit;
            // Exactly the first `limit` bytes must have arrived: nothing lost before the failure
            // and nothing written after it.
            EXPECT_EQ(sink, whole.page.substr(0, static_cast<std::size_t>(limit))) << line << " limit " << limit;
            // Closing must report the failure as well, so that a caller who checks only there
            // still learns of it.
            EXPECT_FALSE(sys::Close(page));
        }
    }
}

TEST_F(TextLine, SmartWrapBreakThatCannotBeWrittenFailsTheLine) {
    options.SMARTWRAP = 1;
    // With a limit of 0 the page accepts nothing, and "<br>" is longer than the one byte it can
    // hold back, so the failure has to appear during the conversion.
    std::string sink;
    sys::FileHandle page = sys::OpenMemory(sink, 0);
    EXPECT_FALSE(ConvertTextLine(*page, test::TestRun(), test::TestRun().changes, "\n", 1));
}

// ---------------------------------------------------------------------------
// Long lines of address characters convert in one pass. A converter that looked
// again at the whole run for every start inside it would not finish these.

TEST_F(TextLine, LongRunsOfAddressCharactersConvertWhole) {
    // Eight bytes each time, so the lines below are about four million bytes long; time quadratic
    // in that length would be unmistakable.
    const std::size_t repeats = 500000;
    std::string ats;
    for (std::size_t i = 0; i < repeats; ++i)
        ats += "abcd@ef.";
    // Any start further left has two or more "@" ahead of it and is refused. From this "ef" on
    // there is one "@", a dot after it, a final segment of two and 2 + 4 + 2 + 2 = 10 word
    // characters, so the link begins here.
    const std::string tail = "ef.abcd@ef.gh";  // after the last but one "@": the address
    const std::string line = ats + "gh\n";
    Converted result = Convert(line);
    ASSERT_TRUE(result.ok);
    // The text before the link is the line without the tail and without its line feed, hence the
    // further 1.
    EXPECT_EQ(result.page, line.substr(0, line.size() - tail.size() - 1) + Mail(tail) + "\n");

    // One run without any "@": each letter and digit could start an address and none does.
    std::string letters;
    for (std::size_t i = 0; i < repeats; ++i)
        letters += "a1b2c3d4";
    result = Convert(letters);
    EXPECT_EQ(result.page, letters);

    // Plenty of "@" and dots, but the run ends in a dot, so its final segment is empty and no
    // start can succeed.
    std::string mixes;
    for (std::size_t i = 0; i < repeats; ++i)
        mixes += "@.@@..a.";
    result = Convert(mixes);
    EXPECT_EQ(result.page, mixes);

    // "www" followed by "n" is no prefix, so the first link starts at "news:", offset 3. Nothing
    // after it ends an address, so the later prefixes belong to that same link.
    std::string prefixes;
    for (std::size_t i = 0; i < repeats; ++i)
        prefixes += "wwwnews:";
    result = Convert(prefixes);
    EXPECT_EQ(result.page, "www<a href=\"" + prefixes.substr(3) + "\">" + prefixes.substr(3) + "</a>");
}

// ---------------------------------------------------------------------------
// Against a plain transcription of the rules for text (escapes, e-mail and web
// addresses, characters), over many random lines made of the pieces that matter.

bool IsRunChar(char c) {
    // isalnum follows the locale and may accept letters above 127; the second test keeps those
    // bytes out of a run.
    return std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128
               ? true
               : c == '@' || c == '.' || c == '_' || c == '-';
}

// Only `s` is folded, so `prefix` has to be given in small letters.
bool StartsWithNoCase(const std::string& s, std::size_t i, const std::string& prefix) {
    // The subtraction is unsigned, so `i` must not be past the end of `s`.
    if (s.size() - i < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[i + k])) != prefix[k])
            return false;
    return true;
}

// States the rules in their order of precedence at each byte: escape, e-mail address, web address,
// single character. It scans a run again from each start, which is simple to check but slow, so it
// is meant for short lines. Inline commands are not handled; its input must not contain "@{".
std::string ReferenceConversion(const std::string& s, bool email, bool web) {
    // No prefix is the beginning of another, so the order of the list does not affect the result.
    static const char* const prefixes[] = {"ftp://", "gopher:", "http://", "https://", "mailto:",
                                           "news:", "nntp:", "telnet:", "www."};
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            // Only these two bytes are taken together with the backslash. Otherwise just the
            // backslash is passed over and the next round converts the byte behind it, which may
            // itself start an address.
            if (i + 1 < s.size() && (s[i + 1] == '@' || s[i + 1] == '\\')) {
                out += s[i + 1];
                i += 2;
            } else {
                i += 1;
            }
            continue;
        }
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (email && alnum) {
            std::size_t e = i;
            int ats = 0, dots = 0, segment = 0, words = 0;
            while (e < s.size() && IsRunChar(s[e])) {
                if (s[e] == '@') {
                    ++ats;
                    // Dots before the "@" do not count, which is why "abc.def@ghij" stays text.
                    dots = 0;
                    ++segment;
                } else if (s[e] == '.') {
                    ++dots;
                    segment = 0;
                } else {
                    ++segment;
                    ++words;
                }
                ++e;
            }
            if (ats == 1 && dots >= 1 && segment >= 2 && segment <= 4 && words > 6) {
                out += Mail(s.substr(i, e - i));
                i = e;
                continue;
            }
        }
        if (web) {
            bool found = false;
            for (const char* prefix : prefixes) {
                if (!StartsWithNoCase(s, i, prefix))
                    continue;
                std::size_t e = i;
                // The scan starts at the prefix itself, none of whose characters ends an address,
                // so `e` always moves past `i` and the loop goes forward.
                while (e < s.size() && s[e] != '\0' && s[e] != ' ' && s[e] != '\n' && s[e] != ')')
                    ++e;
                std::string address;
                // Only the three characters that could end the attribute or open a tag are
                // replaced. "&" stays as it is, unlike in ordinary text, which goes through the
                // character table.
                for (std::size_t k = i; k < e; ++k)
                    address += s[k] == '<' ? "&lt;" : s[k] == '>' ? "&gt;" : s[k] == '"' ? "&quot;" : std::string(1, s[k]);
                out += "<a href=\"" + std::string(StartsWithNoCase(s, i, "www.") ? "http://" : "") + address +
                       "\">" + address + "</a>";
                i = e;
                found = true;
                break;
            }
            if (found)
                continue;
        }
        out += HtmlCharTable()[static_cast<unsigned char>(c)];
        ++i;
    }
    return out;
}

TEST_F(TextLine, TextConvertsAsTheRulesSayOnRandomLines) {
    // No "{": inline commands have tables of their own above.
    const std::vector<std::string> pieces = {
        "a", "b", "w", "W", "x", "1", "abc", "defgh", ".", ".", "@", "@", "_", "-", " ", ")", "\\", "\t",
        "\"", "<", "\xE4", "\n", std::string(1, '\0'), "www.", "http://", "mailto:", "news:", "Ftp://", "h"};
    // The fixed seed makes each run test the same lines, so a failure can be repeated.
    std::mt19937 random(20240607);
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        // Zero to 29 pieces, so empty lines occur too. The pieces may put a line feed or NUL in
        // the middle of a line, and both functions must agree there as well.
        const int count = static_cast<int>(random() % 30);
        for (int k = 0; k < count; ++k)
            line += pieces[random() % pieces.size()];
        // Of four rounds, 0 and 3 have both kinds of link on, 1 has e-mail off and 2 has web
        // addresses off. Both off together is left to the tables above.
        const bool email = round % 4 != 1;
        const bool web = round % 4 != 2;
        // The options switch links off, so they take the opposite of the flags that the reference
        // gets.
        options.NOEMAIL = !email;
        options.NOLINKS = !web;
        Converted result = Convert(line);
        ASSERT_TRUE(result.ok);
        // Stops at the first difference. PrintToString shows control bytes as escapes, so the line
        // can be copied into a table row.
        ASSERT_EQ(result.page, ReferenceConversion(line, email, web))
            << "line: " << testing::PrintToString(line) << " email " << email << " web " << web;
    }
}

// ---------------------------------------------------------------------------
// The block test of the stretch scan, in each of its forms: the plain one that a
// machine without SSE2 runs, and the SSE2 one where this machine has it.

struct BlockTestForm {
    const char* name;
    // Takes a block of 16 bytes and two flags, whether dots and whether colons are to be marked.
    // The result is 0 when no byte of the block needs a look.
    unsigned (*mask)(const unsigned char*, bool, bool);
};

// The SSE2 form is listed only where the compiler targets it; elsewhere the plain form is compared
// with itself and the test still builds.
const BlockTestForm kBlockTestForms[] = {
    {"plain", StretchLookMaskPlain},
#ifdef __SSE2__
    {"SSE2", StretchLookMaskSse2},
#endif
};

TEST(StretchLookMask, EveryFormPicksTheSameBytes) {
    std::vector<std::string> blocks;
    // Every byte value at every place of a block of letters.
    for (int c = 0; c < 256; ++c) {
        // 256 values at 16 places give 4096 blocks, which would expose a wrong bit position as
        // well as a wrongly classed byte.
        for (std::size_t at = 0; at < 16; ++at) {
            std::string block(16, 'a');
            block[at] = static_cast<char>(c);
            blocks.push_back(block);
        }
    }
    // Random blocks of the bytes that matter and of any byte.
    const char kAlphabet[] = "\n\t\r\"&<>\\@.:{} aZ9\x7f\x80\xa0\xff";   // and its NUL
    // sizeof includes the terminating NUL, which adds the zero byte to the alphabet; strlen would
    // lose it.
    const std::string alphabet(kAlphabet, sizeof kAlphabet);
    std::mt19937 random(16);
    for (int round = 0; round < 20000; ++round) {
        std::string block(16, ' ');
        // Odd rounds draw from the alphabet, so marked bytes crowd together; even rounds draw from
        // all 256 values.
        for (char& ch : block)
            ch = round % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 256);
        blocks.push_back(block);
    }
    for (const std::string& block : blocks) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
        // The flags change which bytes are marked, so each block is tried with all four
        // combinations.
        for (const bool dotMarks : {false, true}) {
            for (const bool colonMarks : {false, true}) {
                // The plain form is the yardstick; whole masks are compared, so the same places
                // must be marked and not just the same number.
                const unsigned plain = StretchLookMaskPlain(bytes, dotMarks, colonMarks);
                for (const BlockTestForm& form : kBlockTestForms)
                    ASSERT_EQ(form.mask(bytes, dotMarks, colonMarks), plain)
                        << form.name << " dot " << dotMarks << " colon " << colonMarks << ": "
                        << testing::PrintToString(block);
            }
        }
    }
}

// A byte that the block test passes over is copied to the page without a look,
// so the rules must give it as itself.
TEST(StretchLookMask, BytesPassedOverStandForThemselves) {
    for (const bool email : {false, true}) {
        for (const bool web : {false, true}) {
            for (int c = 0; c < 256; ++c) {
                // Sixteen copies of one byte: if that byte is marked under these flags the mask is
                // not 0 and the block is left out.
                const std::string block(16, static_cast<char>(c));
                const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
                if (StretchLookMaskPlain(bytes, email || web, web) != 0)
                    continue;
                // "<" turns into "&lt;", for example, so if the mask failed to mark it, the
                // comparison here would show it. EXPECT lets the loop go on and report each such
                // byte.
                EXPECT_EQ(ReferenceConversion(block, email, web), block)
                    << "byte " << c << " email " << email << " web " << web;
            }
        }
    }
}

}  // namespace
}  // namespace quirlin
