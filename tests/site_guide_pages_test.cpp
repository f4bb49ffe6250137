// The site's own mode of its guides' pages: whole pages of a small guide byte
// for byte, the theme's contrast computed from its own colours, the
// maintainer's sheet copied and linked from any depth, the pages' language,
// and a description cut at a word.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/web_page.h"
#include "site/guide_pages.h"
#include "site/site_theme.h"
#include "site/site_command.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Runs the site command on small guides and checks what a reader's browser would get: the bytes of
// whole pages, the style sheet and the links to it, the language and the description. Expected
// pages lie as files below kData, so a wanted change of the markup means changing them too, while
// the sheet, icon and script are compared with the strings the program's own functions return. The
// colour test needs no site: ColoursOf takes the values out of the sheet and Contrast turns two of
// them into a ratio. LangOf and DescriptionIn each pull one attribute out of a written page. The
// site tests use scratch folders of their own and do not depend on one another.
const std::string kData = std::string(QUIRLIN_TEST_DATA) + "/site_guide_pages";

test::SiteRunResult Site(const std::vector<std::string>& args) { return test::RunSiteWith(args); }

TEST(SiteGuidePages, AreExactlyTheExpectedPagesOfToday) {
    ScratchDir s;
    fs::create_directories(s / "src");
    fs::copy_file(kData + "/Menu.guide", s / "src/Menu.guide");
    const test::SiteRunResult run = Site({s / "src", "TO", s / "site", "-q"});
    ASSERT_EQ(run.status, 0) << run.console;
    for (const char* page : {"main.html", "first.html", "second.html"})
        EXPECT_EQ(ReadFile(s / ("site/Menu.guide/" + std::string(page))), ReadFile(kData + "/pages/" + page)) << page;
    // Compared with the functions that supply these texts, not with stored copies, so a new sheet,
    // icon or script needs no new test data.
    EXPECT_EQ(ReadFile(s / "site/quirlin.css"), site::SiteStyleSheet());
    EXPECT_EQ(ReadFile(s / "site/favicon.svg"), FaviconImage());
    EXPECT_EQ(ReadFile(s / "site/quirlin-keys.js"), KeysScript());
}

// CLASSIC keeps the pages quirlin writes; the theme is the site's own pages'.
TEST(SiteGuidePages, ClassicPagesKeepTheOldDocumentType) {
    ScratchDir s;
    fs::create_directories(s / "src");
    fs::copy_file(kData + "/Menu.guide", s / "src/Menu.guide");
    ASSERT_EQ(Site({s / "src", "TO", s / "site", "CLASSIC", "-q"}).status, 0);
    const std::string main = ReadFile(s / "site/Menu.guide/main.html");
    // A search backwards from position 0 can match only at the very start, so the document type
    // must be the first thing in the file.
    EXPECT_EQ(main.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"", 0), 0u) << main;
    // Three marks of the site's own mode that a classic page must lack: the class of blank
    // buttons, the main element and the link to the theme.
    EXPECT_EQ(main.find("qblank"), std::string::npos) << main;
    EXPECT_EQ(main.find("<main"), std::string::npos) << main;
    EXPECT_EQ(main.find("quirlin.css"), std::string::npos) << main;
    // CLASSIC concerns the guides' pages only. The index still links the theme, so the sheet must
    // still be written.
    EXPECT_NE(ReadFile(s / "site/index.html").find("quirlin.css"), std::string::npos);
    EXPECT_EQ(ReadFile(s / "site/quirlin.css"), site::SiteStyleSheet());
}

// ---- The theme's colours ----

