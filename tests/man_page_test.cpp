// The manual pages as `man` shows them: they render without a warning, fit an
// 80-column terminal, and tell what the programs do: the keyword template and
// every one of its items, the exit statuses, the files, and examples that run.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/option_set.h"
#include "engine/option_table.h"
#include "engine/version.h"
#include "site/site_command.h"
#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::RunProgram;
using test::ScratchDir;

const std::string kManDir = std::string(QUIRLIN_SOURCE_DIR) + "/man/";

// The page as plain text, 80 columns wide, as a user's terminal shows it.
std::string RenderPage(const std::string& file) {
    const std::string env = test::FindOnPath({"env"});
    const std::string man = test::FindOnPath({"man"});
    if (man.empty())
        ADD_FAILURE() << "man is not installed (Debian package man-db)";
    test::CommandResult r =
        RunProgram(env, {"LC_ALL=C", "MANWIDTH=80", man, "--warnings=w", "-l", "-E", "ascii", "-P",
                         "cat", kManDir + file});
    EXPECT_EQ(r.status, 0) << file << "\n" << r.err;
    EXPECT_EQ(r.err, "") << file;
    return r.out;
}

// Section heads stand at the left margin in capitals; their text follows.
std::map<std::string, std::vector<std::string>> Sections(const std::string& text) {
    std::map<std::string, std::vector<std::string>> sections;
    std::istringstream lines(text);
    std::string line, current;
    bool first = true;
    while (std::getline(lines, line)) {
        if (first) {   // the running head
            first = false;
            continue;
        }
        if (!line.empty() && line[0] != ' ')
            current = line;
        else
            sections[current].push_back(line);
    }
    return sections;
}

std::size_t Indent(const std::string& line) {
    const std::size_t at = line.find_first_not_of(' ');
    return at == std::string::npos ? std::string::npos : at;
}

// The tags of a list of options or statuses: the lines indented by 7 columns,
// the body text being indented further. A short tag shares its line with the
// start of the body, two blanks or more after it.
std::vector<std::string> Tags(const std::vector<std::string>& lines) {
    std::vector<std::string> tags;
    for (const std::string& line : lines)
        if (Indent(line) == 7)
            tags.push_back(line.substr(7, line.find("  ", 7) - 7));
    return tags;
}

// The keyword names of the template: "URL=HOMEURL/K" gives URL and HOMEURL.
std::vector<std::vector<std::string>> TemplateItems() {
    std::vector<std::vector<std::string>> items;
    std::istringstream text(KeywordTemplate());
    std::string item;
    while (std::getline(text, item, ',')) {
        item = item.substr(0, item.find('/'));
        std::vector<std::string> names;
        std::istringstream parts(item);
        std::string name;
        while (std::getline(parts, name, '='))
            names.push_back(name);
        items.push_back(names);
    }
    return items;
}

