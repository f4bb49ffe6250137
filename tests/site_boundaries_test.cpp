// The collection command's rules at their edges, tried through the command's
// run: a file name spelt exactly against one matched without regard to case,
// a volume found inside the sources against one above them, and a state whose
// first page climbs out of the site.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

namespace quirlin::test {
namespace {

namespace fs = std::filesystem;

// ---- A file name: its exact spelling first, then without regard to case ----

struct SpellingCase {
    const char* what;
    std::vector<const char*> files;   // in src/pics, each holding its own name
    const char* link;                 // the link's file, in src/pics
    const char* copied;               // the file that the site copies; null: the link is dead
};

// Two names in one folder that differ only in case need a case-sensitive file system; elsewhere
// the second write would replace the first. The rows go from an exact match that wins over its
// neighbour, through a lone inexact match (logo.IFF takes Logo.iff and keeps that file's own
// spelling), to logo.iff, which fits two files equally and so must lead to neither.
const SpellingCase kSpellingCases[] = {
    {"the exact spelling among two that differ in case", {"Logo.iff", "LOGO.iff"}, "Logo.iff", "Logo.iff"},
    {"the other exact spelling", {"Logo.iff", "LOGO.iff"}, "LOGO.iff", "LOGO.iff"},
    {"one file in another case", {"Logo.iff"}, "logo.IFF", "Logo.iff"},
    {"two in other cases and none exact", {"Logo.iff", "LOGO.iff"}, "logo.iff", nullptr},
};

class FileSpellingTest : public testing::TestWithParam<SpellingCase> {};

TEST_P(FileSpellingTest, ALinkTakesTheFileItSpellsBeforeOneOfAnotherCase) {
    const SpellingCase& c = GetParam();
    ScratchDir s;
    fs::create_directories(s / "src/pics");
    // The last part of the link, main, is the node name, so pics/Logo.iff/main asks for the file
    // pics/Logo.iff. The expected href drops that part and begins with ../ because the page lies
    // in the folder Top.guide.
    WriteFile(s / "src/Top.guide",
              std::string("@database Top\n@node Main \"Top\"\n@{\"pic\" link pics/") + c.link + "/main}\n@endnode\n");
    // A file's content is its own name, so the copy read back below shows which of two similar
    // names was taken.
    for (const char* file : c.files)
        WriteFile(s / ("src/pics/" + std::string(file)), file);
    const SiteRunResult result = RunSiteWith({s / "src", "TO", s / "site"});
    const std::string page = ReadFile(s / "site/Top.guide/main.html");
    if (c.copied) {
        EXPECT_EQ(result.status, 0) << result.console;
        EXPECT_NE(page.find("<a href=\"../pics/" + std::string(c.copied) + "\">pic</a>"), std::string::npos) << page;
        EXPECT_EQ(ReadFile(s / ("site/pics/" + std::string(c.copied))), c.copied);
        // The blank before the number keeps a count such as 10 from passing as 0.
        EXPECT_NE(result.console.find(" 0 dead links\n"), std::string::npos) << result.console;
    } else {
        EXPECT_NE(result.console.find(" 1 dead link\n"), std::string::npos) << result.console;
        // The reason is checked as well as the count, since a file that was simply not found would
        // also give one dead link.
        EXPECT_NE(ReadFile(s / "site/report.html")
                      .find("several files match " + std::string(c.link) + " without regard to case"),
                  std::string::npos);
    }
}

// The text in what becomes part of the test's name, and googletest needs these names to be unique
// within a suite, so a new row needs a text of its own.
INSTANTIATE_TEST_SUITE_P(Links, FileSpellingTest, testing::ValuesIn(kSpellingCases),
                         [](const testing::TestParamInfo<SpellingCase>& info) { return CaseName(info.param.what); });

// ---- A volume no item maps: found inside the guide's sources, never above ----

struct VolumeCase {
    const char* what;
    const char* link;   // from src/Top.guide
    // True expects a working href and no dead link; false expects one dead link and its reason in
    // the report.
    bool found;
};

// All three rows aim at the one file src/docs/Far.guide and differ in the folder Work: would have
// to be: src for docs/Far.guide, src/docs for Far.guide, and the parent of src for
// src/docs/Far.guide. The last lies outside the sources, so the link stays dead although the file
// exists.
const VolumeCase kVolumeCases[] = {
    {"a volume at the source folder", "Work:docs/Far.guide/main", true},
    {"a volume below it", "Work:Far.guide/main", true},
    {"a volume above it", "Work:src/docs/Far.guide/main", false},
};

class UnmappedVolumeTest : public testing::TestWithParam<VolumeCase> {};

TEST_P(UnmappedVolumeTest, IsLookedForInsideTheSourcesAlone) {
    const VolumeCase& c = GetParam();
    ScratchDir s;
    fs::create_directories(s / "src/docs");
    WriteFile(s / "src/Top.guide",
              std::string("@database Top\n@node Main \"Top\"\n@{\"far\" link ") + c.link + "}\n@endnode\n");
    WriteFile(s / "src/docs/Far.guide", "@database Far\n@node Main \"Far\"\nx\n@endnode\n");
    // The arguments give no folder for Work:, so the volume can only be found by the search under
    // test.
    const SiteRunResult result = RunSiteWith({s / "src", "TO", s / "site"});
    const std::string page = ReadFile(s / "site/Top.guide/main.html");
    // Both found rows expect the same href, because it depends on where the guide lies and not on
    // how the link spelt its volume.
    const bool leads = page.find("<a href=\"../docs/Far.guide/main.html\">far</a>") != std::string::npos;
    EXPECT_EQ(leads, c.found) << page;
    EXPECT_NE(result.console.find(c.found ? " 0 dead links\n" : " 1 dead link\n"), std::string::npos) << result.console;
    if (!c.found) {
        // Matching the two neighbouring cells together ties the reason to this very link.
        EXPECT_NE(ReadFile(s / "site/report.html").find("<td>" + std::string(c.link) + "</td><td>no folder given for the volume Work:"),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, UnmappedVolumeTest, testing::ValuesIn(kVolumeCases),
                         [](const testing::TestParamInfo<VolumeCase>& info) { return CaseName(info.param.what); });

// ---- The first page a state names ----

struct FirstPageCase {
    const char* what;
    const char* first;   // the state's first page of a guide
    // False expects the whole state file to be set aside, not just the one entry.
    bool usable;
};

// An empty first page is a valid value, so a check for pages outside the site must let it through.
// The climbing row goes up two folders, which from a guide's folder such as site/Gone.guide is
// already beside the site.
const FirstPageCase kFirstPageCases[] = {
    {"a page of the guide", "main.html", true},
    {"no first page", "", true},
    {"a page that climbs out of the site", "../../outside/victim.html", false},
    {"an absolute page", "/etc/passwd", false},
};

class StateFirstPageTest : public testing::TestWithParam<FirstPageCase> {};

TEST_P(StateFirstPageTest, AStateWhoseFirstPageLeavesTheSiteIsSetAside) {
    const FirstPageCase& c = GetParam();
    ScratchDir s;
    fs::create_directories(s / "src");
    fs::create_directories(s / "site");
    WriteFile(s / "src/Top.guide", "@database Top\n@node Main \"Top\"\nx\n@endnode\n");
    // The state is written by hand and differs between rows only in the value after first, so a
    // different outcome can come only from that value. It records Gone.guide, which is not among
    // the sources; the run itself converts Top.guide.
    const std::string state = "quirlin-site state 1\noptions x\nguide Gone.guide\nsource /gone.guide\nstamp 1 1\n"
                              "state converted\ndatabase d\nversion v\ntitle t\nfirst " +
                              std::string(c.first) + "\npages-named \tmain.html\t\nwarnings 0\npages 1\nend\n";
    // The file has to be in place before the run, which is why the test creates the site folder
    // itself.
    WriteFile(s / "site/.quirlin-site", state);
    const SiteRunResult result = RunSiteWith({s / "src", "TO", s / "site"});
    // A state that is set aside is a warning, not a failure: the status is 0 in every row.
    EXPECT_EQ(result.status, 0) << result.console;
    const bool setAside = result.console.find("WARNING: the state file .quirlin-site could not be used; it is set "
                                              "aside as .quirlin-site.set-aside") != std::string::npos;
    EXPECT_EQ(setAside, !c.usable) << result.console;
    // The message and the renamed file are checked separately, so neither can appear without the
    // other.
    EXPECT_EQ(fs::exists(s / "site/.quirlin-site.set-aside"), !c.usable);
}

INSTANTIATE_TEST_SUITE_P(States, StateFirstPageTest, testing::ValuesIn(kFirstPageCases),
                         [](const testing::TestParamInfo<FirstPageCase>& info) { return CaseName(info.param.what); });

}  // namespace
}  // namespace quirlin::test
