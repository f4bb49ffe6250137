// A site run killed (SIGKILL) at any moment, then run again, ends as an
// unkilled run ends: every file of the site, hidden ones too, byte for byte,
// and no temporary of the killed run left. At the kill, every file a visitor can
// reach is whole: the very file a finished run has there, or the one of the
// run before.
//
// The command is killed right before its Nth call that changes a file (a
// write, a rename, an unlink, a mkdir), by a library loaded into it
// (tests/kill_points), for N over the whole run: a timed kill of a run that
// takes a few milliseconds would reach few of its moments.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "system/dos_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif
#ifndef SANITIZED_BUILD
#define SANITIZED_BUILD 0
#endif

namespace fs = std::filesystem;
using quirlin::test::ReadFile;
using quirlin::test::ScratchDir;
using quirlin::test::WriteFile;

namespace {

using Tree = std::map<std::string, std::string>;   // relative path: bytes

// Every plain file below the folder, hidden ones too; a link or another kind
// of file fails the test, as the site makes none.
Tree ReadTree(const std::string& folder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string place = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink() || (!entry.is_directory() && !entry.is_regular_file()))
            ADD_FAILURE() << place << " is neither a file nor a folder";
        else if (entry.is_regular_file())
            tree[place] = ReadFile(entry.path().string());
    }
    return tree;
}

bool IsHiddenPlace(const std::string& place) {
    for (const auto& part : fs::path(place))
        if (part.string().front() == '.')
            return true;
    return false;
}

// The places that one tree lacks, or holds with other bytes, with the kind of difference.
std::vector<std::string> DifferingPlaces(const Tree& got, const Tree& wanted) {
    std::vector<std::string> places;
    for (const auto& [place, bytes] : wanted) {
        const auto found = got.find(place);
        if (found == got.end())
            places.push_back("missing " + place);
        else if (found->second != bytes)
            places.push_back("differs " + place);
    }
    for (const auto& [place, bytes] : got)
        if (!wanted.count(place))
            places.push_back("extra " + place);
    return places;
}

std::string Listed(const std::vector<std::string>& places) {
    std::string text;
    for (const std::string& place : places)
        text += place + "\n";
    return text;
}

std::vector<std::string> TemporariesIn(const Tree& tree) {
    std::vector<std::string> names;
    for (const auto& [place, bytes] : tree)
        if (sys::TemporaryNameOwner(fs::path(place).filename().string()))
            names.push_back(place);
    return names;
}

void PutTree(const std::string& folder, const Tree& tree) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [place, bytes] : tree) {
        fs::create_directories(fs::path(folder + "/" + place).parent_path());
        WriteFile(folder + "/" + place, bytes);
    }
}

// Sources of several kinds: example guides (one with pages in folders), one
// in a folder with a picture it links to (a copy) and a plain text (a text's
// page).
void MakeSources(const ScratchDir& s) {
    fs::create_directories(s / "src/docs/pics");
    for (const char* example : {"default.guide", "links.guide", "full_format.guide", "utf_8.guide"})
        fs::copy_file(std::string(QUIRLIN_TEST_EXAMPLES) + "/" + example, s / ("src/" + std::string(example)));
    WriteFile(s / "src/docs/pics/logo.iff", std::string("FORM\0\0\0\4ILBM", 12));
    WriteFile(s / "src/docs/readme.txt", "A plain text beside the manual.\n");
    WriteFile(s / "src/docs/manual.guide",
              "@database Manual\n@node Main \"The manual\"\n@{\"Logo\" link pics/logo.iff/main}\n"
              "@{\"Usage\" link Usage}\n@endnode\n@node Usage \"Usage\"\nRun it.\n@endnode\n");
}

const std::vector<std::string> kOptions = {"TEXTS", "IMAGES", "-q"};

std::vector<std::string> SiteArguments(const ScratchDir& s, const std::string& dest, const char* jobs) {
    std::vector<std::string> args = {s / "src", "TO", dest, "-j", jobs};
    args.insert(args.end(), kOptions.begin(), kOptions.end());
    return args;
}

// The command run with the kill library; `killAt` 0 counts the calls instead.
// Its exit status, 137 when it was killed.
int RunKilledAt(const std::vector<std::string>& args, long killAt, const std::string& countFile) {
    ::setenv("LD_PRELOAD", QUIRLIN_KILL_AT_CALL, 1);
    ::setenv("QUIRLIN_TEST_KILL_AT", std::to_string(killAt).c_str(), 1);
    ::setenv("QUIRLIN_TEST_CALL_COUNT", countFile.c_str(), 1);
    const int status = quirlin::test::RunProgram(fs::absolute(QUIRLIN_SITE_BINARY).string(), args).status;
    for (const char* name : {"LD_PRELOAD", "QUIRLIN_TEST_KILL_AT", "QUIRLIN_TEST_CALL_COUNT"})
        ::unsetenv(name);
    return status;
}

long CallsOfARun(const ScratchDir& s, const std::vector<std::string>& args) {
    const std::string countFile = s / "calls";
    EXPECT_EQ(RunKilledAt(args, 0, countFile), 0);
    return std::atol(ReadFile(countFile).c_str());
}

