// TEXTS: the web pages of the sources are copied as they are and listed in the
// index, with the files their <img src> and <link href> name beside them in
// their package; nothing outside the package, nothing hidden, no link of the
// sources followed.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "site/text_pages.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

struct NamedCase {
    const char* words;
    const char* html;
    std::vector<std::string> named;   // from a page in p/docs, its package p
};

class NamedBesidePageTest : public testing::TestWithParam<NamedCase> {};

TEST_P(NamedBesidePageTest, NamesOnlyFilesInsideThePackage) {
    EXPECT_EQ(NamedBesidePage(GetParam().html, "p/docs", "p"), GetParam().named);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, NamedBesidePageTest,
    testing::Values(
        NamedCase{"a picture beside the page", "<p><img src=\"pic.gif\" alt=\"\"></p>", {"p/docs/pic.gif"}},
        NamedCase{"capitals and no quotes", "<IMG ALIGN=LEFT SRC=logo.GIF>", {"p/docs/logo.GIF"}},
        NamedCase{"a style sheet a folder up", "<link rel=\"stylesheet\" href='../style.css'>", {"p/style.css"}},
        NamedCase{"blanks around the equals sign", "<img alt=\"x\" src = \"a/b.png\">", {"p/docs/a/b.png"}},
        NamedCase{"escapes, a fragment and a query", "<img src=\"a%20b.gif#top\"><img src=\"c.gif?x=1\">",
                  {"p/docs/a b.gif", "p/docs/c.gif"}},
        NamedCase{"out of the package", "<img src=\"../../other/secret.png\"><img src=\"../../../etc/x\">", {}},
        NamedCase{"from the server's root", "<img src=\"/images/x.gif\">", {}},
        NamedCase{"with a scheme or a volume", "<img src=\"http://a.test/x.gif\"><img src=\"data:image/gif,x\">"
                                               "<img src=\"Pics:logo.iff\">",
                  {}},
        NamedCase{"hidden parts", "<img src=\".x.gif\"><img src=\"a/.git/x\"><img src=\"..\\\\x.gif\">", {}},
        NamedCase{"other tags and attributes", "<a href=\"b.html\">b</a><imgx src=\"y\"><img data-src=\"z.gif\">"
                                               "<linked href=\"q\">",
                  {}},
        NamedCase{"an attribute only of its own name", "<img data-src=\"z.gif\" src=\"y.gif\">", {"p/docs/y.gif"}}),
    [](const testing::TestParamInfo<NamedCase>& info) { return test::CaseName(info.param.words); });

std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (!entry.is_directory() && name != "search.html" && name.rfind("search/", 0) != 0 &&
            name.rfind(".quirlin-site", 0) != 0)
            files.insert(name);
    }
    return files;
}

