// The guides' own character sets: what each set makes of the bytes where the
// sets differ, the AUTO verdict, the invalid sequences and their one warning.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/char_sets.h"
#include "tests/support/case_name.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ReadFile;
using test::ScratchDir;

// Checks which characters a guide's bytes become, both through whole runs of the converter and by
// calling the decoding functions directly. In the whole runs, bytes are written into a small
// guide, RunQuirlin converts it, and the page is searched for the expected ASCII text and
// entities. The AUTO verdict is tested apart from that, by feeding documents in pieces to a
// Utf8Check. For the single-byte sets, DecodedBytes lists what a set makes of each byte, and the
// list is compared with a table from a data file or one written out here. Tests that convert a
// guide work in a ScratchDir of their own.
struct CharSetCase {
    // Null means that no CHARSET argument is passed, so that row tests the default.
    const char* set;
    std::string bytes;
    const char* text;   // what the page shows for them
};

// The bytes 0xE0, 0xB1 and 0xC2 mean something else in nearly every set.
const CharSetCase kCharSetCases[] = {
    {nullptr, "\xE0\xB1\xC2", "&agrave;&plusmn;&Acirc;"},
    {"ISO-8859-1", "\xE0\xB1\xC2", "&agrave;&plusmn;&Acirc;"},
    {"ISO-8859-2", "\xE0\xB1\xC2", "&#341;&#261;&Acirc;"},
    {"AmigaPL", "\xE0\xB1\xC2\xE2\xFB\xEE", "&agrave;&plusmn;&#260;&#261;&#380;&#322;"},
    {"amigapl", "\xD3\xF3\xCE", "&Oacute;&oacute;&#321;"},
    {"Windows-1250", "\xE0\xB1\x8A\x80", "&#341;&plusmn;&#352;&#8364;"},
    {"CP1251", "\xE0\xB1\xC2\xA8", "&#1072;&plusmn;&#1042;&#1025;"},
    {"ISO-8859-5", "\xE0\xB1\xC2", "&#1088;&#1041;&#1058;"},
    {"KOI8-R", "\xE0\xB1\xC2", "&#1070;&#9568;&#1073;"},
    {"UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "&eacute;&#8364;&#128512;"},
    {"UTF-8", "a\xC3(b\xE2\x82z\xC0\xAF", "a&#65533;(b&#65533;z&#65533;&#65533;"},
    {"AUTO", "\xC3\xA9t\xC3\xA9", "&eacute;t&eacute;"},
    {"AUTO", "\xE9t\xE9", "&eacute;t&eacute;"},
};

// OptionSetFixture already brings in testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second testing::Test base.
class CharSetTest : public test::OptionSetFixture, public testing::WithParamInterface<CharSetCase> {};

// Puts the same bytes in four places of one guide, since each could take its own way to the page.
// In the UTF-8 row with broken sequences, 0xC3 before "(" gives one &#65533; and the "(" stays,
// the cut pair 0xE2 0x82 gives one for both bytes, and 0xC0 0xAF gives two.
TEST_P(CharSetTest, WritesTheCharactersOfTheSetAsAscii) {
    const CharSetCase& c = GetParam();
    ScratchDir dir;
    // The bytes stand in the node title, in a plain line, in a link label and after a link command
    // that is never closed. The unclosed one comes last, so that it cannot swallow the other
    // three.
    test::WriteFile(dir / "g.guide", "@database g\n@node Main \"T" + c.bytes + "\"\n" + c.bytes + "\n@{\"" + c.bytes +
                                         "\" link Main}\n@{\"" + c.bytes + "\n@endnode\n");
    std::vector<std::string> words = {"g.guide", "NOMOZNAV"};
    if (c.set)
        words.push_back(std::string("CHARSET=") + c.set);
    const test::CommandResult r = test::RunQuirlin(words, dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string page = ReadFile(dir / "main.html");
    // The loop variable is unsigned because a plain char may be signed: 0xE0 would then be -32 and
    // pass as less than 128.
    for (unsigned char ch : page)
        ASSERT_LT(ch, 128) << "a byte beyond ASCII in the page";
    const std::string text = c.text;
    // The T in front ties the match to the title, as the other places have the text without it.
    EXPECT_NE(page.find("<title>T" + text + "</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<pre>\n" + text + "\n"), std::string::npos) << page;
    EXPECT_NE(page.find("\">" + text + "</a>"), std::string::npos) << page;
    // A link command that no line completes is text in the same set.
    EXPECT_NE(page.find("\n@{&quot;" + text + "\n"), std::string::npos) << page;
}

INSTANTIATE_TEST_SUITE_P(Sets, CharSetTest, testing::ValuesIn(kCharSetCases), [](const auto& info) {
    // Test names must be unique within a suite, and UTF-8 and AUTO each occur twice in the table,
    // so the index goes into the name. Null is replaced before it can reach a string.
    return test::NumberedCaseName(info.index, info.param.set ? info.param.set : "Default");
});

// Null stands for no name given and yields Latin1, while an unknown name yields nullopt, so that a
// caller can tell a wrong name from a missing one. The hyphen in UTF-8 may be left out.
TEST(CharSetNames, AreKnownWithoutRegardToCase) {
    EXPECT_EQ(CharSetNamed(nullptr), CharSetId::Latin1);
    EXPECT_EQ(CharSetNamed("utf8"), CharSetId::Utf8);
    EXPECT_EQ(CharSetNamed("Koi8-r"), CharSetId::Koi8R);
    EXPECT_EQ(CharSetNamed("windows-1251"), CharSetId::Windows1251);
    EXPECT_EQ(CharSetNamed("EBCDIC"), std::nullopt);
    EXPECT_EQ(CharSetNamed(""), std::nullopt);
}

struct AutoCase {
    const char* what;
    // Fed in this order as one document; a character may begin in one piece and end in the next.
    std::vector<std::string> pieces;
    CharSetId verdict;
};

// One bad sequence outweighs valid ones: the 0xC3 0xA9 before a lone 0xE9 does not save the
// document. The bits of 0xC0 0xAF give 0x2F, a slash that fits in one byte; 0xED 0xA0 0x80 gives
// U+D800, and 0xF4 0x90 0x80 0x80 gives U+110000, one past the last code point. Plain ASCII counts
// as Latin1, as nothing in it speaks for UTF-8.
const AutoCase kAutoCases[] = {
    {"plain ASCII", {"abc\n"}, CharSetId::Latin1},
    {"a two-byte character", {"caf\xC3\xA9\n"}, CharSetId::Utf8},
    {"a character across two pieces", {"caf\xE2\x82", "\xAC\n"}, CharSetId::Utf8},
    {"a Latin-1 byte", {"caf\xC3\xA9 \xE9\n"}, CharSetId::Latin1},
    {"an overlong form", {"\xC0\xAF"}, CharSetId::Latin1},
    {"a surrogate", {"\xED\xA0\x80"}, CharSetId::Latin1},
    {"beyond U+10FFFF", {"\xF4\x90\x80\x80"}, CharSetId::Latin1},
    {"a character cut at the end", {"ok \xE2\x82"}, CharSetId::Latin1},
};

class AutoCharSetTest : public testing::TestWithParam<AutoCase> {};

TEST_P(AutoCharSetTest, TakesUtf8OnlyForAWholeValidDocument) {
    // One object takes all the pieces, as it has to remember an unfinished character between
    // calls. The verdict is asked for only after the last piece, because until then a cut
    // character could still be completed.
    Utf8Check check;
    for (const std::string& piece : GetParam().pieces)
        check.Feed(piece);
    EXPECT_EQ(check.Verdict(), GetParam().verdict) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Documents, AutoCharSetTest, testing::ValuesIn(kAutoCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

// ------------------------------------------- every byte of every single-byte set

// What `set` makes of each of the 256 bytes, U+FFFD where it has no character.
std::array<char32_t, 256> DecodedBytes(CharSetId set) {
    std::array<char32_t, 256> decoded{};
    const std::optional<CharDecoder> decoder = MakeCharDecoder(set);
    if (!decoder) {
        // The ASSERT macros need a function that returns void, so the failure is recorded here and
        // the zeroed array goes back to the caller.
        ADD_FAILURE() << "no decoder for " << CharSetName(set);
        return decoded;
    }
    for (int b = 0; b < 256; ++b) {
        const std::string text(1, static_cast<char>(b));
        if (b < 128) {
            decoded[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);   // ASCII never reaches a decoder
            continue;
        }
        char32_t character = 0;
        long invalid = 0;
        // In a single-byte set one byte is a whole character, so the call must report exactly 1.
        // The count in invalid is not checked, since a byte without a character already shows as
        // U+FFFD in the result.
        EXPECT_EQ(DecodeCharAt(*decoder, text, 0, character, invalid), 1u);
        decoded[static_cast<std::size_t>(b)] = character;
    }
    return decoded;
}

// The table of tests/data/char_sets/<name>.txt, made with Python's codecs: an
// independent reading of the sets that the C library's iconv gives us.
std::array<char32_t, 256> IndependentTable(const std::string& name) {
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 128; ++b)
        table[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
    std::istringstream lines(test::TestData("char_sets/" + name + ".txt"));
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // A row is two hex digits, one separator and the value. "E0 0155" would set entry 0xE0 to
        // 0x0155, which is the &#341; that ISO-8859-2 gives in the cases above.
        const unsigned long byte = std::stoul(line.substr(0, 2), nullptr, 16);
        const std::string value = line.substr(3);
        // "none" becomes U+FFFD, the same mark that DecodedBytes holds for a byte without a
        // character, so the two tables can be compared directly.
        table[byte] = value == "none" ? char32_t{0xFFFD} : static_cast<char32_t>(std::stoul(value, nullptr, 16));
        ++rows;
    }
    // The file covers only the upper half, 0x80 to 0xFF. Too few rows would leave zeros in the
    // table, and this tells of the short file itself.
    EXPECT_EQ(rows, 128) << name;
    return table;
}

struct SetTable {
    const char* name;   // as CHARSET names it, and its file in tests/data/char_sets
    CharSetId id;
};

class CharSetBytesTest : public testing::TestWithParam<SetTable> {};

TEST_P(CharSetBytesTest, EveryByteIsTheCharacterThatAnIndependentTableGives) {
    const std::array<char32_t, 256> decoded = DecodedBytes(GetParam().id);
    const std::array<char32_t, 256> expected = IndependentTable(GetParam().name);
    // Starts at 128 because both functions fill the lower half with the byte's own value, so
    // comparing it would prove nothing.
    for (std::size_t b = 128; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned long>(decoded[b]), static_cast<unsigned long>(expected[b]))
            << GetParam().name << " byte 0x" << std::hex << b;
}

INSTANTIATE_TEST_SUITE_P(Iconv, CharSetBytesTest,
                         testing::Values(SetTable{"ISO-8859-2", CharSetId::Latin2},
                                         SetTable{"Windows-1250", CharSetId::Windows1250},
                                         SetTable{"Windows-1251", CharSetId::Windows1251},
                                         SetTable{"ISO-8859-5", CharSetId::Latin5Cyrillic},
                                         SetTable{"KOI8-R", CharSetId::Koi8R}),
                         [](const auto& info) { return test::CaseName(info.param.name); });

// AmigaPL is ISO-8859-1 but for the Polish letters, which the set's documentation
// places thus. Each letter is written out, small ones too: none is derived from
// its capital as the table of our own derives it.
TEST(AmigaPlBytes, ArePolishLettersWhereDocumentedAndLatin1Elsewhere) {
    struct Letter { unsigned char byte; char32_t character; const char* name; };
    constexpr Letter kPolish[] = {
        {0xC2, 0x0104, "A ogonek"}, {0xCA, 0x0106, "C acute"}, {0xCB, 0x0118, "E ogonek"},
        {0xCE, 0x0141, "L stroke"}, {0xCF, 0x0143, "N acute"}, {0xD3, 0x00D3, "O acute"},
        {0xD4, 0x015A, "S acute"},  {0xDA, 0x0179, "Z acute"}, {0xDB, 0x017B, "Z dot above"},
        {0xE2, 0x0105, "a ogonek"}, {0xEA, 0x0107, "c acute"}, {0xEB, 0x0119, "e ogonek"},
        {0xEE, 0x0142, "l stroke"}, {0xEF, 0x0144, "n acute"}, {0xF3, 0x00F3, "o acute"},
        {0xF4, 0x015B, "s acute"},  {0xFA, 0x017A, "z acute"}, {0xFB, 0x017C, "z dot above"},
    };
    std::array<char32_t, 256> expected{};
    // Latin-1 bytes equal their code points, so the table starts as the identity and the Polish
    // letters are laid over it afterwards. Entry 0xC2 goes from 0xC2 to 0x0104, while 0xD3 and
    // 0xF3 keep their values, as both sets agree on them.
    for (std::size_t b = 0; b < 256; ++b)
        expected[b] = static_cast<char32_t>(b);
    for (const Letter& letter : kPolish)
        expected[letter.byte] = letter.character;
    const std::array<char32_t, 256> decoded = DecodedBytes(CharSetId::AmigaPl);
    for (std::size_t b = 128; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned long>(decoded[b]), static_cast<unsigned long>(expected[b]))
            << "AmigaPL byte 0x" << std::hex << b;
}

class CharSetRunTest : public test::OptionSetFixture {};

TEST_F(CharSetRunTest, InvalidSequencesAreCountedInOneWarning) {
    ScratchDir dir;
    // Three bad sequences over two nodes: 0xFF, a 0xC3 whose next byte is a newline, and 0xFE. The
    // count must therefore run on from one page to the next.
    test::WriteFile(dir / "g.guide", "@database g\n@node Main\n\xFF\n\xC3\n@endnode\n@node Two\n\xFE\n@endnode\n");
    const test::CommandResult r = test::RunQuirlin({"g.guide", "CHARSET=UTF-8"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("WARNING: 3 byte sequences not valid in UTF-8 were written as U+FFFD!\n"), std::string::npos)
        << r.out;
    // Searches from just after the start of the first warning, so a second one anywhere would be
    // found. Had there been none, the check above would already have failed.
    EXPECT_EQ(r.out.find("WARNING", r.out.find("WARNING") + 1), std::string::npos);
    EXPECT_EQ(test::RunQuirlin({"g.guide", "CHARSET=UTF-8", "NOWARN"}, dir.path).out.find("WARNING"),
              std::string::npos);
}

// In the file name the letters of "Caf" become small, but 0xC3 0xA9 stays as two raw bytes,
// although the page text would show &eacute; for them.
TEST_F(CharSetRunTest, PageNamesKeepTheBytesOfTheNodeNames) {
    ScratchDir dir;
    test::WriteFile(dir / "g.guide", "@database g\n@node Main\n@{\"x\" link Caf\xC3\xA9}\n@endnode\n"
                                     "@node Caf\xC3\xA9\ny\n@endnode\n");
    EXPECT_EQ(test::RunQuirlin({"g.guide", "CHARSET=UTF-8"}, dir.path).status, 0);
    EXPECT_TRUE(test::FileExists(dir / "caf\xC3\xA9.html"));
}

TEST_F(CharSetRunTest, UnknownSetIsAnError) {
    ScratchDir dir;
    test::WriteFile(dir / "g.guide", "@database g\n@node Main\nx\n@endnode\n");
    const test::CommandResult r = test::RunQuirlin({"g.guide", "CHARSET=EBCDIC"}, dir.path);
    EXPECT_EQ(r.status, 10);
    EXPECT_NE(r.err.find("Unknown character set EBCDIC"), std::string::npos) << r.err << r.out;
    // The run must stop before it writes a page, so an unknown set leaves no output behind.
    EXPECT_FALSE(test::FileExists(dir / "main.html"));
}

}  // namespace
}  // namespace quirlin
