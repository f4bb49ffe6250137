// What a site remembers between runs, its store in DEST/.quirlin-site/: read
// back by the next run, which then converts nothing and leaves every file as
// it was; a file of it of another version, or spoilt, set aside with one
// warning while the site is made anew; and nothing under DEST that names a
// folder of the machine or the user.

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunSiteWith;
using test::ScratchDir;
using test::SiteRunResult;
using test::WriteFile;

// Every file below the folder, hidden ones too, by its path from there.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
    return files;
}

// Two guides that link each other, a text and a picture they link.
void WriteSources(const fs::path& src) {
    fs::create_directories(src / "docs");
    WriteFile(src / "Main.guide",
              "@database Main\n@node Main \"Main page\"\nSee @{\"the other\" link docs/Other.guide/Main}"
              " and @{\"the notes\" link docs/ReadMe/Main} and @{\"a picture\" link docs/pic.iff/Main}.\n"
              "@endnode\n@node Second\nsecond words\n@endnode\n");
    WriteFile(src / "docs/Other.guide", "@database Other\n@node Main \"Other\"\nBack to "
                                        "@{\"main\" link /Main.guide/Main}.\n@endnode\n");
    WriteFile(src / "docs/ReadMe", "Notes of the archive.\n");
    WriteFile(src / "docs/pic.iff", std::string("FORM\0\0\0\4ILBM", 12));
}

TEST(SiteStoreTest, ARerunReadsTheStoreConvertsNothingAndChangesNoFile) {
    ScratchDir s;
    WriteSources(s / "src");
    const SiteRunResult first = RunSiteWith({s / "src", "TO", s / "site", "TEXTS"});
    ASSERT_EQ(first.status, 0) << first.console;
    for (const char* name : {".quirlin-site/state", ".quirlin-site/texts"})
        EXPECT_TRUE(fs::is_regular_file(s / ("site/" + std::string(name)))) << name;
    EXPECT_EQ(ReadFile(s / "site/.quirlin-site/state").substr(0, 21), "quirlin-site state 2\n");
    EXPECT_EQ(ReadFile(s / "site/.quirlin-site/texts").substr(0, 21), "quirlin-site texts 3\n");
    std::map<std::string, std::string> before = FilesBelow(s / "site");
    const SiteRunResult again = RunSiteWith({s / "src", "TO", s / "site", "TEXTS"});
    ASSERT_EQ(again.status, 0) << again.console;
    EXPECT_EQ(again.err, "");
    EXPECT_NE(again.out.find("2 guides: 2 converted (0 by this run, 2 kept)"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("1 text: 1 page (0 by this run, 1 kept)"), std::string::npos) << again.out;
    std::map<std::string, std::string> after = FilesBelow(s / "site");
    // The report alone tells what this run did.
    before.erase("report.html");
    after.erase("report.html");
    EXPECT_EQ(after, before);
}

struct OtherStore {
    const char* what;
    const char* file;      // below DEST/.quirlin-site/
    const char* from;      // replaced in it by `to`
    const char* to;
    const char* warning;   // the one line on standard error
    const char* counts;    // what the run converted anew
};

const OtherStore kOtherStores[] = {
    {"a newer state", "state", "quirlin-site state 2\n", "quirlin-site state 3\n",
     "quirlin-site: WARNING: the state file .quirlin-site/state could not be used (it is of version 3, which this "
     "program does not read); it is set aside as .quirlin-site/state.set-aside and every guide is converted anew\n",
     "2 guides: 2 converted (2 by this run, 0 kept)"},
    {"an unknown state", "state", "quirlin-site state 2\n", "sitemaker 1\n",
     "quirlin-site: WARNING: the state file .quirlin-site/state could not be used (it has no version line this "
     "program knows); it is set aside as .quirlin-site/state.set-aside and every guide is converted anew\n",
     "2 guides: 2 converted (2 by this run, 0 kept)"},
    {"a corrupt line in the state", "state", "\nwarnings ", "\nwornings ",
     "quirlin-site: WARNING: the state file .quirlin-site/state could not be used; it is set aside as "
     ".quirlin-site/state.set-aside and every guide is converted anew\n",
     "2 guides: 2 converted (2 by this run, 0 kept)"},
    {"newer texts", "texts", "quirlin-site texts 3\n", "quirlin-site texts 9\n",
     "quirlin-site: WARNING: the texts' state file .quirlin-site/texts could not be used; it is set aside as "
     ".quirlin-site/texts.set-aside and the page of every text is written anew\n",
     "1 text: 1 page (1 by this run, 0 kept)"},
    {"a corrupt line in the texts", "texts", "\ntext ", "\ntexts ",
     "quirlin-site: WARNING: the texts' state file .quirlin-site/texts could not be used; it is set aside as "
     ".quirlin-site/texts.set-aside and the page of every text is written anew\n",
     "1 text: 1 page (1 by this run, 0 kept)"},
};

class OtherStoreTest : public testing::TestWithParam<OtherStore> {};

TEST_P(OtherStoreTest, IsSetAsideWithOneWarningAndTheSiteIsMadeAnew) {
    const OtherStore& c = GetParam();
    ScratchDir s;
    WriteSources(s / "src");
    ASSERT_EQ(RunSiteWith({s / "src", "TO", s / "site", "TEXTS"}).status, 0);
    const std::string path = s / ("site/.quirlin-site/" + std::string(c.file));
    std::string spoilt = ReadFile(path);
    const std::size_t at = spoilt.find(c.from);
    ASSERT_NE(at, std::string::npos) << spoilt;
    spoilt.replace(at, std::string(c.from).size(), c.to);
    WriteFile(path, spoilt);

    const SiteRunResult run = RunSiteWith({s / "src", "TO", s / "site", "TEXTS"});
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.err, c.warning);
    EXPECT_NE(run.out.find(c.counts), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(path + ".set-aside"), spoilt);
    // The site is the one a first run makes, its store too.
    ASSERT_EQ(RunSiteWith({s / "src", "TO", s / "fresh", "TEXTS"}).status, 0);
    std::map<std::string, std::string> site = FilesBelow(s / "site"), fresh = FilesBelow(s / "fresh");
    site.erase(".quirlin-site/" + std::string(c.file) + ".set-aside");
    site.erase("report.html");
    fresh.erase("report.html");
    EXPECT_EQ(site, fresh);
    // The next run reads what this one wrote and says nothing.
    EXPECT_EQ(RunSiteWith({s / "src", "TO", s / "site", "TEXTS"}).err, "");
}