// A page of a package with a picture and a style sheet of its own, a picture
// of another package, a hidden one, one linked from outside the sources and
// one that is a link of the sources: only the first two come with it.
TEST(SiteWebPagesTest, APageIsCopiedAsItIsWithWhatItShowsAndNothingElse) {
    ScratchDir s;
    fs::create_directories(s / "src/pkg/docs");
    fs::create_directories(s / "src/other");
    WriteFile(s / "src/pkg/docs/G.guide", "@database G\n@node Main \"G\"\nx\n@endnode\n");
    WriteFile(s / "src/other/H.guide", "@database H\n@node Main \"H\"\nx\n@endnode\n");
    const std::string page =
        "<HTML><HEAD><LINK REL=stylesheet HREF=\"../pkg.css\"></HEAD><BODY>\n<IMG SRC=\"pic.gif\">"
        "<img src=\"../../other/secret.png\"><img src=\".hidden.gif\"><img src=\"linked.gif\">"
        "<img src=\"../../../outside.gif\"></BODY></HTML>\n";
    WriteFile(s / "src/pkg/docs/Page.html", page);
    const std::string picture("GIF89a\x01\x00\x01\x00\x00", 11);
    WriteFile(s / "src/pkg/docs/pic.gif", picture);
    WriteFile(s / "src/pkg/pkg.css", "p{}\n");   // a text too, which gets its page
    WriteFile(s / "src/other/secret.png", std::string("\x89PNG\0secret", 11));
    WriteFile(s / "src/pkg/docs/.hidden.gif", "hidden");
    WriteFile(s / "outside.gif", "outside");
    WriteFile(s / "private.gif", "private");
    fs::create_symlink(s / "private.gif", s / "src/pkg/docs/linked.gif");
    const test::SiteRunResult run = test::RunSiteWith({s / "src", "TO", s / "site", "TEXTS"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(FilesBelow(s / "site"),
              (std::set<std::string>{"favicon.svg", "index.html", "other/H.guide/main.html", "pkg/docs/G.guide/main.html",
                                     "pkg/docs/Page.html", "pkg/docs/pic.gif", "pkg/pkg.css", "pkg/pkg.css.html",
                                     "quirlin-keys.js", "quirlin.css", "report.html"}));
    EXPECT_EQ(ReadFile(s / "site/pkg/docs/Page.html"), page);
    EXPECT_EQ(ReadFile(s / "site/pkg/docs/pic.gif"), picture);
    EXPECT_NE(ReadFile(s / "site/index.html")
                  .find("<h3 id=\"f-pkg_2Fdocs\">pkg/docs/</h3>\n<ul class=\"guides\">\n"
                        "<li><a id=\"g-pkg_2Fdocs_2FG.guide\" href=\"pkg/docs/G.guide/main.html\">G.guide</a>: G "
                        "<small>database G</small></li>\n"
                        "<li><a id=\"g-pkg_2Fdocs_2FPage.html\" href=\"pkg/docs/Page.html\">Page.html "
                        "<small>" + std::to_string(page.size()) + " bytes, web page</small></a></li>\n</ul>\n"),
              std::string::npos)
        << ReadFile(s / "site/index.html");

    // Gone from the sources, its copies go; without TEXTS, every one.
    fs::remove(s / "src/pkg/docs/pic.gif");
    WriteFile(s / "src/pkg/docs/Page.html", "<p>no picture</p>\n");
    ASSERT_EQ(test::RunSiteWith({s / "src", "TO", s / "site", "TEXTS"}).status, 0);
    EXPECT_FALSE(fs::exists(s / "site/pkg/docs/pic.gif"));
    EXPECT_EQ(ReadFile(s / "site/pkg/docs/Page.html"), "<p>no picture</p>\n");
    ASSERT_EQ(test::RunSiteWith({s / "src", "TO", s / "site"}).status, 0);
    EXPECT_EQ(FilesBelow(s / "site"),
              (std::set<std::string>{"favicon.svg", "index.html", "other/H.guide/main.html", "pkg/docs/G.guide/main.html",
                                     "quirlin-keys.js", "quirlin.css", "report.html"}));
}

// A copy that a guide's link names stays when the web page that named it goes.
TEST(SiteWebPagesTest, ACopyALinkNamesOutlivesThePageThatShowedIt) {
    ScratchDir s;
    fs::create_directories(s / "src/docs");
    WriteFile(s / "src/docs/G.guide", "@database G\n@node Main \"G\"\n@{\"pic\" link \"pic.gif/main\"}\n@endnode\n");
    WriteFile(s / "src/docs/Page.htm", "<img src=\"pic.gif\">\n");
    WriteFile(s / "src/docs/pic.gif", std::string("GIF89a\0", 7));
    ASSERT_EQ(test::RunSiteWith({s / "src", "TO", s / "site", "TEXTS"}).status, 0);
    EXPECT_TRUE(fs::exists(s / "site/docs/Page.htm"));
    ASSERT_EQ(test::RunSiteWith({s / "src", "TO", s / "site"}).status, 0);
    EXPECT_FALSE(fs::exists(s / "site/docs/Page.htm"));
    EXPECT_EQ(ReadFile(s / "site/docs/pic.gif"), std::string("GIF89a\0", 7));
}

}  // namespace
}  // namespace quirlin::site
