// A collection run over sources that another user may write into, or that a
// careless one left as they are: nothing private is published, however the
// sources are swapped or linked, and the site's limits end in words.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "site/site_run.h"
#include "system/dos_files.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

// The sanitizers' shadow memory needs more address space than any limit that
// shows the fault.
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

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr const char* kSecret = "zanzibarsecretword";

// Whether any file below the folder holds the text.
std::string FileHolding(const std::string& folder, const std::string& text) {
    if (!fs::exists(folder))
        return "";
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink() &&
            ReadFile(entry.path().string()).find(text) != std::string::npos)
            return entry.path().string();
    return "";
}

// ---- A guide swapped between its first look and its conversion ----

struct Swap {
    const char* label;
    bool folder;   // the guide's folder is swapped, else the guide itself
};

class GuideSwapTest : public testing::TestWithParam<Swap> {};

// Long.guide is converted first (the longest first); when it is done, another
// user swaps sub/Short.guide, or sub, for a link to the private guide of the
// one running the site. The guide is opened beneath its source folder through
// no link, and must be the file its first look read: it fails, and not a word
// of the private guide reaches the site or its search.
TEST_P(GuideSwapTest, PrivateGuideSwappedInIsNeverPublished) {
    ScratchDir s;
    fs::create_directories(s / "src/sub");
    fs::create_directories(s / "private/sub");
    std::string longGuide = "@database Long\n@node Main \"Long\"\n";
    for (int k = 0; k < 200; ++k)
        longGuide += "A line of the long guide's text.\n";
    WriteFile(s / "src/Long.guide", longGuide + "@endnode\n");
    WriteFile(s / "src/sub/Short.guide", "@database Short\n@node Main \"Short\"\nPublic words\n@endnode\n");
    const std::string secret = std::string("@database Short\n@node Main \"Short\"\n") + kSecret + "\n@endnode\n";
    WriteFile(s / "private/Short.guide", secret);
    WriteFile(s / "private/sub/Short.guide", secret);
    ::chmod((s / "private").c_str(), 0700);
    bool swapped = false;
    const test::SiteRunResult result =
        test::RunSiteWith({s / "src", "TO", s / "site", "-j", "1"}, [&](std::size_t) {
            if (swapped)
                return;
            swapped = true;
            if (GetParam().folder) {
                fs::rename(s / "src/sub", s / "src/sub-away");
                fs::create_symlink(s / "private/sub", s / "src/sub");
            } else {
                fs::remove(s / "src/sub/Short.guide");
                fs::create_symlink(s / "private/Short.guide", s / "src/sub/Short.guide");
            }
        });
    ASSERT_TRUE(swapped);
    EXPECT_EQ(FileHolding(s / "site", kSecret), "") << result.console;
    EXPECT_EQ(FileHolding(s / "site", "zanzibar"), "") << result.console;
    EXPECT_EQ(result.status, 10) << result.console;
    EXPECT_NE(result.console.find("sub/Short.guide: not converted: "), std::string::npos) << result.console;
    EXPECT_NE(result.console.find("1 converted (1 by this run, 0 kept), 1 not converted"), std::string::npos)
        << result.console;
}

INSTANTIATE_TEST_SUITE_P(Swaps, GuideSwapTest,
                         testing::Values(Swap{"TheGuide", false}, Swap{"ItsFolder", true}),
                         [](const testing::TestParamInfo<Swap>& info) { return std::string(info.param.label); });

// The same guide replaced by another plain file of the same name after its
// first look (an editor's save, or another user's rename): the file converted
// is the one looked at, or none.
TEST(GuideReplacedTest, GuideReplacedAfterItsFirstLookIsNotConvertedFromAnotherFile) {
    ScratchDir s;
    fs::create_directories(s / "src");
    std::string longGuide = "@database Long\n@node Main \"Long\"\n";
    for (int k = 0; k < 200; ++k)
        longGuide += "A line of the long guide's text.\n";
    WriteFile(s / "src/Long.guide", longGuide + "@endnode\n");
    WriteFile(s / "src/Short.guide", "@database Short\n@node Main \"Short\"\nPublic words\n@endnode\n");
    bool swapped = false;
    const test::SiteRunResult result =
        test::RunSiteWith({s / "src", "TO", s / "site", "-j", "1"}, [&](std::size_t) {
            if (swapped)
                return;
            swapped = true;
            WriteFile(s / "src/Short.new", "@database Short\n@node Main \"Short\"\nOther words\n@endnode\n");
            fs::rename(s / "src/Short.new", s / "src/Short.guide");
        });
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result.status, 10) << result.console;
    EXPECT_NE(result.console.find("Short.guide: not converted: The guide "), std::string::npos) << result.console;
    // The next run converts it: its stamp is no longer the one the state keeps.
    const test::SiteRunResult again = test::RunSiteWith({s / "src", "TO", s / "site", "-j", "1"});
    EXPECT_EQ(again.status, 0) << again.console;
    EXPECT_NE(ReadFile(s / "site/Short.guide/main.html").find("Other words"), std::string::npos);
}


