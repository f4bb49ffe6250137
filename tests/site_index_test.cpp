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

// The row expected for one guide. Place, name and title go in unescaped, so pass only text that
// needs no escaping. The third cell, the version, stays empty because Add sets none.
std::string Row(const std::string& place, const std::string& name, const std::string& title,
                const std::string& database) {
    return "<tr><td><a name=\"" + GuideAnchor(place) + "\" href=\"" + place + "/main.html\">" + name +
           "</a></td><td>" + title + "</td><td></td><td>" + database + "</td></tr>\n";
}

TEST(SiteIndexTest, OneFolderHoldingEveryGuideListsItsFoldersAsContents) {
    Listed listed;
    // Added out of order on purpose. By bytes, Beta would come before alpha and Two.guide before
    // one.guide; the expected page has them the other way round.
    listed.Add("help/zed/Z.guide", "Zed", "Z");
    listed.Add("help/Beta/b.guide", "MAIN", "b.guide");
    listed.Add("help/alpha/Two.guide", "Index", "");
    listed.Add("help/alpha/one.guide", "  ", "");
    listed.Add("help/Top.guide", "The top", "Top");
    const char* header =
        "<table border=\"0\" cellpadding=\"2\" summary=\"Guides in this folder\">\n"
        "<tr><th align=\"left\">Guide</th><th align=\"left\">Title</th><th align=\"left\">Version</th>"
        "<th align=\"left\">Database</th></tr>\n";
    // The titles MAIN, Index and two blanks give way to the file name, while Zed and The top stay.
    EXPECT_EQ(IndexBody(listed.entries),
              std::string("<h1>Guides</h1>\n"
                          "<p><a href=\"#f-help\">help/</a> | <a href=\"#f-help_2Falpha\">help/alpha/</a> | "
                          "<a href=\"#f-help_2FBeta\">help/Beta/</a> | <a href=\"#f-help_2Fzed\">help/zed/</a></p>\n"
                          "<h2><a name=\"f-help\">help/</a></h2>\n") +
                  header + Row("help/Top.guide", "Top.guide", "The top", "Top") +
                  "</table>\n<h2><a name=\"f-help_2Falpha\">help/alpha/</a></h2>\n" + header +
                  Row("help/alpha/one.guide", "one.guide", "one.guide", "") +
                  Row("help/alpha/Two.guide", "Two.guide", "Two.guide", "") +
                  "</table>\n<h2><a name=\"f-help_2FBeta\">help/Beta/</a></h2>\n" + header +
                  Row("help/Beta/b.guide", "b.guide", "b.guide", "b.guide") +
                  "</table>\n<h2><a name=\"f-help_2Fzed\">help/zed/</a></h2>\n" + header +
                  Row("help/zed/Z.guide", "Z.guide", "Zed", "Z") + "</table>\n");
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
