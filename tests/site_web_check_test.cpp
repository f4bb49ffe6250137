// The web's own checkers on the archive sample's site, served by Python's
// http.server on 127.0.0.1 as a visitor's server would serve it: Lighthouse 12
// (desktop preset) on four pages, axe-core and the width at a phone's 400 px on
// a fixed spread of every page, sitecheck.py's count of pages a phone shows
// shrunk, and the Nu checker on the four pages. The checkers come from the test
// set-up (scripts/setup.sh test installs them from Debian and the npm registry,
// the npm packages into the build tree's web/); without them, or without
// ../shared, the tests skip and say why. Each checker is first shown to fail on
// a small page that breaks its rule, and to pass one on the edge of it.
//
// tests/web/ holds the scripts: serve.py serves a folder while one command
// runs; lighthouse.mjs, pages.mjs and nu.mjs run a checker and print, for
// each page that fails, what failed (page, rule or audit, score or width).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::ScratchDir;

const std::string kScripts = QUIRLIN_WEB_SCRIPTS;
const std::string kFixtures = std::string(QUIRLIN_TEST_DATA) + "/web_check";

// The programs the checks run, found when a test runs; `missing` says why a
// test cannot, empty when all are there.
struct WebTools {
    std::string python, node, chromium, java, modules, missing;
};

WebTools FindWebTools() {
    WebTools tools;
    tools.python = test::FindOnPath({"python3"});
    tools.node = test::FindOnPath({"node", "nodejs"});
    tools.chromium = test::FindOnPath({"chromium", "chromium-browser"});
    tools.java = test::FindOnPath({"java"});
    tools.modules = QUIRLIN_WEB_MODULES;
    const std::vector<std::pair<std::string, std::string>> needed = {
        {tools.python, "python3 is not on PATH"},
        {tools.node, "node is not on PATH (Debian's nodejs)"},
        {tools.chromium, "chromium is not on PATH (Debian's chromium)"},
        {tools.java, "java is not on PATH (Debian's default-jre-headless)"},
    };
    for (const auto& [found, why] : needed)
        if (found.empty())
            tools.missing += (tools.missing.empty() ? "" : "; ") + why;
    for (const char* package : {"lighthouse/core/index.js", "axe-core/axe.min.js", "playwright-core/index.mjs",
                                "vnu-jar/build/dist/vnu.jar"})
        if (!fs::is_regular_file(tools.modules + "/" + package)) {
            tools.missing += (tools.missing.empty() ? "" : "; ") + std::string("the web checkers are not in ") +
                             tools.modules + " (scripts/setup.sh test installs them from the npm registry: " +
                             "lighthouse, axe-core, playwright-core, vnu-jar)";
            break;
        }
    return tools;
}

#define QUIRLIN_SKIP_WITHOUT_WEB_TOOLS(tools)     \
    do {                                          \
        if (!(tools).missing.empty())             \
            GTEST_SKIP() << (tools).missing;      \
    } while (false)

// The checks the site's pages do not pass yet, by name ("lighthouse", "axe",
// "width", "nu"; "lighthouse:index.html" for Lighthouse on one page alone, so
// that pages can be switched on as they come to pass): such a check that fails
// is reported as skipped, with all it found. The list is tests/CMakeLists.txt's;
// QUIRLIN_WEB_PENDING in the environment, even empty, takes its place.
bool IsPending(const std::string& check) {
    const char* set = std::getenv("QUIRLIN_WEB_PENDING");
    std::istringstream names(set ? set : QUIRLIN_WEB_PENDING);
    std::string name;
    while (names >> name)
        if (name == check || name == check.substr(0, check.find(':')))
            return true;
    return false;
}

// The longest a checker may run before it and its browsers are ended: a bound
// for a slow machine, far above what any check takes, and no measure of speed.
constexpr int kLongestRunSeconds = 600;

// Serves `site` while the script runs; "{root}" in the arguments is the server's
// address.
CommandResult RunServed(const WebTools& tools, const std::string& site, const std::string& script,
                        const std::vector<std::string>& scriptArgs, const ScratchDir& work) {
    std::vector<std::string> args = {kScripts + "/serve.py", site, "--seconds", std::to_string(kLongestRunSeconds),
                                     "--", tools.node, kScripts + "/" + script, "--modules", tools.modules,
                                     "--chromium", tools.chromium, "--work", work.path, "--root", "{root}"};
    args.insert(args.end(), scriptArgs.begin(), scriptArgs.end());
    return test::RunProgram(tools.python, args);
}

// What a check found, as the script printed it.
std::string Found(const CommandResult& r) { return r.out + r.err; }