double Luminance(const std::string& colour) {
    // Relative luminance as WCAG defines it, from 0 for black to 1 for white. The colour must have
    // the form "#rrggbb".
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
        // Position 0 holds the "#", so the pairs of digits begin at 1, 3 and 5 for red, green and
        // blue. Dividing by 255 brings "ff" to 1.
        const double c = std::stoi(colour.substr(1 + 2 * k, 2), nullptr, 16) / 255.0;
        // Undoes the sRGB curve, which is a straight line near black and a power above it, before
        // weighting. The weights add up to 1, so white comes out as 1.
        sum += weights[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

// The order of the two colours does not matter, as the lighter always goes on top. Black and white
// give 1.05 / 0.05 = 21, two equal colours give 1.
double Contrast(const std::string& one, const std::string& other) {
    const double a = Luminance(one), b = Luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The custom properties of the sheet's first ":root" rule after `from`.
std::map<std::string, std::string> ColoursOf(const std::string& sheet, std::size_t from) {
    // A ":root{" must follow the given position; otherwise root is npos and substr throws.
    const std::size_t root = sheet.find(":root{", from);
    // The rule ends at the first closing brace, which keeps the dark colours out of the light ones
    // when the search starts at 0.
    const std::string rule = sheet.substr(root, sheet.find('}', root) - root);
    std::map<std::string, std::string> colours;
    // Takes only names in small letters and values of six small hexadecimal digits. A colour
    // written as "#fff" is passed over, and the count checked in the test then comes out too low.
    const std::regex property("--([a-z]+):(#[0-9a-f]{6})");
    for (std::sregex_iterator it(rule.begin(), rule.end(), property), end; it != end; ++it)
        colours[(*it)[1]] = (*it)[2];
    return colours;
}

// Both members are names of custom properties without the leading "--", the form in which
// ColoursOf keys its map. A colour newly used for text or as a ground is checked only once it has
// a row in the table below.
struct ColourPair {
    const char* text;
    const char* ground;
};

// Every text and link the theme draws, on every ground it draws it on.
constexpr ColourPair kColourPairs[] = {
    {"fg", "bg"},      {"fg", "side"},      {"muted", "bg"},   {"muted", "side"}, {"link", "bg"},
    {"link", "side"},  {"visited", "bg"},   {"visited", "side"}, {"fg", "mark"},
};

TEST(SiteTheme, EveryTextAndLinkReadsAtFourAndAHalfToOneLightAndDark) {
    const std::string& sheet = ThemeStyleSheet();
    // ColoursOf starts at this position for the dark theme, so the first ":root" rule it meets is
    // the one after the media query begins.
    const std::size_t dark = sheet.find("@media (prefers-color-scheme:dark)");
    ASSERT_NE(dark, std::string::npos);
    // The ratio of each pair, light then dark: the table the theme is held to.
    for (const auto& [name, colours] :
         {std::pair{"light", ColoursOf(sheet, 0)}, std::pair{"dark", ColoursOf(sheet, dark)}}) {
        // Notices a colour the pattern did not catch, and also one that was added: the pairs use
        // seven of the eight names, and a ninth should make someone ask whether it needs a pair.
        ASSERT_EQ(colours.size(), 8u) << name;
        for (const ColourPair& pair : kColourPairs) {
            // Checked before at() is called, which would throw on a missing name and hide which
            // one it was.
            ASSERT_TRUE(colours.count(pair.text) && colours.count(pair.ground)) << name << " " << pair.text;
            const double ratio = Contrast(colours.at(pair.text), colours.at(pair.ground));
            // 4.5:1 is the least contrast WCAG asks of normal text at level AA.
            EXPECT_GE(ratio, 4.5) << name << ": " << pair.text << " " << colours.at(pair.text) << " on "
                                  << pair.ground << " " << colours.at(pair.ground) << " is " << ratio << ":1";
        }
    }
    // In the full format's panel a link takes the colour of the text around it,
    // which the page writer chose against the pen behind it.
    EXPECT_NE(sheet.find(".agnode a,.agnode a:visited{color:inherit;text-decoration:underline}"), std::string::npos);
}

// ---- The maintainer's own sheet ----

TEST(SiteTheme, AMaintainersSheetIsCopiedOnceAndLinkedFromEveryDepth) {
    ScratchDir s;
    fs::create_directories(s / "src/docs/deep");
    // The slash in the second node's name puts its page one folder deeper, at input/output.html,
    // which is the case where a base element comes into play.
    WriteFile(s / "src/docs/deep/S.guide", "@database S\n@node Main\nx\n@endnode\n@node \"Input/Output\"\ny\n@endnode\n");
    WriteFile(s / "own.css", "body { color: #123456 }\n");
    const test::SiteRunResult run = Site({s / "src", "TO", s / "site", "CSS=" + (s / "own.css")});
    ASSERT_EQ(run.status, 0) << run.console;
    // The sheet's content takes the place of the theme under the theme's own name, so the links in
    // the pages need not know where it came from.
    EXPECT_EQ(ReadFile(s / "site/quirlin.css"), "body { color: #123456 }\n");
    EXPECT_FALSE(fs::exists(s / "site/own.css"));
    const std::string main = ReadFile(s / "site/docs/deep/S.guide/main.html");
    const std::string inFolder = ReadFile(s / "site/docs/deep/S.guide/input/output.html");
    // The page lies in docs/deep/S.guide, three folders below the site, hence three steps up.
    EXPECT_NE(main.find("<link rel=\"stylesheet\" href=\"../../../quirlin.css\">\n"), std::string::npos) << main;
    // The base leads back to the guide's folder; from there the sheet lies as high.
    EXPECT_NE(inFolder.find("<base href=\"../\">\n<link rel=\"icon\" href=\"../../../favicon.svg\" "
                            "type=\"image/svg+xml\">\n<link rel=\"stylesheet\" href=\"../../../quirlin.css\">\n"),
              std::string::npos)
        << inFolder;
    EXPECT_EQ(main.find("own.css"), std::string::npos) << main;
    EXPECT_NE(run.console.find("0 dead links"), std::string::npos) << run.console;
    // The site's own pages take it from the theme's place too, never by the name given.
    for (const char* page : {"index.html", "report.html", "search.html"}) {
        const std::string own = ReadFile(s / ("site/" + std::string(page)));
        EXPECT_NE(own.find("<link rel=\"stylesheet\" href=\"quirlin.css\">\n"), std::string::npos) << page;
        EXPECT_EQ(own.find("own.css"), std::string::npos) << page << own;
    }
}

TEST(SiteTheme, AMaintainersSheetThatCannotBeReadEndsTheRunBeforeTheSiteIsTouched) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/S.guide", "@database S\n@node Main\nx\n@endnode\n");
    const test::SiteRunResult run = Site({s / "src", "TO", s / "site", "CSS=" + (s / "none.css")});
    EXPECT_EQ(run.status, 10);
    // The end of the message is the system's own text for a file that does not exist.
    EXPECT_EQ(run.err, "quirlin-site: " + (s / "none.css") + ": cannot be read: No such file or directory\n");
    // The sheet is read before the output folder is made, so a mistyped name leaves nothing
    // behind.
    EXPECT_FALSE(fs::exists(s / "site"));
}

// A sheet of 1 MiB is taken; one byte more is refused before the site is touched.
TEST(SiteTheme, AMaintainersSheetOfMoreThanOneMebibyteIsRefused) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/S.guide", "@database S\n@node Main\nx\n@endnode\n");
    // Blanks will do, as only the size counts here: 1048576 bytes pass and 1048577 do not.
    WriteFile(s / "big.css", std::string(1024 * 1024, ' '));
    EXPECT_EQ(Site({s / "src", "TO", s / "site", "CSS=" + (s / "big.css"), "-q"}).status, 0);
    EXPECT_EQ(ReadFile(s / "site/quirlin.css").size(), 1024u * 1024u);
    WriteFile(s / "big.css", std::string(1024 * 1024 + 1, ' '));
    // Goes to a folder of its own, because "site" exists from the accepted run and could not show
    // that nothing was made.
    const test::SiteRunResult run = Site({s / "src", "TO", s / "other", "CSS=" + (s / "big.css")});
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.err, "quirlin-site: " + (s / "big.css") + ": 1048577 bytes, more than the 1048576 of a style sheet\n");
    EXPECT_FALSE(fs::exists(s / "other"));
}