// ---- Hidden files of the sources ----

struct HiddenLink {
    const char* label;
    const char* target;   // the link's file and node, from src/docs/a/b
    bool volumeItem;      // with VOLUME Src:src
};

class HiddenFileTest : public testing::TestWithParam<HiddenLink> {};

// A guide deep inside the sources links a hidden file, or a file of a hidden
// folder, however it reaches it: the link is dead, its reason says why, and
// nothing of the file reaches the site.
TEST_P(HiddenFileTest, IsNeverCopiedHoweverALinkReachesIt) {
    const HiddenLink& c = GetParam();
    ScratchDir s;
    fs::create_directories(s / "src/docs/a/b");
    fs::create_directories(s / "src/.git");
    fs::create_directories(s / "src/.private");
    WriteFile(s / "src/.netrc", std::string("machine example login me password ") + kSecret);
    WriteFile(s / "src/.git/config", std::string("[remote] url = ") + kSecret);
    WriteFile(s / "src/.private/notes.txt", kSecret);
    fs::create_symlink(".netrc", s / "src/shown.txt");
    WriteFile(s / "src/docs/a/b/Deep.guide", std::string("@database Deep\n@node Main \"Deep\"\n@{\"x\" link ") +
                                                 c.target + "}\n@endnode\n");
    std::vector<std::string> args = {s / "src", "TO", s / "site"};
    if (c.volumeItem) {
        args.push_back("VOLUME");
        args.push_back("Src:" + (s / "src"));
    }
    const test::SiteRunResult result = test::RunSiteWith(args);
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(FileHolding(s / "site", kSecret), "") << result.console;
    EXPECT_FALSE(fs::exists(s / "site/.netrc"));
    EXPECT_FALSE(fs::exists(s / "site/.git"));
    EXPECT_FALSE(fs::exists(s / "site/.private"));
    EXPECT_NE(ReadFile(s / "site/report.html").find("a hidden file, never copied"), std::string::npos)
        << ReadFile(s / "site/report.html");
}

INSTANTIATE_TEST_SUITE_P(
    Links, HiddenFileTest,
    testing::Values(HiddenLink{"ClimbingWithSlashes", "///.netrc/main", false},
                    HiddenLink{"ThroughAFoundVolume", "Docs:.git/config/main", false},
                    HiddenLink{"ThroughAVolumeItem", "Src:.netrc/main", true},
                    HiddenLink{"ByALinkInTheSources", "///shown.txt/main", false},
                    HiddenLink{"InAHiddenFolder", "///.private/notes.txt/main", false}),
    [](const testing::TestParamInfo<HiddenLink>& info) { return std::string(info.param.label); });


// ---- A file-size limit, and what a killed run left ----

// The names of the files below the folder that are temporaries of a run.
std::vector<std::string> TemporariesBelow(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (sys::TemporaryNameOwner(entry.path().filename().string()))
            names.push_back(entry.path().lexically_relative(folder).string());
    return names;
}

struct LimitedCommand {
    const char* label;
    const char* program;
    std::vector<std::string> args;   // in the scratch folder
    const char* told;                // what the console holds
};

class FileSizeLimitTest : public testing::TestWithParam<LimitedCommand> {};

