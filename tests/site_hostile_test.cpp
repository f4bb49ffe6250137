// A collection run against a hostile archive or a site folder that others can
// write into: nothing outside the site is written or removed, nothing outside
// the sources is copied, no FIFO holds the run, faults end in words and a
// status, options are tried before the site is touched.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <system_error>

#include "site/site_command.h"
#include "site/site_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = ReadFile(entry.path().string());
        else
            files[name] = entry.is_directory() ? "<folder>" : "<special>";
    }
    return files;
}

using SiteResult = test::SiteRunResult;

SiteResult RunCollection(const std::vector<std::string>& args, std::function<void(std::size_t)> guideDone = {},
                         std::function<void()> threadStarting = {}) {
    return test::RunSiteWith(args, std::move(guideDone), std::move(threadStarting));
}

// Sources of two guides, one linking a picture; an outside folder holding a
// file that nobody may touch.
void WriteSources(const ScratchDir& s) {
    fs::create_directories(s / "src/pics");
    fs::create_directories(s / "outside");
    WriteFile(s / "src/Top.guide", "@database Top\n@node Main \"Top\"\n@{\"pic\" link pics/logo.iff/main}\n"
                                   "@{\"other\" link Second.guide/Main}\n@endnode\n");
    WriteFile(s / "src/Second.guide", "@database Second\n@node Main \"Second\"\nText\n@endnode\n");
    WriteFile(s / "src/pics/logo.iff", "FORM....ILBM");
    WriteFile(s / "outside/victim.html", "the victim's own");
}

// ---- Links and FIFOs planted in the site's folder ----

struct Planted {
    const char* name;   // in the site
    bool fifo;          // a FIFO, else a link to the outside file (or folder)
};

std::string PlantedName(const testing::TestParamInfo<Planted>& info) {
    std::string name = std::string(info.param.fifo ? "Fifo_" : "Link_") + info.param.name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class PlantedInSiteTest : public testing::TestWithParam<Planted> {};

TEST_P(PlantedInSiteTest, NothingOutsideIsWrittenAndNoFifoHoldsTheRun) {
    ScratchDir s;
    WriteSources(s);
    const Planted& planted = GetParam();
    const std::string at = s / ("site/" + std::string(planted.name));
    fs::create_directories(fs::path(at).parent_path());
    const bool folder = std::string(planted.name) == "Top.guide" || std::string(planted.name) == "pics";
    if (planted.fifo)
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    else
        fs::create_symlink(folder ? s / "outside" : s / "outside/victim.html", at);
    const auto outside = FilesBelow(s / "outside");

    const SiteResult result = RunCollection({s / "src", "TO", s / "site", "-j", "2"});
    EXPECT_EQ(FilesBelow(s / "outside"), outside) << result.console;
    EXPECT_EQ(ReadFile(s / "outside/victim.html"), "the victim's own");
    // A state file that is no plain file is not read, and the run says so.
    if (std::string(planted.name) == ".quirlin-site" || std::string(planted.name) == ".quirlin-site/state") {
        EXPECT_NE(result.console.find(std::string("WARNING: the state file ") + planted.name + " could not be used"),
                  std::string::npos)
            << result.console;
    }
    // The site's own files are replaced, never written through; a guide's
    // folder that is a link or a FIFO fails that guide alone.
    if (std::string(planted.name) == ".quirlin-site/words") {
        // The folder of the search's runs, as search/ itself: the search cannot be made.
        EXPECT_EQ(result.status, 10);
        EXPECT_NE(result.console.find(".quirlin-site/words/"), std::string::npos) << result.console;
    } else if (!folder) {
        EXPECT_EQ(result.status, 0) << result.console;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s / "site/index.html")));
    } else if (std::string(planted.name) == "Top.guide") {
        EXPECT_EQ(result.status, 10);
        EXPECT_NE(result.console.find("Top.guide: not converted: Couldn't make the folder"), std::string::npos)
            << result.console;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedInSiteTest,
                         testing::Values(Planted{"index.html", false}, Planted{"index.html", true},
                                         Planted{"report.html", false}, Planted{"report.html", true},
                                         Planted{".quirlin-site", false}, Planted{".quirlin-site", true},
                                         Planted{".quirlin-site.new", false}, Planted{".quirlin-site/state", false},
                                         Planted{".quirlin-site/state", true}, Planted{".quirlin-site/words", false},
                                         Planted{".quirlin-site/texts", false}, Planted{"Top.guide", false},
                                         Planted{"Top.guide", true}, Planted{"pics", false},
                                         Planted{"pics/logo.iff", false}, Planted{"pics/logo.iff", true}),
                         PlantedName);