// ---- The language of a guide's pages ----

std::string GuideOf(const std::string& textFile) {
    // The text stands in bold and the title is a single letter, so the language can be told only
    // from the words between the commands.
    const std::string text = ReadFile(std::string(QUIRLIN_TEST_DATA) + "/languages/" + textFile);
    return "@database T\n@node Main \"T\"\n@{b}" + text + "@{ub}\n@endnode\n";
}

std::string LangOf(const std::string& page) {
    // A page without the attribute gives "?", which equals no expected code, so the comparison
    // fails and shows it.
    std::smatch m;
    return std::regex_search(page, m, std::regex("<html lang=\"([^\"]*)\">")) ? m[1].str() : "?";
}

// One guide and the language expected of it in three sites made from the same sources with
// different LANG words.
struct LanguageSiteCase {
    const char* guide;   // its text from tests/data/languages
    const char* lang;    // without items, with LANG fr, with LANG items/ru.guide=uk
    const char* withDefault;
    const char* withItem;
};

// A sure guess stands against the site's LANG: "de" stays German with LANG fr. "short" and "mixed"
// give no sure guess, so they take the site's language, en when none is given. An item beats even
// a sure guess, as "ru" shows in the last column.
constexpr LanguageSiteCase kLanguageSiteCases[] = {
    {"de", "de", "de", "de"}, {"it", "it", "it", "it"},       {"pl", "pl", "pl", "pl"},
    {"cs", "cs", "cs", "cs"}, {"ru", "ru", "ru", "uk"},       {"en", "en", "en", "en"},
    {"short", "en", "fr", "fr"}, {"mixed", "en", "fr", "fr"},
};

