// The later commands of the format, through whole conversions: the HTML of each
// command, the tab stops, the macros and their bounds, titles and wrap modes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "tests/support/case_name.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ReadFile;
using test::ScratchDir;

// Converts small guides and compares the HTML pages and the console text with what each case
// expects. The three table-driven suites send their guides through ConvertGuide, which runs the
// engine in this process and returns the part of the main page inside the body. Tests that need a
// second page, or a second run over the same files, go through RunQuirlin in a scratch folder and
// read the pages from there. Expected pages are put together from the shared panel and block
// strings, so a change to that markup is made here once and not in each case.
constexpr const char* kOpen = "<div class=\"agnode\" style=\"background-color: #949494; color: #000000; padding: 0.5em; overflow-x: auto\">\n";
// The plain fixed-width block. It stands apart from kOpen because a node may open several blocks,
// and flowing text opens a paragraph instead.
constexpr const char* kPre = "<pre class=\"agbody\" style=\"margin: 0\">\n";
// Closes the block and then the panel. The newline before it belongs to the node's text: a line
// cut short by an unclosed command ends as "a</pre>".
constexpr const char* kClose = "</pre>\n</div>\n";

struct Converted {
    // Holds the engine's written text and its messages in the order they came, the latter marked
    // "MESSAGE: ". An empty string therefore means that neither kind was given.
    std::string console;
    std::string page;    // the main page's text between the body tag and the credit line
    Outcome outcome;
};

// One guide converted in this process, with the switch on and `words` as
// further arguments of the template.
Converted ConvertGuide(const std::string& guide, std::vector<std::string> words = {}) {
    // The folder is local to this call, so all that a test looks at has to be copied into the
    // result before the return.
    ScratchDir dir;
    test::WriteFile(dir / "g.guide", guide);
    const std::string file = dir / "g.guide";
    // The fixed arguments go in front, so the file is the first word and a case's own switches
    // follow the others. `words` is a copy, so the caller's vector stays as it was. The
    // comparisons expect the panel right after the body tag, which leaves no room for a navigation
    // bar.
    words.insert(words.begin(), {file, "TO", dir.path, "FULLFORMAT", "NONAVBAR", "NOMOZNAV"});
    OptionSet set;
    SetLabelDefaults(set);
    const auto parsed = ParseArguments(set, words);
    // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failed parse the conversion is still tried.
    EXPECT_TRUE(parsed);
    Converted result;
    RunConsole console;
    // Both callbacks write into `result` by reference, so it is declared before the console and
    // lives through the whole run.
    console.write = [&result](std::string_view text) { result.console.append(text); };
    console.message = [&result](const std::string& text) { result.console += "MESSAGE: " + text; };
    console.progress = false;
    result.outcome = RunConversion(set, console);
    // A run that wrote no main page gives an empty string here. Neither mark is then found, `page`
    // stays empty, and a comparison with a full panel fails with the difference shown.
    const std::string page = test::FileExists(dir / "main.html") ? ReadFile(dir / "main.html") : "";
    // The mark is seven characters long with its newline, which is the 7 used in cutting out the
    // text below. The slice begins right after it and ends just before the rule above the credit
    // line.
    const std::size_t from = page.find("<body>\n");
    const std::size_t to = page.find("<hr>\n<address>");
    if (from != std::string::npos && to != std::string::npos)
        result.page = page.substr(from + 7, to - from - 7);
    return result;
}

std::string Node(const std::string& body, const std::string& preamble = "") {
    return "@database g\n" + preamble + "@node Main \"Main\"\n" + body + "@endnode\n";
}

struct CommandCase {
    const char* what;
    const char* body;          // the node's lines
    const char* wrap;          // a further switch, or null
    // Leaves out the closing tags of the last block, which the test adds; blocks closed earlier
    // are written in full. It is a std::string because many cases join it from kPre and further
    // text.
    std::string html;          // what the node becomes inside its panel
    const char* warning;       // a warning the console must show, or null
};