// Under `ulimit -f 8` (8 KiB), with SIGXFSZ as a shell leaves it, both
// commands end as on a full disk: in words and with status 10, not by the
// signal (status 153) with nothing said and temporaries left.
TEST_P(FileSizeLimitTest, EndsAsOnAFullDisk) {
    const LimitedCommand& c = GetParam();
    ScratchDir s;
    fs::create_directories(s / "src");
    fs::create_directories(s / "out");
    std::string guide = "@database Big\n@node Main \"Big\"\n";
    for (int k = 0; k < 600; ++k)
        guide += "Some text of the guide, long enough to fill a page of more than the limit.\n";
    WriteFile(s / "src/Big.guide", guide + "@endnode\n");
    const std::string console = s / "console.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::chdir(s.path.c_str()) != 0)
            ::_exit(126);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{8192, 8192};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(125);
        ::alarm(20);
        std::vector<char*> argv = {const_cast<char*>(c.program)};
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(c.program, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string told = ReadFile(console);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << told;
    EXPECT_EQ(WEXITSTATUS(status), 10) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_EQ(TemporariesBelow(s / "out"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FileSizeLimitTest,
    testing::Values(LimitedCommand{"Quirlin", QUIRLIN_BINARY, {"src/Big.guide", "TO", "out"}, "Error writing file!"},
                    LimitedCommand{"QuirlinSite", QUIRLIN_SITE_BINARY, {"src", "TO", "out"},
                                   "Big.guide: not converted: Line 603: Error writing file!"}),
    [](const testing::TestParamInfo<LimitedCommand>& info) { return std::string(info.param.label); });

// A run killed while it wrote left its own files under fresh names: the next
// run removes them, through the site's lock, and nothing else: not a file of
// another name, not a temporary of a run still going, not a link.
TEST(LeftTemporariesTest, OfARunNoLongerRunningAreRemovedAtTheStart) {
    ScratchDir s;
    fs::create_directories(s / "src/pics");
    WriteFile(s / "src/pics/logo.iff", "FORM....ILBM");
    WriteFile(s / "src/A.guide", "@database A\n@node Main \"A\"\n@{\"pic\" link pics/logo.iff/main}\n@endnode\n");
    ASSERT_EQ(test::RunSiteWith({s / "src", "TO", s / "site", "IMAGES"}).status, 0);
    // No process has a number above the kernel's largest (4194304).
    const std::string gone = ".99999999-0-65f0a1b2";
    const std::string running = "." + std::to_string(::getpid()) + "-0-65f0a1b2";
    for (const char* name : {".index.html", ".report.html", ".report-4.html", ".quirlin-site", ".quirlin-site-texts",
                             ".quirlin-site/.state", ".quirlin-site/.texts", ".quirlin-site/words/.0123abcd",
                             ".search.html", "search/.g-12.js", "search/.index.js", "pics/.logo.iff",
                             "A.guide/.toc.gif", "A.guide/.main.html"})
        WriteFile(s / ("site/" + std::string(name) + gone), "left");
    WriteFile(s / ("site/.report.html" + running), "another run's");
    WriteFile(s / ("site/.quirlin-site/words/.0123abcd" + running), "another run's");
    // Not hidden, or hidden but of no name the site writes there: not the site's.
    WriteFile(s / ("site/notes.txt" + gone), "the user's own");
    WriteFile(s / ("site/index.html" + gone), "the user's own");
    WriteFile(s / ("site/pics/.other.iff" + gone), "the user's own");
    WriteFile(s / "victim", "the victim's own");
    fs::create_symlink(s / "victim", s / ("site/.index.html.99999999-1-65f0a1b2"));
    // The guide changed: it is converted again, its folder looked through.
    WriteFile(s / "src/A.guide", "@database A\n@node Main \"A\"\n@{\"logo\" link pics/logo.iff/main}\n@endnode\n");
    const test::SiteRunResult result = test::RunSiteWith({s / "src", "TO", s / "site", "IMAGES"});
    EXPECT_EQ(result.status, 0) << result.console;
    std::vector<std::string> left = TemporariesBelow(s / "site");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".index.html.99999999-1-65f0a1b2",
                                              ".quirlin-site/words/.0123abcd" + running, ".report.html" + running,
                                              "index.html" + gone, "notes.txt" + gone, "pics/.other.iff" + gone}));
    EXPECT_EQ(ReadFile(s / "victim"), "the victim's own");
}


struct TemporaryName {
    const char* name;
    long owner;   // -1: no temporary's name
    const char* stem;
};

class TemporaryNameTest : public testing::TestWithParam<TemporaryName> {};

