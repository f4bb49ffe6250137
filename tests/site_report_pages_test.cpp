// The report in pages of a readable size: at most kReportRowsPerPage rows (a
// guide, each warning it keeps, each dead link) a page, the totals and the
// groups first on report.html, the pages linked from it and to each other; a
// guide of more dead links than a page holds goes on over the next pages.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/option_set.h"
#include "site/site_pages.h"
#include "system/dos_files.h"
#include "tests/support/scratch_dir.h"

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;

// Builds lists of guides in memory, writes the report from them into a scratch folder and checks
// the HTML that comes out, so no guide is converted here. Guides owns the data, and its entries
// are what the report writer gets; the tests then read report.html and the numbered pages back as
// text. An entry points into the three deques, which leave their elements in place when more are
// added at the end; vectors there could move them and leave earlier entries dangling. The helpers
// collect the numbered pages and count rows in them.
struct Guides {
    std::deque<GuideSource> sources;
    std::deque<GuideRecord> records;
    std::deque<GuideFacts> facts;
    std::vector<GuideEntry> entries;

    // Each part goes to the end of its own list, so entries stand in the order of the calls and
    // entries[0] is the first guide added. The path under /src/ is only a name: no test creates
    // such a file.
    void Add(const std::string& place, std::size_t deadLinks, std::size_t warnings = 0) {
        sources.push_back({"/src/" + place, place, 0, {}});
        records.emplace_back();
        records.back().state = GuideState::Converted;
        // Each warning adds a sentence and its group at the same index, and warningCount below is
        // set to the same number, so the three agree.
        for (std::size_t k = 0; k < warnings; ++k) {
            records.back().warnings.push_back("Line 3: WARNING: 'hop' command skipped!");
            records.back().warningGroups.push_back({WarningKind::CommandSkipped, "hop"});
        }
        records.back().warningCount = static_cast<long>(warnings);
        facts.emplace_back();
        // The pointers take the last element of each deque, so this has to come after the three
        // additions above.
        GuideEntry entry{&sources.back(), &records.back(), &facts.back(), {}, 1, true, true, {}};
        for (std::size_t k = 0; k < deadLinks; ++k)
            entry.deadLinks.push_back({static_cast<long>(k + 1), "gone.guide/main", "no file gone.guide",
                                       DeadCause::FileMissing, "main.html"});
        entries.push_back(std::move(entry));
    }
};

