// The navigation bar: which buttons, with which targets, in which form.

#include <gtest/gtest.h>

#include <memory>

#include "engine/guide_scanner.h"
#include "engine/navigation_bar.h"
#include "engine/option_set.h"
#include "engine/page_names.h"
#include "tests/support/case_name.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/page_text.h"

namespace quirlin {
namespace {

// What a row sets before the bar is written; everything else is the default.
struct BarSetup {
    // When a button has no target, SHOWALL keeps it as a plain label instead of dropping it. The
    // rows name their fields with designated initializers, which C++ accepts only in declaration
    // order, so moving a field here breaks rows that set it together with a neighbour.
    bool showAll = false;
    bool msdos = false;
    bool images = false;
    // Null is passed on to the options as it is, as for the retrace label and the two URLs; bar
    // and next are copied only when set.
    const char* linkAdd = nullptr;
    const char* bar = nullptr;        // null: the default bar
    const char* retrace = nullptr;
    const char* homeUrl = nullptr;
    const char* searchUrl = nullptr;
    const char* next = nullptr;       // a NEXT label of the user's
    bool ownTargets = false;          // the middle node has toc, index, help, prev and next commands
    bool guideTargets = false;        // index and help lines outside every node
    bool noMainPage = false;          // the scan found no page main.html; the first page is "st\xE4rt.html"
};

// One row of the table: the node to stand on, the options to set and the exact bytes expected.
struct BarCase {
    // Also the source of the test's name. gtest refuses duplicate names within a suite, so the
    // text must still differ from the other rows' after CaseName has converted it.
    const char* what;
    // The number of successor steps from the first node: 0 is Main, 1 is Intro, 2 is Usage.
    int node;                         // 0, 1, 2; -1 for the closing bar without a node
    BarSetup setup;
    // The whole output including the closing line feed, compared byte for byte.
    const char* expected;
};

// gtest finds this overload by argument-dependent lookup and shows the row's description in its
// messages, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const BarCase& c, std::ostream* os) { *os << c.what; }

// Equal to the default bar, but the user's own object: image mode keeps it.
const char kGivenBar[] = " | ";

// Rows come in contrasting pairs, so a change in one rule shows up beside its unchanged twin. The
// first node has nothing before it and no contents link to itself: by default it gets just "Browse
// &gt;", while SHOWALL adds the four other labels without links. In the strings, a \x escape
// swallows all hex digits that follow; \xE4 ends properly here because the next character is 'r'
// or '<'.
const BarCase kBarCases[] = {
    {"first", 0, {}, "<a href=\"intro.html\">Browse &gt;</a>\n"},
    {"first, SHOWALL", 0, {.showAll = true},
     "Contents | Index | Help | &lt; Browse | <a href=\"intro.html\">Browse &gt;</a>\n"},
    {"middle", 1, {},
     "<a href=\"main.html\">Contents</a> | <a href=\"main.html\">&lt; Browse</a> | "
     "<a href=\"usage.html\">Browse &gt;</a>\n"},
    {"middle, SHOWALL", 1, {.showAll = true},
     "<a href=\"main.html\">Contents</a> | Index | Help | <a href=\"main.html\">&lt; Browse</a> | "
     "<a href=\"usage.html\">Browse &gt;</a>\n"},
    {"last", 2, {}, "<a href=\"main.html\">Contents</a> | <a href=\"intro.html\">&lt; Browse</a>\n"},
    {"last, SHOWALL", 2, {.showAll = true},
     "<a href=\"main.html\">Contents</a> | Index | Help | <a href=\"intro.html\">&lt; Browse</a> | Browse &gt;\n"},
    {"navigation commands win over the document order", 1, {.ownTargets = true},
     "<a href=\"overview.html\">Contents</a> | <a href=\"words.html\">Index</a> | <a href=\"about.html\">Help</a> | "
     "<a href=\"usage.html\">&lt; Browse</a> | <a href=\"main.html\">Browse &gt;</a>\n"},
    {"document-wide index and help", 0, {.guideTargets = true},
     "<a href=\"allwords.html\">Index</a> | <a href=\"helpme.html\">Help</a> | <a href=\"intro.html\">Browse &gt;</a>\n"},
    {"a node's own index and help before the document's", 1, {.ownTargets = true, .guideTargets = true},
     "<a href=\"overview.html\">Contents</a> | <a href=\"words.html\">Index</a> | <a href=\"about.html\">Help</a> | "
     "<a href=\"usage.html\">&lt; Browse</a> | <a href=\"main.html\">Browse &gt;</a>\n"},
    {"LINKADD prefixes the default contents target and the node targets", 1, {.linkAdd = "docs/"},
     "<a href=\"docs/main.html\">Contents</a> | <a href=\"docs/main.html\">&lt; Browse</a> | "
     "<a href=\"docs/usage.html\">Browse &gt;</a>\n"},
    {"MSDOS", 1, {.msdos = true},
     "<a href=\"main.htm\">Contents</a> | <a href=\"main.htm\">&lt; Browse</a> | "
     "<a href=\"usage.htm\">Browse &gt;</a>\n"},
    {"images, default bar: no separator", 1, {.images = true},
     "<a href=\"main.html\"><img src=\"toc.gif\" alt=\"Contents\" border=0></a>"
     "<a href=\"main.html\"><img src=\"prev.gif\" alt=\"&lt; Browse\" border=0></a>"
     "<a href=\"usage.html\"><img src=\"next.gif\" alt=\"Browse &gt;\" border=0></a>\n"},
    {"no page main.html: Contents leads to the first page", 1, {.noMainPage = true},
     "<a href=\"st%E4rt.html\">Contents</a> | <a href=\"main.html\">&lt; Browse</a> | "
     "<a href=\"usage.html\">Browse &gt;</a>\n"},
    {"no page main.html, LINKADD and images: the picture leads to the first page", 2,
     {.images = true, .linkAdd = "docs/", .noMainPage = true},
     "<a href=\"docs/st%E4rt.html\"><img src=\"toc.gif\" alt=\"Contents\" border=0></a>"
     "<a href=\"docs/intro.html\"><img src=\"prev.gif\" alt=\"&lt; Browse\" border=0></a>\n"},
    {"no page main.html, a contents command of the node's own wins", 1, {.ownTargets = true, .noMainPage = true},
     "<a href=\"overview.html\">Contents</a> | <a href=\"words.html\">Index</a> | <a href=\"about.html\">Help</a> | "
     "<a href=\"usage.html\">&lt; Browse</a> | <a href=\"main.html\">Browse &gt;</a>\n"},
    {"images with a bar given", 1, {.images = true, .bar = kGivenBar},
     "<a href=\"main.html\"><img src=\"toc.gif\" alt=\"Contents\" border=0></a> | "
     "<a href=\"main.html\"><img src=\"prev.gif\" alt=\"&lt; Browse\" border=0></a> | "
     "<a href=\"usage.html\"><img src=\"next.gif\" alt=\"Browse &gt;\" border=0></a>\n"},
    {"retrace after help", 1, {.showAll = true, .retrace = "Back"},
     "<a href=\"main.html\">Contents</a> | Index | Help | <a href=\"javascript:window.history.go(-1)\">Back</a> | "
     "<a href=\"main.html\">&lt; Browse</a> | <a href=\"usage.html\">Browse &gt;</a>\n"},
    {"images with retrace", 0, {.images = true, .retrace = "Back"},
     "<a href=\"javascript:window.history.go(-1)\"><img src=\"retrace.gif\" alt=\"Back\" border=0></a>"
     "<a href=\"intro.html\"><img src=\"next.gif\" alt=\"Browse &gt;\" border=0></a>\n"},
    {"home and search", 0, {.bar = " - ", .homeUrl = "http://h.example/", .searchUrl = "find.cgi?q=\"x\""},
     "<a href=\"http://h.example/\">Home</a> - <a href=\"intro.html\">Browse &gt;</a> - "
     "<a href=\"find.cgi?q=\"x\"\">Search</a>\n"},
    {"label: mark-up kept, a byte above 127 encoded", 0, {.next = "<b>Weiter \xE4</b> &amp;"},
     "<a href=\"intro.html\"><b>Weiter &auml;</b> &amp;</a>\n"},
    {"no node: nothing but the line feed", -1, {}, "\n"},
    {"no node, SHOWALL: the node's buttons as labels", -1, {.showAll = true},
     "Contents | Index | Help | &lt; Browse | Browse &gt;\n"},
    {"no node: the targets that need none", -1,
     {.retrace = "Back", .homeUrl = "http://h.example/", .searchUrl = "http://h.example/s", .guideTargets = true},
     "<a href=\"http://h.example/\">Home</a> | <a href=\"allwords.html\">Index</a> | "
     "<a href=\"helpme.html\">Help</a> | <a href=\"javascript:window.history.go(-1)\">Back</a> | "
     "<a href=\"http://h.example/s\">Search</a>\n"},
};

// Shared by the table test and the failure tests: it supplies options with default labels, the
// three-node document and the image labels.
class NavigationBarFixture : public test::OptionSetFixture {
protected:
    // gtest calls just the most derived SetUp, so the base version has to be called by hand. The
    // default labels go in after it and before the test body, which can then override single ones.
    void SetUp() override {
        test::OptionSetFixture::SetUp();
        SetLabelDefaults(options);
    }