// The names CreateUniqueIn gives, and only those, are told as a run's temporaries.
TEST_P(TemporaryNameTest, TellsTheProcessThatMadeIt) {
    const TemporaryName& c = GetParam();
    std::string_view stem;
    const std::optional<long> owner = sys::TemporaryNameOwner(c.name, &stem);
    EXPECT_EQ(owner.value_or(-1), c.owner);
    if (owner) {
        EXPECT_EQ(stem, c.stem);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, TemporaryNameTest,
                         testing::Values(TemporaryName{"report-4.html.4711-0-65f0a1b2", 4711, "report-4.html"},
                                         TemporaryName{".quirlin-site.12-345-abc", 12, ".quirlin-site"},
                                         TemporaryName{"index.html", -1, ""},
                                         TemporaryName{"index.html.4711-0", -1, ""},
                                         TemporaryName{"index.html.4711-0-65F0", -1, ""},
                                         TemporaryName{"index.html.x4711-0-65f0", -1, ""},
                                         TemporaryName{"index.html.-0-65f0", -1, ""},
                                         TemporaryName{".4711-0-65f0", -1, ""}),
                         [](const testing::TestParamInfo<TemporaryName>& info) {
                             return test::NumberedCaseName(info.index, info.param.name);
                         });


// ---- The search and the state as one step ----

// The search's files cannot be written (a folder stands in search.html's
// place) when a guide has changed: the state must not keep the guide as
// converted beside an index that lacks its new words, or no later run would
// ever mend the index.
TEST(SearchAndStateTest, IndexLeftStaleIsMendedByTheNextRun) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/A.guide", "@database A\n@node Main \"A\"\nalpha words\n@endnode\n");
    WriteFile(s / "src/B.guide", "@database B\n@node Main \"B\"\nbeta words\n@endnode\n");
    ASSERT_EQ(test::RunSiteWith({s / "src", "TO", s / "site"}).status, 0);
    const std::string state = ReadFile(s / "site/.quirlin-site");
    WriteFile(s / "src/A.guide", "@database A\n@node Main \"A\"\nalpha zebraword\n@endnode\n");
    fs::remove(s / "site/search.html");
    fs::create_directories(s / "site/search.html/planted");
    const test::SiteRunResult failed = test::RunSiteWith({s / "src", "TO", s / "site"});
    EXPECT_EQ(failed.status, 10) << failed.console;
    EXPECT_EQ(ReadFile(s / "site/.quirlin-site"), state);
    fs::remove_all(s / "site/search.html");
    const test::SiteRunResult mended = test::RunSiteWith({s / "src", "TO", s / "site"});
    EXPECT_EQ(mended.status, 0) << mended.console;
    EXPECT_NE(FileHolding(s / "site/search", "zebraword"), "") << mended.console;
    EXPECT_NE(mended.console.find("2 converted (1 by this run, 1 kept)"), std::string::npos) << mended.console;
}


// ---- The budget of the pages a run writes ----

struct BudgetCase {
    const char* label;
    long budget;     // bytes
    long written;    // in two files
    bool fits;
};

class WriteBudgetTest : public testing::TestWithParam<BudgetCase> {};

// Two files charged to one budget: what they write together fits it to the
// byte, one byte more fails the file whose write meets its end, as a full disk.
TEST_P(WriteBudgetTest, WritesFailWhereTheBudgetEnds) {
    const BudgetCase& c = GetParam();
    ScratchDir s;
    const sys::LockHandle folder = sys::Lock(s.path.c_str(), sys::SHARED_LOCK);
    ASSERT_TRUE(folder);
    sys::WriteBudget budget{c.budget};
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle first = sys::OpenBeneath(folder.get(), "a", sys::MODE_NEWFILE, {}, why);
    sys::FileHandle second = sys::OpenBeneath(folder.get(), "b", sys::MODE_NEWFILE, {}, why);
    ASSERT_TRUE(first && second);
    sys::ChargeWrites(*first, &budget);
    sys::ChargeWrites(*second, &budget);
    const std::string half(static_cast<std::size_t>(c.written / 2), 'x');
    EXPECT_TRUE(sys::FPuts(*first, half));
    EXPECT_TRUE(sys::Close(first));
    EXPECT_TRUE(sys::FPuts(*second, half + std::string(static_cast<std::size_t>(c.written - 2 * (c.written / 2)), 'y')));
    EXPECT_EQ(sys::Close(second), c.fits);
    EXPECT_EQ(fs::file_size(s / "a"), static_cast<std::uintmax_t>(c.written / 2));
}

INSTANTIATE_TEST_SUITE_P(Sides, WriteBudgetTest,
                         testing::Values(BudgetCase{"AllOfIt", 1000, 1000, true},
                                         BudgetCase{"OneByteMore", 1000, 1001, false},
                                         BudgetCase{"LessThanIt", 100000, 70000, true}),
                         [](const testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.label); });