// Reads report-1.html, report-2.html and on until a number is missing, so pages[0] is page 1 and
// an empty result means that report-1.html does not exist.
std::vector<std::string> ReportPages(const ScratchDir& s) {
    std::vector<std::string> pages;
    for (int k = 1; fs::exists(s / ("report-" + std::to_string(k) + ".html")); ++k)
        pages.push_back(ReadFile(s / ("report-" + std::to_string(k) + ".html")));
    return pages;
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The start of a dead link's row, cut off before the line number, so that one text matches the row
// of every link that Add gives docs/A.guide.
constexpr const char* kDeadRow =
    "<tr><td>file missing from the sources</td><td><a href=\"docs/A.guide/main.html\">main.html</a></td>";

struct RowsCase {
    const char* name;
    std::size_t deadLinks;   // of the one guide: its rows are one more
    std::size_t pages;       // of its own; 0: the guides stand on report.html
};

class ReportRowsTest : public testing::TestWithParam<RowsCase> {};

TEST_P(ReportRowsTest, AReportOfMoreRowsThanAPageHoldsGoesIntoPagesOfItsOwn) {
    const RowsCase& c = GetParam();
    ScratchDir s;
    Guides guides;
    guides.Add("docs/A.guide", c.deadLinks);
    sys::LockHandle site = sys::Lock(s.path.c_str(), sys::SHARED_LOCK);
    ASSERT_TRUE(site);
    OptionSet options;
    // The empty braces stand for a ReportInput with its default values, so this also tests the
    // default number of rows a page.
    ASSERT_TRUE(WriteReportPage(*site, guides.entries, {}, options));
    const std::string report = ReadFile(s / "report.html");
    const std::vector<std::string> pages = ReportPages(s);
    // An assertion that ends the test, since pages[0] and pages[1] are read below.
    ASSERT_EQ(pages.size(), c.pages);
    if (c.pages == 0) {
        EXPECT_EQ(Count(report, kDeadRow), c.deadLinks);
        return;
    }
    EXPECT_EQ(Count(report, kDeadRow), 0u);
    // The expected text runs on to the end of main: once the guides have pages of their own, the
    // list of pages is the last thing on report.html.
    EXPECT_NE(report.find("<h2>Guides</h2>\n<ol>\n<li><a href=\"report-1.html\">Page 1</a>: docs/A.guide</li>\n"
                          "<li><a href=\"report-2.html\">Page 2</a>: docs/A.guide (continued)</li>\n</ol>\n</main>\n"),
              std::string::npos)
        << report;
    // The guide's line and 499 of its links fill the first page.
    EXPECT_EQ(Count(pages[0], kDeadRow), kReportRowsPerPage - 1);
    EXPECT_EQ(pages[1],
              "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
              "<title>Report, page 2 of 2</title>\n"
              "<meta name=\"description\" content=\"The guides of this site and their dead links, page 2 of 2.\">\n"
              "<meta name=\"Generator\" content=\"Quirlin 3.7 (http://www.orvandel.example/quirlin/)\">\n"
              "<link rel=\"icon\" href=\"favicon.svg\" type=\"image/svg+xml\">\n"
              "<link rel=\"stylesheet\" href=\"quirlin.css\">\n</head>\n<body>\n"
              "<nav class=\"own\" aria-label=\"Report pages\">\n<ul class=\"pages\">\n"
              "<li><a href=\"index.html\">Index</a></li>\n<li><a href=\"report.html\">Report</a></li>\n"
              "<li><a href=\"report-1.html\" rel=\"prev\">&lt; Page 1</a></li>\n<li>Page 2 of 2</li>\n</ul>\n</nav>\n"
              "<main class=\"own\">\n<h1>Report, page 2 of 2</h1>\n<h2>docs/</h2>\n"
              "<h3>docs/A.guide (continued)</h3>\n<table class=\"dead\">\n"
              "<tr><th>Cause</th><th>Page</th><th class=\"n\">Line</th><th>Target</th><th>Why</th></tr>\n"
              "<tr><td>file missing from the sources</td><td><a href=\"docs/A.guide/main.html\">main.html</a></td>"
              "<td class=\"n\">500</td><td>gone.guide/main</td><td>no file gone.guide</td></tr>\n</table>\n"
              "</main>\n<nav class=\"own\" aria-label=\"Report pages, below\">\n<ul class=\"pages\">\n"
              "<li><a href=\"index.html\">Index</a></li>\n<li><a href=\"report.html\">Report</a></li>\n"
              "<li><a href=\"report-1.html\" rel=\"prev\">&lt; Page 1</a></li>\n<li>Page 2 of 2</li>\n</ul>\n</nav>\n"
              "<footer class=\"own\">\n<hr>\n<p>Converted using <a href=\"http://www.orvandel.example/quirlin/\">"
              "Quirlin 3.7</a></p>\n</footer>\n</body>\n</html>\n");
}

// The two sides of the limit: 499 links and the guide's line make 500 rows, which still fit on
// report.html; 500 links make 501 and need two pages. The name becomes part of the test's name,
// where GoogleTest takes no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, ReportRowsTest,
                         testing::Values(RowsCase{"FiveHundredRowsStandOnTheReport", kReportRowsPerPage - 1, 0},
                                         RowsCase{"FiveHundredAndOneGoOnTwoPages", kReportRowsPerPage, 2}),
                         [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// Guides stand whole on a page when they fit, each top folder under its
// heading again on a new page; the totals and the groups stay on report.html
// for every guide; a shorter report of a later run leaves no page behind.
TEST(ReportPagesTest, GuidesFillPagesByFolderAndAShorterReportTakesTheRestAway) {
    ScratchDir s;
    Guides guides;
    // Each guide takes two rows, its own and its warning's. With four rows a page the first two
    // guides fill page 1 and the third, which would make six, starts page 2.
    guides.Add("top/a/One.guide", 0, 1);
    guides.Add("top/a/Two.guide", 0, 1);
    guides.Add("top/b/Three.guide", 0, 1);
    sys::LockHandle site = sys::Lock(s.path.c_str(), sys::SHARED_LOCK);
    ASSERT_TRUE(site);
    ReportInput input;
    input.rowsPerPage = 4;   // two guides of a warning each
    OptionSet options;
    ASSERT_TRUE(WriteReportPage(*site, guides.entries, input, options));
    const std::string report = ReadFile(s / "report.html");
    // A page that holds several guides is labelled with its first and last, a page with one guide
    // by that guide alone.
    EXPECT_NE(report.find("<h2>Guides</h2>\n<ol>\n<li><a href=\"report-1.html\">Page 1</a>: top/a/One.guide to "
                          "top/a/Two.guide</li>\n<li><a href=\"report-2.html\">Page 2</a>: top/b/Three.guide</li>\n"
                          "</ol>\n"),
              std::string::npos)
        << report;
    // The warning is counted over all three guides, 3 times in 3 guides, though they stand on two
    // pages.
    EXPECT_NE(report.find("<tr><td>WARNING: 'hop' command skipped!</td><td class=\"n\">3</td><td class=\"n\">3</td>"),
              std::string::npos);
    const std::vector<std::string> pages = ReportPages(s);
    ASSERT_EQ(pages.size(), 2u);
    // The folder heading is top/a/, one level below the folder top/ that all three guides share.
    EXPECT_NE(pages[0].find("<h1>Report, page 1 of 2</h1>\n<h2>top/a/</h2>\n<h3>top/a/One.guide</h3>\n"),
              std::string::npos)
        << pages[0];
    EXPECT_NE(pages[0].find("<h3>top/a/Two.guide</h3>"), std::string::npos);
    EXPECT_NE(pages[0].find("<li><a href=\"report-2.html\" rel=\"next\">Page 2 &gt;</a></li>"), std::string::npos);
    EXPECT_NE(pages[1].find("<h1>Report, page 2 of 2</h1>\n<h2>top/b/</h2>\n<h3>top/b/Three.guide</h3>\n"),
              std::string::npos)
        << pages[1];

    // The six rows now fit on report.html, written into the same folder, so the pages of the first
    // report have to be removed.
    input.rowsPerPage = kReportRowsPerPage;
    ASSERT_TRUE(WriteReportPage(*site, guides.entries, input, options));
    EXPECT_NE(ReadFile(s / "report.html").find("<h2>top/b/</h2>\n<h3>top/b/Three.guide</h3>"), std::string::npos);
    EXPECT_TRUE(ReportPages(s).empty());
}

// The files missing from the sources that the most links name come first,
// names compared without regard to case; past the first hundred, counted.
TEST(ReportPagesTest, MissingFilesAreTotalledBeforeTheGuides) {
    ScratchDir s;
    Guides guides;
    // A deque keeps its strings in place as more are added, so a dead link stays valid even if it
    // refers to its target here.
    std::deque<std::string> targets;
    guides.Add("docs/A.guide", 0);
    guides.Add("docs/B.guide", 0);
    auto link = [&](std::size_t guide, const std::string& target) {
        targets.push_back(target);
        guides.entries[guide].deadLinks.push_back({4, targets.back(), "no file", DeadCause::FileMissing, "main.html"});
    };
    // Three links to one file: the case and the node after the file name differ, yet they make one
    // row of 3 links from 2 guides, spelled as the first link has it.
    link(0, "Pics/Logo.iff/main");
    link(1, "pics/logo.iff/main");
    link(1, "pics/logo.iff/other");
    // With the picture these make 101 missing files, one more than the table lists.
    for (int k = 0; k < 100; ++k)
        link(0, "gone" + std::to_string(k) + ".guide/main");
    sys::LockHandle site = sys::Lock(s.path.c_str(), sys::SHARED_LOCK);
    ASSERT_TRUE(site);
    OptionSet options;
    ASSERT_TRUE(WriteReportPage(*site, guides.entries, {}, options));
    const std::string report = ReadFile(s / "report.html");
    EXPECT_NE(report.find("<h3>Missing files</h3>\n<table>\n<tr><th>File</th><th class=\"n\">Links</th>"
                          "<th class=\"n\">Guides</th></tr>\n"
                          "<tr><td>Pics/Logo.iff</td><td class=\"n\">3</td><td class=\"n\">2</td></tr>\n"
                          "<tr><td>gone0.guide</td><td class=\"n\">1</td><td class=\"n\">1</td></tr>\n"),
              std::string::npos)
        << report;
    // Of the hundred rows listed one is the picture's, with 3 and 2, which leaves 99 files named
    // by a single link.
    EXPECT_EQ(Count(report, "<td class=\"n\">1</td><td class=\"n\">1</td></tr>\n"), 99u);
    EXPECT_NE(report.find("</table>\n<p>... and 1 more file, each named by as many links or fewer.</p>\n"),
              std::string::npos);
    // 103 links and two guides make 105 rows, few enough for the guides to stand on report.html
    // itself, below the totals.
    EXPECT_LT(report.find("Missing files"), report.find("<h3>docs/A.guide</h3>"));
}

}  // namespace
}  // namespace quirlin::site