// ---- Names read back from a state file ----

struct CraftedState {
    const char* label;
    const char* place;
    const char* pages;   // the pages-named list
    const char* file;    // a file line, or none
};

class CraftedStateTest : public testing::TestWithParam<CraftedState> {};

TEST_P(CraftedStateTest, IsSetAsideAndNothingOutsideIsRemoved) {
    ScratchDir s;
    WriteSources(s);
    fs::create_directories(s / "site");
    const CraftedState& crafted = GetParam();
    std::string place = crafted.place;
    if (place == "ABSOLUTE")
        place = s / "outside";
    std::string state = "quirlin-site state 1\noptions x\nguide " + place + "\nsource /gone.guide\nstamp 1 1\n"
                        "state converted\ndatabase d\nversion v\ntitle t\nfirst main.html\npages-named " +
                        crafted.pages + "\n";
    if (*crafted.file)
        state += std::string("file ") + crafted.file + "\n";
    state += "warnings 0\npages 1\nend\n";
    WriteFile(s / "site/.quirlin-site", state);

    const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_EQ(ReadFile(s / "outside/victim.html"), "the victim's own") << result.console;
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_NE(result.console.find("WARNING: the state file .quirlin-site could not be used; it is set aside as "
                                  ".quirlin-site.set-aside"),
              std::string::npos)
        << result.console;
    EXPECT_EQ(ReadFile(s / "site/.quirlin-site.set-aside"), state);
    // A second run reads the new state and says nothing of it.
    const SiteResult again = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_EQ(again.console.find("WARNING"), std::string::npos) << again.console;
}

INSTANTIATE_TEST_SUITE_P(
    Names, CraftedStateTest,
    testing::Values(CraftedState{"PlaceClimbsOut", "../outside", "\tvictim.html\t", ""},
                    CraftedState{"PlaceIsAbsolute", "ABSOLUTE", "\tvictim.html\t", ""},
                    CraftedState{"PageClimbsOut", "Gone.guide", "\t../../outside/victim.html\t", ""},
                    CraftedState{"FileClimbsOut", "Gone.guide", "\tmain.html\t", "../../outside/victim.html"},
                    CraftedState{"PlaceIsTheSitesOwn", "index.html", "\tmain.html\t", ""},
                    CraftedState{"PageListUnframed", "Gone.guide", "main.html", ""}),
    [](const testing::TestParamInfo<CraftedState>& info) { return std::string(info.param.label); });

// A guide that links the crafted state beside it: no copy lands on the site's
// own state, so no later run reads it.
TEST(SiteHostileTest, StateFileOfTheSourcesIsNeverCopiedOverTheSites) {
    ScratchDir s;
    WriteSources(s);
    WriteFile(s / "src/Evil.guide", "@database Evil\n@node Main\n@{\"s\" link .quirlin-site/main}\n@endnode\n");
    WriteFile(s / "src/.quirlin-site", "quirlin-site state 1\noptions x\nguide ../outside\nsource /g\nstamp 1 1\n"
                                       "state converted\npages-named \tvictim.html\t\nwarnings 0\npages 1\nend\n");
    for (int run = 0; run < 3; ++run) {
        const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
        EXPECT_EQ(result.console.find("WARNING: the state file"), std::string::npos) << result.console;
    }
    EXPECT_EQ(ReadFile(s / "outside/victim.html"), "the victim's own");
    EXPECT_NE(ReadFile(s / "site/report.html").find("a name the site keeps for itself"), std::string::npos);
}

// A node whose name climbs out gets no page, and its name is kept nowhere, so
// no later run removes the file of that name (single-file mode: no failure).
TEST(SiteHostileTest, NodeNameThatClimbsOutIsNeverRemovedByALaterRun) {
    ScratchDir s;
    WriteSources(s);
    WriteFile(s / "src/Climb.guide", "@database Climb\n@node Main\nx\n@endnode\n@node \"../../outside/victim\"\n"
                                     "y\n@endnode\n");
    const SiteResult first = RunCollection({s / "src", "TO", s / "site", "SINGLEFILE"});
    EXPECT_EQ(ReadFile(s / "outside/victim.html"), "the victim's own") << first.console;
    fs::remove(s / "src/Climb.guide");
    const SiteResult second = RunCollection({s / "src", "TO", s / "site", "SINGLEFILE"});
    EXPECT_EQ(ReadFile(s / "outside/victim.html"), "the victim's own") << second.console;
    EXPECT_FALSE(fs::exists(s / "site/Climb.guide/main.html"));
}

// ---- Copies ----

