// The guides' own character sets: what each set makes of the bytes where the
// sets differ, the AUTO verdict, the invalid sequences and their one warning.

#include <gtest/gtest.h>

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

struct CharSetCase {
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

class CharSetTest : public test::OptionSetFixture, public testing::WithParamInterface<CharSetCase> {};

TEST_P(CharSetTest, WritesTheCharactersOfTheSetAsAscii) {
    const CharSetCase& c = GetParam();
    ScratchDir dir;
    test::WriteFile(dir / "g.guide", "@database g\n@node Main \"T" + c.bytes + "\"\n" + c.bytes + "\n@{\"" + c.bytes +
                                         "\" link Main}\n@endnode\n");
    std::vector<std::string> words = {"g.guide", "NOMOZNAV"};
    if (c.set)
        words.push_back(std::string("CHARSET=") + c.set);
    const test::CommandResult r = test::RunQuirlin(words, dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string page = ReadFile(dir / "main.html");
    for (unsigned char ch : page)
        ASSERT_LT(ch, 128) << "a byte beyond ASCII in the page";
    const std::string text = c.text;
    EXPECT_NE(page.find("<title>T" + text + "</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<pre>\n" + text + "\n"), std::string::npos) << page;
    EXPECT_NE(page.find("\">" + text + "</a>"), std::string::npos) << page;
}

INSTANTIATE_TEST_SUITE_P(Sets, CharSetTest, testing::ValuesIn(kCharSetCases), [](const auto& info) {
    return test::NumberedCaseName(info.index, info.param.set ? info.param.set : "Default");
});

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
    std::vector<std::string> pieces;
    CharSetId verdict;
};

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
    Utf8Check check;
    for (const std::string& piece : GetParam().pieces)
        check.Feed(piece);
    EXPECT_EQ(check.Verdict(), GetParam().verdict) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Documents, AutoCharSetTest, testing::ValuesIn(kAutoCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

class CharSetRunTest : public test::OptionSetFixture {};

TEST_F(CharSetRunTest, InvalidSequencesAreCountedInOneWarning) {
    ScratchDir dir;
    test::WriteFile(dir / "g.guide", "@database g\n@node Main\n\xFF\n\xC3\n@endnode\n@node Two\n\xFE\n@endnode\n");
    const test::CommandResult r = test::RunQuirlin({"g.guide", "CHARSET=UTF-8"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("WARNING: 3 byte sequences not valid in UTF-8 were written as U+FFFD!\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("WARNING", r.out.find("WARNING") + 1), std::string::npos);
    EXPECT_EQ(test::RunQuirlin({"g.guide", "CHARSET=UTF-8", "NOWARN"}, dir.path).out.find("WARNING"),
              std::string::npos);
}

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
    EXPECT_FALSE(test::FileExists(dir / "main.html"));
}

}  // namespace
}  // namespace quirlin