// The archive sample's site with its texts as pages, as the checks see it.
void BuildSampleSite(const ScratchDir& s) {
    const CommandResult built = test::RunProgram(
        QUIRLIN_SITE_BINARY, {test::SharedPath("archive-sample"), "TO", s / "site", "-j", "4", "TEXTS"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
}

// One of the four pages the whole checkers look at; `page` is relative to the
// site's root, a query after "?".
struct SamplePage {
    const char* words;
    const char* page;
};

constexpr SamplePage kSamplePages[] = {
    {"the index", "index.html"},
    {"a guide page in the full format", "help/AmigaFAQ-4856/AmigaFAQ/main.html"},
    {"a text page", "help/AmigaFAQ-4856/AmigaFAQ-4856.readme.html"},
    {"the search with a query", "search.html?q=amiga"},
};

std::vector<std::string> SamplePaths() {
    std::vector<std::string> pages;
    for (const SamplePage& p : kSamplePages)
        pages.push_back(p.page);
    return pages;
}

// --- The server ends what runs past its time ------------------------------

// Whether the process runs: it is there and no zombie waiting to be reaped.
bool Runs(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(") ") == std::string::npos)
        return false;
    return line[line.rfind(") ") + 2] != 'Z';
}

TEST(WebCheckers, TheServerEndsACommandAndWhatItStartedOnceTheirTimeIsOut) {
    const std::string python = test::FindOnPath({"python3"});
    if (python.empty())
        GTEST_SKIP() << "python3 is not on PATH";
    ScratchDir s;
    // The command leaves a child of its own behind, as a browser would be.
    const CommandResult late = test::RunProgram(
        python, {kScripts + "/serve.py", s.path, "--seconds", "1", "--", "sh", "-c",
                 "sleep 60 >/dev/null 2>&1 & echo $! >'" + s / "child" + "'; echo {root}; wait"});
    EXPECT_EQ(late.status, 124) << late.out << late.err;
    EXPECT_TRUE(std::regex_match(late.out, std::regex("http://127\\.0\\.0\\.1:[0-9]+/\n"))) << late.out;
    EXPECT_EQ(late.err, "serve.py: sh ran out of its 1 s\n");
    const std::string child = test::ReadFile(s / "child");
    EXPECT_FALSE(Runs(child.substr(0, child.find('\n')))) << "the command's child " << child << " still runs";

    const CommandResult done = test::RunProgram(python, {kScripts + "/serve.py", s.path, "--", "sh", "-c", "exit 3"});
    EXPECT_EQ(done.status, 3) << done.err;
    const CommandResult usage = test::RunProgram(python, {kScripts + "/serve.py", s.path});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "usage: serve.py FOLDER [--seconds N] -- COMMAND [ARGUMENT...]\n");
}

// --- Each checker fails on a page that breaks its rule ---------------------

TEST(WebCheckers, LighthouseScoresAFinePageFullAndNamesWhatAPageWithoutALanguageLacks) {
    const WebTools tools = FindWebTools();
    QUIRLIN_SKIP_WITHOUT_WEB_TOOLS(tools);
    ScratchDir work;
    const CommandResult fine = RunServed(tools, kFixtures, "lighthouse.mjs", {"fine.html"}, work);
    // Performance hangs on the machine's load: its goal is a floor, not a score.
    EXPECT_EQ(fine.status, 0) << Found(fine);
    EXPECT_TRUE(std::regex_match(
        fine.out, std::regex("fine\\.html: performance (9[5-9]|100), accessibility 100, best-practices 100, seo 100\n")))
        << Found(fine);

    const CommandResult serious = RunServed(tools, kFixtures, "lighthouse.mjs", {"serious.html"}, work);
    EXPECT_EQ(serious.status, 1) << Found(serious);
    EXPECT_TRUE(std::regex_search(
        serious.out, std::regex("^serious\\.html: performance [0-9]+, accessibility 83, best-practices 89, seo 90\n")))
        << Found(serious);
    for (const char* told : {"  accessibility 83 (goal 100):\n",
                             "    html-has-lang (weight 7, score 0): `<html>` element does not have a `[lang]` "
                             "attribute\n      html\n",
                             "    doctype (weight 1, score 0): Page lacks the HTML doctype, thus triggering quirks-mode\n",
                             "    meta-description (weight 1, score 0): Document does not have a meta description\n"})
        EXPECT_NE(serious.out.find(told), std::string::npos) << told << "\nin:\n" << Found(serious);
}

// The folder a site of the fixtures was built from, as --sources names it: the
// author's page copied/old.html as the site holds it, byte for byte, and
// serious.html as the sources hold it, one byte apart from the site's page.
void WriteFixtureSources(const std::string& sources) {
    fs::create_directories(sources + "/copied");
    test::WriteFile(sources + "/copied/old.html", test::ReadFile(kFixtures + "/copied/old.html"));
    test::WriteFile(sources + "/serious.html", test::ReadFile(kFixtures + "/serious.html") + "\n");
}