// Eight guides of 7 KB whose macros would make 510 MB of pages: the run's
// pages stop at their budget, the guides that met it are not converted and
// say why, and the site holds no more than the budget. The page that met it
// is removed, not left half-written.
TEST(PageBudgetTest, MacrosCannotMakeASiteOfHundredsOfMegabytes) {
    ScratchDir s;
    fs::create_directories(s / "src");
    std::string guide = "@database M\n@macro a \"" + std::string(1000, 'x') + "\"\n@macro b \"";
    for (int k = 0; k < 60; ++k)
        guide += "@{a}";
    guide += "\"\n@node Main \"M\"\n";
    for (int k = 0; k < 1200; ++k)
        guide += "@{b}\n";
    guide += "@endnode\n";
    std::int64_t sources = 0;
    for (int k = 0; k < 8; ++k) {
        WriteFile(s / ("src/M" + std::to_string(k) + ".guide"), guide);
        sources += static_cast<std::int64_t>(guide.size());
    }
    const std::int64_t budget = kPageBudgetFloor + kPageBudgetPerGuideByte * sources;
    for (const char* jobs : {"1", "8"}) {
        fs::remove_all(s / "site");
        const test::SiteRunResult result = test::RunSiteWith({s / "src", "TO", s / "site", "-j", jobs});
        EXPECT_EQ(result.status, 10) << jobs;
        EXPECT_NE(result.console.find("not converted: The pages of this run reached their budget of 66 MiB (64 MiB "
                                      "and 32 times the bytes of the site's guides)"),
                  std::string::npos)
            << result.console;
        std::int64_t written = 0;
        for (const auto& entry : fs::recursive_directory_iterator(s / "site"))
            if (entry.is_regular_file()) {
                written += static_cast<std::int64_t>(entry.file_size());
                if (entry.path().extension() == ".html") {
                    EXPECT_TRUE(ReadFile(entry.path()).ends_with("</html>\n")) << entry.path() << " " << jobs;
                }
            }
        EXPECT_LT(written, budget + (std::int64_t{4} << 20)) << jobs;
        EXPECT_EQ(TemporariesBelow(s / "site"), std::vector<std::string>{}) << jobs;
    }
}


// ---- Start-up near the least memory the commands load in ----

#if !SANITIZED_BUILD
// How a run of a program ended under an address-space limit of `kib` KiB.
struct LimitedRun {
    bool signalled = false;
    int code = 0;   // the exit status, or the signal
    std::string out;
};

LimitedRun RunUnderMemoryLimit(const ScratchDir& dir, const char* program, std::size_t kib,
                               const std::vector<std::string>& args) {
    const std::string outName = dir / "limited-out.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::chdir(dir.path.c_str()) != 0)
            ::_exit(126);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::alarm(20);
        std::vector<char*> argv = {const_cast<char*>(program)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const rlimit limit{kib << 10, kib << 10};
        ::setrlimit(RLIMIT_AS, &limit);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    LimitedRun run;
    run.signalled = WIFSIGNALED(status);
    run.code = run.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    run.out = ReadFile(outName);
    return run;
}

struct StartCase {
    const char* label;
    const char* program;
    std::vector<std::string> args;
};

class MemoryLimitTest : public testing::TestWithParam<StartCase> {};

// From the least address space in which the program's libraries load (below
// it the loader fails, status 127) up to where it does its work, every 4 KiB
// or so: status 0, or 10 with "Not enough memory!", never an abort (134).
TEST_P(MemoryLimitTest, EveryLimitAtStartEndsInWordsOrRuns) {
    const StartCase& c = GetParam();
    ScratchDir dir;
    fs::create_directories(dir / "src");
    WriteFile(dir / "src/A.guide", "@database A\n@node Main \"A\"\nText and @{\"a link\" link B.guide/Main}\n@endnode\n");
    WriteFile(dir / "src/B.guide", "@database B\n@node Main \"B\"\nMore text\n@endnode\n");
    const std::size_t loads = test::LeastLimit(64, 1 << 20, [&](std::size_t kib) {
        const LimitedRun r = RunUnderMemoryLimit(dir, c.program, kib, c.args);
        return r.signalled || r.code != 127;
    });
    const std::size_t runs = test::LeastLimit(loads, 1 << 20, [&](std::size_t kib) {
        const LimitedRun r = RunUnderMemoryLimit(dir, c.program, kib, c.args);
        return !r.signalled && r.code == 0;
    });
    ASSERT_GE(runs, loads);
    const std::size_t step = std::max<std::size_t>(4, (runs - loads) / 256 / 4 * 4);
    int outOfMemory = 0;
    for (std::size_t kib = loads; kib <= runs + 64; kib += step) {
        const LimitedRun r = RunUnderMemoryLimit(dir, c.program, kib, c.args);
        ASSERT_FALSE(r.signalled) << kib << " KiB: signal " << r.code << "\n" << r.out;
        ASSERT_TRUE(r.code == 0 || r.code == 10) << kib << " KiB: status " << r.code << "\n" << r.out;
        if (r.code == 10) {
            EXPECT_NE(r.out.find("Not enough memory!"), std::string::npos) << kib << " KiB\n" << r.out;
            ++outOfMemory;
        }
    }
    EXPECT_GT(outOfMemory, 0) << "loads at " << loads << " KiB, runs at " << runs << " KiB";
}

INSTANTIATE_TEST_SUITE_P(
    Starts, MemoryLimitTest,
    testing::Values(StartCase{"SiteHelp", QUIRLIN_SITE_BINARY, {"--help"}},
                    StartCase{"SiteVersion", QUIRLIN_SITE_BINARY, {"--version"}},
                    StartCase{"SiteRun", QUIRLIN_SITE_BINARY, {"src", "TO", "site", "-j", "2"}},
                    StartCase{"QuirlinHelp", QUIRLIN_BINARY, {"--help"}}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.label); });