// Indents show how the values combine: after "@{pari -2}@{lindent 6}" the line c gets 6 - 2 = 4
// blanks, and d, no longer a first line, gets 6. In wrapped text a left indent of 2 with a pari of
// -6 gives a text-indent of -2ch, not -6ch, as the line may hang only as far as the margin is
// wide. A command's effect reaches the newline after it, which is why some spans hold nothing but
// a newline.
const CommandCase kCommandCases[] = {
    {"styles nest and close in order", "@{b}bold @{i}both@{ub} italic@{ui}\n", nullptr,
     std::string(kPre) + "<b>bold </b><b><i>both</i></b><i> italic</i>\n", nullptr},
    {"plain ends the three styles", "@{b}@{u}x@{plain}y\n", nullptr,
     std::string(kPre) + "<b><u>x</u></b>y\n", nullptr},
    {"a white pen stands on the panel", "@{fg shine}Head@{fg text}\n", nullptr,
     std::string(kPre) + "<span class=\"agshine\" style=\"color: #ffffff\">Head</span><span class=\"agtext\">\n</span>",
     nullptr},
    {"a background pen", "@{bg fill}@{fg shine}x@{bg background}\n", nullptr,
     std::string(kPre) + "<span class=\"agshine agbgfill\" style=\"color: #ffffff; background-color: #6688bb\">x</span>"
         "<span class=\"agshine agbgbackground\" style=\"color: #ffffff; background-color: #949494\">\n</span>",
     nullptr},
    {"text in its background's colour is drawn readable", "@{fg background}x\n", nullptr,
     std::string(kPre) + "<span class=\"agbackground\">x\n</span>", nullptr},
    {"numbered pens", "@{apen 3}@{bpen 2}x\n", nullptr,
     std::string(kPre) + "<span class=\"agpen3 agbgpen2\" style=\"color: #6688bb; background-color: #ffffff\">x\n"
         "</span>",
     nullptr},
    {"an unknown pen is named", "@{fg purple}x\n", nullptr, std::string(kPre) + "x\n", "'fg purple' command skipped!"},
    {"justification opens a block of its own", "a\n@{jcenter}b\n@{jleft}c\n", nullptr,
     std::string(kPre) + "a\n</pre>\n<pre class=\"agbody\" style=\"margin: 0; text-align: center\">\nb\n</pre>\n" + kPre +
         "c\n",
     nullptr},
    {"indents of fixed-width text are blanks", "@{lindent 4}a\nb\n@{pari -2}@{lindent 6}c\nd\n", nullptr,
     std::string(kPre) + "    a\n    b\n    c\n      d\n", nullptr},
    {"indents of wrapped text are the paragraph's margins", "@{lindent 4}@{pari 2}a\n", "WORDWRAP",
     "<p class=\"agbody\" style=\"font-family: monospace; margin-left: 4ch; text-indent: 2ch\">a\n<br>", nullptr},
    {"a first line of wrapped text hangs no further than the panel's edge", "@{lindent 2}@{pari -6}a\n@{pari -2}b\n",
     "WORDWRAP",
     "<p class=\"agbody\" style=\"font-family: monospace; margin-left: 2ch; text-indent: -2ch\">a\n<br>b\n<br>",
     nullptr},
    {"pard puts the paragraph back", "@{lindent 4}@{jright}a\n@{pard}b\n", nullptr,
     "<pre class=\"agbody\" style=\"margin: 0; text-align: right\">\n    a\n</pre>\n" + std::string(kPre) + "b\n",
     nullptr},
    {"line and par break fixed-width text", "a@{line}b@{par}c\n", nullptr, std::string(kPre) + "a\nb\n\nc\n", nullptr},
    {"line and par in flowing text", "a@{line}b@{par}c\n\nd\n", "SMARTWRAP",
     "<p class=\"agbody\" style=\"font-family: monospace\">a<br>\nb</p>\n"
     "<p class=\"agbody\" style=\"font-family: monospace\">c\n</p>\n"
     "<p class=\"agbody\" style=\"font-family: monospace\">d\n",
     nullptr},
    {"code keeps flowing text fixed until body", "a\n@{code}b\n@{body}c\n", "SMARTWRAP",
     "<p class=\"agbody\" style=\"font-family: monospace\">a\n</p>\n" + std::string(kPre) +
         "b\n</pre>\n<p class=\"agbody\" style=\"font-family: monospace\">c\n",
     nullptr},
    {"the amigaguide command", "@{amigaguide}\n", nullptr, std::string(kPre) + "<b>AmigaGuide&reg;</b>\n", nullptr},
    {"a command is known by its whole word", "@{bold}x@{lindent 2}y\n", nullptr, std::string(kPre) + "xy\n",
     "'bold' command skipped!"},
    {"an unknown command is named and dropped", "a@{hr}b\n", nullptr, std::string(kPre) + "ab\n",
     "'hr' command skipped!"},
    {"a command without its closing brace ends the line", "a@{b\n", nullptr, std::string(kPre) + "a", nullptr},
    {"blanks and a tab before the label still make a link", "@{ \t\"Label\" link Main} x\n", nullptr,
     std::string(kPre) + "<a href=\"main.html\">Label</a> x\n", nullptr},
    {"alink is a link", "@{\"Map\" alink Main} @{\"B\" ALINK \"Main\" 3}\n", nullptr,
     std::string(kPre) + "<a href=\"main.html\">Map</a> <a href=\"main.html\">B</a>\n", nullptr},
    {"a link its line ends inside takes the next line", "see @{\"  Menus  \" link\nMenus} now\n", nullptr,
     std::string(kPre) + "see <a href=\"menus.html\">  Menus  </a> now\n", nullptr},
    {"a joined link is one line of wrapped text", "see @{\"M\"\nlink Menus} now\nnext\n", "WORDWRAP",
     "<p class=\"agbody\" style=\"font-family: monospace\">see <a href=\"menus.html\">M</a> now\n<br>next\n<br>",
     nullptr},
    {"a tab after a joined link finds its stop", "@{settabs 20}ab @{\"L\" link\nMain}\tx\n", nullptr,
     std::string(kPre) + "ab <a href=\"main.html\">L</a>                x\n", nullptr},
    {"a command line cannot continue a link", "a @{\"L\" link\n@remark\nb\n", nullptr,
     std::string(kPre) + "a @{&quot;L&quot; link\nb\n", "Line 3: WARNING: Unclosed link command written as text!"},
};