// What a visitor could read at the kill: a file of the finished site, or of
// the one before; a page with its end.
void ExpectOnlyWholeFiles(const Tree& atKill, const Tree& finished, const Tree& before, long n) {
    for (const auto& [place, bytes] : atKill) {
        if (IsHiddenPlace(place))
            continue;
        if (place.ends_with(".html")) {
            EXPECT_TRUE(bytes.ends_with("</html>\n")) << place << " at call " << n;
        }
        const auto now = finished.find(place), then = before.find(place);
        EXPECT_TRUE((now != finished.end() && now->second == bytes) || (then != before.end() && then->second == bytes))
            << place << " is half-written at call " << n;
    }
}

// The calls to kill a run of `calls` at: the first and the last ten (the
// start, and the index, report, search and state at the end) and `between`
// spread over the rest, so that the test stays short.
std::vector<long> KillPoints(long calls, long between) {
    std::vector<long> points;
    const long stride = std::max(1L, (calls - 20) / between);
    for (long n = 1; n <= calls; ++n)
        if (n <= 10 || n > calls - 10 || n % stride == 0)
            points.push_back(n);
    return points;
}

// Kills a run over a site holding `before` at every call it makes, the
// calls of `stride` apart, runs it again, and compares with `fresh`.
void KillAndRerunEverywhere(const ScratchDir& s, const Tree& before, const Tree& fresh, const char* jobs) {
    const std::string scratch = s / "killed";
    auto restore = [&] { PutTree(scratch, before); };
    restore();
    const long calls = CallsOfARun(s, SiteArguments(s, scratch, jobs));
    ASSERT_GT(calls, 20);
    long killed = 0;
    for (const long n : KillPoints(calls, std::string(jobs) == "1" ? 25 : 8)) {
        restore();
        const int status = RunKilledAt(SiteArguments(s, scratch, jobs), n, s / "calls");
        if (status != 137)
            break;   // more threads may make fewer calls
        ++killed;
        ExpectOnlyWholeFiles(ReadTree(scratch), fresh, before, n);
        const quirlin::test::SiteRunResult again = quirlin::test::RunSiteWith(SiteArguments(s, scratch, jobs));
        ASSERT_EQ(again.status, 0) << again.console << " after the kill at call " << n;
        const Tree rerun = ReadTree(scratch);
        EXPECT_EQ(TemporariesIn(rerun), std::vector<std::string>{}) << "after the kill at call " << n;
        const std::vector<std::string> differing = DifferingPlaces(rerun, fresh);
        ASSERT_TRUE(differing.empty()) << Listed(differing) << "after the kill at call " << n;
    }
    EXPECT_GE(killed, 20);
}

}  // namespace

// A fresh site, killed anywhere, made again from nothing but what the kill left.
TEST(SiteKillRerun, AFreshSiteKilledAnywhereIsMadeWholeByTheNextRun) {
    if (SANITIZED_BUILD)
        GTEST_SKIP() << "the sanitizer's runtime takes the calls that the kill library counts";
    ScratchDir s;
    MakeSources(s);
    ASSERT_EQ(quirlin::test::RunSiteWith(SiteArguments(s, s / "fresh", "1")).status, 0);
    const Tree fresh = ReadTree(s / "fresh");
    for (const char* made : {"docs/pics/logo.iff", "docs/readme.txt.html", "index.html", "search/index.js"})
        ASSERT_TRUE(fresh.count(made)) << made << " is not made";
    KillAndRerunEverywhere(s, {}, fresh, "1");
    KillAndRerunEverywhere(s, {}, fresh, "4");
}

// A second run over a finished site, with a guide changed and one added,
// killed anywhere: the visitor reads the old site or the new, and the run
// after the kill ends as the second run ends unkilled. That one's report
// differs from a fresh site's in what it tells of the guides it kept, and
// only there.
TEST(SiteKillRerun, ARerunKilledAnywhereLeavesTheOldOrTheNewSite) {
    if (SANITIZED_BUILD)
        GTEST_SKIP() << "the sanitizer's runtime takes the calls that the kill library counts";
    ScratchDir s;
    MakeSources(s);
    ASSERT_EQ(quirlin::test::RunSiteWith(SiteArguments(s, s / "old", "1")).status, 0);
    const Tree before = ReadTree(s / "old");
    WriteFile(s / "src/docs/manual.guide",
              "@database Manual\n@node Main \"The manual, again\"\n@{\"Logo\" link pics/logo.iff/main}\n"
              "@{\"Usage\" link Usage}\n@endnode\n"
              "@node Usage \"Usage\"\nRun it twice.\n@endnode\n");
    WriteFile(s / "src/docs/more.guide", "@database More\n@node Main \"More\"\nMore of it.\n@endnode\n");
    PutTree(s / "second", before);
    ASSERT_EQ(quirlin::test::RunSiteWith(SiteArguments(s, s / "second", "1")).status, 0);
    ASSERT_EQ(quirlin::test::RunSiteWith(SiteArguments(s, s / "new", "1")).status, 0);
    const Tree second = ReadTree(s / "second");
    EXPECT_EQ(DifferingPlaces(second, ReadTree(s / "new")), std::vector<std::string>{"differs report.html"});
    KillAndRerunEverywhere(s, before, second, "1");
}