#endif


// ---- Smaller faults ----

// Sources of two guides, one linking the other.
void WriteTwoGuides(const ScratchDir& s) {
    fs::create_directories(s / "src");
    WriteFile(s / "src/A.guide", "@database A\n@node Main \"A\"\nalpha @{\"b\" link B.guide/Main}\n@endnode\n"
                                 "@node Two \"Two\"\nsecond\n@endnode\n");
    WriteFile(s / "src/B.guide", "@database B\n@node Main \"B\"\nbeta\n@endnode\n");
}

struct HeadFileCase {
    const char* label;
    const char* option;
    const char* file;   // below the scratch folder
    bool refused;
};

class HeadFileInTheSiteTest : public testing::TestWithParam<HeadFileCase> {};

// A head or foot file among the files the site writes would be replaced or
// removed without a word: it is refused before the site is touched. One
// beside the site is taken.
TEST_P(HeadFileInTheSiteTest, IsRefusedBeforeTheSiteIsTouched) {
    const HeadFileCase& c = GetParam();
    ScratchDir s;
    WriteTwoGuides(s);
    ASSERT_EQ(test::RunSiteWith({s / "src", "TO", s / "site"}).status, 0);
    WriteFile(s / "head.html", "<p>the user's own head</p>");
    const std::string file = s / c.file;
    const std::string before = ReadFile(file);
    const test::SiteRunResult result = test::RunSiteWith({s / "src", "TO", s / "site", c.option, file});
    if (c.refused) {
        EXPECT_EQ(result.status, 10);
        EXPECT_EQ(result.console, "quirlin-site: " + file + ": lies in the site, whose files the site writes and removes\n");
    } else {
        EXPECT_EQ(result.status, 0) << result.console;
    }
    EXPECT_EQ(ReadFile(file), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HeadFileInTheSiteTest,
    testing::Values(HeadFileCase{"TheIndex", "HTMLHEADF", "site/index.html", true},
                    HeadFileCase{"TheReport", "HTMLFOOTF", "site/report.html", true},
                    HeadFileCase{"TheSearchPage", "HTMLHEADF", "site/search.html", true},
                    HeadFileCase{"APageOfAGuide", "HTMLFOOTF", "site/A.guide/main.html", true},
                    HeadFileCase{"BesideTheSite", "HTMLHEADF", "head.html", false}),
    [](const testing::TestParamInfo<HeadFileCase>& info) { return std::string(info.param.label); });

// With TEXTS, the page of the text ReadMe is ReadMe.html, which a link names
// as a file of the sources too: the copy is left out and named, status 10.
TEST(SmallFaultsTest, CopyThatATextsPageDisplacesIsNamed) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/A.guide", "@database A\n@node Main \"A\"\n@{\"page\" link ReadMe.html/main}\n@endnode\n");
    WriteFile(s / "src/ReadMe", "Just a readme text\n");
    WriteFile(s / "src/ReadMe.html", "<html><body>a web page</body></html>\n");
    const test::SiteRunResult result = test::RunSiteWith({s / "src", "TO", s / "site", "TEXTS"});
    EXPECT_EQ(result.status, 10) << result.console;
    EXPECT_NE(result.console.find("Left out: ReadMe.html (a file the links name, not copied: the page of a text has "
                                  "its name)\n"),
              std::string::npos)
        << result.console;
}