INSTANTIATE_TEST_SUITE_P(Stores, OtherStoreTest, testing::ValuesIn(kOtherStores),
                         [](const testing::TestParamInfo<OtherStore>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// The state of the release before, a file where the store's folder goes, and
// its texts' file beside it: read, and replaced by the store.
TEST(SiteStoreTest, TheStateOfTheReleaseBeforeGivesWayToTheStore) {
    ScratchDir s;
    WriteSources(s / "src");
    fs::create_directories(s / "site/Gone.guide");
    WriteFile(s / "site/Gone.guide/main.html", "the page of a guide gone since");
    WriteFile(s / "site/.quirlin-site",
              "quirlin-site state 1\noptions x\nguide Gone.guide\nsource " + (s / "src/Gone.guide") +
                  "\nstamp 1 1\nstate converted\ndatabase d\nversion v\ntitle t\nfirst main.html\n"
                  "pages-named \tmain.html\t\nwarnings 0\npages 1\nend\n");
    WriteFile(s / "site/.quirlin-site-texts", "quirlin-site texts 1\noptions x\ntext docs/ReadMe\t" +
                                                  (s / "src/docs/ReadMe") + "\t1\t1\t\t\n");
    const SiteRunResult run = RunSiteWith({s / "src", "TO", s / "site", "TEXTS"});
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("2 guides: 2 converted (2 by this run, 0 kept)"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(s / "site/Gone.guide/main.html"));
    EXPECT_FALSE(fs::exists(s / "site/.quirlin-site-texts"));
    EXPECT_TRUE(fs::is_regular_file(s / "site/.quirlin-site/state"));
    EXPECT_TRUE(fs::is_regular_file(s / "site/.quirlin-site/texts"));
}

// A source is named by its root's place on the command line and its path
// below the root: a root moved, or given in another place, is a changed
// source, whose guides are converted again.
TEST(SiteStoreTest, AMovedRootIsAChangedSource) {
    ScratchDir s;
    WriteSources(s / "src");
    fs::create_directories(s / "more");
    WriteFile(s / "more/Extra.guide", "@database Extra\n@node Main\nextra\n@endnode\n");
    const struct {
        const char* what;
        std::vector<std::string> sources;
        const char* counts;
    } runs[] = {
        {"first", {s / "src", s / "more"}, "3 guides: 3 converted (3 by this run, 0 kept)"},
        {"again", {s / "src", s / "more"}, "3 guides: 3 converted (0 by this run, 3 kept)"},
        {"src moved", {s / "moved", s / "more"}, "3 guides: 3 converted (2 by this run, 1 kept)"},
        {"the roots swapped", {s / "more", s / "moved"}, "3 guides: 3 converted (3 by this run, 0 kept)"},
    };
    for (const auto& run : runs) {
        if (std::string(run.what) == "src moved")
            fs::rename(s / "src", s / "moved");
        std::vector<std::string> args = run.sources;
        args.insert(args.end(), {"TO", s / "site"});
        const SiteRunResult result = RunSiteWith(args);
        EXPECT_EQ(result.status, 0) << run.what << "\n" << result.console;
        EXPECT_NE(result.out.find(run.counts), std::string::npos) << run.what << "\n" << result.out;
    }
}

// Sources, a head file and the site itself below a folder of an unusual name
// that holds a user's name; a guide fails with a message that names the site's
// folder. No file under DEST, hidden ones, the search's and the report
// included, names that folder or any absolute path of it, after a first run
// and after a second that keeps what the first made.
TEST(SiteStoreTest, NoFileUnderTheSiteNamesAFolderOfTheMachine) {
    ScratchDir s;
    const std::string unusual = "home-annegret.wunderlich-Privatablage-Qx7Zp9-Kalenderblatt";
    const fs::path top = fs::path(s.path) / unusual;
    WriteSources(top / "src");
    WriteFile(top / "src/Bad.guide", "@database Bad\n@node Main\nbad\n@endnode\n");
    WriteFile(top / "head.html", "<meta name=\"x\" content=\"y\">\n");
    fs::create_directories(top / "site");
    WriteFile(top / "site/Bad.guide", "a file where the guide's folder goes");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const SiteRunResult run = RunSiteWith({(top / "src").string(), "TO", (top / "site").string(), "TEXTS",
                                               "HTMLHEADF=" + (top / "head.html").string()});
        EXPECT_EQ(run.status, 10) << run.console;
        // The second run keeps the failure as the store holds it.
        const std::string folder = round == 0 ? (top / "site/Bad.guide").string() : "Bad.guide";
        EXPECT_NE(run.err.find("Bad.guide: not converted: Couldn't make the folder " + folder + ":"), std::string::npos)
            << run.err;
        const std::map<std::string, std::string> files = FilesBelow(top / "site");
        EXPECT_TRUE(files.count(".quirlin-site/state") && files.count(".quirlin-site/texts") &&
                    files.count("search/index.js") && files.count("report.html") && files.count("docs/pic.iff"));
        for (const auto& [name, bytes] : files)
            for (const std::string& secret : {unusual, std::string("annegret"), std::string("Qx7Zp9"), s.path})
                EXPECT_EQ(bytes.find(secret), std::string::npos) << name << " names " << secret;
        EXPECT_NE(files.at(".quirlin-site/state").find("\nmessages Couldn't make the folder Bad.guide: "),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace quirlin::site
