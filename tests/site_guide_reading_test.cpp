// One reader of a guide: what kind each line is and what a node is called, and
// the collection's first look at a guide agreeing with what the engine's scan
// and page pass make of it, on every real guide of the shared corpus and on the
// test data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "engine/conversion_run.h"
#include "engine/guide_reader.h"
#include "engine/guide_scanner.h"
#include "engine/option_set.h"
#include "engine/page_names.h"
#include "site/site_catalog.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Checks the reading of guides at three levels: the kind of a single line, the name on a node
// line, and the facts the site gathers about a whole guide. For the last, ExpectSiteAgrees sets
// ReadGuideFacts against EngineReading, which scans the guide and then converts it into a scratch
// folder. The engine's pages are taken from its console output, so the comparison depends on the
// wording of those lines and on names being put through ConsoleName. Both sides get the same
// options, with and without FULLFORMAT.
struct KindCase {
    const char* line;
    LineKind kind;
};

// Several rows are near misses. "@nodes" and "@titles" only begin with a known word, and "@node"
// and "@macro" with nothing after them count as OtherCommand. "@{b}" opens with the command sign
// but is text.
constexpr KindCase kKindCases[] = {
    {"plain text\n", LineKind::Body},
    {"@{b}bold@{ub}\n", LineKind::Body},
    {"\n", LineKind::Body},
    {"@node Main \"Title\"\n", LineKind::Node},
    {"@node\tOther\n", LineKind::Node},
    {"@NODE main\n", LineKind::Node},
    {"@nodes x\n", LineKind::OtherCommand},
    {"@node\n", LineKind::OtherCommand},
    {"@endnode\n", LineKind::EndNode},
    {"@ENDNODE trailing\n", LineKind::EndNode},
    {"@prev\tA\n", LineKind::Prev},
    {"@next B\n", LineKind::Next},
    {"@toc C\n", LineKind::Toc},
    {"@index D\n", LineKind::Index},
    {"@help E\n", LineKind::Help},
    {"@title \"F\"\n", LineKind::Title},
    {"@titles x\n", LineKind::OtherCommand},
    {"@wordwrap\n", LineKind::WordWrap},
    {"@SmartWrap\n", LineKind::SmartWrap},
    {"@macro bold \"@{b}$1@{ub}\"\n", LineKind::Macro},
    {"@macro\n", LineKind::OtherCommand},
    {"@tabsize 4\n", LineKind::TabSize},
    {"@(c) 1994\n", LineKind::Copyright},
    {"@author\tAnn\n", LineKind::Author},
    {"@$VER: x 1.0\n", LineKind::Version},
    {"@database x.guide\n", LineKind::Database},
    {"@master x\n", LineKind::Master},
    {"@keywords a b\n", LineKind::Keywords},
    {"@description d\n", LineKind::Description},
    {"@remark nothing\n", LineKind::OtherCommand},
};

class LineKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(LineKindTest, IsToldApart) {
    EXPECT_EQ(ClassifyLine(GetParam().line).kind, GetParam().kind) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineKindTest, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) {
                             // The line's letters and digits: "nodeMain", "ENDNODEtrailing".
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names. The cast keeps a negative char from reaching isalnum, where
                             // it would be undefined.
                             for (const char* p = info.param.line; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             // The index keeps names apart when two lines leave the same letters,
                             // and the fallback serves the line that is just a newline: it becomes
                             // "Empty_2".
                             return (name.empty() ? std::string("Empty") : name) + "_" +
                                    std::to_string(info.index);
                         });

struct NameCase {
    const char* text;     // after the command word
    const char* name;
    // An empty name is missing only if the text ends before one starts: " " is missing, while "
    // \n" gives an empty name that is not.
    bool quoted, missing;
    // What is left for the title. A blank that ends an unquoted name is used up, as in "x\ty",
    // which leaves "y\n"; after a closing quote the blank stays, as in " title\n".
    const char* after;
};

