// The page head: the document's meta data and the head written for a node.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "engine/guide_scanner.h"
#include "engine/option_set.h"
#include "engine/page_head.h"
#include "engine/page_names.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/page_text.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ExpectSameText;
using test::WithSite;

// Feeds preamble lines to CollectDocumentMeta, which gathers them into a DocumentMeta, and checks
// what WritePageHead makes of that data, a title and a node. The head tests share one path: set
// the options, build three nodes in the test run, then write the head into a string and compare it
// with a stored page or look for pieces of it. Options have to be set before the nodes are made,
// because the node names are derived from them. The last test cuts the output short at each
// possible length to see that the failure is reported.
struct MetaCase {
    const char* lines;   // preamble lines, each with its line feed
    std::string DocumentMeta::*field;
    // The field's value after the last of the lines, so a row with two lines also shows what the
    // second does to the first.
    const char* value;
};

// A repeated command replaces the earlier value: "one two" followed by "three" leaves "three", and
// followed by blanks alone leaves nothing. Commands match in either case and only as whole words
// at the start of the line, so @authorship and an @author inside a node title set nothing. Bytes
// above 127 are kept as they are.
const MetaCase kMetaCases[] = {
    {"@(c) 2004 Ann\n", &DocumentMeta::copyright, "2004 Ann"},
    {"@(C) 2004 Ann\n", &DocumentMeta::copyright, "2004 Ann"},
    {"@AUTHOR \"Ann Example\"  \n", &DocumentMeta::author, "Ann Example"},
    {"@$VER: tool.guide 1.2 (1.1.2000)\n", &DocumentMeta::version, "tool.guide 1.2 (1.1.2000)"},
    {"@$ver:tool 3\n", &DocumentMeta::version, "tool 3"},
    {"@database Manual\n", &DocumentMeta::database, "Manual"},
    {"@database\n", &DocumentMeta::database, ""},   // no blank after the word: nothing
    {"@master   source.doc  \n", &DocumentMeta::master, "source.doc"},
    {"@keywords one two\n@keywords three\n", &DocumentMeta::keywords, "three"},
    {"@keywords one two\n@keywords   \n", &DocumentMeta::keywords, ""},
    {"@description A tool \xE9t\xE9\n", &DocumentMeta::description, "A tool \xE9t\xE9"},
    {"@authorship x\n", &DocumentMeta::author, ""},
    {"@node Main \"@author x\"\n", &DocumentMeta::author, ""},
};

TEST(CollectDocumentMetaTest, FillsTheFieldOfTheCommand) {
    for (const MetaCase& c : kMetaCases) {
        DocumentMeta meta;
        std::istringstream lines(c.lines);
        // getline removes the line feed, and it is put back because the collector is given lines
        // that still end in one.
        for (std::string line; std::getline(lines, line);)
            CollectDocumentMeta((line + "\n").c_str(), meta);
        EXPECT_EQ(meta.*c.field, c.value) << c.lines;
        // No other field is touched.
        DocumentMeta others = meta;
        // Clears the tested field in a copy; whatever is still filled after that was set by
        // mistake. A new field of DocumentMeta has to be added to the condition below, or a stray
        // write to it goes unseen.
        others.*c.field = "";
        EXPECT_TRUE(others.copyright.empty() && others.author.empty() && others.version.empty() &&
                    others.database.empty() && others.master.empty() && others.keywords.empty() &&
                    others.description.empty())
            << c.lines;
    }
}


class PageHeadTest : public test::OptionSetFixture {
protected:
    // The defaults go into options first, since CopyTextLabels is handed those options to fill the
    // run's labels.
    void SetUp() override {
        test::OptionSetFixture::SetUp();
        SetLabelDefaults(options);
        CopyTextLabels(options, test::TestRun().textLabels);
    }

    // Fills the run's node list with Main, Intro and Usage, numbered 0 to 2, and returns Intro,
    // which has a neighbour on both sides. The list owns the entries, so the reference is good
    // only while they stay in it. Each call appends three more, so a test calls it once and keeps
    // the reference.
    const NodeEntry& MiddleOfThree() {
        const char* names[] = {"Main", "Intro", "Usage"};
        for (int i = 0; i < 3; ++i) {
            auto entry = std::make_unique<NodeEntry>();
            entry->number = i;
            NodeFileName(names[i], entry->name, options);
            sys::AddTail(test::TestRun().nodes, std::move(entry));
        }
        return *test::TestRun().nodes.head->successor;
    }

    // Fills all seven fields. The keywords come twice, the second time in capitals, so "second
    // third" is what must reach the page.
    static DocumentMeta TestMeta() {
        DocumentMeta meta;
        for (const char* line : {"@database \"Head Test\"\n", "@author Al\n", "@(c) Bob\n",
                                 "@$VER: head.guide 2.1 (24.12.2003)\n", "@master  source.doc  \n",
                                 "@keywords first\n", "@KEYWORDS second third\n", "@description Ab\n"})
            CollectDocumentMeta(line, meta);
        return meta;
    }

    // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    std::string Head(const std::string& title, const NodeEntry& node, const DocumentMeta& meta) {
        std::string out;
        sys::FileHandle page = sys::OpenMemory(out);
        EXPECT_TRUE(WritePageHead(*page, test::TestRun(), test::TestRun().changes, title, node, meta));
        // The handle is closed before out is returned, so the text is taken only when writing has
        // ended.
        EXPECT_TRUE(sys::Close(page));
        return out;
    }
};

// Two-character values (author "Al", description "Ab") are left out, three-character
// ones ("Bob") written; the style sheet link runs on into the site links.
TEST_F(PageHeadTest, HeadWithStyleSheetBodyAndSiteLinks) {
    options.CSS = "style.css?v=1&x";
    options.BODY = "bgcolor=\"#ffffff\"";
    const NodeEntry& node = MiddleOfThree();
    ExpectSameText(Head("Fish & Chips \xE9t\xE9", node, TestMeta()), WithSite(test::TestData("head_full.html")),
                   "head_full.html");
}

TEST_F(PageHeadTest, NoMozNavLeavesOutTheSiteLinks) {
    options.CSS = "style.css?v=1&x";
    options.BODY = "bgcolor=\"#ffffff\"";
    // The only difference from the input of the full head. The node still has both neighbours, so
    // the links are missing because of the option and not for want of pages to link to.
    options.NOMOZNAV = 1;
    const NodeEntry& node = MiddleOfThree();
    ExpectSameText(Head("Fish & Chips \xE9t\xE9", node, TestMeta()), WithSite(test::TestData("head_nomoznav.html")),
                   "head_nomoznav.html");
}

// With no meta data just the Generator and Content-Type lines remain, while the title element is
// written even when empty. Without BODY the body tag has no attributes.
TEST_F(PageHeadTest, BareHeadOfAnEmptyPreamble) {
    options.NOMOZNAV = 1;
    const NodeEntry& node = MiddleOfThree();
    EXPECT_EQ(Head("", node, DocumentMeta{}),
              WithSite("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
                       "\"http://www.w3.org/TR/1998/REC-html40-19980424/loose.dtd\">\n"
                       "<html>\n<head>\n<title></title>\n"
                       "<meta name=\"Generator\" content=\"Quirlin 3.7 (@SITE@/quirlin/)\">\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html\">\n"
                       "</head>\n<body>\n"));
}

TEST_F(PageHeadTest, DocumentTextCannotAddMarkUp) {
    options.NOMOZNAV = 1;
    DocumentMeta meta;
    CollectDocumentMeta("@author x\"><script>alert(1)</script>\n", meta);
    // The outer pair of quotes is taken off and the one left inside is escaped: "a" b" becomes
    // a&quot; b.
    CollectDocumentMeta("@keywords \"a\" b\"\n", meta);
    std::string head = Head("<script>\"t\"</script> & co", MiddleOfThree(), meta);
    // In the title the angle brackets and quotes are escaped, but a lone ampersand stays as
    // written.
    EXPECT_NE(head.find("<title>&lt;script&gt;&quot;t&quot;&lt;/script&gt; & co</title>\n"), std::string::npos)
        << head;
    EXPECT_NE(head.find("<meta name=\"Author\" content=\"x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">\n"),
              std::string::npos)
        << head;
    EXPECT_NE(head.find("<meta name=\"Keywords\" content=\"a&quot; b\">\n"), std::string::npos) << head;
    // Covers the whole head, including places that the three searches above do not look at.
    EXPECT_EQ(head.find("<script"), std::string::npos);
}

TEST_F(PageHeadTest, AFailedWriteAnywhereIsReported) {
    options.CSS = "s.css";
    options.BODY = "x";
    const NodeEntry& node = MiddleOfThree();
    DocumentMeta meta = TestMeta();
    std::string whole = Head("Title", node, meta);
    // Stops one short of the full length, where the write would succeed. Limit 0 fails on the
    // first byte and the last limit on the final one, so a write whose result is dropped shows up
    // as some limit that passes.
    for (long limit = 0; limit < static_cast<long>(whole.size()); ++limit) {
        std::string out;
        sys::FileHandle limited = sys::OpenMemory(out, limit);
        // The failure must be in WritePageHead's own result; the test does not wait for Close to
        // report it.
        EXPECT_FALSE(WritePageHead(*limited, test::TestRun(), test::TestRun().changes, "Title", node, meta)) << "limit " << limit;
    }
}

}  // namespace
}  // namespace quirlin
