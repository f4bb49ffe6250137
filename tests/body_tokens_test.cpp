// The tokens of a body line as the reader splits it: their kinds, their parts
// and their places, which both body writers rely on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/body_tokens.h"
#include "engine/guide_reader.h"
#include "engine/html_char.h"

namespace quirlin {
namespace {

// A token as one line of text: its kind, its bytes in the line and its parts.
std::string Describe(const BodyToken& t) {
    // The place is written as first byte and the byte after the last, so "0-4" covers bytes 0 to 3
    // and tokens that touch share a number.
    std::string text = std::to_string(t.at) + "-" + std::to_string(t.end) + " ";
    switch (t.kind) {
    case TokenKind::Text:
        return text + "text[" + std::string(t.text) + "]" + (t.marks == kTextPlain ? "" : " encoded");
    case TokenKind::Foreign:
        return text + "foreign";
    case TokenKind::WebAddress:
        return text + "web[" + std::string(t.text) + "]";
    case TokenKind::MailAddress:
        return text + "mail[" + std::string(t.text) + "]";
    case TokenKind::Link:
        // A link that the line's end cuts off is told by its range alone; the label, word and name
        // it may have are not part of what the cases compare.
        if (t.open)
            return text + "open link";
        return text + (t.nodeLink ? "link" : "word") + "[" + std::string(t.label) + "|" + std::string(t.word) + "|" +
               std::string(t.name) + "]" + (t.closed ? "" : " unclosed");
    case TokenKind::Command:
        return text + "command[" + std::string(t.word) + "|" + std::string(t.arguments) + "]" +
               (t.closed ? "" : " unclosed");
    }
    // Reached only by a kind that has no case above; its range alone then fails the comparison
    // with the expected text.
    return text;
}

// Splits a whole line and describes its tokens in order. The scanner is given line number 7 merely
// so that each token can be checked to carry it on.
std::vector<std::string> Tokens(std::string_view line, BodyScanRules rules = {}) {
    std::vector<std::string> out;
    BodyScanner scanner(line, 7, rules);
    BodyToken token;
    while (scanner.Next(token)) {
        EXPECT_EQ(token.lineNumber, 7);
        // The scanner hands over a command without settling where it ends. ReadAttributeCommand
        // completes the token from the line, and the scanner must then be moved to that end, or
        // the next call would not go on after the command's arguments.
        if (token.kind == TokenKind::Command) {
            ReadAttributeCommand(line, token);
            scanner.ResumeAt(token.end);
        }
        out.push_back(Describe(token));
    }
    return out;
}

// One line and the descriptions expected for it. `what` also becomes the test's name, so it must
// stay distinct after everything but letters and digits has turned into "_". The two switches are
// off unless a case sets them.
struct TokenCase {
    const char* what;
    const char* line;
    std::vector<std::string> tokens;
    bool alink = false;
    bool decoded = false;
};

// googletest finds this by argument-dependent lookup and shows the case by its description;
// without it a failure would print the struct's raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.what; }

// Places count bytes of the line, not of the C++ literal. The escape case is the eight bytes a, \,
// @, b, \, x, \, \: the escaped "@" covers 1-3 but its text is one byte, the lone backslash at 4
// belongs to no token, which leaves the gap between 3-4 and 5-6, and the last two bytes give one
// backslash. A closed link or command counts its "}" in its range, so the text after it starts
// right there.
const TokenCase kTokenCases[] = {
    {"plain text is one run", "Hello, world\n", {"0-13 text[Hello, world\n]"}},
    {"a byte that needs a reference marks its run without ending it", "a<b & c\n", {"0-8 text[a<b & c\n] encoded"}},
    {"an escape gives the byte it stands for; a lone backslash is dropped", "a\\@b\\x\\\\",
     {"0-1 text[a]", "1-3 text[@]", "3-4 text[b]", "5-6 text[x]", "6-8 text[\\]"}},
    {"a node link with its parts", "see @{\"The Label\" link \"Other Node\" 12} now",
     {"0-4 text[see ]", "4-39 link[The Label|link|Other Node]", "39-43 text[ now]"}},
    {"an unquoted node name ends at a blank", "@{\"L\",\tLINK Name 3}", {"0-19 link[L|LINK|Name]"}},
    {"tabs before an unquoted node name, and a tab after it, as on a node line", "@{\"3\" link\t\t3rd\tx}",
     {"0-18 link[3|link|3rd]"}},
    {"blanks and tabs before the label", "@{ \t\"L\" link N}", {"0-15 link[L|link|N]"}},
    {"another word keeps its label", "@{\"Beep\" beep}x", {"0-14 word[Beep|beep|]", "14-15 text[x]"}},
    {"another word without its brace takes the line", "@{\"R\" rx cmd", {"0-12 word[R|rx|] unclosed"}},
    {"alink is another word unless asked", "@{\"M\" alink N}", {"0-14 word[M|alink|]"}},
    {"alink is a link where asked", "@{\"M\" alink N}", {"0-14 link[M|alink|N]"}, true},
    {"the line ends inside a link", "a @{\"L\" link\n", {"0-2 text[a ]", "2-13 open link"}},
    {"the line ends inside a label", "@{\"Two\n", {"0-7 open link"}},
    {"an attribute command with its arguments", "@{fg shine}x@{settabs 4 8}",
     {"0-11 command[fg| shine]", "11-12 text[x]", "12-26 command[settabs| 4 8]"}},
    {"an attribute command without its brace takes the line", "a@{b\n", {"0-1 text[a]", "1-5 command[b|\n] unclosed"}},
    {"a web address", "go www.aaa.bb/x) on", {"0-3 text[go ]", "3-15 web[www.aaa.bb/x]", "15-19 text[) on]"}},
    {"an e-mail address", "to ann@orvandel.test now", {"0-3 text[to ]", "3-20 mail[ann@orvandel.test]", "20-24 text[ now]"}},
    {"an address before a full stop is text", "to ann@orvandel.test.", {"0-21 text[to ann@orvandel.test.]"}},
    {"a byte of the guide's own set", "a\xE4z", {"0-1 text[a]", "1-2 foreign", "2-3 text[z]"}, false, true},
};

class BodyTokenTest : public testing::TestWithParam<TokenCase> {};

TEST_P(BodyTokenTest, SplitsTheLine) {
    const TokenCase& c = GetParam();
    // The e-mail and web rules keep their defaults, under which the address cases expect mail and
    // web tokens.
    BodyScanRules rules;
    rules.alink = c.alink;
    rules.decoded = c.decoded;
    EXPECT_EQ(Tokens(c.line, rules), c.tokens);
}

INSTANTIATE_TEST_SUITE_P(Lines, BodyTokenTest, testing::ValuesIn(kTokenCases),
                         [](const testing::TestParamInfo<TokenCase>& info) {
                             // googletest takes only ASCII letters, digits and underscores in
                             // these names: "a web address" becomes "a_web_address". The cast is
                             // needed because isalnum is undefined for negative values, which a
                             // plain char may hold.
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A link names the node that a node line of the same name makes: one rule
// reads both, a link's "}" aside.
TEST(BodyTokens, ALinkReadsItsNodeNameAsANodeLineDoes) {
    // Blanks and tabs before and after the name, quoted names that hold either, and a quote that
    // is never closed: the places where two separate readers would most easily part.
    const char* const written[] = {"Name", " Name", "\tName", "Name\tTail", "Name Tail", "\"Two Words\"",
                                   "\"Tab\tIn Quotes\"", "\t \"Quoted\" x", "\"Open"};
    for (const std::string text : written) {
        // The name is held as a view, so the line it was read from is a named string that lives
        // until the comparison below.
        const std::string nodeLine = "@node " + text + "\n";
        const std::string_view asNode = ReadNodeLineName(nodeLine.c_str()).text;
        const std::string line = "@{\"L\" link " + text + "}";
        BodyScanner scanner(line, 1, {});
        BodyToken token;
        // The checks below need a filled link token, so a failure here ends the test, and the
        // remaining names are not tried.
        ASSERT_TRUE(scanner.Next(token)) << text;
        ASSERT_EQ(token.kind, TokenKind::Link) << text;
        EXPECT_EQ(token.name, asNode) << text;
        // Without this, two readers that both found nothing would count as agreeing.
        EXPECT_FALSE(asNode.empty()) << text;
    }
}

// With both rules off the line stays a single run: 10 bytes of web address, a blank and 17 bytes
// of mail address make 0-28. With them on, each address would be a token of its own.
TEST(BodyTokens, AddressesAreTextWhenNotLookedFor) {
    BodyScanRules rules;
    rules.email = rules.web = false;
    EXPECT_EQ(Tokens("www.aaa.bb ann@orvandel.test", rules), std::vector<std::string>{"0-28 text[www.aaa.bb ann@orvandel.test]"});
}

// Here the command's arguments are not read, unlike in Tokens; the writer picks the place itself.
// "@{line}" is 7 bytes long, so going on at 7 lands inside "lindent", and the rest, brace
// included, comes back as ordinary text up to the line's end, after which no token is left.
TEST(BodyTokens, AWriterGoesOnWhereItSays) {
    BodyScanner scanner("@{lindent 2}x", 1, {});
    BodyToken token;
    ASSERT_TRUE(scanner.Next(token));
    EXPECT_EQ(token.kind, TokenKind::Command);
    EXPECT_EQ(token.at, 0u);
    scanner.ResumeAt(7);   // the first versions read "lin" as line, and go on after "line}"
    ASSERT_TRUE(scanner.Next(token));
    EXPECT_EQ(token.text, "nt 2}x");
    EXPECT_FALSE(scanner.Next(token));
}

// Holds the quick byte test to the table the encoder uses, so that a change to one without the
// other is caught.
TEST(BodyTokens, BytesNeedingAReferenceAreThoseTheEncoderChanges) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int c = 0; c < 256; ++c) {
        const std::string& text = HtmlCharTable()[static_cast<std::size_t>(c)];
        // A byte is unchanged only when its entry is exactly that one byte; the size is looked at
        // first, so an empty entry counts as changed.
        const bool changed = text.size() != 1 || static_cast<unsigned char>(text[0]) != c;
        EXPECT_EQ(NeedsReference(static_cast<unsigned char>(c)), changed) << c;
    }
}

}  // namespace
}  // namespace quirlin