    // Builds the node list as the scanner does, for nodes Main, Intro and Usage.
    NodeEntry* BuildDocument(const BarSetup& setup) {
        // Passes on just the two target flags. The other settings are applied by the test itself,
        // the missing main page after this call. The result is the first node, from which the
        // others are reached through successor.
        return test::BuildThreeNodeDocument(setup.ownTargets, setup.guideTargets);
    }

    // Filled along with the options by SubstituteImageLabels. As a member it lives until the
    // fixture is destroyed, so it outlasts the writing of the bar in the test body.
    ImageLabelSet images;
};

// WithParamInterface is used instead of TestWithParam because the fixture already brings in
// testing::Test, and TestWithParam would add it a second time.
class NavigationBarTest : public NavigationBarFixture, public testing::WithParamInterface<BarCase> {};

// Runs once per row: options first, then the document, then the walk to the node, and last the bar
// written into a string.
TEST_P(NavigationBarTest, WritesTheButtonsThatApply) {
    const BarCase& c = GetParam();
    const BarSetup& s = c.setup;
    options.SHOWALL = s.showAll;
    options.MSDOS = s.msdos;
    options.LINKADD = s.linkAdd;
    // A null here means that the row has no bar of its own, so the default from SetLabelDefaults
    // must stay in place.
    if (s.bar)
        options.BAR = s.bar;
    options.RETRACE = s.retrace;
    options.HOMEURL = s.homeUrl;
    options.SEARCHURL = s.searchUrl;
    if (s.next)
        options.NEXT = s.next;
    // Runs after BAR is set because the outcome depends on which bar is there: the default one
    // leaves no separator between the pictures, the given one is kept. kGivenBar is an array and
    // so has an address of its own, which an equal string literal need not have.
    if (s.images) {
        options.IMAGES = 1;
        SubstituteImageLabels(options, images);
    }
    // All options are in place by now, among them MSDOS and LINKADD, whose rows expect main.htm
    // and docs/main.html.
    NodeEntry* node = BuildDocument(s);
    // Set after the build, so that the build cannot overwrite it. The nodes keep their own names:
    // in the middle node's row Contents moves to st%E4rt.html, with the byte E4 percent-encoded,
    // while "&lt; Browse" still leads to main.html.
    if (s.noMainPage)
        test::TestRun().nodePages = {{"st\xE4rt.html", "intro.html", "usage.html"}, {}, {}, "st\xE4rt.html"};
    // Does nothing for 0 and for -1; with -1 the node found here is not used, as null is passed
    // below. For 2 it steps from Main over Intro to Usage.
    for (int i = 0; i < c.node; ++i)
        node = node->successor;

    // Declared before the handle that writes into it, and compared only after Close has reported
    // success.
    std::string out;
    sys::FileHandle page = sys::OpenMemory(out);
    EXPECT_TRUE(WriteNavigationBar(*page, test::TestRun(), c.node < 0 ? nullptr : node));
    EXPECT_TRUE(sys::Close(page));
    EXPECT_EQ(out, c.expected) << c.what;
}

// gtest allows just letters, digits and underscores in a parameter name, while the descriptions
// hold spaces, commas and apostrophes; CaseName does the conversion.
INSTANTIATE_TEST_SUITE_P(Cases, NavigationBarTest, testing::ValuesIn(kBarCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

// Has no parameter, so its tests can use TEST_F and set their options themselves.
class NavigationBarFailureTest : public NavigationBarFixture {};

// Every byte of the bar can be the one that meets a full disk: each must be reported.
TEST_F(NavigationBarFailureTest, AFailedWriteAnywhereIsReported) {
    // SHOWALL and RETRACE on the middle node give a bar that mixes linked buttons, bare labels,
    // separators and the retrace link, so the limits below fall into all of these.
    options.SHOWALL = 1;
    options.RETRACE = "Back";
    NodeEntry* middle = BuildDocument({})->successor;
    // The reference: one complete write without a limit, whose length sets the range of the loop
    // and whose beginnings are the expected partial outputs.
    std::string whole;
    sys::FileHandle page = sys::OpenMemory(whole);
    ASSERT_TRUE(WriteNavigationBar(*page, test::TestRun(), middle));
    ASSERT_TRUE(sys::Close(page));
    // Stops one short of the full length, since a limit equal to it leaves room for the whole bar.
    // For a bar of 100 bytes the limits run from 0 to 99.
    for (long limit = 0; limit < static_cast<long>(whole.size()); ++limit) {
        std::string out;
        sys::FileHandle limited = sys::OpenMemory(out, limit);
        EXPECT_FALSE(WriteNavigationBar(*limited, test::TestRun(), middle)) << "limit " << limit;
        // What did fit must be an exact beginning of the full bar, with no byte skipped or written
        // after the failure. The string is read while the handle is still open.
        EXPECT_EQ(out, whole.substr(0, static_cast<std::size_t>(limit)));
    }
}

// Node names are the document's: they cannot close the attribute or open a tag.
TEST_F(NavigationBarFailureTest, NodeNamesCannotAddMarkUp) {
    NodeEntry* first = BuildDocument({});
    // Replaces the second node's file name after the build, which had made it intro.html. The
    // first node has no next command of its own, so its "Browse &gt;" button takes this name as
    // its target.
    NodeFileName("x\"><script>alert(1)</script>", first->successor->name, options);
    std::string out;
    sys::FileHandle page = sys::OpenMemory(out);
    ASSERT_TRUE(WriteNavigationBar(*page, test::TestRun(), first));
    ASSERT_TRUE(sys::Close(page));
    // The quote and the angle brackets come out as entities, so the attribute ends where the bar
    // ends it. The slash stays as it is, and .html is added after the name.
    EXPECT_EQ(out, "<a href=\"x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;.html\">Browse &gt;</a>\n");
}

}  // namespace
}  // namespace quirlin