constexpr NameCase kNameCases[] = {
    {" Main \"The title\"\n", "Main", false, false, "\"The title\"\n"},
    {"\tOther\n", "Other", false, false, ""},
    {" \"Two words\" title\n", "Two words", true, false, " title\n"},
    {" \"unclosed\n", "unclosed", true, false, ""},
    {"  x\ty\n", "x", false, false, "y\n"},
    {" ", "", false, true, ""},
    {" \"", "", true, true, ""},
    {" \n", "", false, false, ""},
};

TEST(NodeNameTest, IsReadAsWritten) {
    for (const NameCase& c : kNameCases) {
        const NodeName name = ReadNodeName(c.text);
        EXPECT_EQ(name.text, c.name) << c.text;
        EXPECT_EQ(name.quoted, c.quoted) << c.text;
        EXPECT_EQ(name.missing, c.missing) << c.text;
        EXPECT_STREQ(name.after, c.after) << c.text;
    }
}

/// What the engine makes of a guide: the scan's nodes, and the pages (with
/// titles) that the page pass lists with VERBATIM.
struct EngineView {
    std::size_t nodes = 0;
    std::string firstNodeTitle;   // the first node's own @title
    // Filled in pairs: titles[i] belongs to pages[i], in the order the engine lists them.
    std::vector<std::string> pages, titles;
};

// The options are taken by value because the conversion below needs settings of its own, which
// must not reach the caller's set.
EngineView EngineReading(const std::string& guide, OptionSet options) {
    EngineView view;
    RunConsole quiet;
    quiet.progress = false;
    std::string console;
    // The lambda holds a reference to console, so what the scan and the conversion write lands in
    // one string.
    quiet.write = [&console](std::string_view text) { console.append(text); };
    quiet.message = [](const std::string&) {};
    {
        // The scan's Run lives in a block of its own and is gone before RunConversion starts. What
        // is needed from its nodes is therefore copied into view inside the block.
        Run run(options, quiet);
        sys::FileHandle file = sys::Open(guide.c_str(), sys::MODE_OLDFILE);
        if (file && ScanGuide(*file, run)) {
            for (const NodeEntry* node = run.nodes.head; node; node = node->successor)
                ++view.nodes;
            if (run.nodes.head)
                view.firstNodeTitle = run.nodes.head->title;
        }
        if (file)
            sys::Abandon(file);
    }
    ScratchDir drawer;
    // FILE and TO point into guide and drawer.path without owning them, so both strings must stay
    // alive and unchanged until the conversion returns.
    options.FILE = guide.c_str();
    options.TO = drawer.path.c_str();
    // The lines parsed below are listed only with VERBATIM.
    options.VERBATIM = 1;
    options.NOWARN = 1;
    // Drops what the scan wrote, so that only lines of the conversion are parsed.
    console.clear();
    (void)RunConversion(options, quiet);  // a run that stops still lists the pages it made, which is what is compared
    // For "Creating page 'main.html' (Title: 'First')" the name starts at 15 and ends at 24. The
    // title starts 11 further on, at 35, and ends at 40, which gives "First".
    const std::string opening = "Creating page '", middle = "' (Title: '";
    for (std::size_t at = console.find(opening); at != std::string::npos; at = console.find(opening, at + 1)) {
        const std::size_t nameStart = at + opening.size();
        const std::size_t nameEnd = console.find(middle, nameStart);
        // The end is sought as quote, parenthesis and newline together, so an apostrophe inside a
        // title does not cut it short.
        const std::size_t lineEnd = console.find("')\n", nameEnd);
        if (nameEnd == std::string::npos || lineEnd == std::string::npos)
            break;
        view.pages.push_back(console.substr(nameStart, nameEnd - nameStart));
        view.titles.push_back(console.substr(nameEnd + middle.size(), lineEnd - nameEnd - middle.size()));
    }
    return view;
}

