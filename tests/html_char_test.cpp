// The character roads: every byte 0-255 on each of them, against an expectation
// written here from the rules of HTML 4.0 for ISO 8859-1, not from the encoder.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/html_char.h"
#include "system/dos_files.h"

namespace quirlin {
namespace {

// The 96 names of HTML 4.0 for 0xA0 to 0xFF, as one text in code order.
const char* const kLatin1Names =
    "nbsp iexcl cent pound curren yen brvbar sect uml copy ordf laquo not shy reg macr "
    "deg plusmn sup2 sup3 acute micro para middot cedil sup1 ordm raquo frac14 frac12 frac34 iquest "
    "Agrave Aacute Acirc Atilde Auml Aring AElig Ccedil Egrave Eacute Ecirc Euml Igrave Iacute Icirc Iuml "
    "ETH Ntilde Ograve Oacute Ocirc Otilde Ouml times Oslash Ugrave Uacute Ucirc Uuml Yacute THORN szlig "
    "agrave aacute acirc atilde auml aring aelig ccedil egrave eacute ecirc euml igrave iacute icirc iuml "
    "eth ntilde ograve oacute ocirc otilde ouml divide oslash ugrave uacute ucirc uuml yacute thorn yuml";

// Reads one name for each code from 0xA0 up to c, so the last one read is the name of c: for 0xA1
// two words are read and "iexcl" remains. Below 0xA0 the loop never runs and the result is empty.
std::string EntityName(int c) {
    std::istringstream words(kLatin1Names);
    std::string name;
    for (int i = 0xA0; i <= c; ++i)
        words >> name;
    return name;
}

// The number has exactly three digits, with leading zeros: 9 gives "&#009;" and 159 gives 1, 15 %
// 10 = 5 and 9, so "&#159;". This holds up to 999.
std::string Numeric(int c) {
    std::string text = "&#";
    text += static_cast<char>('0' + c / 100);
    text += static_cast<char>('0' + c / 10 % 10);
    text += static_cast<char>('0' + c % 10);
    return text + ";";
}

// The newline must be tested before the range below 32, or it would come out as "&#010;". 0x7F
// belongs to no special range and stays itself.
std::string ExpectedHtmlChar(int c) {
    if (c == '\n')
        return "\n";
    if (c < 32 || (c >= 128 && c <= 159))
        return Numeric(c);
    if (c >= 160)
        return "&" + EntityName(c) + ";";
    switch (c) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return std::string(1, static_cast<char>(c));
    }
}

bool IsMarkupChar(int c) { return c == '"' || c == '&' || c == '<' || c == '>'; }

// The four markup characters pass as they are, so tags and references in the text survive; all
// other bytes follow the HTML rule.
std::string ExpectedMarkupChar(int c) {
    return IsMarkupChar(c) ? std::string(1, static_cast<char>(c)) : ExpectedHtmlChar(c);
}

// Only the ampersand passes, so "&uuml;" in the text stays a reference while "<" still becomes
// "&lt;".
std::string ExpectedGuideMarkupChar(int c) {
    return c == '&' ? "&" : ExpectedHtmlChar(c);
}

// The reverse of the other roads: only the quote and the angle brackets are replaced. Control
// characters, ampersands and bytes from 0x80 up pass unchanged.
std::string ExpectedGuideAddressChar(int c) {
    return (c == '"' || c == '<' || c == '>') ? ExpectedHtmlChar(c) : std::string(1, static_cast<char>(c));
}

using StringWriter = bool (*)(sys::File&, std::string_view);

// A writer with its byte-by-byte expectation, which takes a code from 0 to 255; a plain char must
// be cast to unsigned char first.
struct RoadCase {
    const char* name;
    StringWriter write;
    std::string (*expected)(int);
};

// GoogleTest finds this by argument-dependent lookup and prints the road's name for a parameter.
void PrintTo(const RoadCase& road, std::ostream* out) { *out << road.name; }

// A row added here runs through every RoadTest and the empty text test.
const RoadCase kRoads[] = {
    {"WriteHtmlText", WriteHtmlText, ExpectedHtmlChar},
    {"WriteMarkupText", WriteMarkupText, ExpectedMarkupChar},
    {"WriteGuideMarkupText", WriteGuideMarkupText, ExpectedGuideMarkupChar},
    {"WriteGuideAddress", WriteGuideAddress, ExpectedGuideAddressChar},
};

// The page must be closed before sink is read, because it holds back the last byte until then. The
// writer's own answer goes to result, if the caller wants it.
std::string Written(StringWriter write, std::string_view text, bool* result = nullptr) {
    std::string sink;
    sys::FileHandle page = sys::OpenMemory(sink);
    const bool r = write(*page, text);
    if (result)
        *result = r;
    EXPECT_TRUE(sys::Close(page));
    return sink;
}

class RoadTest : public testing::TestWithParam<RoadCase> {};

TEST_P(RoadTest, WritesEveryByteAsTheRulesSay) {
    const RoadCase& road = GetParam();
    for (int c = 0; c < 256; ++c) {
        // A view of length 1 on this byte also carries byte 0, which a C string would lose.
        const char byte = static_cast<char>(c);
        bool result = false;
        EXPECT_EQ(Written(road.write, std::string_view(&byte, 1), &result), road.expected(c)) << "byte " << c;
        EXPECT_TRUE(result) << "byte " << c;
    }
}

TEST_P(RoadTest, WritesAWholeStringAsItsBytesInOrder) {
    const RoadCase& road = GetParam();
    // Every byte, twice, in runs and mixed, so bulk runs and single references alternate.
    std::string text, expected;
    for (int pass = 0; pass < 2; ++pass)
        for (int c = pass ? 255 : 0; pass ? c >= 0 : c < 256; c += pass ? -1 : 1) {
            text += static_cast<char>(c);
            expected += road.expected(c);
        }
    // The text ends in a plain run with no special byte after it, so a writer that sends a run
    // only on meeting a special byte would lose this tail.
    text += "plain run at the end";
    expected += "plain run at the end";
    bool result = false;
    EXPECT_EQ(Written(road.write, text, &result), expected);
    EXPECT_TRUE(result);
}

TEST_P(RoadTest, StopsAtTheFirstFailedWriteWithWhatCameBeforeIt) {
    const RoadCase& road = GetParam();
    const std::string text = "ab<c>\"d&e\xE4\tf\x01gh\n";
    std::string expected;
    // Without the cast, 0xE4 could arrive as -28 where char is signed and would be taken for a
    // control character.
    for (char c : text)
        expected += road.expected(static_cast<unsigned char>(c));
    // The page passes on every byte at once, but holds the last one; so the limits
    // up to two below the whole must fail during the write.
    for (long limit = 0; limit + 2 <= static_cast<long>(expected.size()); ++limit) {
        std::string sink;
        sys::FileHandle page = sys::OpenMemory(sink, limit);
        EXPECT_FALSE(road.write(*page, text)) << "limit " << limit;
        // A limit may fall inside a reference: WriteHtmlText with limit 4 must leave "ab&l", the
        // exact start of "ab&lt;c".
        EXPECT_EQ(sink, expected.substr(0, static_cast<std::size_t>(limit))) << "limit " << limit;
        EXPECT_FALSE(sys::Close(page));
    }
}

// The road names become parts of test names, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Roads, RoadTest, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

TEST(HtmlChar, WriteHtmlCharWritesEveryByteAsTheRulesSay) {
    for (int c = 0; c < 256; ++c) {
        std::string sink;
        sys::FileHandle page = sys::OpenMemory(sink);
        EXPECT_TRUE(WriteHtmlChar(*page, static_cast<unsigned char>(c))) << "byte " << c;
        EXPECT_TRUE(sys::Close(page));
        EXPECT_EQ(sink, ExpectedHtmlChar(c)) << "byte " << c;
    }
}

TEST(HtmlChar, WriteHtmlCharReportsAFailedWrite) {
    std::string sink;
    // "&auml;" needs six bytes and there is room for two. The page stays failed, so the 'a' that
    // follows is not added.
    sys::FileHandle page = sys::OpenMemory(sink, 2);
    EXPECT_FALSE(WriteHtmlChar(*page, 0xE4));
    EXPECT_FALSE(WriteHtmlChar(*page, 'a'));  // and every write after it
    EXPECT_EQ(sink, "&a");
}

TEST(HtmlChar, EdgeExamples) {
    // The expectations here are literals, so they also catch a mistake shared by the encoder and
    // the Expected functions. The text is a std::string to allow a zero byte inside it.
    struct Case { StringWriter write; std::string text, expected; };
    const std::vector<Case> cases = {
        {WriteHtmlText, "\n", "\n"},
        {WriteHtmlText, "\r\t", "&#013;&#009;"},
        {WriteHtmlText, "\x7F\x80\x9F\xA0\xFF", "\x7F&#128;&#159;&nbsp;&yuml;"},
        {WriteHtmlText, std::string("a\0b", 3), "a&#000;b"},
        {WriteHtmlText, "a<b>", "a&lt;b&gt;"},
        {WriteMarkupText, "a<b>", "a<b>"},
        {WriteMarkupText, "M\xFCll & Co", "M&uuml;ll & Co"},
        {WriteGuideMarkupText, "<script>\"x\" & M\xFCll", "&lt;script&gt;&quot;x&quot; & M&uuml;ll"},
        {WriteGuideAddress, "http://a/\"><script>\t\xE4&", "http://a/&quot;&gt;&lt;script&gt;\t\xE4&"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.write, c.text), c.expected) << c.text;
}

TEST(HtmlChar, EmptyTextWritesNothingAndSucceeds) {
    for (const RoadCase& road : kRoads) {
        bool result = false;
        EXPECT_EQ(Written(road.write, "", &result), "") << road.name;
        EXPECT_TRUE(result) << road.name;
    }
}

}  // namespace
}  // namespace quirlin