// The picture is swapped for a link to a private file after its link was
// resolved and before it is copied: the copy is opened beneath the sources,
// through no link, so the private file never reaches the site.
TEST(SiteHostileTest, CopySwappedForALinkAfterItsLinkWasResolvedIsNotMade) {
    ScratchDir s;
    WriteSources(s);
    WriteFile(s / "private", "the private key");
    bool swapped = false;
    const SiteResult result = RunCollection({s / "src", "TO", s / "site", "-j", "1"}, [&](std::size_t) {
        if (swapped)
            return;
        swapped = true;
        fs::remove(s / "src/pics/logo.iff");
        fs::create_symlink(s / "private", s / "src/pics/logo.iff");
    });
    ASSERT_TRUE(swapped);
    EXPECT_FALSE(fs::exists(s / "site/pics/logo.iff") && ReadFile(s / "site/pics/logo.iff") == "the private key");
    EXPECT_NE(ReadFile(s / "site/report.html").find("couldn't copy pics/logo.iff"), std::string::npos)
        << ReadFile(s / "site/report.html");
}

// A folder link in the sources is not followed: not to "/", not out of the
// sources; what one inside them leads to is found under its own name.
TEST(SiteHostileTest, FolderLinksInTheSourcesAreNotFollowed) {
    ScratchDir s;
    WriteSources(s);
    WriteFile(s / "outside/Outside.guide", "@database Outside\n@node Main\nx\n@endnode\n");
    fs::create_symlink("/", s / "src/root");
    fs::create_symlink(s / "outside", s / "src/out");
    fs::create_symlink(s / "src/pics", s / "src/again");
    const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_NE(result.console.find("2 guides: 2 converted"), std::string::npos) << result.console;
    EXPECT_FALSE(fs::exists(s / "site/out"));
    EXPECT_FALSE(fs::exists(s / "site/root"));
}

// Twenty folders, each with two links to the next and a guide: each folder is
// searched once, and each guide has the place of its real folder.
TEST(SiteHostileTest, LadderOfFolderLinksIsSearchedOnceUnderTheRealNames) {
    ScratchDir s;
    constexpr int kSteps = 20;
    for (int k = 0; k <= kSteps; ++k) {
        const std::string folder = s / ("src/d" + std::to_string(k));
        fs::create_directories(folder);
        WriteFile(folder + "/G.guide", "@database G\n@node Main\nx\n@endnode\n");
        if (k < kSteps) {
            fs::create_symlink("../d" + std::to_string(k + 1), folder + "/a");
            fs::create_symlink("../d" + std::to_string(k + 1), folder + "/b");
        }
    }
    const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_NE(result.console.find("21 guides: 21 converted"), std::string::npos) << result.console;
    for (int k = 0; k <= kSteps; ++k)
        EXPECT_TRUE(fs::exists(s / ("site/d" + std::to_string(k) + "/G.guide/main.html"))) << k;
    EXPECT_FALSE(fs::exists(s / "site/d0/a"));
}

// A guide given alone is its own source: the files its links name beside it
// are copied, never a hidden one.
TEST(SiteHostileTest, GuideGivenAloneNeverBringsAHiddenFileBesideIt) {
    ScratchDir s;
    fs::create_directories(s / "home/.ssh");
    WriteFile(s / "home/.ssh/id_rsa", "the private key");
    WriteFile(s / "home/notes.txt", "notes");
    WriteFile(s / "home/Lone.guide", "@database Lone\n@node Main\n@{\"k\" link .ssh/id_rsa/main}\n"
                                     "@{\"n\" link notes.txt/main}\n@endnode\n");
    const SiteResult result = RunCollection({s / "home/Lone.guide", "TO", s / "site"});
    EXPECT_FALSE(fs::exists(s / "site/.ssh")) << result.console;
    EXPECT_EQ(ReadFile(s / "site/notes.txt"), "notes");
}

// ---- The console and faults ----

TEST(SiteHostileTest, ControlBytesInGuideNamesReachTheConsoleEscaped) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/\x1b[2JRed\a.guide", "@database R\n@node Main\nx\n@endnode\n@node /etc/nope\n@endnode\n");
    std::string console;
    std::string error;
    std::optional<SiteCommand> command = ParseSiteCommand({s / "src", "TO", s / "site"}, error);
    ASSERT_TRUE(command) << error;
    SiteConsole out;
    out.write = [&](std::string_view text) { console.append(text); };
    out.error = [&](std::string_view text) { console.append(text); };
    out.progressLine = true;
    EXPECT_EQ(RunSite(*command, out), 10);
    EXPECT_EQ(console.find('\a'), std::string::npos) << console;
    EXPECT_EQ(console.find("\x1b[2J"), std::string::npos) << console;
    EXPECT_NE(console.find("\\x1b[2JRed\\x07.guide: not converted"), std::string::npos) << console;
}