// Gives the single tests the same fixture as the table suites. Those need classes of their own,
// since each is bound to its type of case.
class FullFormatTest : public test::OptionSetFixture {};

class FullFormatCommandTest : public test::OptionSetFixture, public testing::WithParamInterface<CommandCase> {};

// Each case is one conversion. Page and console are both checked even if the outcome is wrong, so
// one run shows all that differs.
TEST_P(FullFormatCommandTest, BecomesValidHtml) {
    const CommandCase& c = GetParam();
    std::vector<std::string> words;
    if (c.wrap)
        words.push_back(c.wrap);
    const Converted r = ConvertGuide(Node(c.body), words);
    // Holds for the cases with a warning too: a skipped command or an unclosed link must not make
    // the conversion fail.
    EXPECT_EQ(r.outcome, Outcome::Ok) << r.console;
    // A case's last block is closed with its node.
    const bool flowing = c.html.rfind("<p ") != std::string::npos &&
                         (c.html.rfind("<pre") == std::string::npos || c.html.rfind("<p ") > c.html.rfind("<pre"));
    // The block opened last decides the closing tags. The search is for "<p " with its blank, so
    // that "<pre" is not taken for a paragraph. In the case of @{code} and @{body} the last "<p "
    // stands after the last "<pre", so "</p>" closes it; a case without any paragraph gets kClose.
    const std::string expected = std::string(kOpen) + c.html + (flowing ? "</p>\n</div>\n" : kClose);
    EXPECT_EQ(r.page, expected) << c.what;
    // A case that names no warning must run without one, so a command that gives the right HTML
    // but also complains still fails.
    if (c.warning)
        EXPECT_NE(r.console.find(c.warning), std::string::npos) << c.what << "\n" << r.console;
    else
        EXPECT_EQ(r.console.find("WARNING"), std::string::npos) << c.what << "\n" << r.console;
}