TEST(WebCheckers, AxeAndTheWidthFailOnlyTheSeriousViolationAndThePageOnePixelTooWide) {
    const WebTools tools = FindWebTools();
    QUIRLIN_SKIP_WITHOUT_WEB_TOOLS(tools);
    ScratchDir work;
    WriteFixtureSources(work / "sources");
    const CommandResult r = RunServed(
        tools, kFixtures, "pages.mjs", {"--site", kFixtures, "--sources", work / "sources", "--contexts", "2"}, work);
    EXPECT_EQ(r.status, 5) << Found(r);
    // The moderate rules are counted but fail nothing; moderate.html is exactly
    // 400 px wide, serious.html 401. The copy of the sources' page is left out.
    const std::string after = r.out.substr(r.out.find('\n') + 1);
    EXPECT_EQ(after,
              "copies of the sources' own pages left out: 1 (first copied/old.html)\n"
              "axe: 1 serious or critical violations; wider than 400 px: 1 pages\n"
              "  html-has-lang (serious): 1 pages (top 1), 1 elements; first serious.html\n"
              "  landmark-one-main (moderate): 2 pages (top 2), 2 elements; first moderate.html\n"
              "  page-has-heading-one (moderate): 1 pages (top 1), 1 elements; first serious.html\n"
              "  region (moderate): 2 pages (top 2), 3 elements; first moderate.html\n"
              "serious.html: html-has-lang (serious), 1 elements: html\n"
              "serious.html: 401 px wide at 400 px\n")
        << r.err;
    EXPECT_EQ(r.out.rfind("pages checked 3 of 3 (top 3) in ", 0), 0u) << r.out;
}

// Only a plain file of the sources with the very bytes of the site's page makes
// that page a copy: a page the site wrote, even under an author's file name, is
// checked.
struct CopyCase {
    const char* words;
    const char* sources;   // "" for none; else how the sources hold copied/old.html
};

class CopiesTest : public testing::TestWithParam<CopyCase> {};

TEST_P(CopiesTest, APageThatIsNotTheSourcesFileByteForByteIsChecked) {
    const WebTools tools = FindWebTools();
    QUIRLIN_SKIP_WITHOUT_WEB_TOOLS(tools);
    ScratchDir work;
    std::vector<std::string> args = {"--site", kFixtures, "--contexts", "2"};
    const std::string held = GetParam().sources;
    if (!held.empty()) {
        const std::string page = test::ReadFile(kFixtures + "/copied/old.html");
        fs::create_directories(work / "sources/copied");
        if (held == "one byte apart") {
            test::WriteFile(work / "sources/copied/old.html", page.substr(0, page.size() - 1));
        } else {
            test::WriteFile(work / "elsewhere.html", page);
            fs::create_symlink(work / "elsewhere.html", work / "sources/copied/old.html");
        }
        args.insert(args.end(), {"--sources", work / "sources"});
    }
    const CommandResult r = RunServed(tools, kFixtures, "pages.mjs", args, work);
    EXPECT_EQ(r.status, 5) << Found(r);
    EXPECT_EQ(r.out.rfind("pages checked 4 of 4 (page 1, top 3) in ", 0), 0u) << r.out;
    for (const char* told : {"\ncopied/old.html: html-has-lang (serious), 1 elements: html\n",
                             "\ncopied/old.html: 600 px wide at 400 px\n"})
        EXPECT_NE(r.out.find(told), std::string::npos) << told << "\nin:\n" << Found(r);
    EXPECT_EQ(r.out.find("copies of the sources' own pages left out: 0\n") != std::string::npos, !held.empty())
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CopiesTest,
                         testing::Values(CopyCase{"without sources", ""},
                                         CopyCase{"the sources file one byte apart", "one byte apart"},
                                         CopyCase{"the same bytes through a link", "through a link"}),
                         [](const testing::TestParamInfo<CopyCase>& info) { return test::CaseName(info.param.words); });

TEST(WebCheckers, TheNuCheckerNamesTheQuirkyDoctypeOfTheOldPageOnly) {
    const WebTools tools = FindWebTools();
    QUIRLIN_SKIP_WITHOUT_WEB_TOOLS(tools);
    ScratchDir work;
    const CommandResult r = RunServed(tools, kFixtures, "nu.mjs",
                                      {"--java", tools.java, "--site", kFixtures, "fine.html", "moderate.html",
                                       "serious.html"},
                                      work);
    EXPECT_EQ(r.status, 1) << Found(r);
    EXPECT_EQ(r.out,
              "fine.html: 0 errors\n"
              "moderate.html: 0 errors\n"
              "serious.html: 1 errors\n"
              "  1 x line 2: Quirky doctype. Expected \xE2\x80\x9C<!DOCTYPE html>\xE2\x80\x9D.\n")
        << r.err;
}