// MSDOS names pages ".htm", but the single file is main.html all the same:
// its page is counted and its nodes are in the search.
TEST(SmallFaultsTest, MsdosSingleFileSiteCountsItsPagesAndSearchesThem) {
    ScratchDir s;
    WriteTwoGuides(s);
    const test::SiteRunResult result = test::RunSiteWith({s / "src", "TO", s / "site", "MSDOS", "SINGLEFILE"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_NE(result.console.find("\n2 pages, 0 warnings, 0 dead links\n"), std::string::npos) << result.console;
    EXPECT_NE(ReadFile(s / "site/search/index.js").find("{\"pages\":3,"), std::string::npos)
        << ReadFile(s / "site/search/index.js");
    EXPECT_NE(FileHolding(s / "site/search", "second"), "");
}

struct StateNumbers {
    const char* label;
    const char* line;   // of A.guide's record
    const char* now;    // what it is made
    bool setAside;
};

class StateNumbersTest : public testing::TestWithParam<StateNumbers> {};

// The numbers of a state file are added up in the summary and the report: one
// that no run could have written sets the state aside, and is never shown.
TEST_P(StateNumbersTest, ThatNoRunWritesSetTheStateAside) {
    const StateNumbers& c = GetParam();
    ScratchDir s;
    WriteTwoGuides(s);
    ASSERT_EQ(test::RunSiteWith({s / "src", "TO", s / "site"}).status, 0);
    std::string state = ReadFile(s / "site/.quirlin-site/state");
    const std::size_t record = state.find("guide A.guide\n");
    const std::size_t at = state.find(std::string("\n") + c.line + "\n", record);
    ASSERT_NE(at, std::string::npos) << state;
    state.replace(at + 1, std::string(c.line).size(), c.now);
    WriteFile(s / "site/.quirlin-site/state", state);
    const test::SiteRunResult result = test::RunSiteWith({s / "src", "TO", s / "site"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(result.console.find("WARNING: the state file .quirlin-site/state could not be used") != std::string::npos,
              c.setAside)
        << result.console;
    EXPECT_NE(result.console.find("\n3 pages, 0 warnings, 0 dead links\n"), std::string::npos) << result.console;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, StateNumbersTest,
    testing::Values(StateNumbers{"PagesOfAllItsFiles", "pages 2", "pages 2", false},
                    StateNumbers{"OnePageMore", "pages 2", "pages 3", true},
                    StateNumbers{"PagesAsMinusOne", "pages 2", "pages 18446744073709551615", true},
                    StateNumbers{"NegativeWarnings", "warnings 0", "warnings -1", true},
                    StateNumbers{"TooManyWarnings", "warnings 0", "warnings 1099511627777", true},
                    StateNumbers{"NegativeLinkLine", "link 3\t../B.guide/main.html\tB.guide/Main",
                                 "link -3\t../B.guide/main.html\tB.guide/Main", true}),
    [](const testing::TestParamInfo<StateNumbers>& info) { return std::string(info.param.label); });

// A link planted at DEST/search: nothing is written through it, and the
// summary names the search's folder, not the index, the report or the state.
TEST(SmallFaultsTest, LinkPlantedAtTheSearchFolderIsNamed) {
    ScratchDir s;
    WriteTwoGuides(s);
    fs::create_directories(s / "site");
    fs::create_directories(s / "outside");
    fs::create_symlink(s / "outside", s / "site/search");
    const test::SiteRunResult result = test::RunSiteWith({s / "src", "TO", s / "site"});
    EXPECT_EQ(result.status, 10);
    EXPECT_NE(result.console.find("quirlin-site: couldn't write search/ (no folder can be made there) in " +
                                  (s / "site") + "\n"),
              std::string::npos)
        << result.console;
    EXPECT_TRUE(fs::is_empty(s / "outside"));
}

}  // namespace
}  // namespace quirlin::site