// The test names are made from `what`. GoogleTest wants them unique within a suite and made of
// letters, digits and underscores, so two cases must not share a description.
INSTANTIATE_TEST_SUITE_P(Commands, FullFormatCommandTest, testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

// The same text gives a "command skipped" warning in the table above. Here the console must be
// wholly empty, not merely free of that one line.
TEST_F(FullFormatTest, NoWarnKeepsTheSkippedCommandsQuiet) {
    const Converted r = ConvertGuide(Node("a@{hr}b\n"), {"NOWARN"});
    EXPECT_EQ(r.console, "");
}

struct TabCase {
    const char* what;
    const char* body;
    // Only the text between kPre and kClose, so a tab case must stay a single fixed-width block.
    const char* lines;   // the text of the fixed-width block
};

// Columns count from 0 and a stop is the column where the next character lands. With stops 6 and
// 12, "a" ends at column 1 and five blanks follow; "b" stands at 6, ends at 7 and again needs
// five. Tags take no room but label text does: "ab" and "lab" fill five columns, leaving three
// blanks to stop 8. A case with a newline after its settabs command expects an empty first line.
const TabCase kTabCases[] = {
    {"tab commands reach the stops", "@{settabs 6 12}a@{tab}b@{tab}c\n", "a     b     c\n"},
    {"tab bytes reach them too", "@{settabs 6 12}\na\tbb\tc\n", "\na     bb    c\n"},
    {"commands and link labels take their room", "@{settabs 8}@{b}ab@{ub}@{\"lab\" link Main}@{tab}x\n",
     "<b>ab</b><a href=\"main.html\">lab</a>   x\n"},
    {"a tab past the last stop is one blank", "@{settabs 2}abc@{tab}d\n", "abc d\n"},
    {"the indent counts", "@{settabs 6}@{lindent 2}a@{tab}b\n", "  a   b\n"},
    {"cleartabs brings back the stops of eight", "@{settabs 3}@{cleartabs}a\tb@{tab}c\n", "a&#009;b&#009;c\n"},
    {"tabsize sets stops at a distance", "@tabsize 4\nab\tc@{tab}d\n", "ab  c   d\n"},
    {"a line restarts the columns", "@{settabs 4}ab@{line}c@{tab}d\n", "ab\nc   d\n"},
    // On a stop a tab goes on to the next one; one column before or past it, to that stop or the next.
    {"a tab one before a stop reaches it", "@{settabs 4 8}abc@{tab}x\n", "abc x\n"},
    {"a tab on a stop goes on to the next", "@{settabs 4 8}abcd@{tab}x\n", "abcd    x\n"},
    {"a tab one past a stop goes to the next", "@{settabs 4 8}abcde@{tab}x\n", "abcde   x\n"},
    {"a tab on the last stop is one blank", "@{settabs 4 8}abcdefgh@{tab}x\n", "abcdefgh x\n"},
    {"a tab byte on a stop goes on to the next", "@{settabs 4 8}\nabcd\tx\n", "\nabcd    x\n"},
    {"a tab on a stop of the tabsize goes on", "@tabsize 4\nabcd\tx@{tab}y\n", "abcd    x   y\n"},
};

class FullFormatTabTest : public test::OptionSetFixture, public testing::WithParamInterface<TabCase> {};

// The whole panel is compared, so one blank too many or too few fails the case, as does a
// conversion that wrote no page.
TEST_P(FullFormatTabTest, FixedWidthTextKeepsTheStops) {
    const TabCase& c = GetParam();
    const Converted r = ConvertGuide(Node(c.body));
    EXPECT_EQ(r.page, std::string(kOpen) + kPre + c.lines + kClose) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Tabs, FullFormatTabTest, testing::ValuesIn(kTabCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

struct MacroCase {
    const char* what;
    // A whole guide, not a node's body, because where a macro is defined, before the first node or
    // inside one, is part of what is tested.
    const char* guide;
    // Null where the exact text does not matter and only the size of the page is checked.
    const char* lines;     // the text of the main page's fixed-width block
    // A null here asks for an entirely empty console, which is stricter than the command cases,
    // where only the word WARNING is looked for.
    const char* warning;
};

// The two bounds are reached separately. The macro that calls itself adds one "a" for each level,
// so the sixteen letters are sixteen expansions, and the next call is dropped. The doubling macros
// nest only five deep, but each of four levels calls the one below eight times, asking for 8 * 8 *
// 8 * 8 = 4096 copies of the first body. In the byte cases a hex escape takes in every hex digit
// after it, so the letter that follows must not be one; "t" ends it.
const MacroCase kMacroCases[] = {
    {"a call with its arguments", "@database g\n@macro hi \"<$1|$2>\"\n@node Main\n@{hi one \"two three\"}\n@endnode\n",
     "&lt;one|two three&gt;\n", nullptr},
    {"a missing argument is empty", "@database g\n@macro hi \"[$2]\"\n@node Main\n@{hi one}\n@endnode\n", "[]\n", nullptr},
    {"a macro's commands are converted", "@database g\n@macro hot \"@{b}$1@{ub}\"\n@node Main\n@{HOT x}y\n@endnode\n",
     "<b>x</b>y\n", nullptr},
    {"a node's macro holds for its node and wins there",
     "@database g\n@macro m \"doc\"\n@node Main\n@macro m \"node\"\n@{m}\n@endnode\n", "node\n", nullptr},
    {"a later definition replaces the earlier",
     "@database g\n@macro m \"old\"\n@macro m \"new\"\n@node Main\n@{m}\n@endnode\n", "new\n", nullptr},
    {"a later definition in other capitals replaces the earlier, and is called in any",
     "@database g\n@macro Name \"old\"\n@macro NAME \"new\"\n@node Main\n@{name} @{nAmE}\n@endnode\n", "new new\n",
     nullptr},
    {"a node's macro in other capitals wins over the document's",
     "@database g\n@macro m \"doc\"\n@node Main\n@macro M \"node\"\n@{m}\n@endnode\n", "node\n", nullptr},
    {"only A-Z are folded: bytes above 127 name macros of their own",
     "@database g\n@macro \xc9t \"upper\"\n@macro \xe9t \"lower\"\n@node Main\n@{\xc9t} @{\xe9t} @{\xc9T}\n@endnode\n",
     "upper lower upper\n", nullptr},
    {"a warning names the macro as its last definition wrote it",
     "@database g\n@macro loop \"x\"\n@macro LOOP \"a@{loop}\"\n@node Main\n@{loop}\n@endnode\n",
     "aaaaaaaaaaaaaaaa\n", "'LOOP' macro nested too deeply, dropped!"},
    {"a name that only begins like a macro's is none",
     "@database g\n@macro ab \"x\"\n@node Main\n@{abc}@{a}\n@endnode\n", "\n",
     "'abc' command skipped!"},
    {"an escaped call is text", "@database g\n@macro m \"x\"\n@node Main\n\\@{m}\n@endnode\n", "@{m}\n", nullptr},
    {"a macro that calls itself stops at the depth bound",
     "@database g\n@macro loop \"a@{loop}\"\n@node Main\n@{loop}\n@endnode\n", "aaaaaaaaaaaaaaaa\n",
     "'loop' macro nested too deeply, dropped!"},
    {"a macro that doubles stops at the size bound",
     "@database g\n@macro a \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
     "@macro b \"@{a}@{a}@{a}@{a}@{a}@{a}@{a}@{a}\"\n@macro c \"@{b}@{b}@{b}@{b}@{b}@{b}@{b}@{b}\"\n"
     "@macro d \"@{c}@{c}@{c}@{c}@{c}@{c}@{c}@{c}\"\n@macro e \"@{d}@{d}@{d}@{d}@{d}@{d}@{d}@{d}\"\n"
     "@node Main\n@{e}\n@endnode\n",
     nullptr, "macro expands too far, dropped!"},
};

class FullFormatMacroTest : public test::OptionSetFixture, public testing::WithParamInterface<MacroCase> {};

// The guide is passed as it stands, without Node, since the cases bring their own database and
// node lines.
TEST_P(FullFormatMacroTest, ExpandsAsTheFormatSays) {
    const MacroCase& c = GetParam();
    const Converted r = ConvertGuide(c.guide);
    EXPECT_EQ(r.outcome, Outcome::Ok);
    // Without expected lines the page may hold 64 KiB of expanded text and 200 bytes more. The
    // panel and block tags take 158 of those, so the allowance covers the markup and little else.
    if (c.lines)
        EXPECT_EQ(r.page, std::string(kOpen) + kPre + c.lines + kClose) << c.what;
    else
        EXPECT_LE(r.page.size(), 64u * 1024u + 200u) << c.what;
    if (c.warning)
        EXPECT_NE(r.console.find(c.warning), std::string::npos) << c.what << "\n" << r.console;
    else
        EXPECT_EQ(r.console, "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Macros, FullFormatMacroTest, testing::ValuesIn(kMacroCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

// Many macros, each defined twice (the second time in capitals), and called
// in every case: each call finds its own, last body.
TEST_F(FullFormatTest, ManyMacrosEachFindTheirOwnLastDefinition) {
    // Enough names that many begin alike: "mac1" is also the start of "mac10" and "mac100", so a
    // lookup that stopped at a prefix would return the wrong number.
    constexpr int kCount = 3000;
    std::string guide = "@database g\n";
    for (int i = 0; i < kCount; ++i)
        guide += "@macro mac" + std::to_string(i) + " \"old\"\n";
    // The second definitions start only after all the first ones, so each must find its earlier
    // entry among thousands and not just replace the one before it. A body holds its own number,
    // which makes a mix-up visible in the page.
    for (int i = 0; i < kCount; ++i)
        guide += "@macro MAC" + std::to_string(i) + " \"<" + std::to_string(i) + ">\"\n";
    guide += "@node Main\n";
    std::string expected;
    // Calls run from the last macro down in steps of 7, from 2999 to 3, so the order of definition
    // is no help. That makes 429 calls spread over the whole range.
    for (int i = kCount - 1; i >= 0; i -= 7) {
        guide += "@{Mac" + std::to_string(i) + "}\n";
        // The angle brackets of a macro's body are text and come out escaped: the call of Mac2999
        // gives "&lt;2999&gt;".
        expected += "&lt;" + std::to_string(i) + "&gt;\n";
    }
    guide += "@endnode\n";
    const Converted r = ConvertGuide(guide);
    EXPECT_EQ(r.outcome, Outcome::Ok);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.page, std::string(kOpen) + kPre + expected + kClose);
}

TEST_F(FullFormatTest, NodeMacroIsGoneInTheNextNode) {
    ScratchDir dir;
    test::WriteFile(dir / "g.guide",
                    "@database g\n@node Main\n@macro m \"here\"\n@{m}\n@endnode\n@node Two\n@{m}\n@endnode\n");
    const test::CommandResult r = test::RunQuirlin({"g.guide", "FULLFORMAT"}, dir.path);
    EXPECT_NE(r.out.find("Line 7: WARNING: 'm' command skipped!"), std::string::npos) << r.out;
    // The text must follow the block's opening tag directly, so the @macro line may not leave an
    // empty line in the page.
    EXPECT_NE(ReadFile(dir / "main.html").find(">\nhere\n"), std::string::npos);
}

TEST_F(FullFormatTest, WrapCommandOfANodeHoldsForThatNodeOnly) {
    ScratchDir dir;
    test::WriteFile(dir / "g.guide", "@database g\n@node Main\n@wordwrap\na\n@endnode\n@node Two\nb\n@endnode\n");
    const test::CommandResult r = test::RunQuirlin({"g.guide", "FULLFORMAT"}, dir.path);
    EXPECT_EQ(r.status, 0);
    // The "<br>" after the line's newline and the closing "</p>" are the mark of wrapped text; a
    // fixed-width node would hold a "<pre>" block here.
    EXPECT_NE(ReadFile(dir / "main.html").find("<p class=\"agbody\" style=\"font-family: monospace\">a\n<br></p>"),
              std::string::npos);
    // The second node has no wrap command, so it must be back in a fixed-width block. A wrap mode
    // carried over from Main would show here.
    EXPECT_NE(ReadFile(dir / "two.html").find(std::string(kPre) + "b\n</pre>"), std::string::npos);
    // NOAUTO leaves the node's command unheeded.
    test::RunQuirlin({"g.guide", "FULLFORMAT", "NOAUTO"}, dir.path);
    // This run used the same folder, so main.html must have been written anew. The page of the
    // first run holds a paragraph and would fail this check.
    EXPECT_NE(ReadFile(dir / "main.html").find(std::string(kPre) + "a\n</pre>"), std::string::npos);
}

// The page's file name comes from the node's name in small letters with the blank as an
// underscore, whatever the title says. The second node makes sure that a title that is given still
// wins over the name.
TEST_F(FullFormatTest, NodeWithoutATitleIsTitledByItsName) {
    ScratchDir dir;
    test::WriteFile(dir / "g.guide", "@database g\n@node \"First Steps\"\nx\n@endnode\n@node Two \"Given\"\ny\n@endnode\n");
    test::RunQuirlin({"g.guide", "FULLFORMAT"}, dir.path);
    EXPECT_NE(ReadFile(dir / "first_steps.html").find("<title>First Steps</title>"), std::string::npos);
    EXPECT_NE(ReadFile(dir / "two.html").find("<title>Given</title>"), std::string::npos);
    test::RunQuirlin({"g.guide"}, dir.path);
    // Without the switch the title stays empty, so the fallback to the name belongs to the full
    // format alone. The file was written over by the second run, and the title checked above must
    // be gone.
    EXPECT_NE(ReadFile(dir / "first_steps.html").find("<title></title>"), std::string::npos);
}

// The fixture uses every command of the full format: none of them may be left
// with a warning, and its page is kept byte for byte.
TEST_F(FullFormatTest, FixtureGuideUsesEveryCommandAndGivesItsPage) {
    ScratchDir dir;
    test::WriteFile(dir / "f.guide", test::TestData("full_format.guide"));
    const test::CommandResult r = test::RunQuirlin({"f.guide", "FULLFORMAT"}, dir.path);
    EXPECT_EQ(r.status, 0);
    // Looked at before the pages, so a command that is no longer known is named in the output
    // instead of showing only as a difference in the HTML.
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    // Here the complete file is compared, with its head and credit line, which ConvertGuide cuts
    // away. Nothing in those parts may change from run to run, and a wanted change to the markup
    // means renewing both stored pages.
    EXPECT_EQ(ReadFile(dir / "main.html"), test::TestData("full_format_main.html"));
    EXPECT_EQ(ReadFile(dir / "flowing.html"), test::TestData("full_format_flowing.html"));
}

}  // namespace
}  // namespace quirlin