// No memory on a thread, or no thread at all: the message and status 10, and
// the state the last run left.
TEST(SiteHostileTest, RunningOutOfMemoryOrThreadsEndsInTheMessage) {
    ScratchDir s;
    WriteSources(s);
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}).status, 0);
    const std::string state = ReadFile(s / "site/.quirlin-site");
    WriteFile(s / "src/Second.guide", "@database Second\n@node Main \"Second\"\nOther text\n@endnode\n");
    for (const char* jobs : {"1", "4"}) {
        const SiteResult result = RunCollection({s / "src", "TO", s / "site", "-j", jobs, "NONAVBAR"},
                                                [](std::size_t) { throw std::bad_alloc(); });
        EXPECT_EQ(result.status, 10) << jobs;
        EXPECT_EQ(result.console, "quirlin-site: Not enough memory!\n") << jobs;
        EXPECT_EQ(ReadFile(s / "site/.quirlin-site"), state) << jobs;
    }
    const SiteResult noThread = RunCollection({s / "src", "TO", s / "site", "-j", "4", "NONAVBAR"}, {}, [] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_EQ(noThread.status, 10);
    EXPECT_EQ(noThread.console, "quirlin-site: Not enough memory!\n");
}

// The command with its standard output a pipe nobody reads: the site is
// finished and the status tells the failed write.
TEST(SiteHostileTest, ClosedConsoleFinishesTheSiteWithStatus10) {
    ScratchDir s;
    WriteSources(s);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const std::string source = s / "src", site = s / "site";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeEnds[1], 1);
        ::signal(SIGPIPE, SIG_DFL);
        ::execl(QUIRLIN_SITE_BINARY, "quirlin-site", source.c_str(), "TO", site.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 10);
    EXPECT_TRUE(fs::exists(s / "site/report.html"));
    EXPECT_TRUE(fs::exists(s / "site/.quirlin-site"));
}

// ---- Options ----

// An option that would fail every guide is told once, before the site is
// touched.
TEST(SiteHostileTest, BadOptionOnAnExistingSiteLeavesItAsItWas) {
    ScratchDir s;
    WriteSources(s);
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}).status, 0);
    const auto before = FilesBelow(s / "site");
    const struct {
        const char* option;
        std::string message;
    } cases[] = {
        {"CHARSET=bogus", "quirlin-site: unknown character set bogus\n"},
        {"HTMLHEADF=missing.html", "quirlin-site: missing.html: cannot be read: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const SiteResult result = RunCollection({s / "src", "TO", s / "site", c.option});
        EXPECT_EQ(result.status, 10) << c.option;
        EXPECT_EQ(result.console, c.message) << c.option;
        EXPECT_EQ(FilesBelow(s / "site"), before) << c.option;
    }
}

// A page takes 4095 bytes of a head or foot file: the site refuses a longer one
// before it makes DEST, rather than cut it in every page.
TEST(SiteHostileTest, HeadOrFootFileLongerThanAPageTakesIsRefusedBeforeTheSiteIsMade) {
    const struct {
        const char* option;
        std::size_t size;
        int status;
    } cases[] = {
        {"HTMLHEADF", 4095, 0},
        {"HTMLHEADF", 4096, 10},
        {"HTMLFOOTF", 4095, 0},
        {"HTMLFOOTF", 4096, 10},
    };
    for (const auto& c : cases) {
        ScratchDir s;
        WriteSources(s);
        const std::string part = s / "part.html";
        WriteFile(part, std::string(c.size, 'x'));
        const test::SiteRunResult result = RunCollection({s / "src", "TO", s / "site", c.option, part});
        EXPECT_EQ(result.status, c.status) << c.option << " " << c.size << ": " << result.console;
        if (c.status == 0) {
            EXPECT_EQ(result.err, "") << c.option;
            EXPECT_NE(ReadFile(s / "site/Top.guide/main.html").find(std::string(c.size, 'x')), std::string::npos);
        } else {
            EXPECT_EQ(result.err, "quirlin-site: " + part + ": 4096 bytes, more than the 4095 of a head or foot file\n");
            EXPECT_EQ(result.out, "");
            EXPECT_FALSE(fs::exists(s / "site")) << c.option;
        }
    }
}