void ExpectSiteAgrees(const std::string& guide, const OptionSet& options) {
    SCOPED_TRACE(guide + (options.FULLFORMAT ? " with FULLFORMAT" : ""));
    const std::optional<site::GuideFacts> facts = site::ReadGuideFacts(guide, options);
    // A failed ASSERT leaves this helper only; the caller's loop goes on with the next guide.
    ASSERT_TRUE(facts.has_value());
    const EngineView engine = EngineReading(guide, options);

    // The engine's names were read off its console, so the site's go through ConsoleName to be
    // comparable. As sets, the two sides may differ in order here; the first page is compared by
    // itself below.
    std::set<std::string> sitePages;
    for (const std::string& page : facts->Pages())
        sitePages.insert(ConsoleName(page));
    const std::set<std::string> enginePages(engine.pages.begin(), engine.pages.end());
    EXPECT_EQ(sitePages, enginePages);
    // Every node has a page, or shares one with an earlier node.
    EXPECT_GE(engine.nodes, engine.pages.size());
    EXPECT_LE(sitePages.size(), engine.nodes);
    // A guide without pages must have no first page either. The return is needed too: front() on
    // an empty vector is undefined.
    if (engine.pages.empty()) {
        EXPECT_TRUE(facts->firstPage.empty());
        return;
    }
    EXPECT_EQ(ConsoleName(facts->firstPage), engine.pages.front());
    // The page's title is the node line's; a node line without one takes the
    // node's @title, which the first look does not read, else none (with
    // FULLFORMAT the node's name, which the first look takes too).
    const std::string& title = engine.titles.front();
    // If the first node has no title on its line but an @title "Intro", the engine reports "Intro"
    // and the comparison is skipped. Any other title that is not empty must match.
    if (!title.empty() && (engine.firstNodeTitle.empty() || title != ConsoleName(engine.firstNodeTitle))) {
        EXPECT_EQ(ConsoleName(facts->firstTitle), title);
    }
}

std::vector<std::string> GuidesIn(const fs::path& folder) {
    std::vector<std::string> guides;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && site::IsGuideFile(entry.path().string()))
            guides.push_back(entry.path().string());
    // The order of a directory_iterator is unspecified; sorting makes the runs, and the order of
    // their failures, repeatable.
    std::sort(guides.begin(), guides.end());
    return guides;
}

TEST(SiteGuideReadingTest, AgreesWithTheEngineOnTheTestData) {
    std::vector<std::string> guides = GuidesIn(QUIRLIN_TEST_DATA);
    // With no guides the loop would check nothing and the test would pass.
    ASSERT_FALSE(guides.empty());
    for (const std::string& guide : guides) {
        ExpectSiteAgrees(guide, OptionSet{});
        // A second pass, because FULLFORMAT changes which title a node without one receives.
        OptionSet full;
        full.FULLFORMAT = 1;
        ExpectSiteAgrees(guide, full);
    }
}

TEST(SiteGuideReadingTest, AgreesWithTheEngineOnEveryCorpusGuide) {
    QUIRLIN_SKIP_WITHOUT_SHARED("corpus/guides");
    for (const std::string& guide : GuidesIn(test::SharedPath("corpus/guides"))) {
        ExpectSiteAgrees(guide, OptionSet{});
        OptionSet full;
        full.FULLFORMAT = 1;
        ExpectSiteAgrees(guide, full);
    }
}

TEST(SiteGuideReadingTest, NodeLineWithATabAfterTheWordHasItsPage) {
    ScratchDir folder;
    const std::string guide = folder / "tab.guide";
    // Three spellings of a node line: a blank after the word, a tab after it, and capitals with a
    // quoted name and no title.
    test::WriteFile(guide,
                    "@database tab.guide\n"
                    "@node Main \"First\"\nText\n@endnode\n"
                    "@node\tOther\t\"Second\"\nMore\n@endnode\n"
                    "@NODE \"Two Words\"\nLast\n@endnode\n");
    const std::optional<site::GuideFacts> facts = site::ReadGuideFacts(guide, OptionSet{});
    ASSERT_TRUE(facts.has_value());
    // Compared as a list, so the order of the nodes counts. Names are lowered and the blank
    // becomes an underscore: "Two Words" gives two_words.html.
    EXPECT_EQ(facts->Pages(), (std::vector<std::string>{"main.html", "other.html", "two_words.html"}));
    EXPECT_EQ(facts->firstTitle, "First");
    ExpectSiteAgrees(guide, OptionSet{});
}

}  // namespace
}  // namespace quirlin
