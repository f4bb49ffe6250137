// The site-navigation <link> elements of a page head.

#include <gtest/gtest.h>

#include <memory>

#include "engine/guide_scanner.h"
#include "engine/option_set.h"
#include "engine/page_head.h"
#include "engine/site_links.h"
#include "engine/page_names.h"
#include "tests/support/case_name.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/page_text.h"

namespace quirlin {
namespace {

using test::WithSite;

// The defaults describe the plain run, so a case names just the fields it changes, in the order
// declared here, as designated initializers demand. A new field needs a default that leaves the
// existing cases as they are.
struct LinkSetup {
    bool images = false;
    bool msdos = false;
    const char* linkAdd = nullptr;
    const char* homeUrl = nullptr;
    const char* searchUrl = nullptr;
    bool ownTargets = false;
    bool guideTargets = false;
    bool noMainPage = false;   // the scan found no page main.html; the first page is "st\xE4rt.html"
    bool singleFile = false;
};

// node counts steps along the successor chain from the first node: 0 is the first, 1 the middle, 2
// the last. what labels a failure and also becomes the test's name, so two cases must not share
// one.
struct LinkCase {
    const char* what;
    int node;
    LinkSetup setup;
    const char* expected;   // "@SITE@" stands for "http://" and the site's host
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LinkCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

// This line and the next are macros because the table joins them to its neighbours as adjacent
// string literals, which a constant could not do.
#define HELP_LINE "<link rel=\"help\" href=\"@SITE@/quirlin/help.guide/main.html\" title=\"AmigaGuide Help\" />\n"
#define PRODUCT_LINE "<link rel=\"Quirlin\" href=\"@SITE@/\" title=\"Orvandel\" />\n"

// The whole output is compared, so a case also fixes the order of the lines and which are absent.
// The order is up, index, previous, next, help, top, search, product. In these cases the first
// node has no up or previous line, and the last has no next line.
const LinkCase kLinkCases[] = {
    {"first", 0, {}, "<link rel=\"next\" href=\"intro.html\" title=\"Browse &gt;\" />\n" HELP_LINE PRODUCT_LINE},
    {"middle", 1, {},
     "<link rel=\"up\" href=\"main.html\" title=\"Contents\" />\n"
     "<link rel=\"previous\" href=\"main.html\" title=\"&lt; Browse\" />\n"
     "<link rel=\"next\" href=\"usage.html\" title=\"Browse &gt;\" />\n" HELP_LINE PRODUCT_LINE},
    {"last", 2, {},
     "<link rel=\"up\" href=\"main.html\" title=\"Contents\" />\n"
     "<link rel=\"previous\" href=\"intro.html\" title=\"&lt; Browse\" />\n" HELP_LINE PRODUCT_LINE},
    {"first, image mode: titles stay text", 0, {.images = true, .guideTargets = true},
     "<link rel=\"index\" href=\"allwords.html\" title=\"Index\" />\n"
     "<link rel=\"next\" href=\"intro.html\" title=\"Browse &gt;\" />\n"
     "<link rel=\"help\" href=\"helpme.html\" title=\"Help\" />\n" PRODUCT_LINE},
    {"middle, image mode", 1, {.images = true},
     "<link rel=\"up\" href=\"main.html\" title=\"Contents\" />\n"
     "<link rel=\"previous\" href=\"main.html\" title=\"&lt; Browse\" />\n"
     "<link rel=\"next\" href=\"usage.html\" title=\"Browse &gt;\" />\n" HELP_LINE PRODUCT_LINE},
    {"last, image mode", 2, {.images = true},
     "<link rel=\"up\" href=\"main.html\" title=\"Contents\" />\n"
     "<link rel=\"previous\" href=\"intro.html\" title=\"&lt; Browse\" />\n" HELP_LINE PRODUCT_LINE},
    {"LINKADD: the up target has none, the node targets have it", 1, {.linkAdd = "docs/"},
     "<link rel=\"up\" href=\"main.html\" title=\"Contents\" />\n"
     "<link rel=\"previous\" href=\"docs/main.html\" title=\"&lt; Browse\" />\n"
     "<link rel=\"next\" href=\"docs/usage.html\" title=\"Browse &gt;\" />\n" HELP_LINE PRODUCT_LINE},
    {"no page main.html: up leads to the first page, LINKADD or not", 2, {.linkAdd = "docs/", .noMainPage = true},
     "<link rel=\"up\" href=\"st%E4rt.html\" title=\"Contents\" />\n"
     "<link rel=\"previous\" href=\"docs/intro.html\" title=\"&lt; Browse\" />\n" HELP_LINE PRODUCT_LINE},
    {"no page main.html in one file: up is the file itself", 1, {.linkAdd = "#", .noMainPage = true, .singleFile = true},
     "<link rel=\"up\" href=\"main.html\" title=\"Contents\" />\n"
     "<link rel=\"previous\" href=\"#main.html\" title=\"&lt; Browse\" />\n"
     "<link rel=\"next\" href=\"#usage.html\" title=\"Browse &gt;\" />\n" HELP_LINE PRODUCT_LINE},
    {"MSDOS", 2, {.msdos = true},
     "<link rel=\"up\" href=\"main.htm\" title=\"Contents\" />\n"
     "<link rel=\"previous\" href=\"intro.htm\" title=\"&lt; Browse\" />\n" HELP_LINE PRODUCT_LINE},
    {"navigation commands", 1, {.ownTargets = true, .guideTargets = true},
     "<link rel=\"up\" href=\"overview.html\" title=\"Contents\" />\n"
     "<link rel=\"index\" href=\"words.html\" title=\"Index\" />\n"
     "<link rel=\"previous\" href=\"usage.html\" title=\"&lt; Browse\" />\n"
     "<link rel=\"next\" href=\"main.html\" title=\"Browse &gt;\" />\n"
     "<link rel=\"help\" href=\"about.html\" title=\"Help\" />\n" PRODUCT_LINE},
    {"home and search", 0, {.homeUrl = "http://h.example/", .searchUrl = "http://h.example/s?q=1&r=2"},
     "<link rel=\"next\" href=\"intro.html\" title=\"Browse &gt;\" />\n" HELP_LINE
     "<link rel=\"top\" href=\"http://h.example/\" title=\"Home\" />\n"
     "<link rel=\"search\" href=\"http://h.example/s?q=1&r=2\" title=\"Search\" />\n" PRODUCT_LINE},
};

class SiteLinksFixture : public test::OptionSetFixture {
protected:
    // The base set-up comes first, then the default labels, and last their copy into the run's
    // text labels. The copy must be taken before a test substitutes image labels, or the titles
    // expected below would no longer be plain text.
    void SetUp() override {
        test::OptionSetFixture::SetUp();
        SetLabelDefaults(options);
        CopyTextLabels(options, test::TestRun().textLabels);
    }

