// CHARSET path=Set: the set of a folder's guides or of one guide. The item is
// told apart from quirlin's CHARSET, checked before the site is touched, wins
// where it is the most particular, is named in the report, and a change of it
// converts again only the guides it touches.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "site/char_set_items.h"
#include "site/site_command.h"
#include "site/site_run.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Follows a CHARSET word from the command line to the written site: parsed as the site's own set
// or as an item for one path, matched against a guide's path, and seen in pages, report and index.
// The parsing and matching tests call ParseSiteCommand and CharSetItemFor directly, while the site
// tests write guides into a scratch folder, run the command through RunIt and search the files it
// leaves. Runs into the same output folder build on one another, because a guide is kept or
// converted according to the run before, so their order within a test matters.
struct ParseCase {
    const char* words;
    std::vector<std::string> args;
    const char* globalSet;                                        // options.CHARSET after parsing
    std::vector<std::pair<std::string, std::string>> items;       // as given
};

class CharSetItemParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CharSetItemParseTest, TellsTheItemFromQuirlinsOption) {
    const ParseCase& c = GetParam();
    std::vector<std::string> args{"/", "TO", "site"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string error;
    const std::optional<SiteCommand> command = ParseSiteCommand(args, error);
    ASSERT_TRUE(command) << error;
    // An item leaves the site's own set alone: "CHARSET docs/pl=AmigaPL" keeps AUTO here and adds
    // one pair to charSets. Parsing takes the path as text; docs/pl passes although the test makes
    // no such folder.
    EXPECT_STREQ(command->options.CHARSET, c.globalSet);
    EXPECT_EQ(command->charSets, c.items);
}

// The words of a case become its test name, so two cases must not share them: gtest wants the
// names within a suite to be unique.
INSTANTIATE_TEST_SUITE_P(
    Items, CharSetItemParseTest,
    ::testing::Values(
        ParseCase{"a set alone is the site's own", {"CHARSET", "UTF-8"}, "UTF-8", {}},
        ParseCase{"a set after the equals sign is the site's own", {"charset=AmigaPL"}, "AmigaPL", {}},
        ParseCase{"a path and a set after a blank", {"CHARSET", "docs/pl=AmigaPL"}, "AUTO", {{"docs/pl", "AmigaPL"}}},
        ParseCase{"a path and a set after the equals sign", {"CHARSET=docs/ru=CP1251"}, "AUTO", {{"docs/ru", "CP1251"}}},
        ParseCase{"the last equals sign ends the path", {"CHARSET=a=b.guide=UTF-8"}, "AUTO", {{"a=b.guide", "UTF-8"}}},
        ParseCase{"items beside the site's own set",
                  {"CHARSET=x=KOI8-R", "CHARSET", "ISO-8859-2", "CHARSET", "y=UTF-8"},
                  "ISO-8859-2",
                  {{"x", "KOI8-R"}, {"y", "UTF-8"}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return test::CaseName(info.param.words); });

TEST(CharSetItemRefusalTest, AnItemWithoutPathOrSetIsRefused) {
    for (const char* value : {"=UTF-8", "docs=", "CHARSET"}) {
        std::string error;
        std::vector<std::string> args{"/", "TO", "site", "CHARSET"};
        // The value "CHARSET" stands for the keyword with nothing after it. It is not pushed, so
        // the command line ends at the keyword itself.
        if (std::string(value) != "CHARSET")
            args.push_back(value);
        EXPECT_FALSE(ParseSiteCommand(args, error)) << value;
        EXPECT_NE(error.find("CHARSET needs"), std::string::npos) << error;
    }
}

TEST(CharSetItemForTest, TheNearestPathHoldingTheFileDecides) {
    // Paths match by whole folders, and the longest match wins wherever it stands in the list. For
    // /src/pl/A.guide both /src and /src/pl hold the file and the second decides; /src/p comes
    // last but does not hold it, as its name ends in the middle of "pl".
    const std::vector<CharSetItem> items{
        {"/src", "ISO-8859-2"}, {"/src/pl", "AmigaPL"}, {"/src/pl/Win.guide", "Windows-1250"}, {"/src/p", "UTF-8"}};
    EXPECT_STREQ(CharSetItemFor(items, "/src/pl/A.guide"), "AmigaPL");
    EXPECT_STREQ(CharSetItemFor(items, "/src/pl/Win.guide"), "Windows-1250");
    EXPECT_STREQ(CharSetItemFor(items, "/src/pl/deeper/B.guide"), "AmigaPL");
    EXPECT_STREQ(CharSetItemFor(items, "/src/plx/C.guide"), "ISO-8859-2");   // "pl" is no folder of "plx"
    EXPECT_STREQ(CharSetItemFor(items, "/src/D.guide"), "ISO-8859-2");
    // Null means that no item covers the file: /srcs begins with the letters of /src but is
    // another folder.
    EXPECT_EQ(CharSetItemFor(items, "/srcs/E.guide"), nullptr);
    EXPECT_EQ(CharSetItemFor({}, "/src/E.guide"), nullptr);
    // Of two items of one path, the later.
    EXPECT_STREQ(CharSetItemFor({{"/src", "UTF-8"}, {"/src", "KOI8-R"}}, "/src/F.guide"), "KOI8-R");
}

using SiteOutcome = test::SiteRunResult;

SiteOutcome RunIt(const std::vector<std::string>& args) { return test::RunSiteWith(args); }

// "Zażółć gęślą" in ISO-8859-2: AUTO finds too few bytes above 127 to tell,
// and reads it as ISO-8859-1.
const std::string kPolishLine = "Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1\n";
// kPolishLine as a page shows it when read as ISO-8859-2: byte BF is the letter 380, while F3 has
// a named entity.
const std::string kPolishPage = "Za&#380;&oacute;&#322;&#263; g&#281;&#347;l&#261;\n";
// The same bytes read as ISO-8859-1. BF now gives &iquest; instead of &#380;, so a search for one
// of the two lines tells which set a guide was read in.
const std::string kLatin1Page = "Za&iquest;&oacute;&sup3;&aelig; g&ecirc;&para;l&plusmn;\n";

// The name is plain ASCII and serves as database name and title; only the text line depends on the
// character set.
std::string Guide(const std::string& name) {
    return "@database " + name + "\n@node Main \"" + name + "\"\n" + kPolishLine + "@endnode\n";
}

// Two guides lie in src/pl and one beside it. The counts of converted and kept guides further down
// rest on this: an item for src/pl touches two of the three.
void WriteSources(const ScratchDir& s) {
    fs::create_directories(s / "src/pl");
    WriteFile(s / "src/pl/A.guide", Guide("A"));
    WriteFile(s / "src/pl/W.guide", Guide("W"));
    WriteFile(s / "src/B.guide", Guide("B"));
}

// The page is named by its path below the folder "site", so a test must write its site under that
// name to use this.
bool PageHolds(const ScratchDir& s, const std::string& page, const std::string& text) {
    return ReadFile(s / ("site/" + page)).find(text) != std::string::npos;
}

TEST(CharSetItemSiteTest, AFolderAndAGuideTakeTheSetsTheItemsName) {
    ScratchDir s;
    WriteSources(s);
    // The two items overlap on purpose: W.guide lies in src/pl, but the item with its own path is
    // nearer and gives UTF-8 instead of ISO-8859-2. B.guide is covered by neither and stays with
    // AUTO. Both spellings of the option are used, with a blank and with an equals sign.
    const SiteOutcome first =
        RunIt({s / "src", "TO", s / "site", "CHARSET", s / "src/pl=ISO-8859-2", "CHARSET=" + (s / "src/pl/W.guide=UTF-8")});
    ASSERT_EQ(first.status, 0) << first.console;
    EXPECT_TRUE(PageHolds(s, "pl/A.guide/main.html", kPolishPage));
    EXPECT_TRUE(PageHolds(s, "B.guide/main.html", kLatin1Page));
    // Not UTF-8: the sequences that are none are U+FFFD.
    EXPECT_TRUE(PageHolds(s, "pl/W.guide/main.html", "Za&#65533;"));
    const std::string report = ReadFile(s / "site/report.html");
    EXPECT_NE(report.find("<h3>pl/W.guide</h3>\n<p>converted: 1 page, 1 warning, 0 dead links. Read as UTF-8, as a "
                          "CHARSET item names it.</p>"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("<h3>pl/A.guide</h3>\n<p>converted: 1 page, 0 warnings, 0 dead links. Read as ISO-8859-2, "
                          "as a CHARSET item names it.</p>"),
              std::string::npos)
        << report;
    // Without an item the sentence ends after the set, so the report tells a named set from one
    // that was found.
    EXPECT_NE(report.find("<h3>B.guide</h3>\n<p>converted: 1 page, 0 warnings, 0 dead links. Read as ISO-8859-1.</p>"),
              std::string::npos);
    // The last column counts the guides whose set came from an item: none for ISO-8859-1, which
    // AUTO chose for B.guide, and one for each of the other two.
    EXPECT_NE(report.find("<h2>Character sets</h2>\n<table>\n"
                          "<tr><th>Set</th><th class=\"n\">Guides</th><th class=\"n\">Named by "
                          "a CHARSET item</th></tr>\n"
                          "<tr><td>ISO-8859-1</td><td class=\"n\">1</td><td class=\"n\">0</td></tr>\n"
                          "<tr><td>ISO-8859-2</td><td class=\"n\">1</td><td class=\"n\">1</td></tr>\n"
                          "<tr><td>UTF-8</td><td class=\"n\">1</td><td class=\"n\">1</td></tr>\n"
                          "</table>\n"),
              std::string::npos)
        << report;
}

// The index lists a title in the letters its guide was read in, on the first
// run and on a second that keeps the guide.
TEST(CharSetItemSiteTest, TheIndexListsATitleInItsGuidesSet) {
    ScratchDir s;
    fs::create_directories(s / "src");
    // The line end is cut off because the text becomes a title inside quotes on the @node line.
    // The expected page text below loses its own for the same reason.
    WriteFile(s / "src/P.guide", "@database P\n@node Main \"" + kPolishLine.substr(0, kPolishLine.size() - 1) +
                                     "\"\ntext\n@endnode\n");
    const std::string row = "P.guide</a>: " + kPolishPage.substr(0, kPolishPage.size() - 1) + " <small>";
    // Both rounds give the same words over the same site. The second one finds the guide
    // unchanged, so the row must come out right without a new conversion.
    for (int run = 0; run < 2; ++run) {
        const SiteOutcome outcome = RunIt({s / "src", "TO", s / "site", "CHARSET", s / "src/P.guide=ISO-8859-2"});
        ASSERT_EQ(outcome.status, 0) << outcome.console;
        EXPECT_TRUE(PageHolds(s, "index.html", row)) << run << "\n" << ReadFile(s / "site/index.html");
    }
}

TEST(CharSetItemSiteTest, AChangedItemConvertsAgainOnlyTheGuidesItTouches) {
    ScratchDir s;
    WriteSources(s);
    const std::string item = "CHARSET=" + (s / "src/pl=ISO-8859-2");
    ASSERT_EQ(RunIt({s / "src", "TO", s / "site", item}).status, 0);
    // Nothing has changed since the run before, so all three guides are kept.
    const SiteOutcome same = RunIt({s / "src", "TO", s / "site", item});
    EXPECT_NE(same.console.find("3 guides: 3 converted (0 by this run, 3 kept)"), std::string::npos) << same.console;
    // The report of a kept guide still names its set.
    EXPECT_NE(ReadFile(s / "site/report.html").find("Read as ISO-8859-2, as a CHARSET item names it."),
              std::string::npos);

    // Another set for src/pl concerns A.guide and W.guide, which are converted again; B.guide was
    // never under the item and is the one kept.
    const SiteOutcome other = RunIt({s / "src", "TO", s / "site", "CHARSET=" + (s / "src/pl=Windows-1250")});
    EXPECT_NE(other.console.find("3 guides: 3 converted (2 by this run, 1 kept)"), std::string::npos) << other.console;
    // Leaving an item out is a change too. The two guides in src/pl go back to AUTO, and A.guide's
    // page shows the ISO-8859-1 letters again.
    const SiteOutcome none = RunIt({s / "src", "TO", s / "site"});
    EXPECT_NE(none.console.find("3 guides: 3 converted (2 by this run, 1 kept)"), std::string::npos) << none.console;
    EXPECT_TRUE(PageHolds(s, "pl/A.guide/main.html", kLatin1Page));
}

TEST(CharSetItemSiteTest, AnUnknownSetOrPathIsOneMessageAndTheSiteUnchanged) {
    ScratchDir s;
    WriteSources(s);
    // A good site is made first, so that the refused runs below have something they could spoil.
    ASSERT_EQ(RunIt({s / "src", "TO", s / "site"}).status, 0);
    const std::string index = ReadFile(s / "site/index.html"), state = ReadFile(s / "site/.quirlin-site");
    const SiteOutcome bogus = RunIt({s / "src", "TO", s / "site", "CHARSET", s / "src/pl=bogus"});
    EXPECT_EQ(bogus.status, 10);
    // The message ends with the item as it was given, path and set together, so that a user with
    // several items can find the one at fault.
    EXPECT_EQ(bogus.console, "quirlin-site: unknown character set bogus (CHARSET " + (s / "src/pl") + "=bogus)\n");
    const SiteOutcome missing = RunIt({s / "src", "TO", s / "site", "CHARSET", s / "src/gone=UTF-8"});
    EXPECT_EQ(missing.status, 10);
    EXPECT_EQ(missing.console, "quirlin-site: no file or folder " + (s / "src/gone") + " (CHARSET " + (s / "src/gone") +
                                   "=UTF-8)\n");
    // Compared after both refused runs, so one pair of checks covers the unknown set and the
    // missing path.
    EXPECT_EQ(ReadFile(s / "site/index.html"), index);
    EXPECT_EQ(ReadFile(s / "site/.quirlin-site"), state);
    // Nor is a site made that was not there.
    EXPECT_EQ(RunIt({s / "src", "TO", s / "new", "CHARSET", s / "src/pl=bogus"}).status, 10);
    EXPECT_FALSE(fs::exists(s / "new"));
}

}  // namespace
}  // namespace quirlin::site
