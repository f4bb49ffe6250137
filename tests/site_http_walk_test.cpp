// The site of the archive sample served by Python's own http.server on
// 127.0.0.1: every href of every page that names a file of the site must be
// answered 200 (tests/data/http_walk.py walks it; it serves on a free port and
// stops by itself, bounded in time). The walk itself is shown to fail where a
// stock server cannot serve a page: one named in ISO-8859-1 bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::WriteFile;

const std::string kWalk = std::string(QUIRLIN_TEST_DATA) + "/http_walk.py";

test::CommandResult Walk(const std::string& python, const std::string& site) {
    return test::RunProgram(python, {kWalk, site, "--seconds", "240"});
}

TEST(SiteOverHttp, TheWalkFailsForAPageThatAStockServerCannotServe) {
    const std::string python = test::FindOnPath({"python3"});
    if (python.empty())
        GTEST_SKIP() << "python3 is not on PATH";
    ScratchDir s;
    fs::create_directories(s / "site/g");
    WriteFile(s / "site/g/main.html", "<a href=\"l%C3%B6sung.html\">a</a> <a href=\"gone.html\">dead</a>");
    WriteFile(s / "site/g/l\xC3\xB6sung.html", "<a href=\"main.html\">back</a>");
    test::CommandResult served = Walk(python, s / "site");
    EXPECT_EQ(served.status, 0) << served.out << served.err;
    EXPECT_NE(served.out.find("hrefs to files 2 (2 distinct), dead hrefs 1, not answered 200: 0\n"), std::string::npos)
        << served.out;

    WriteFile(s / "site/g/main.html", "<a href=\"l%F6sung.html\">a</a>");
    WriteFile(s / "site/g/l\xF6sung.html", "");
    test::CommandResult missed = Walk(python, s / "site");
    EXPECT_EQ(missed.status, 1) << missed.out << missed.err;
    EXPECT_NE(missed.out.find("404: g/l%F6sung.html (from g/main.html)\n"), std::string::npos) << missed.out;
}

TEST(SiteOverHttp, EveryHrefToAFileOfTheSamplesSiteIsAnswered200) {
    QUIRLIN_SKIP_WITHOUT_SHARED("archive-sample");
    const std::string python = test::FindOnPath({"python3"});
    if (python.empty())
        GTEST_SKIP() << "python3 is not on PATH";
    ScratchDir s;
    const test::CommandResult built =
        test::RunProgram(QUIRLIN_SITE_BINARY, {test::SharedPath("archive-sample"), "TO", s / "site", "-j", "4"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const test::CommandResult walked = Walk(python, s / "site");
    EXPECT_EQ(walked.status, 0) << walked.out << walked.err;
    EXPECT_NE(walked.out.find(", not answered 200: 0\n"), std::string::npos) << walked.out;
}

}  // namespace
}  // namespace quirlin