    // wanted must be 0 to 2: the loop follows successor without a null check. For 2 it takes two
    // steps and returns the last node.
    NodeEntry& BuildDocument(const LinkSetup& setup, int wanted) {
        NodeEntry* node = test::BuildThreeNodeDocument(setup.ownTargets, setup.guideTargets);
        for (int i = 0; i < wanted; ++i)
            node = node->successor;
        return *node;
    }

    // A member and not a local, so it lasts through the writing that follows the block where it is
    // handed over.
    ImageLabelSet images;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in testing::Test a second
// time, beside the one the fixture already has.
class SiteLinksTest : public SiteLinksFixture, public testing::WithParamInterface<LinkCase> {};

TEST_P(SiteLinksTest, WritesTheLinesThatApply) {
    const LinkCase& c = GetParam();
    options.MSDOS = c.setup.msdos;
    options.LINKADD = c.setup.linkAdd;
    options.HOMEURL = c.setup.homeUrl;
    options.SEARCHURL = c.setup.searchUrl;
    if (c.setup.images) {
        options.IMAGES = 1;
        SubstituteImageLabels(options, images);   // after the text labels were taken, as a run does
    }
    options.SINGLEFILE = c.setup.singleFile;
    const NodeEntry& node = BuildDocument(c.setup, c.node);
    // This replaces the page list once the document is built, and so has the last word. The byte
    // E4 in the first page's name is expected as %E4 in the address; the escape in the literal
    // ends at the r, which is no hex digit.
    if (c.setup.noMainPage)
        test::TestRun().nodePages = {{"st\xE4rt.html", "intro.html", "usage.html"}, {}, {}, "st\xE4rt.html"};
    std::string out;
    sys::FileHandle page = sys::OpenMemory(out);
    EXPECT_TRUE(WriteSiteLinks(*page, test::TestRun(), node));
    // The page is closed before its text is compared, and a failure to close fails the test too.
    EXPECT_TRUE(sys::Close(page));
    EXPECT_EQ(out, WithSite(c.expected));
}

// The labels hold spaces, colons and commas, which a GoogleTest name may not, hence the pass
// through CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, SiteLinksTest, testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

class SiteLinksFailureTest : public SiteLinksFixture {};

// The middle node with guide targets and a home address gives every kind of line but search. One
// unlimited run finds the full length, then each shorter limit must make the call itself return
// false; the limited page is not closed here, so the report cannot come from closing.
TEST_F(SiteLinksFailureTest, AFailedWriteAnywhereIsReported) {
    options.HOMEURL = "http://h.example/";
    const NodeEntry& node = BuildDocument({.guideTargets = true}, 1);
    std::string whole;
    sys::FileHandle page = sys::OpenMemory(whole);
    ASSERT_TRUE(WriteSiteLinks(*page, test::TestRun(), node));
    ASSERT_TRUE(sys::Close(page));
    // The limit stops one short of the full size, since at that size everything fits and success
    // would be right. For 500 bytes the limits run from 0 to 499.
    for (long limit = 0; limit < static_cast<long>(whole.size()); ++limit) {
        std::string out;
        sys::FileHandle limited = sys::OpenMemory(out, limit);
        EXPECT_FALSE(WriteSiteLinks(*limited, test::TestRun(), node)) << "limit " << limit;
    }
}

TEST_F(SiteLinksFailureTest, NodeNamesCannotAddMarkUp) {
    NodeEntry& node = BuildDocument({}, 1);
    // The names go in after the document is built, straight into the targets for up and next. A
    // quote would end the href attribute and a > the element, so the checks want both as entities,
    // inside a line that is otherwise complete.
    NodeFileName("a\"onclick=\"evil()", node.toc, options);
    NodeFileName("b\"><script>", node.next, options);
    std::string out;
    sys::FileHandle page = sys::OpenMemory(out);
    ASSERT_TRUE(WriteSiteLinks(*page, test::TestRun(), node));
    ASSERT_TRUE(sys::Close(page));
    EXPECT_NE(out.find("<link rel=\"up\" href=\"a&quot;onclick=&quot;evil().html\" title=\"Contents\" />\n"), std::string::npos) << out;
    EXPECT_NE(out.find("<link rel=\"next\" href=\"b&quot;&gt;&lt;script&gt;.html\" title=\"Browse &gt;\" />\n"),
              std::string::npos)
        << out;
}

TEST(SiteAddresses, TheFixedAddressesShareOneHost) {
    const std::string site = SiteAddress("");
    EXPECT_EQ(site.rfind("http://", 0), 0u);
    EXPECT_GT(site.size(), 7u);
    EXPECT_EQ(SiteAddress("/x/"), site + "/x/");
    EXPECT_EQ(ProductPageAddress(), site + "/quirlin/");
}

}  // namespace
}  // namespace quirlin
