// A guide saved with a UTF-8 byte-order mark before "@database": the shell
// command and the site read it as the same guide without the mark, and under
// CHARSET=AUTO as UTF-8, whatever its bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/guide_reader.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr const char* kMark = "\xEF\xBB\xBF";

std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
    return files;
}

struct GuideStartCase {
    const char* name;
    std::string head;
    bool guide;
};

const GuideStartCase kGuideStartCases[] = {
    {"Plain", "@database x", true},
    {"Capitals", "@DATABASE", true},
    {"MarkFirst", std::string(kMark) + "@database", true},
    {"MarkAndTheWordOnly", std::string(kMark) + "@Database", true},
    {"MarkAndTheWordCut", std::string(kMark) + "@databas", false},
    {"TwoMarks", std::string(kMark) + kMark + "@database", false},
    {"MarkCutShort", "\xEF\xBB@database", false},
    {"BlankAfterTheMark", std::string(kMark) + " @database", false},
    {"MarkAlone", kMark, false},
};

class GuideStartTest : public testing::TestWithParam<GuideStartCase> {};

TEST_P(GuideStartTest, IsTheDatabaseWordAfterOneMarkAtMost) {
    const GuideStartCase& c = GetParam();
    EXPECT_EQ(IsGuideStart(c.head.data(), static_cast<long>(c.head.size())), c.guide);
}
INSTANTIATE_TEST_SUITE_P(Heads, GuideStartTest, testing::ValuesIn(kGuideStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A guide with a mark and its twin without one, converted with the same
// options: the twin's CHARSET says what the marked guide must be read as.
struct MarkedGuideCase {
    const char* name;
    std::string body;                 // the guide after the mark
    std::vector<std::string> options; // of the marked guide's run
    std::vector<std::string> twin;    // of the unmarked twin's run
};

const std::string kUtf8Guide =
    "@database Marked\n@$VER: Marked 1.2\n@node Main \"K\xC3\xB6nig\"\nStra\xC3\x9F" "e @{b}fett@{ub} www.orvandel.example\n"
    "@{\"Two\" link Two}\n@endnode\n@node Two\n\xE2\x82\xAC\n@endnode\n";
// Valid UTF-8 but for one byte: without a mark AUTO takes it for ISO-8859-1.
const std::string kBrokenUtf8Guide = "@DATABASE Marked\n@node Main\nK\xC3\xB6nig \xE9t\xE9\n@endnode\n";

const MarkedGuideCase kMarkedGuideCases[] = {
    {"DefaultOptions", kUtf8Guide, {}, {}},
    {"AutoIsUtf8", kUtf8Guide, {"CHARSET=AUTO"}, {"CHARSET=UTF-8"}},
    {"AutoIsUtf8WhereAByteIsNone", kBrokenUtf8Guide, {"CHARSET=AUTO"}, {"CHARSET=UTF-8"}},
    {"GivenSetHolds", kUtf8Guide, {"CHARSET=ISO-8859-2"}, {"CHARSET=ISO-8859-2"}},
    {"FullFormatAndListing", kUtf8Guide, {"FULLFORMAT", "VERBATIM", "CHARSET=AUTO"}, {"FULLFORMAT", "VERBATIM", "CHARSET=UTF-8"}},
    {"SingleFile", kUtf8Guide, {"SINGLEFILE", "CHARSET=UTF-8"}, {"SINGLEFILE", "CHARSET=UTF-8"}},
};

class MarkedGuideTest : public testing::TestWithParam<MarkedGuideCase> {};

TEST_P(MarkedGuideTest, GivesThePagesAndConsoleOfTheGuideWithoutTheMark) {
    const MarkedGuideCase& c = GetParam();
    ScratchDir s;
    fs::create_directories(s / "marked");
    fs::create_directories(s / "twin");
    WriteFile(s / "marked/a.guide", kMark + c.body);
    WriteFile(s / "twin/a.guide", c.body);
    std::vector<std::string> marked = {"a.guide", "TO", "."}, twin = marked;
    marked.insert(marked.end(), c.options.begin(), c.options.end());
    twin.insert(twin.end(), c.twin.begin(), c.twin.end());
    const test::CommandResult markedRun = test::RunQuirlin(marked, s / "marked");
    const test::CommandResult twinRun = test::RunQuirlin(twin, s / "twin");
    EXPECT_EQ(markedRun.status, 0) << markedRun.err;
    EXPECT_EQ(markedRun.out, twinRun.out);
    EXPECT_EQ(markedRun.err, twinRun.err);
    std::map<std::string, std::string> pages = FilesBelow(s / "marked"), twinPages = FilesBelow(s / "twin");
    pages.erase("a.guide");
    twinPages.erase("a.guide");
    EXPECT_FALSE(pages.empty());
    EXPECT_EQ(pages, twinPages);
    for (const auto& [name, page] : pages)
        EXPECT_EQ(page.find(kMark), std::string::npos) << name;
}
INSTANTIATE_TEST_SUITE_P(Runs, MarkedGuideTest, testing::ValuesIn(kMarkedGuideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkedGuideRefusalTest, MarkIsNoGuideOfItsOwn) {
    ScratchDir s;
    const struct {
        std::string content;
        std::string err;
    } cases[] = {
        {kMark, "Line 1: Unexpected EOF!\n\n**ERROR: Scanning failed.\n"},
        {std::string(kMark) + kMark + "@database x\n", "This is not a valid AmigaGuide file!\n**ERROR: Scanning failed.\n"},
        {std::string(kMark) + "\n@database x\n", "This is not a valid AmigaGuide file!\n**ERROR: Scanning failed.\n"},
    };
    for (const auto& c : cases) {
        WriteFile(s / "a.guide", c.content);
        const test::CommandResult r = test::RunQuirlin({"a.guide"}, s.path);
        EXPECT_EQ(r.status, 10) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

// In a site the marked guide is found in a folder and taken when given alone;
// its pages, its row in the index (database, version, title) and the report are
// those of its twin, read as UTF-8.
TEST(MarkedGuideSiteTest, SiteOfMarkedGuidesIsTheSiteOfTheirTwins) {
    ScratchDir s;
    for (const char* side : {"marked", "twin"}) {
        const std::string mark = std::string(side) == "marked" ? kMark : "";
        fs::create_directories(s / (std::string(side) + "/src/sub"));
        WriteFile(s / (std::string(side) + "/src/sub/A.guide"), mark + kUtf8Guide);
        WriteFile(s / (std::string(side) + "/src/B.guide"), mark + kBrokenUtf8Guide);
        WriteFile(s / (std::string(side) + "/Alone.guide"), mark + kUtf8Guide);
    }
    const test::SiteRunResult marked =
        test::RunSiteWith({s / "marked/src", s / "marked/Alone.guide", "TO", s / "marked/site", "-j", "2"});
    const test::SiteRunResult twin = test::RunSiteWith(
        {s / "twin/src", s / "twin/Alone.guide", "TO", s / "twin/site", "-j", "2", "CHARSET=UTF-8"});
    EXPECT_EQ(marked.status, 0) << marked.console;
    EXPECT_NE(marked.console.find("3 guides: 3 converted"), std::string::npos) << marked.console;
    std::map<std::string, std::string> site = FilesBelow(s / "marked/site"), twinSite = FilesBelow(s / "twin/site");
    site.erase(".quirlin-site/state");
    twinSite.erase(".quirlin-site/state");
    // The twin's report says its set was given; the marked guides' was found.
    const std::string report = site["report.html"];
    site.erase("report.html");
    twinSite.erase("report.html");
    EXPECT_EQ(site, twinSite);
    EXPECT_NE(site["index.html"].find("Marked"), std::string::npos);
    EXPECT_NE(report.find("UTF-8"), std::string::npos) << report;
    EXPECT_EQ(report.find("ISO-8859-1"), std::string::npos) << report;
}

}  // namespace
}  // namespace quirlin
