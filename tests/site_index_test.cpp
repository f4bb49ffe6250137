// The index of a site of thousands of guides, from the records alone: the
// table of contents below the folder that holds every guide, folders and
// guides without regard to case, and the names of guides whose titles say
// nothing.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "site/site_index.h"
#include "site/way_home.h"

namespace quirlin::site {
namespace {

// Builds the input of IndexBody by hand, with no guide files read: each Add makes one source, one
// record and one facts object, and an entry that points at all three. The entries point into this
// object's own deques, so a copy of it would still point into the original.
struct Listed {
    // Deques, because growth at the end leaves the addresses of earlier elements valid; in a
    // vector, a later Add could reallocate and leave the pointers in entries dangling.
    std::deque<GuideSource> sources;
    std::deque<GuideRecord> records;
    std::deque<GuideFacts> facts;
    std::vector<GuideEntry> entries;

    void Add(const std::string& place, const std::string& title, const std::string& database) {
        sources.push_back({"/src/" + place, place, 0, {}});
        records.emplace_back();
        records.back().state = GuideState::Converted;
        facts.emplace_back();
        facts.back().firstTitle = title;
        facts.back().database = database;
        facts.back().firstPage = "main.html";
        entries.push_back({&sources.back(), &records.back(), &facts.back(), {}, 1, true, true, {}});
    }
};

std::string Item(const std::string& place, const std::string& name, const std::string& rest) {
    return "<li><a id=\"" + GuideAnchor(place) + "\" href=\"" + place + "/main.html\">" + name + "</a>" + rest +
           "</li>\n";
}

TEST(SiteIndexTest, OneFolderHoldingEveryGuideListsItsFoldersAsContents) {
    Listed listed;
    listed.Add("help/zed/Z.guide", "Zed", "Z");
    listed.Add("help/Beta/b.guide", "MAIN", "b.guide");
    listed.Add("help/alpha/Two.guide", "Index", "");
    listed.Add("help/alpha/one.guide", "  ", "");
    listed.Add("help/Top.guide", "The top", "Top");
    EXPECT_EQ(IndexBody(listed.entries),
              std::string("<h1>Guides</h1>\n<nav aria-label=\"Folders\">\n<ul class=\"folders\">\n"
                          "<li><a href=\"#f-help\">help/</a></li>\n"
                          "<li><a href=\"#f-help_2Falpha\">help/alpha/</a></li>\n"
                          "<li><a href=\"#f-help_2FBeta\">help/Beta/</a></li>\n"
                          "<li><a href=\"#f-help_2Fzed\">help/zed/</a></li>\n</ul>\n</nav>\n"
                          "<h2 id=\"f-help\">help/</h2>\n<ul class=\"guides\">\n") +
                  Item("help/Top.guide", "Top.guide", ": The top <small>database Top</small>") +
                  "</ul>\n<h2 id=\"f-help_2Falpha\">help/alpha/</h2>\n<ul class=\"guides\">\n" +
                  Item("help/alpha/one.guide", "one.guide", "") + Item("help/alpha/Two.guide", "Two.guide", "") +
                  "</ul>\n<h2 id=\"f-help_2FBeta\">help/Beta/</h2>\n<ul class=\"guides\">\n" +
                  Item("help/Beta/b.guide", "b.guide", " <small>database b.guide</small>") +
                  "</ul>\n<h2 id=\"f-help_2Fzed\">help/zed/</h2>\n<ul class=\"guides\">\n" +
                  Item("help/zed/Z.guide", "Z.guide", ": Zed <small>database Z</small>") + "</ul>\n");
}

// A folder that lists nothing of its own gets no heading: its anchor, which
// the way home of a page below it names, stands in the first heading below
// it, and that heading opens its part of the contents at the second level.
TEST(SiteIndexTest, FoldersThatListNothingAreLeftOutAndTheirAnchorsKept) {
    Listed listed;
    listed.Add("a/x/y/G.guide", "G", "");
    listed.Add("a/x/H.guide", "H", "");
    listed.Add("b/deep/er/K.guide", "K", "");
    ListedFile page{"b/deep/notes.html", "b/deep/notes.html", "9 bytes", "web page"};
    EXPECT_EQ(IndexBody(listed.entries, {page}),
              std::string("<h1>Guides</h1>\n<nav aria-label=\"Folders\">\n<ul class=\"folders\">\n"
                          "<li><a href=\"#f-a\">a/</a></li>\n<li><a href=\"#f-b\">b/</a></li>\n</ul>\n</nav>\n"
                          "<h2 id=\"f-a_2Fx\"><span id=\"f-a\"></span>a/x/</h2>\n<ul class=\"guides\">\n") +
                  Item("a/x/H.guide", "H.guide", ": H") +
                  "</ul>\n<h3 id=\"f-a_2Fx_2Fy\">a/x/y/</h3>\n<ul class=\"guides\">\n" +
                  Item("a/x/y/G.guide", "G.guide", ": G") +
                  "</ul>\n<h2 id=\"f-b_2Fdeep\"><span id=\"f-b\"></span>b/deep/</h2>\n<ul class=\"guides\">\n"
                  "<li><a id=\"g-b_2Fdeep_2Fnotes.html\" href=\"b/deep/notes.html\">notes.html "
                  "<small>9 bytes, web page</small></a></li>\n"
                  "</ul>\n<h3 id=\"f-b_2Fdeep_2Fer\">b/deep/er/</h3>\n<ul class=\"guides\">\n" +
                  Item("b/deep/er/K.guide", "K.guide", ": K") + "</ul>\n");
}

TEST(SiteIndexTest, FoldersSortWithoutRegardToCaseAndBeforeTheirNeighbours) {
    EXPECT_TRUE(ListedBefore("alpha", "Beta"));
    // By bytes '-' (0x2D) sorts before '/' (0x2F), so a plain string comparison would put a-x
    // first.
    EXPECT_TRUE(ListedBefore("a/b", "a-x"));   // a folder's subfolders follow it
    EXPECT_TRUE(ListedBefore("a", "a/b"));
    EXPECT_TRUE(ListedBefore("A", "a"));       // equal so: by their bytes
    EXPECT_FALSE(ListedBefore("a", "A"));
}

}  // namespace
}  // namespace quirlin::site
