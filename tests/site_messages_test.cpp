// quirlin-site's messages as a user meets them: for each bad input, the text,
// the stream it is on and the exit status; the summary on standard output,
// errors and warnings on standard error.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "site/site_command.h"
#include "site/site_run.h"
#include "tests/support/scratch_dir.h"

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// One node makes one page, which is the count Summary expects for a site built from this guide
// alone.
constexpr const char* kGuide = "@database A\n@node Main\nx\n@endnode\n";

// Runs the built command in `cwd`; with `uid` not negative as that user, from
// a copy of the command beside the sources (the build tree may be closed to
// others). Status 125: the child could not become the user; 126 and 127: it
// could not enter the folder or run the copy.
test::CommandResult RunSiteCommandLine(const std::vector<std::string>& args, const std::string& cwd, int uid = -1) {
    std::string program = QUIRLIN_SITE_BINARY;
    if (uid >= 0) {
        program = cwd + "/quirlin-site";
        // The copy needs read and execute rights for others, because the child has already changed
        // its user when it starts the program.
        fs::copy_file(QUIRLIN_SITE_BINARY, program, fs::copy_options::overwrite_existing);
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    }
    // mkstemp writes the final name over the X's, so these must be writable arrays and not
    // pointers to literals.
    char outName[] = "/tmp/quirlin-site-out-XXXXXX", errName[] = "/tmp/quirlin-site-err-XXXXXX";
    // Files and not pipes take the output: the parent reads nothing until the child has ended, and
    // a full pipe would block the child for good. Unlinked at once, they last as long as a
    // descriptor is open and leave nothing behind in /tmp.
    const int out = ::mkstemp(outName), err = ::mkstemp(errName);
    ::unlink(outName);
    ::unlink(errName);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The group is changed first, because after setuid the process would no longer have the
        // right to change it.
        if (uid >= 0 && (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0))
            ::_exit(125);
        // The folder is entered after the change of user, so its permissions are tested for that
        // user and not for root.
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        // execv wants pointers to non-const characters but does not change the strings. They
        // belong to args, which stays alive in the child until the program is replaced.
        std::vector<char*> argv = {const_cast<char*>("quirlin-site")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    test::CommandResult result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gets 128 plus the signal's number, 139 for signal 11, so a crash
    // cannot pass for the 0 or 10 that the cases expect.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The duplicated descriptors share one file offset with these, so after the child's writing it
    // stands at the end. Without the seek back to 0 the read would find nothing.
    for (const auto& [fd, text] : {std::pair<int, std::string*>{out, &result.out}, {err, &result.err}}) {
        ::lseek(fd, 0, SEEK_SET);
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text->append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    }
    return result;
}

// For faults in the command line itself, where the usage text follows the error. Faults in the
// files or values it names give the error line alone.
std::string UsageAfter(const std::string& line) { return line + SiteUsageText(); }

// The texts are functions of the scratch folder because its path is not known when the table is
// built. siteMade does not follow from status: GuideNotConverted ends with 10 and still has its
// index.
struct MessageCase {
    const char* name;
    // Null when the case needs no files; the test checks for that before calling it.
    std::function<void(const std::string& dir)> make;   // the sources, in the scratch folder
    std::vector<std::string> args;
    bool unprivileged;   // as user 65534 when run as root: permissions bind
    int status;
    std::function<std::string(const std::string& dir)> out, err;   // exact texts; dir: the scratch folder
    bool siteMade;   // its index written
};

// One good guide, so that in a case built on it the fault under test is the one thing wrong.
void Sources(const std::string& dir) {
    fs::create_directories(dir + "/src");
    WriteFile(dir + "/src/A.guide", kGuide);
}

// leftOut holds complete lines with their line ends, and leftCount must agree with them. With 0
// the line about left-out sources is missing; 1 gives "1 source left out", 2 gives "2 sources left
// out". The other counts are fixed for a single converted guide.
std::string Summary(const std::string& leftOut, std::size_t leftCount = 0) {
    return leftOut + "1 guide: 1 converted (1 by this run, 0 kept), 0 not converted, 0 left unfinished\n"
                     "1 page, 0 warnings, 0 dead links\n" +
           (leftCount ? std::to_string(leftCount) + (leftCount == 1 ? " source" : " sources") +
                            " left out (listed above and in the report)\n"
                      : std::string()) +
           "Index: site/index.html\nReport: site/report.html\n";
}

// Wraps a fixed text in the function type the table needs. The lambda captures by value, because
// it is called long after the argument is gone.
auto Text(std::string text) {
    return [text](const std::string&) { return text; };
}

// The names become test names unchanged, so they must be distinct and made of letters, digits and
// underscores.
const MessageCase kMessageCases[] = {
    {"NoArguments", nullptr, {}, false, 10, Text(""), Text(UsageAfter("quirlin-site: no guide or folder given\n")), false},
    {"Help", nullptr, {"--help"}, false, 0, Text(SiteUsageText()), Text(""), false},
    {"ShortHelp", Sources, {"src", "TO", "site", "-h"}, false, 0, Text(SiteUsageText()), Text(""), false},
    {"Version", nullptr, {"--version"}, false, 0, Text("quirlin-site 3.7\n"), Text(""), false},
    {"UnknownDashOption", Sources, {"src", "TO", "site", "-x"}, false, 10, Text(""),
     Text(UsageAfter("quirlin-site: unknown option -x (and no file or folder of that name)\n")), false},
    {"MistypedKeyword", Sources, {"src", "TO", "site", "FULLFORMT"}, false, 10, Text(""),
     Text(UsageAfter("quirlin-site: unknown option FULLFORMT (and no file or folder of that name)\n")), false},
    {"NoDestination", Sources, {"src"}, false, 10, Text(""), Text(UsageAfter("quirlin-site: no destination given (TO)\n")),
     false},
    {"MissingSource", Sources, {"gone", "TO", "site"}, false, 10, Text(""),
     Text("quirlin-site: gone: No such file or directory\n"), false},
    {"SourceNoGuide",
     [](const std::string& dir) { WriteFile(dir + "/notes.txt", "@datbase Notes\n"); },
     {"notes.txt", "TO", "site"}, false, 10, Text(""),
     Text("quirlin-site: notes.txt: not an AmigaGuide file (its first line begins with \"@datbase\", not "
          "@database)\n"),
     false},
    {"DestinationIsAFile",
     [](const std::string& dir) {
         Sources(dir);
         WriteFile(dir + "/site", "a file\n");
     },
     {"src", "TO", "site"}, false, 10, Text(""), Text("quirlin-site: site: not a folder\n"), false},
    {"NoGuideInTheSources",
     [](const std::string& dir) {
         // The only source has a misspelt first line, so there is nothing to convert. The reason
         // still goes to standard output, while the error that ends the run goes to standard
         // error.
         fs::create_directories(dir + "/src");
         WriteFile(dir + "/src/B.guide", "@DataBse B\n");
     },
     {"src", "TO", "site"}, false, 10,
     [](const std::string& dir) {
         // The command prints the resolved path of a source, so the expected text resolves the
         // scratch folder too. The two would differ if the temporary folder were reached through a
         // symbolic link.
         return "Left out: " + fs::canonical(dir).string() +
                "/src/B.guide (its first line begins with \"@DataBse\", not @database)\n";
     },
     Text("quirlin-site: no AmigaGuide file found; nothing is written in site\n"), false},
    {"UnknownSet", Sources, {"src", "TO", "site", "CHARSET=bogus"}, false, 10, Text(""),
     Text("quirlin-site: unknown character set bogus\n"), false},
    // An item's refusal is an error, on standard error as the others are.
    {"PackageNotAFolder", Sources, {"src", "TO", "site", "PACKAGE=nope"}, false, 10, Text(""),
     Text("quirlin-site: PACKAGE nope: no folder nope\n"), false},
    {"MissingHeadFile", Sources, {"src", "TO", "site", "HTMLHEADF=head.html"}, false, 10, Text(""),
     Text("quirlin-site: head.html: cannot be read: No such file or directory\n"), false},
    {"SettingsOthersMayWrite",
     [](const std::string& dir) {
         Sources(dir);
         fs::create_directories(dir + "/site");
         WriteFile(dir + "/site/.quirlin-site-settings", "src\n");
         // The mode is set outright, since the one a new file gets depends on the umask. The
         // contents are good, so the refusal comes from the write bit for others.
         fs::permissions(dir + "/site/.quirlin-site-settings", fs::perms::owner_read | fs::perms::owner_write |
                                                                   fs::perms::others_write);
     },
     {"TO", "site"}, false, 10, Text(""),
     Text("quirlin-site: site/.quirlin-site-settings: not used: other users may write it\n"), false},
    {"SettingsLineDoesNotFit",
     [](const std::string& dir) {
         Sources(dir);
         WriteFile(dir + "/recipe", "src\nIMAGES=yes\n");
     },
     {"TO", "site", "SETTINGS=recipe"}, false, 10, Text(""),
     Text("quirlin-site: recipe, line 2: IMAGES takes no value\n"), false},
    {"SettingsGiveTheSources",
     [](const std::string& dir) {
         Sources(dir);
         fs::create_directories(dir + "/site");
         // The arguments name just the destination, so the source has to come from the second line
         // here; the first is a comment. Owner-only rights keep the file from being refused as in
         // SettingsOthersMayWrite.
         WriteFile(dir + "/site/.quirlin-site-settings", "# the recipe\nsrc\n");
         fs::permissions(dir + "/site/.quirlin-site-settings", fs::perms::owner_read | fs::perms::owner_write);
     },
     {"TO", "site"}, false, 0, Text(Summary("")), Text(""), true},
    {"Quiet", Sources, {"-q", "src", "TO", "site"}, false, 0, Text(""), Text(""), true},
    {"QuietLong", Sources, {"src", "--quiet", "TO", "site"}, false, 0, Text(""), Text(""), true},
    {"GuideNotConverted",
     [](const std::string& dir) {
         Sources(dir);
         // The refused @node is the fifth line, as the message says. The good guide beside it is
         // still converted, so the site is made although the status is 10.
         WriteFile(dir + "/src/Bad.guide", "@database Bad\n@node Main\nx\n@endnode\n@node /etc/nope\n@endnode\n");
     },
     {"src", "TO", "site"}, false, 10,
     Text("2 guides: 1 converted (1 by this run, 0 kept), 1 not converted, 0 left unfinished\n"
          "2 pages, 0 warnings, 0 dead links\nIndex: site/index.html\nReport: site/report.html\n"),
     Text("Bad.guide: not converted: Line 5: Page name /etc/nope.html leaves the destination drawer!\n"), true},
    {"MisspelledDatabase",
     [](const std::string& dir) {
         Sources(dir);
         // Unlike NoGuideInTheSources, a good guide stands beside this one, so the file is merely
         // listed as left out and the status stays 0.
         WriteFile(dir + "/src/B.guide", "@DataBse B\n@node Main\nx\n@endnode\n");
     },
     {"src", "TO", "site"}, false, 0,
     [](const std::string& dir) {
         return Summary("Left out: " + fs::canonical(dir).string() +
                            "/src/B.guide (its first line begins with \"@DataBse\", not @database)\n",
                        1);
     },
     Text(""), true},
    {"DatabaseAfterAFirstLine",
     [](const std::string& dir) {
         Sources(dir);
         WriteFile(dir + "/src/C.guide", "; written by hand\n\n@database C\n@node Main\nx\n@endnode\n");
     },
     {"src", "TO", "site"}, false, 0,
     [](const std::string& dir) {
         return Summary("Left out: " + fs::canonical(dir).string() +
                            "/src/C.guide (@database stands in its line 3, not in the first)\n",
                        1);
     },
     Text(""), true},
    {"LinkAmongTheSources",
     [](const std::string& dir) {
         Sources(dir);
         // The target is relative to the link's own folder, so the link leads to the real A.guide.
         // It is left out for being a link, and the summary still counts one guide.
         fs::create_symlink("A.guide", dir + "/src/Link.guide");
     },
     {"src", "TO", "site"}, false, 0,
     [](const std::string& dir) {
         return Summary("Left out: " + fs::canonical(dir).string() + "/src/Link.guide (a symbolic link, not followed)\n",
                        1);
     },
     Text(""), true},
    {"UnreadableGuide",
     [](const std::string& dir) {
         // Root would read the file whatever its mode, so this case needs the other user. A source
         // that cannot be read gives status 10, where the other reasons for leaving one out give
         // 0.
         Sources(dir);
         WriteFile(dir + "/src/Secret.guide", kGuide);
         fs::permissions(dir + "/src/Secret.guide", fs::perms::none);
         // The site's folder is the unprivileged user's own.
         fs::create_directories(dir + "/site");
         if (::geteuid() == 0)
             (void)::chown((dir + "/site").c_str(), 65534, 65534);
     },
     {"src", "TO", "site"}, true, 10,
     [](const std::string& dir) {
         return Summary("Left out: " + fs::canonical(dir).string() +
                            "/src/Secret.guide (cannot be read: Permission denied)\n",
                        1);
     },
     Text(""), true},
    {"UnreadableFolder",
     [](const std::string& dir) {
         Sources(dir);
         fs::create_directories(dir + "/src/private");
         WriteFile(dir + "/src/private/P.guide", kGuide);
         // The guide inside cannot even be listed, so the folder itself is the one source left
         // out.
         fs::permissions(dir + "/src/private", fs::perms::none);
         fs::create_directories(dir + "/site");
         if (::geteuid() == 0)
             (void)::chown((dir + "/site").c_str(), 65534, 65534);
     },
     {"src", "TO", "site"}, true, 10,
     [](const std::string& dir) {
         return Summary("Left out: " + fs::canonical(dir).string() + "/src/private (cannot be read: Permission denied)\n",
                        1);
     },
     Text(""), true},
    {"ReadOnlyDestination",
     [](const std::string& dir) {
         Sources(dir);
         fs::create_directories(dir + "/site");
         // Everyone may read and enter but nobody may write, so the case holds both for the owner
         // and for the user taken on under root.
         fs::permissions(dir + "/site", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
     },
     {"src", "TO", "site"}, true, 10, Text(""), Text("quirlin-site: site: not writable: Permission denied\n"), false},
};

class SiteMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(SiteMessageTest, TextStreamAndStatus) {
    const MessageCase& c = GetParam();
    ScratchDir s;
    // An ordinary user is bound by permissions already, so the change of user is needed under root
    // alone; -1 runs the command as the present user.
    const int uid = c.unprivileged && ::geteuid() == 0 ? 65534 : -1;
    // The unprivileged user must reach the sources.
    if (uid >= 0)
        fs::permissions(s.path, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    // Calling an empty std::function would throw.
    if (c.make)
        c.make(s.path);
    const test::CommandResult r = RunSiteCommandLine(c.args, s.path, uid);
    // The owner's rights come back before any skip or check, so the folders can be looked into and
    // emptied again. site may be a plain file, as in DestinationIsAFile, hence the second test.
    if (fs::exists(s / "site") && fs::is_directory(s / "site"))
        fs::permissions(s / "site", fs::perms::owner_all, fs::perm_options::add);
    if (fs::exists(s / "src/private"))
        fs::permissions(s / "src/private", fs::perms::owner_all, fs::perm_options::add);
    // The skips stand before the comparisons, since these statuses say the command never ran.
    if (r.status == 125)
        GTEST_SKIP() << "running as root, and the child could not become user 65534, so permissions would not bind";
    // Without a change of user, 126 or 127 is a real failure and goes on to the status check.
    if (uid >= 0 && (r.status == 126 || r.status == 127))
        GTEST_SKIP() << "running as root, and user 65534 cannot enter " << s.path << " or run the command there";
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out(s.path));
    EXPECT_EQ(r.err, c.err(s.path));
    EXPECT_EQ(fs::exists(s / "site/index.html"), c.siteMade);
    // A run that makes no site must leave none of the command's own files either, though the
    // folder may exist because the case made it.
    if (!c.siteMade) {
        for (const std::string own : {"report.html", "search.html", "search", ".quirlin-site"})
            EXPECT_FALSE(fs::exists(s / ("site/" + own))) << own;
    }
}
INSTANTIATE_TEST_SUITE_P(BadInputs, SiteMessageTest, testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sources left out stand in the report too, each with its reason, as the
// report shows paths: from the source folder.
TEST(SiteLeftOutTest, ReportListsEverySourceLeftOutWithItsReason) {
    ScratchDir s;
    Sources(s.path);
    WriteFile(s / "src/B.guide", "@ database B\n@node Main\nx\n@endnode\n");
    WriteFile(s / "src/C.guide", "\n@DATABASE C\n");
    fs::create_symlink("A.guide", s / "src/Link.guide");
    const test::CommandResult r = RunSiteCommandLine({"src", "TO", "site"}, s.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 sources left out (listed above and in the report)\n"), std::string::npos) << r.out;
    const std::string report = ReadFile(s / "site/report.html");
    // The report gives paths from the source folder, where standard output gives them in full, and
    // writes quotes as entities. Each item is searched for by itself, so their order is left open.
    for (const char* item : {"<li>Link.guide (a symbolic link, not followed)</li>",
                             "<li>B.guide (its first line begins with &quot;@ database&quot;, not @database)</li>",
                             "<li>C.guide (@database stands in its line 2, not in the first)</li>"})
        EXPECT_NE(report.find(item), std::string::npos) << item;
    EXPECT_NE(report.find("<h2>Left out</h2>"), std::string::npos);
}

struct ProgressLineCase {
    bool terminal;
    const char* term;
    bool shown;
};

// Both conditions must hold: a terminal with TERM dumb, unknown or empty shows no line, and
// neither does a good TERM without a terminal.
TEST(SiteProgressLine, NeedsATerminalWhoseTermKnowsEscapeCodes) {
    const ProgressLineCase cases[] = {
        {true, "xterm-256color", true}, {true, "linux", true},  {true, "dumb", false},
        {true, "unknown", false},       {true, "", false},      {false, "xterm", false},
    };
    for (const ProgressLineCase& c : cases)
        EXPECT_EQ(ShowsProgressLine(c.terminal, c.term), c.shown) << c.terminal << " " << c.term;
}

}  // namespace
}  // namespace quirlin::site