TEST(SiteGuidePages, TheLanguageIsTheItemsOrASureGuessElseTheSites) {
    ScratchDir s;
    fs::create_directories(s / "src/items");
    for (const LanguageSiteCase& c : kLanguageSiteCases)
        WriteFile(s / ("src/items/" + std::string(c.guide) + ".guide"), GuideOf(std::string(c.guide) + ".txt"));
    // The runs write to separate folders, so none can keep pages that another made with different
    // words.
    ASSERT_EQ(Site({s / "src", "TO", s / "plain", "-q"}).status, 0);
    ASSERT_EQ(Site({s / "src", "TO", s / "fr", "LANG", "fr", "-q"}).status, 0);
    // The nearest item decides: the folder's, then the guide's own.
    ASSERT_EQ(Site({s / "src", "TO", s / "items", "LANG", "fr", "LANG=" + (s / "src/items/ru.guide") + "=uk", "-q"})
                  .status,
              0);
    for (const LanguageSiteCase& c : kLanguageSiteCases) {
        const std::string page = std::string("items/") + c.guide + ".guide/main.html";
        EXPECT_EQ(LangOf(ReadFile(s / ("plain/" + page))), c.lang) << c.guide;
        EXPECT_EQ(LangOf(ReadFile(s / ("fr/" + page))), c.withDefault) << c.guide;
        EXPECT_EQ(LangOf(ReadFile(s / ("items/" + page))), c.withItem) << c.guide;
    }
    // An item for a folder covers the guides in it: it.guide, guessed as "it" before, now carries
    // the folder's code. The code reaches the page whole, with its region.
    ASSERT_EQ(Site({s / "src", "TO", s / "folder", "LANG", s / "src/items=de-CH", "-q"}).status, 0);
    EXPECT_EQ(LangOf(ReadFile(s / "folder/items/it.guide/main.html")), "de-CH");
}

struct LangItemCase {
    std::vector<std::string> items;
    std::string error;   // what follows "quirlin-site: "
};

TEST(SiteGuidePages, ALangItemThatCannotBeEndsTheRunWithItsReason) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/S.guide", "@database S\n@node Main\nx\n@endnode\n");
    // A code alone is checked with the command line; a path when the run begins.
    for (const char* code : {"e", "english1"}) {
        std::string error;
        EXPECT_FALSE(site::ParseSiteCommand({s / "src", "TO", s / "site", "LANG", code}, error)) << code;
        // ParseSiteCommand hands back the bare reason. The "quirlin-site: " in front appears only
        // when the command is run, as in the loop below.
        EXPECT_EQ(error, std::string("no language code: ") + code + " (LANG " + code + ")");
    }
    // Each case has one thing wrong: the first names a folder that exists with a bad code, the
    // second a good code for a path that does not.
    const std::vector<LangItemCase> cases = {
        {{"LANG=" + (s / "src") + "=x-"}, "no language code: x- (LANG " + (s / "src") + "=x-)"},
        {{"LANG=" + (s / "nowhere") + "=de"}, "no file or folder " + (s / "nowhere") + " (LANG " + (s / "nowhere") + "=de)"},
    };
    // The cases share one scratch folder, so a site left by the first would also fail the second.
    for (const LangItemCase& c : cases) {
        std::vector<std::string> args = {s / "src", "TO", s / "site"};
        args.insert(args.end(), c.items.begin(), c.items.end());
        const test::SiteRunResult run = Site(args);
        EXPECT_EQ(run.status, 10) << c.items.back();
        EXPECT_EQ(run.err, "quirlin-site: " + c.error + "\n");
        EXPECT_FALSE(fs::exists(s / "site")) << c.items.back();
    }
}