std::set<std::string> Words(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_')
            word += c;
        else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Splits a command line as a shell does, for the double quotes the examples use.
std::vector<std::string> SplitCommand(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

class ManPageTest : public testing::TestWithParam<const char*> {};

TEST_P(ManPageTest, GroffFindsNothingToWarnAbout) {
    const std::string groff = test::FindOnPath({"groff"});
    ASSERT_FALSE(groff.empty()) << "groff is not installed (Debian package groff-base)";
    test::CommandResult r = RunProgram(groff, {"-man", "-ww", "-z", kManDir + GetParam()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_P(ManPageTest, FitsAnEightyColumnTerminalWithTheUsualSections) {
    const std::string text = RenderPage(GetParam());
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_LE(line.size(), 80u) << line;
    const auto sections = Sections(text);
    for (const char* name : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"})
        EXPECT_TRUE(sections.count(name)) << GetParam() << " has no section " << name;
}

// The title line names the version the programs print: "Quirlin 3.7" is
// written once in the code, and the pages are held to it here.
TEST_P(ManPageTest, TitleNamesTheProgramsVersion) {
    const std::string page = test::ReadFile(kManDir + GetParam());
    const std::string title = page.substr(0, page.find('\n'));
    EXPECT_EQ(title.rfind(".TH ", 0), 0u) << title;
    EXPECT_NE(title.find(std::string("\"") + kProductName + "\""), std::string::npos) << title;
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPageTest, testing::Values("quirlin.1", "quirlin-gui.1", "quirlin-site.1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             const std::string page = info.param;
                             return page == "quirlin.1" ? "Command" : page == "quirlin-gui.1" ? "Window" : "Collection";
                         });

TEST(CommandManPage, SynopsisGivesTheTemplateTheParserUses) {
    const auto sections = Sections(RenderPage("quirlin.1"));
    std::string templ;
    for (const std::string& line : sections.at("SYNOPSIS"))
        if (line.find("/A") != std::string::npos || line.find("/K") != std::string::npos ||
            line.find("/S") != std::string::npos)
            templ += line.substr(Indent(line));
    EXPECT_EQ(templ, KeywordTemplate());
}

TEST(CommandManPage, EveryItemOfTheTemplateIsAnOptionWithAllItsNames) {
    const auto sections = Sections(RenderPage("quirlin.1"));
    std::set<std::string> tagged;
    for (const std::string& tag : Tags(sections.at("OPTIONS"))) {
        // "URL address, HOMEURL address": the first word of each part is a name.
        std::istringstream parts(tag);
        std::string part;
        while (std::getline(parts, part, ',')) {
            part = part.substr(part.find_first_not_of(' '));
            tagged.insert(part.substr(0, part.find(' ')));
        }
    }
    for (const auto& names : TemplateItems())
        for (const std::string& name : names)
            EXPECT_TRUE(tagged.count(name)) << name << " is not described under OPTIONS";
    for (const char* extra : {"--help", "--version"})
        EXPECT_TRUE(tagged.count(extra)) << extra;
}

TEST(CommandManPage, ExitStatusesAreThoseTheCommandReturns) {
    const auto sections = Sections(RenderPage("quirlin.1"));
    EXPECT_EQ(Tags(sections.at("EXIT STATUS")), (std::vector<std::string>{"0", "10"}));
    // The two statuses as the command gives them.
    ScratchDir dir;
    test::WriteFile(dir / "a.guide", "@database a\n@node Main\nText\n@endnode\n");
    EXPECT_EQ(test::RunQuirlin({"a.guide"}, dir.path).status, 0);
    EXPECT_EQ(test::RunQuirlin({"missing.guide"}, dir.path).status, 10);
    EXPECT_EQ(test::RunQuirlin({"a.guide", "NOSUCHKEYWORD"}, dir.path).status, 10);
}

TEST(CommandManPage, FilesTellWhereTheIconsAndSettingsLive) {
    const std::set<std::string> words = Words(Joined(Sections(RenderPage("quirlin.1")).at("FILES")));
    for (const char* word : {"main.html", "quirlin-gui.info", "FILE.info", "toc.gif"})
        EXPECT_TRUE(words.count(word)) << word;
}

TEST(CommandManPage, EveryExampleRunsAndWritesItsPages) {
    const auto sections = Sections(RenderPage("quirlin.1"));
    std::set<std::string> keywords;
    int examples = 0;
    for (const std::string& line : sections.at("EXAMPLES")) {
        const std::size_t at = Indent(line);
        if (at == std::string::npos || line.compare(at, 8, "quirlin ") != 0)
            continue;
        ++examples;
        std::vector<std::string> words = SplitCommand(line.substr(at));
        words.erase(words.begin());
        ScratchDir dir;
        std::filesystem::create_directory(dir / "html");
        test::WriteFile(dir / "mydoc.guide", "@database mydoc.guide\n@node Main \"My document\"\n"
                                             "See @{\"the second page\" link Second}.\n@endnode\n"
                                             "@node Second \"The second page\"\nText.\n@endnode\n");
        test::CommandResult r = test::RunQuirlin(words, dir.path);
        EXPECT_EQ(r.status, 0) << line << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << line;
        const bool msdos = std::find(words.begin(), words.end(), "MSDOS") != words.end();
        EXPECT_TRUE(test::FileExists(dir / (msdos ? "html/main.htm" : "html/main.html"))) << line;
        for (const std::string& word : words)
            keywords.insert(word.substr(0, word.find('=')));
    }
    EXPECT_GE(examples, 4);
    for (const char* shown : {"TO", "SINGLEFILE", "IMAGES", "CSS"})
        EXPECT_TRUE(keywords.count(shown)) << "no example uses " << shown;
}

TEST(WindowManPage, TooltypesAreTheLongKeywordsThatIconsHold) {
    const auto sections = Sections(RenderPage("quirlin-gui.1"));
    const std::set<std::string> words = Words(Joined(sections.at("TOOLTYPES")));
    // Every long keyword is named: as a tooltype, or among those that have none.
    for (const auto& names : TemplateItems())
        EXPECT_TRUE(words.count(names.back())) << names.back() << " is not named under TOOLTYPES";
}

TEST(WindowManPage, ExitStatusesAndTheProgramIcon) {
    const auto sections = Sections(RenderPage("quirlin-gui.1"));
    EXPECT_EQ(Tags(sections.at("EXIT STATUS")), (std::vector<std::string>{"0", "10", "20"}));
    const std::set<std::string> files = Words(Joined(sections.at("FILES")));
    EXPECT_TRUE(files.count("quirlin-gui.info"));
    EXPECT_TRUE(files.count("FILE.info"));
    for (const char* menu : {"Save As...", "Save As Defaults", "About...", "Quit"})
        EXPECT_NE(Joined(sections.at("MENUS")).find(menu), std::string::npos) << menu;
}

// --- the manual guide, which the package installs and the window converts ------

const std::string kManualGuide = std::string(QUIRLIN_SOURCE_DIR) + "/examples/quirlin.guide";

// The items of quirlin-site's own, as its usage text lists them before the
// options it shares with quirlin: "-j N, JOBS/K/N" gives -j and JOBS. SOURCE
// stands for the sources, no keyword.
std::vector<std::string> SiteItemNames() {
    std::vector<std::string> names;
    std::istringstream lines(site::SiteUsageText());
    std::string line;
    std::getline(lines, line);   // the synopsis, two lines
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("OPTIONS", 0) != 0) {
        if (line.size() < 2 || line[0] != '\t' || line[1] == '\t')
            continue;
        std::istringstream parts(line.substr(1, line.find('\t', 1) - 1));
        std::string part;
        while (std::getline(parts, part, ',')) {
            part = part.substr(part.find_first_not_of(' '));
            const std::string name = part.substr(0, part.find_first_of("/ "));
            if (name != "SOURCE")
                names.push_back(name);
        }
    }
    return names;
}

TEST(ManualGuide, ShowsTheWholeTemplateTheParserUses) {
    const std::string guide = test::ReadFile(kManualGuide);
    const std::string intro = "The arguments follow this keyword template:\n\n";
    const std::size_t at = guide.find(intro);
    ASSERT_NE(at, std::string::npos);
    std::istringstream lines(guide.substr(at + intro.size()));
    std::string line, templ;
    while (std::getline(lines, line) && !line.empty())
        templ += line.substr(Indent(line));
    EXPECT_EQ(templ, KeywordTemplate());
}

TEST(ManualGuide, NamesEveryOptionOfBothCommandsAndTheViewer) {
    const std::set<std::string> words = Words(test::ReadFile(kManualGuide));
    for (const auto& names : TemplateItems())
        for (const std::string& name : names)
            EXPECT_TRUE(words.count(name)) << name << " of quirlin is not in the manual guide";
    const std::vector<std::string> site = SiteItemNames();
    EXPECT_GE(site.size(), 7u) << site::SiteUsageText();
    for (const std::string& name : site)
        EXPECT_TRUE(words.count(name)) << name << " of quirlin-site is not in the manual guide";
    for (const char* name : {"quirlin-site", "quirlin-gui", "--view", "--help", "--version", "NOHTML/S"})
        EXPECT_TRUE(words.count(name) || test::ReadFile(kManualGuide).find(name) != std::string::npos) << name;
}

// The window converts the manual in the full format and the package's
// readers in the first one: neither may warn.
TEST(ManualGuide, ConvertsWithoutAWarningInEitherFormat) {
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"FULLFORMAT"}, {"FULLFORMAT", "CHARSET=AUTO"}}) {
        ScratchDir pages;
        std::vector<std::string> args = {kManualGuide, "TO", pages.path};
        args.insert(args.end(), extra.begin(), extra.end());
        const test::CommandResult r = test::RunQuirlin(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
        EXPECT_TRUE(test::FileExists(pages / "main.html"));
    }
}

}  // namespace
}  // namespace quirlin