TEST(SiteHostileTest, MistypedOptionIsToldAsOneAndAFolderNamedLikeAKeywordIsASource) {
    ScratchDir s;
    fs::create_directories(s / "Help");
    WriteFile(s / "Help/G.guide", "@database G\n@node Main\nx\n@endnode\n");
    const test::CommandResult typo = test::RunProgram(QUIRLIN_SITE_BINARY, {"Help", "TO", "site", "FULLFORMT"}, s.path);
    EXPECT_EQ(typo.status, 10);
    EXPECT_EQ(typo.err.rfind("quirlin-site: unknown option FULLFORMT", 0), 0u) << typo.err;
    EXPECT_EQ(typo.out, "");
    EXPECT_FALSE(fs::exists(s / "site"));
    const test::CommandResult help = test::RunProgram(QUIRLIN_SITE_BINARY, {"Help", "TO", "site"}, s.path);
    EXPECT_EQ(help.status, 0) << help.out;
    EXPECT_TRUE(fs::exists(s / "site/G.guide/main.html"));
}

// ---- Names the site keeps for itself, and sources that are no files ----

TEST(SiteHostileTest, GuidesUnderTheSitesOwnNamesAreConvertedUnderAnotherAndTold) {
    ScratchDir s;
    fs::create_directories(s / "src");
    for (const char* name : {"index.html", "report.html", ".quirlin-site"})
        WriteFile(s / ("src/" + std::string(name)), "@database " + std::string(name) + "\n@node Main\nx\n@endnode\n");
    for (int run = 0; run < 2; ++run) {
        const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
        EXPECT_EQ(result.status, 0) << result.console;
        EXPECT_NE(result.console.find("Renamed: index.html is converted as _index.html (the site keeps the name "
                                      "index.html for itself)\n"),
                  std::string::npos)
            << result.console;
        EXPECT_NE(result.console.find("3 guides: 3 converted"), std::string::npos) << result.console;
    }
    for (const char* name : {"_index.html", "_report.html", "_.quirlin-site"})
        EXPECT_TRUE(fs::exists(s / ("site/" + std::string(name) + "/main.html"))) << name;
    EXPECT_NE(ReadFile(s / "site/index.html").find("href=\"_index.html/main.html\">"), std::string::npos);
}

// The other name may be a guide's of its own: that one keeps its place, and the
// renamed guide is left out, not converted over its pages.
TEST(SiteHostileTest, GuideRenamedOntoAnotherGuidesPlaceIsLeftOut) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/index.html", "@database renamed\n@node Main\nrenamed guide\n@endnode\n");
    WriteFile(s / "src/_index.html", "@database own\n@node Main\nguide of that name\n@endnode\n");
    const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_EQ(result.status, 10) << result.console;
    EXPECT_NE(result.console.find("Left out: " + fs::canonical(s / "src").string() +
                                  "/index.html (its place _index.html is taken by " +
                                  fs::canonical(s / "src").string() + "/_index.html)\n"),
              std::string::npos)
        << result.console;
    EXPECT_NE(result.console.find("1 guide: 1 converted"), std::string::npos) << result.console;
    EXPECT_NE(ReadFile(s / "site/_index.html/main.html").find("guide of that name"), std::string::npos);
}

// Two sources that both hold "X.guide": a file that a link names in the folder
// of that name is never copied over the guide's pages.
TEST(SiteHostileTest, ACopyIsNeverWrittenIntoTheFolderOfAGuide) {
    ScratchDir s;
    fs::create_directories(s / "a");
    fs::create_directories(s / "b/X.guide");
    WriteFile(s / "a/X.guide", "@database X\n@node Main\nthe guide\n@endnode\n");
    WriteFile(s / "b/X.guide/main.html", "<p>a web page</p>\n");
    WriteFile(s / "b/Y.guide", "@database Y\n@node Main\n@{\"page\" link X.guide/main.html/main}\n@endnode\n");
    const SiteResult result = RunCollection({s / "a", s / "b", "TO", s / "site"});
    EXPECT_NE(result.console.find("2 pages, 0 warnings, 1 dead link\n"), std::string::npos) << result.console;
    EXPECT_NE(ReadFile(s / "site/X.guide/main.html").find("the guide"), std::string::npos);
    EXPECT_NE(ReadFile(s / "site/report.html").find("couldn't copy X.guide/main.html"), std::string::npos);
}

TEST(SiteHostileTest, FifoGivenAsASourceIsRefusedAtOnce) {
    ScratchDir s;
    ASSERT_EQ(::mkfifo((s / "pipe.guide").c_str(), 0600), 0);
    const SiteResult result = RunCollection({s / "pipe.guide", "TO", s / "site"});
    EXPECT_EQ(result.status, 10);
    EXPECT_NE(result.console.find("pipe.guide: no plain file"), std::string::npos) << result.console;
}

}  // namespace
}  // namespace quirlin::site
