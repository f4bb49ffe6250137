// The state a collection keeps between runs: what is written is read back
// whole, however many threads read it and however it is cut into parts, and a
// state with one unreadable line is no state at all.

#include <gtest/gtest.h>

#include <string>

#include "site/site_state.h"
#include "tests/support/scratch_dir.h"

namespace quirlin::site {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Enough guides that the state is cut into several parts when read on threads.
constexpr int kGuides = 3000;

GuideRecord RecordOf(int n) {
    GuideRecord record;
    record.sourcePath = "/src/copy" + std::to_string(n % 40) + "/Guide" + std::to_string(n) + ".guide";
    record.stamp = {1000 + n, static_cast<std::int64_t>(n) * 1000003};
    record.state = n % 7 == 0 ? GuideState::Failed : n % 11 == 0 ? GuideState::Unfinished : GuideState::Converted;
    record.facts.database = "Guide" + std::to_string(n) + ".guide";
    record.facts.version = "$VER: Guide " + std::to_string(n) + ".0";
    record.facts.firstTitle = "Title\twith a tab " + std::to_string(n);
    record.facts.firstPage = "main.html";
    record.facts.SetPages({"main.html", "node" + std::to_string(n) + ".html", "index.html"});
    if (n % 5 == 0)
        record.files.push_back("images/pic" + std::to_string(n) + ".png");
    if (record.state == GuideState::Failed)
        record.messages = "Line " + std::to_string(n) + ": Couldn't convert!\nsecond line\\";
    // Every kind in turn, some words with a tab or a backslash.
    for (int k = 0; k < n % 4; ++k) {
        record.warnings.push_back("WARNING " + std::to_string(k));
        const auto kind = static_cast<WarningKind>((n + k) % (static_cast<int>(WarningKind::InvalidCharacters) + 1));
        record.warningGroups.push_back({kind, k == 1 ? "" : k == 2 ? "tab\there" : "back\\" + std::to_string(n)});
    }
    record.warningCount = n % 4 + (n % 9 == 0 ? 500 : 0);
    // No more pages than the record names files: a state that said so would be set aside.
    record.pageCount = static_cast<std::size_t>(n % 4 + (n % 5 == 0));
    for (int k = 0; k < n % 6; ++k)
        record.links.push_back({10L * k + 1, "Other" + std::to_string(k) + ".guide/main",
                                k % 2 ? "" : "../Other" + std::to_string(k) + ".guide/main.html"});
    for (int k = 0; k < n % 3; ++k)
        record.deadHrefs.push_back({7L * k + 2, "Gone\tNode " + std::to_string(k), k ? "node.html" : ""});
    record.deadHrefsLeftOut = n % 13 == 0 ? n : 0;
    record.failedLine = record.state == GuideState::Failed ? n : 0;
    return record;
}

std::string PlaceOf(int n) {
    return "copy" + std::to_string(n % 40) + "/Guide" + std::to_string(n) + ".guide";
}

void ExpectSame(const GuideRecord& read, const GuideRecord& written, const std::string& place) {
    SCOPED_TRACE(place);
    EXPECT_EQ(read.sourcePath, written.sourcePath);
    EXPECT_TRUE(read.stamp == written.stamp);
    EXPECT_EQ(read.state, written.state);
    EXPECT_EQ(read.facts.database, written.facts.database);
    EXPECT_EQ(read.facts.version, written.facts.version);
    EXPECT_EQ(read.facts.firstTitle, written.facts.firstTitle);
    EXPECT_EQ(read.facts.firstPage, written.facts.firstPage);
    EXPECT_EQ(read.facts.pageList, written.facts.pageList);
    EXPECT_EQ(read.files, written.files);
    EXPECT_EQ(read.messages, written.messages);
    EXPECT_EQ(read.warnings, written.warnings);
    EXPECT_EQ(read.warningGroups, written.warningGroups);
    EXPECT_EQ(read.warningCount, written.warningCount);
    EXPECT_EQ(read.pageCount, written.pageCount);
    EXPECT_EQ(read.deadHrefs, written.deadHrefs);
    EXPECT_EQ(read.deadHrefsLeftOut, written.deadHrefsLeftOut);
    EXPECT_EQ(read.failedLine, written.failedLine);
    ASSERT_EQ(read.links.size(), written.links.size());
    for (std::size_t k = 0; k < read.links.size(); ++k) {
        EXPECT_EQ(read.links[k].line, written.links[k].line);
        EXPECT_EQ(read.links[k].name, written.links[k].name);
        EXPECT_EQ(read.links[k].href, written.links[k].href);
    }
}

class SiteStateTest : public testing::Test {
protected:
    void SetUp() override {
        site = sys::Lock(scratch.path.c_str(), sys::SHARED_LOCK);
        ASSERT_TRUE(site);
        SiteStateWriter writer(*site, "the options\nof the run");
        for (int n = 0; n < kGuides; ++n)
            writer.Add(PlaceOf(n), RecordOf(n), RecordOf(n).facts);
        ASSERT_TRUE(writer.Finish());
        statePath = scratch.path + "/" + kStateFileName;
    }
    ScratchDir scratch;
    sys::LockHandle site;
    std::string statePath;
};

TEST_F(SiteStateTest, ReadsBackWhatWasWrittenOnAnyNumberOfThreads) {
    for (int threads : {1, 2, 3, 8, 64}) {
        SCOPED_TRACE(threads);
        SiteState state;
        EXPECT_EQ(ReadSiteState(*site, state, threads), StateFound::Read);
        EXPECT_EQ(state.options, "the options\nof the run");
        ASSERT_EQ(state.guides.size(), static_cast<std::size_t>(kGuides));
        for (int n = 0; n < kGuides; n += 1 + n % 13) {
            const auto found = state.guides.find(PlaceOf(n));
            ASSERT_NE(found, state.guides.end()) << PlaceOf(n);
            ExpectSame(found->second, RecordOf(n), PlaceOf(n));
        }
    }
}

// A state of the version before kept a dead link as the page and the href it
// held: it is read, the link with no line, so a second run keeps its guides.
TEST_F(SiteStateTest, AnEarlierVersionsDeadHrefsAreRead) {
    std::string state = ReadFile(statePath);
    const std::size_t dead = state.find("\ndead ");
    ASSERT_NE(dead, std::string::npos);
    const std::size_t end = state.find('\n', dead + 1);
    state.replace(dead + 1, end - dead - 1, "inner node.html\tgone.html");
    WriteFile(statePath, state);
    SiteState read;
    ASSERT_EQ(ReadSiteState(*site, read, 1), StateFound::Read);
    bool found = false;
    for (const auto& [place, guide] : read.guides)
        for (const InnerDeadLink& link : guide.deadHrefs)
            found = found || link == InnerDeadLink{0, "gone.html", "node.html"};
    EXPECT_TRUE(found);
}

// The state of the version before kept the warnings' sentences only, and one
// of a later version may name a kind this one does not know: the guide's
// groups come out short of its warnings, which has it converted again.
TEST_F(SiteStateTest, AStateWithoutAWarningsGroupLeavesTheGroupsShort) {
    std::string groups;
    for (int k = 0; k <= static_cast<int>(WarningKind::InvalidCharacters); ++k) {
        const char* word = WarningKindWord(static_cast<WarningKind>(k));
        ASSERT_NE(word, nullptr) << k;
        EXPECT_EQ(groups.find(std::string(" ") + word + " "), std::string::npos) << word;
        groups += std::string(" ") + word + " ";
    }
    const std::string written = ReadFile(statePath);
    const std::size_t guide = written.find("guide " + PlaceOf(3) + "\n");
    ASSERT_NE(guide, std::string::npos);
    const std::size_t end = written.find("\nend\n", guide);
    const struct {
        const char* what;
        const char* line;   // instead of each group line of the guide; nullptr: none
    } cases[] = {
        {"no groups", nullptr},
        {"an unknown kind", "group comet-sighted\tsystem"},
        {"no word", "group command-skipped"},
    };
    for (const auto& c : cases) {
        std::string part;
        for (std::size_t at = guide; at < end;) {
            const std::size_t next = written.find('\n', at) + 1;
            const std::string line = written.substr(at, next - at);
            part += !line.starts_with("group ") ? line : c.line ? std::string(c.line) + "\n" : "";
            at = next;
        }
        ASSERT_NE(part, written.substr(guide, end + 1 - guide)) << c.what;
        WriteFile(statePath, written.substr(0, guide) + part + written.substr(end + 1));
        SiteState read;
        ASSERT_EQ(ReadSiteState(*site, read, 1), StateFound::Read) << c.what;
        const GuideRecord& three = read.guides.at(PlaceOf(3));
        EXPECT_EQ(three.warnings, RecordOf(3).warnings) << c.what;
        EXPECT_TRUE(three.warningGroups.empty()) << c.what;
        ExpectSame(read.guides.at(PlaceOf(4)), RecordOf(4), PlaceOf(4));
    }
}

// A line spoilt near the start, in the middle or at the end of the file: each
// lands in another part when the state is read on threads.
TEST_F(SiteStateTest, OneUnreadableLineAnywhereMakesTheStateEmpty) {
    const std::string whole = ReadFile(statePath);
    for (double where : {0.01, 0.5, 0.99}) {
        SCOPED_TRACE(where);
        std::string spoilt = whole;
        const std::size_t line = spoilt.find("\nwarnings ", static_cast<std::size_t>(where * whole.size()));
        ASSERT_NE(line, std::string::npos);
        spoilt.replace(line + 1, 8, "wornings");
        WriteFile(statePath, spoilt);
        for (int threads : {1, 8}) {
            SiteState state;
            EXPECT_EQ(ReadSiteState(*site, state, threads), StateFound::Unusable);
            EXPECT_TRUE(state.guides.empty()) << threads << " threads";
            EXPECT_TRUE(state.options.empty()) << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace quirlin::site
