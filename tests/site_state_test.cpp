// The state a collection keeps between runs: what is written is read back
// whole, however many threads read it and however it is cut into parts; a
// state with one unreadable line, or of a version this program does not read,
// is no state at all and is set aside; and no folder of the machine stands in
// it.

#include <gtest/gtest.h>

#include <filesystem>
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
    // Kept where a later run may need a link's or the failure's page.
    if (!record.links.empty() || record.failedLine > 0)
        record.nodeLines = {{1, "main.html"}, {5L + n, "node\t" + std::to_string(n) + ".html"}};
    return record;
}

// The key of a record: its source path without "/src/". Guides 3 and 43 share the folder copy3,
// but n in the file name keeps the keys distinct, which the count of guides read back relies on.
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
    EXPECT_EQ(read.nodeLines, written.nodeLines);
    ASSERT_EQ(read.links.size(), written.links.size());
    for (std::size_t k = 0; k < read.links.size(); ++k) {
        EXPECT_EQ(read.links[k].line, written.links[k].line);
        EXPECT_EQ(read.links[k].name, written.links[k].name);
        EXPECT_EQ(read.links[k].href, written.links[k].href);
    }
}

std::vector<SourceRoot> RootsAt(std::initializer_list<const char*> folders) {
    std::vector<SourceRoot> roots;
    for (const char* folder : folders)
        roots.push_back({folder, true, nullptr});
    return roots;
}

class SiteStateTest : public testing::Test {
protected:
    void SetUp() override {
        site = sys::Lock(scratch.path.c_str(), sys::SHARED_LOCK);
        ASSERT_TRUE(site);
        SiteStateWriter writer(*site, "the options\nof the run", roots);
        for (int n = 0; n < kGuides; ++n)
            writer.Add(PlaceOf(n), RecordOf(n), RecordOf(n).facts);
        ASSERT_TRUE(writer.Finish());
        statePath = scratch.path + "/.quirlin-site/state";
    }
    SiteState Read(int threads, const std::vector<SourceRoot>& at) {
        std::string warning;
        SiteState state = ReadLastSiteState(*site, at, threads, warning);
        EXPECT_EQ(warning, "");
        return state;
    }
    ScratchDir scratch;
    sys::LockHandle site;
    std::string statePath;
    const std::vector<SourceRoot> roots = RootsAt({"/elsewhere", "/src"});
};

TEST_F(SiteStateTest, ReadsBackWhatWasWrittenOnAnyNumberOfThreads) {
    for (int threads : {1, 2, 3, 8, 64}) {
        SCOPED_TRACE(threads);
        const SiteState state = Read(threads, roots);
        EXPECT_EQ(state.options, "the options\nof the run");
        ASSERT_EQ(state.guides.size(), static_cast<std::size_t>(kGuides));
        for (int n = 0; n < kGuides; n += 1 + n % 13) {
            const auto found = state.guides.find(PlaceOf(n));
            ASSERT_NE(found, state.guides.end()) << PlaceOf(n);
            ExpectSame(found->second, RecordOf(n), PlaceOf(n));
        }
    }
}

// The sources are named by their root's place and the path below it, and the
// root by a digest of its real path: a root moved, or given in another place
// on the command line, is another source, whose guides are converted again.
TEST_F(SiteStateTest, NamesNoFolderOfTheMachineAndAMovedRootIsAnotherSource) {
    const std::string written = ReadFile(statePath);
    EXPECT_EQ(written.find("/src"), std::string::npos);
    EXPECT_NE(written.find("\nsource 2/copy3/Guide3.guide\n"), std::string::npos);
    const struct {
        const char* what;
        std::vector<SourceRoot> roots;
        const char* source;   // of guide 3
    } cases[] = {
        {"the same roots", RootsAt({"/elsewhere", "/src"}), "/src/copy3/Guide3.guide"},
        {"the root moved", RootsAt({"/elsewhere", "/src2"}), ""},
        {"the roots in another order", RootsAt({"/src", "/elsewhere"}), ""},
        {"the root gone", RootsAt({"/elsewhere"}), ""},
    };
    for (const auto& c : cases) {
        const SiteState state = Read(1, c.roots);
        ASSERT_EQ(state.guides.size(), static_cast<std::size_t>(kGuides)) << c.what;
        EXPECT_EQ(state.guides.at(PlaceOf(3)).sourcePath, c.source) << c.what;
    }
}

// A message naming a folder of the sources or of the site keeps only the
// path below it.
TEST_F(SiteStateTest, MessagesLoseTheFoldersOfTheMachine) {
    GuideRecord record = RecordOf(7);
    record.messages = "The guide /src/copy7/Guide7.guide was replaced\nCouldn't make the folder /home/ann/site/x: no\n";
    {
        SiteStateWriter writer(*site, "o", roots, {"/home/ann/site"});
        writer.Add(PlaceOf(7), record, record.facts);
        ASSERT_TRUE(writer.Finish());
    }
    EXPECT_EQ(Read(1, roots).guides.at(PlaceOf(7)).messages,
              "The guide copy7/Guide7.guide was replaced\nCouldn't make the folder x: no\n");
}