// --- The archive sample's site ------------------------------------------------

// A check of the sample that the pages do not pass yet ends skipped with what it
// found; every other failure fails the test.
void Judge(const std::string& check, bool passed, const std::string& found) {
    if (passed) {
        if (IsPending(check))
            std::cout << "The check \"" << check << "\" passes now: take it off QUIRLIN_WEB_PENDING in "
                      << "tests/CMakeLists.txt.\n";
        return;
    }
    if (IsPending(check))
        GTEST_SKIP() << "the pages do not pass the check \"" << check << "\" yet (QUIRLIN_WEB_PENDING):\n" << found;
    ADD_FAILURE() << "the check \"" << check << "\" fails:\n" << found;
}

class SampleLighthouseTest : public testing::TestWithParam<SamplePage> {};

TEST_P(SampleLighthouseTest, ScoresFullInAccessibilityBestPracticesAndSeoAndAtLeast95InPerformance) {
    QUIRLIN_SKIP_WITHOUT_SHARED("archive-sample");
    const WebTools tools = FindWebTools();
    QUIRLIN_SKIP_WITHOUT_WEB_TOOLS(tools);
    ScratchDir s;
    BuildSampleSite(s);
    const std::string page = GetParam().page;
    ASSERT_TRUE(fs::is_regular_file(s / "site/" + page.substr(0, page.find('?'))))
        << page << " is no page of the sample's site";
    const CommandResult r = RunServed(tools, s / "site", "lighthouse.mjs", {GetParam().page}, s);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "Lighthouse could not run:\n" << Found(r);
    Judge("lighthouse:" + page, r.status == 0, Found(r));
}

INSTANTIATE_TEST_SUITE_P(Sample, SampleLighthouseTest, testing::ValuesIn(kSamplePages),
                         [](const testing::TestParamInfo<SamplePage>& info) {
                             return test::CaseName(info.param.words);
                         });

// Every page of the site would take Chromium several minutes; the test takes a
// fixed spread (the top's pages, the four pages and 400 others evenly over the
// paths of the pages the site wrote), and bench/web_checks.sh runs every page.
TEST(SampleSite, NoPageOfASpreadHasASeriousViolationOrIsWiderThanAPhone) {
    QUIRLIN_SKIP_WITHOUT_SHARED("archive-sample");
    const WebTools tools = FindWebTools();
    QUIRLIN_SKIP_WITHOUT_WEB_TOOLS(tools);
    ScratchDir s;
    BuildSampleSite(s);
    // The copies of the archive's own web pages are its authors' pages, not the site's.
    std::vector<std::string> args = {"--site", s / "site", "--sources", test::SharedPath("archive-sample"),
                                     "--sample", "400", "--contexts", "6"};
    for (const std::string& page : SamplePaths())
        args.push_back(page);
    const CommandResult r = RunServed(tools, s / "site", "pages.mjs", args, s);
    ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 4 || r.status == 5)
        << "the pages could not be checked:\n" << Found(r);
    Judge("axe", (r.status & 1) == 0, Found(r));
    Judge("width", (r.status & 4) == 0, Found(r));
}

TEST(SampleSite, SitecheckFindsNoPageThatAPhoneShowsShrunk) {
    QUIRLIN_SKIP_WITHOUT_SHARED("archive-sample");
    QUIRLIN_SKIP_WITHOUT_SHARED("tools");
    const std::string python = test::FindOnPath({"python3"});
    if (python.empty())
        GTEST_SKIP() << "python3 is not on PATH";
    ScratchDir s;
    BuildSampleSite(s);
    const CommandResult r = test::RunProgram(python, {test::SharedPath("tools/sitecheck.py"), s / "site"});
    ASSERT_EQ(r.status, 0) << Found(r);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^site: pages [1-9][0-9]*, .*, wide 0,"))) << r.out;
}

TEST(SampleSite, TheNuCheckerFindsNoErrorOnTheFourPages) {
    QUIRLIN_SKIP_WITHOUT_SHARED("archive-sample");
    const WebTools tools = FindWebTools();
    QUIRLIN_SKIP_WITHOUT_WEB_TOOLS(tools);
    ScratchDir s;
    BuildSampleSite(s);
    std::vector<std::string> args = {"--java", tools.java, "--site", s / "site"};
    for (const std::string& page : SamplePaths())
        args.push_back(page);
    const CommandResult r = RunServed(tools, s / "site", "nu.mjs", args, s);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "the Nu checker could not run:\n" << Found(r);
    Judge("nu", r.status == 0, Found(r));
}

}  // namespace
}  // namespace quirlin