struct TagCase {
    const char* code;
    bool tag;
};

// The first part has two or three letters, so "e" and "engl" fail. Further parts follow a hyphen,
// not an underscore, and may not be empty, as "de-" shows; one of nine letters is too long.
// "zh-Hans-CN" shows that there may be more than one.
constexpr TagCase kTagCases[] = {
    {"en", true},  {"deu", true}, {"de-CH", true}, {"zh-Hans-CN", true}, {"e", false},
    {"engl", false}, {"de-", false}, {"de_CH", false}, {"-de", false}, {"de-abcdefghi", false},
};

TEST(SiteGuidePages, ALanguageTagIsTwoOrThreeLettersAndItsParts) {
    for (const TagCase& c : kTagCases)
        EXPECT_EQ(site::IsLanguageTag(c.code), c.tag) << c.code;
}

// ---- The description ----

std::string DescriptionIn(const std::string& page) {
    // The text is taken as it stands in the attribute, up to the next quote. A page without a
    // description gives "(none)", which no test expects.
    std::smatch m;
    return std::regex_search(page, m, std::regex("<meta name=\"description\" content=\"([^\"]*)\">")) ? m[1].str()
                                                                                                      : "(none)";
}

TEST(SiteGuidePages, EachPageIsDescribedByItsOwnWordsElseTheGuidesElseItsTitle) {
    ScratchDir s;
    fs::create_directories(s / "src");
    // The main page has words, and its description keeps the text in bold and the link's label but
    // not the commands around them. The page "empty" has none and falls back to the guide's
    // @description.
    WriteFile(s / "src/D.guide", "@database D\n@description \"The guide of D\"\n@node Main \"Words\"\n"
                                 "@{b}Its@{ub} own @{\"words\" link empty}.\n@endnode\n@node empty \"Empty\"\n\n@endnode\n");
    // Neither words nor @description here, so the node's title is what remains.
    WriteFile(s / "src/E.guide", "@database E\n@node Main \"Only a title\"\n@endnode\n");
    ASSERT_EQ(Site({s / "src", "TO", s / "site", "-q"}).status, 0);
    EXPECT_EQ(DescriptionIn(ReadFile(s / "site/D.guide/main.html")), "Its own words.");
    EXPECT_EQ(DescriptionIn(ReadFile(s / "site/D.guide/empty.html")), "The guide of D");
    EXPECT_EQ(DescriptionIn(ReadFile(s / "site/E.guide/main.html")), "Only a title");
}

struct DescriptionCase {
    std::string words;
    std::string description;
};

TEST(WebPage, ADescriptionIsCutAtAWordNearItsLength) {
    const std::string ten = "abcd efghi";   // ten characters, a blank at the fifth
    std::string longest;
    for (int k = 0; k < 15; ++k)
        longest += ten;
    // The numbers 150 and 144 in the table hold only for this length, so a changed limit stops the
    // test here instead of failing case by case.
    ASSERT_EQ(longest.size(), kDescriptionLength);
    // The 144 comes from the last blank before the cut: blanks stand at 4, 14 and so on up to 144,
    // and the text before that one is kept. Length is counted in characters, not bytes: the last
    // case has 151 characters in 152 bytes, and its result is 144 characters in 145 bytes.
    const std::vector<DescriptionCase> cases = {
        {"", ""},
        {"  A few words.  ", "A few words."},
        {longest, longest},                                    // 150: all of it
        {longest + " more", longest},                          // a blank right after the 150th
        {longest + "x more", longest.substr(0, 144)},          // a word across the cut goes
        {std::string(200, 'x'), std::string(150, 'x')},        // no blank: cut at 150
        {std::string(160, '\xC3') , std::string(150, '\xC3')}, // lead bytes count
        {"\xC3\xA4" + longest.substr(1) + "x", "\xC3\xA4" + longest.substr(1, 143)},   // "ä" counts for one
    };
    for (const DescriptionCase& c : cases)
        EXPECT_EQ(DescriptionOf(c.words), c.description) << c.words;
}

}  // namespace
}  // namespace quirlin