// The state of the release before, a file at the top of the site: read, its
// guides' places and files known (so their pages can be removed), its sources
// (real paths) never taken, and a dead link of the version before it (the page
// and the href the page held) read too.
TEST_F(SiteStateTest, TheStateOfTheReleaseBeforeIsRead) {
    ScratchDir old;
    const std::string text =
        "quirlin-site state 1\noptions x\nguide A.guide\nsource /src/A.guide\nstamp 10 20\nstate converted\n"
        "database d\nversion v\ntitle t\nfirst main.html\npages-named \tb\\tc.html\tmain.html\t\nfile pic.gif\n"
        "warnings 0\npages 2\nlink 3 ../B.guide/main.html B.guide/main\ninner node.html\tgone.html\nend\n";
    WriteFile(old.path + "/.quirlin-site", text);
    sys::LockHandle at = sys::Lock(old.path.c_str(), sys::SHARED_LOCK);
    std::string warning;
    const SiteState state = ReadLastSiteState(*at, roots, 1, warning);
    EXPECT_EQ(warning, "");
    ASSERT_EQ(state.guides.size(), 1u);
    const GuideRecord& a = state.guides.at("A.guide");
    EXPECT_EQ(a.sourcePath, "");
    EXPECT_TRUE((a.stamp == sys::FileStamp{10, 20}));
    EXPECT_EQ(a.facts.Pages(), (std::vector<std::string>{"b\tc.html", "main.html"}));
    EXPECT_EQ(a.files, std::vector<std::string>{"pic.gif"});
    ASSERT_EQ(a.links.size(), 1u);
    EXPECT_EQ(a.links[0].href, "../B.guide/main.html");
    EXPECT_EQ(a.links[0].name, "B.guide/main");
    EXPECT_EQ(a.deadHrefs, (std::vector<InnerDeadLink>{{0, "gone.html", "node.html"}}));
    // Written again, it is a state of this version in the store's folder.
    {
        SiteStateWriter writer(*at, "o", roots);
        writer.Add("A.guide", a, a.facts);
        ASSERT_TRUE(writer.Finish());
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(old.path + "/.quirlin-site/state"));
    EXPECT_EQ(ReadLastSiteState(*at, roots, 1, warning).guides.at("A.guide").facts.pageList, a.facts.pageList);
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
        const SiteState read = Read(1, roots);
        const GuideRecord& three = read.guides.at(PlaceOf(3));
        EXPECT_EQ(three.warnings, RecordOf(3).warnings) << c.what;
        EXPECT_TRUE(three.warningGroups.empty()) << c.what;
        ExpectSame(read.guides.at(PlaceOf(4)), RecordOf(4), PlaceOf(4));
    }
}

// A line spoilt near the start, in the middle or at the end of the file (each
// lands in another part when the state is read on threads), or a version line
// of another version: the state is empty, set aside beside itself as it was,
// and one warning says so.
TEST_F(SiteStateTest, AStateOfAnotherVersionOrWithAnUnreadableLineIsSetAside) {
    const std::string whole = ReadFile(statePath);
    auto spoilt = [&](double where, const char* word) {
        std::string text = whole;
        const std::size_t line = text.find("\nwarnings ", static_cast<std::size_t>(where * whole.size()));
        return text.replace(line + 1, 8, word);
    };
    auto withFirstLine = [&](const char* first) { return first + whole.substr(whole.find('\n')); };
    const std::string why = " (it has no version line this program knows)";
    const struct {
        const char* what;
        std::string text, reason;
    } cases[] = {
        {"a line near the start", spoilt(0.01, "wornings"), ""},
        {"a line in the middle", spoilt(0.5, "wornings"), ""},
        {"a line at the end", spoilt(0.99, "wornings"), ""},
        {"a newer version", withFirstLine("quirlin-site state 3"),
         " (it is of version 3, which this program does not read)"},
        {"the first version in the store", withFirstLine("quirlin-site state 1"),
         " (it is of version 1, which this program does not read)"},
        {"another kind", withFirstLine("quirlin-site texts 2"), why},
        {"a version of no number", withFirstLine("quirlin-site state 2b"), why},
        {"no version line", whole.substr(whole.find('\n') + 1), why},
    };
    for (const auto& c : cases) {
        for (int threads : {1, 8}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
            WriteFile(statePath, c.text);
            std::string warning;
            const SiteState state = ReadLastSiteState(*site, roots, threads, warning);
            EXPECT_TRUE(state.guides.empty());
            EXPECT_TRUE(state.options.empty());
            EXPECT_EQ(warning, "quirlin-site: WARNING: the state file .quirlin-site/state could not be used" +
                                   c.reason +
                                   "; it is set aside as .quirlin-site/state.set-aside and every guide is converted "
                                   "anew\n");
            EXPECT_EQ(ReadFile(statePath + ".set-aside"), c.text);
            EXPECT_FALSE(std::filesystem::exists(statePath));
        }
    }
}

}  // namespace
}  // namespace quirlin::site
