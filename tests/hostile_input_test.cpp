// The shell command against failing disks, missing permissions, a break, and
// documents and arguments made to hurt: every run ends in words and a status,
// writes nothing outside its drawer, and leaves every page it closed complete.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "system/dos_files.h"
#include "system/icon_store.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::ReadFile;
using test::RunQuirlin;
using test::ScratchDir;
using test::WriteFile;

// Most tests build a guide in a fresh scratch folder, run the built command on it as a child
// process, and compare exit status, console text and drawer contents with exact expectations; the
// icon and empty-write tests call the sys functions in-process instead. Workspace supplies the
// folder, and RunQuirlin serves runs that may simply be waited for. Background serves runs that
// must be polled, interrupted or started as another user: Start comes first, then Running or
// EndsOrStopsOnABreak, and Finish last, which reaps the child and closes its output files.
// Parameterised tests keep their cases in tables whose expected line numbers count lines of the
// generated guide.
constexpr const char* kPageEnd = "</body>\n</html>\n";

// The size test comes first because the unsigned subtraction would wrap around for a text shorter
// than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Lists one level, folders included, so a stray folder shows up in a comparison as well as a stray
// file.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    // The set drops the directory's own order, which is unspecified, so results can be compared
    // with == directly.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

/// The files below a folder, by their paths from it.
std::set<std::string> FilesBelow(const std::string& folder) {
    // Folders are left out, so a page in a subfolder appears once, as "docs/intro.html", and a
    // folder without files does not appear at all.
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.insert(entry.path().lexically_relative(folder).string());
    return files;
}

/// A scratch folder with the guide beside an output drawer "out": a run that
/// keeps to its drawer leaves the folder holding these two alone.
struct Workspace {
    ScratchDir dir;
    // Members are initialised in the order of their declaration, so dir must stay above the two
    // paths that are built from it.
    std::string guide = dir / "input.guide";
    std::string out = dir / "out";
    Workspace() { fs::create_directory(out); }
    void Write(const std::string& document) const { WriteFile(guide, document); }
    // Runs the command to its end on the guide and puts the extra arguments after the TO pair. A
    // test that must poll or interrupt the run uses Background instead.
    CommandResult Run(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {guide, "TO", out};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunQuirlin(args);
    }
    // Compares for equality, so a guide or drawer that disappeared fails the check just as an
    // additional entry does.
    bool NothingBesideTheDrawer() const { return Names(dir.path) == std::set<std::string>{"input.guide", "out"}; }
};

/// The command running in the background, its output collected in files.
struct Background {
    pid_t pid = -1;
    int out = -1, err = -1;

    /// Starts the built command; with `uid` not negative the child first becomes
    /// that user (and its group). False when the child could not be started.
    bool Start(const std::vector<std::string>& args, const std::string& cwd, int uid = -1,
               const std::string& binary = QUIRLIN_BINARY) {
        // mkstemp writes the chosen name over the X's, so these must be writable arrays and not
        // string literals.
        char outName[] = "/tmp/quirlin-hostile-out-XXXXXX";
        char errName[] = "/tmp/quirlin-hostile-err-XXXXXX";
        // The names are unlinked right after creation. The open descriptors keep the files alive,
        // so nothing is left in /tmp even when a test stops early.
        out = ::mkstemp(outName);
        err = ::mkstemp(errName);
        ::unlink(outName);
        ::unlink(errName);
        // Made absolute before the fork, because the child changes its directory before it
        // executes the program and a relative path would then point elsewhere.
        const std::string program = fs::absolute(binary).string();
        // Files take the output instead of pipes, so a child that prints a lot cannot stall while
        // nobody reads.
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out, 1);
            ::dup2(err, 2);
            // The group goes first: once the process has given up root's user id it may no longer
            // change its group. The exit codes 125, 126 and 127 tell the caller which step before
            // the program failed: the identity, the directory or the exec.
            if (uid >= 0 && (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0))
                ::_exit(125);
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(126);
            // execv takes pointers to non-const characters but does not change them, hence the
            // casts. The strings belong to program and args, which live until the exec replaces
            // the process.
            std::vector<char*> argv = {const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // The null pointer marks the end of the argument list for execv.
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        // Only a failed fork is reported here. A child that could not execute the program still
        // counts as started and shows up as status 127 in Finish.
        return pid > 0;
    }

    /// True while the child has not ended (it stays waitable for Finish).
    bool Running() {
        // Zeroed first, since si_pid is the sign used below: with WNOHANG, waitid returns 0 both
        // for an ended child and for one still running, and only the ended one has its pid filled
        // in.
        siginfo_t info{};
        // WNOWAIT leaves the ended child unreaped, so its pid cannot be given to another process
        // before Finish, and a kill sent in between cannot hit a stranger. A failing waitid counts
        // as not running, which lets polling loops end.
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    /// Waits up to ten seconds for the run to end; one that still runs gets a
    /// break and a second more, then is killed. True when it ended by itself
    /// or by the break.
    bool EndsOrStopsOnABreak() {
        // One poll sleeps 500 microseconds, so 20000 polls make at least ten seconds and 2000
        // polls at least one.
        auto waitFor = [this](int polls) {
            for (int i = 0; i < polls; ++i) {
                if (!Running())
                    return true;
                ::usleep(500);
            }
            // Looks once more after the last sleep, so a child that ended during it is not taken
            // for a blocked one.
            return !Running();
        };
        if (waitFor(20000))
            return true;
        ::kill(pid, SIGINT);
        if (waitFor(2000))
            return true;
        ::kill(pid, SIGKILL);
        // The killed child is still unreaped here, so Finish must follow in this case too.
        return false;
    }

    /// Waits for the end; `signalled` tells whether a signal ended it.
    CommandResult Finish(bool* signalled = nullptr) {
        // Blocks until the child has ended and reaps it. It may be called once per Start, because
        // Slurp closes both descriptors.
        int status = 0;
        ::waitpid(pid, &status, 0);
        CommandResult r;
        // Folds a death by signal into the status as shells do: SIGKILL, number 9, gives 137. A
        // program may also exit with such a number by itself, which is why `signalled` is reported
        // separately.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (signalled)
            *signalled = WIFSIGNALED(status);
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    // Reads a whole output file and closes it. The child wrote through a duplicate of this
    // descriptor and so moved the shared file offset; without the seek back to 0 the read would
    // begin at the end and find nothing.
    static std::string Slurp(int fd) {
        std::string text;
        ::lseek(fd, 0, SEEK_SET);
        char buffer[65536];
        ssize_t n;
        // Both the end of the file (0) and a read error (-1) end the loop, and what was read up to
        // then is returned.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        return text;
    }
};

// ---------------------------------------------------------------- full disk

// Three nodes; the one named `full` holds a line longer than the full disk takes.
std::string ThreeNodes(char full) {
    std::string document = "@database t\n";   // 1
    for (char node : {'a', 'b', 'c'}) {          // 2 to 4, 5 to 7, 8 to 10
        // Subtracting 32 turns an ASCII small letter into its capital, 'a' (97) into 'A' (65), so
        // node a has the title "A".
        document += std::string("@node ") + node + " \"" + char(node - 32) + "\"\n";
        document += node == full ? std::string(8000, 'x') : std::string("Text ") + node;
        document += "\n@endnode\n";
    }
    return document;
}

constexpr long kFullDiskBytes = 4096;   // more than a page of a few words, less than the long line

// One way for the disk to fill up. completePages names what was closed before that, and so must be
// whole afterwards.
struct FullDiskCase {
    const char* name;
    const char* fullPage;       // the page that meets the full disk
    char fullNode;              // the node whose text fills it
    bool singleFile;
    long failingLine;           // where the page's last buffered bytes go out
    std::set<std::string> completePages;
};

class FullDiskTest : public testing::TestWithParam<FullDiskCase> {};

// The long line makes one page reach the limit, the run must stop there, and pages closed earlier
// must not suffer. Node c comes after the failure in each case, so it leaves no page.
TEST_P(FullDiskTest, WriteFailureEndsTheRunAndKeepsTheEarlierPages) {
    const FullDiskCase& c = GetParam();
    Workspace w;
    w.Write(ThreeNodes(c.fullNode));
    std::vector<std::string> args = {w.guide, "TO", w.out};
    if (c.singleFile)
        args.push_back("SINGLEFILE");
    CommandResult r = test::RunQuirlinOnFullDisk(args, ".", kFullDiskBytes);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Line " + std::to_string(c.failingLine) + ": Error writing file!\n\n**ERROR: Conversion failed.\n");
    // The page that met the full disk stays in the drawer, cut short, and therefore belongs to the
    // expected names beside the complete ones.
    std::set<std::string> expected = c.completePages;
    expected.insert(c.fullPage);
    EXPECT_EQ(Names(w.out), expected);
    for (const std::string& page : c.completePages)
        EXPECT_TRUE(EndsWith(ReadFile(w.out + "/" + page), kPageEnd)) << page;
    // The cut page holds exactly the 4096 bytes the disk accepted, which shows that the failure
    // came from the limit and not from something earlier.
    EXPECT_EQ(fs::file_size(fs::path(w.out) / c.fullPage), static_cast<std::uintmax_t>(kFullDiskBytes));
    EXPECT_TRUE(w.NothingBesideTheDrawer());
}

INSTANTIATE_TEST_SUITE_P(Pages, FullDiskTest,
                         testing::Values(FullDiskCase{"SecondPage", "b.html", 'b', false, 7, {"a.html"}},
                                         FullDiskCase{"FirstPage", "a.html", 'a', false, 4, {}},
                                         FullDiskCase{"SingleFile", "main.html", 'a', true, 4, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- no write permission

TEST(Permissions, DrawerWithoutWritePermissionRefusesThePage) {
    Workspace w;
    w.Write("@database t\n@node Main \"M\"\nText\n@endnode\n");
    // The child runs as an unprivileged user, for whom the drawer is read-only:
    // permissions do not bind root, so a root run drops its privileges first.
    const int uid = ::geteuid() == 0 ? 65534 : -1;
    // Folder 0755 and guide 0644 let the other user enter and read, so that the drawer's 0555
    // below is the one thing in this folder that stops the run.
    fs::permissions(w.dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(w.guide, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
    fs::permissions(w.out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The build tree may lie in a folder that only its owner may enter (a clone in
    // root's home): the unprivileged child runs a copy of the command beside the guide.
    std::string binary = QUIRLIN_BINARY;
    // The copy lies beside the guide and not in the drawer, because the drawer must still be empty
    // at the end.
    if (uid >= 0) {
        binary = w.dir / "quirlin";
        fs::copy_file(QUIRLIN_BINARY, binary);
        fs::permissions(binary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    Background child;
    ASSERT_TRUE(child.Start({w.guide, "TO", w.out}, w.dir.path, uid, binary));
    CommandResult r = child.Finish();
    // Gives the owner write permission back before the skips and checks below, so that no way out
    // of the test leaves the drawer read-only.
    fs::permissions(w.out, fs::perms::owner_all, fs::perm_options::add);
    // Status 125 comes from the child in Start, before the command ran, so it says nothing about
    // the command and the test is skipped, not failed.
    if (r.status == 125)
        GTEST_SKIP() << "running as root, and the child could not become user 65534, so the drawer's "
                        "missing write permission would not bind";
    // Limited to the changed user: in a run under the caller's own identity, 126 or 127 is no
    // excuse and fails the status check below.
    if (uid >= 0 && (r.status == 126 || r.status == 127))
        GTEST_SKIP() << "running as root, and user 65534 cannot "
                     << (r.status == 126 ? "enter " : "run the copy of the command in ") << w.dir.path
                     << " (a folder above it closed to others, or mounted noexec)";
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Line 2: Couldn't open main.html for writing!\n\n**ERROR: Conversion failed.\n");
    EXPECT_TRUE(Names(w.out).empty());
}

// ------------------------------------------------------------------- Ctrl-C

TEST(Break, InterruptEndsTheRunWithEveryClosedPageComplete) {
    // Large enough that the conversion should still be going on when the third page is seen. If it
    // is not, the test fails with its own message and does not check a run that was never
    // interrupted.
    constexpr int kNodes = 40000;
    constexpr int kBodyLines = 3;
    constexpr int kLinesPerNode = kBodyLines + 2;
    std::string document = "@database big\n";
    for (int i = 0; i < kNodes; ++i) {
        const std::string n = std::to_string(i);
        document += "@node n" + n + " \"Node " + n + "\"\n";
        for (int k = 0; k < kBodyLines; ++k)
            document += "Text of node " + n + ", @{b}line@{ub} " + std::to_string(k) + "\n";
        document += "@endnode\n";
    }
    Workspace w;
    w.Write(document);

    Background child;
    ASSERT_TRUE(child.Start({w.guide, "TO", w.out}, w.dir.path));
    // Wait for the first pages, then break.
    bool sent = false;
    // Ends in one of two ways: the child finished first and `sent` stays false, or three pages
    // were seen and the break was sent.
    while (child.Running()) {
        std::size_t pages = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(w.out)) {
            (void)entry;
            // Stops counting at three, so a drawer with thousands of pages is not walked through
            // at each poll.
            if (++pages >= 3)
                break;
        }
        if (pages >= 3) {
            sent = ::kill(child.pid, SIGINT) == 0;
            break;
        }
        ::usleep(1000);
    }
    bool signalled = true;
    // Reaps the child before the assertion on `sent`, so a failing test leaves no ended process
    // and no open output files behind.
    CommandResult r = child.Finish(&signalled);
    ASSERT_TRUE(sent) << "the document was converted before the break could be sent";
    // The command has to handle SIGINT and exit by itself. The default action of the signal would
    // end it at any byte of a page.
    EXPECT_FALSE(signalled);
    EXPECT_EQ(r.status, 10);

    std::smatch m;
    // The whole error output must match, so additional messages fail too. The match refers into
    // r.err, which must stay unchanged while m is in use.
    ASSERT_TRUE(std::regex_match(r.err, m, std::regex("Line ([0-9]+): <CTRL-C> pressed!\n\n"
                                                      "\\*\\*ERROR: Conversion failed\\.\n")))
        << r.err;
    const long line = std::stol(m[1]);
    // The break is noticed at a node line, before that node's page is opened.
    ASSERT_EQ((line - 2) % kLinesPerNode, 0) << "line " << line << " is no node line";
    const long written = (line - 2) / kLinesPerNode;
    // Three pages existed when the break was sent, and the third node still runs to its end before
    // the next node line, so fewer than three cannot be right.
    EXPECT_GE(written, 3);
    std::set<std::string> expected;
    for (long i = 0; i < written; ++i)
        expected.insert("n" + std::to_string(i) + ".html");
    // Equality proves both directions: no finished node lacks its page, and the node at which the
    // run stopped left no file.
    EXPECT_EQ(Names(w.out), expected);
    for (const std::string& page : expected) {
        const std::string html = ReadFile(w.out + "/" + page);
        // Takes off the leading "n" and the trailing ".html", six characters together: "n12.html"
        // has 8, and the 2 characters from position 1 are "12".
        const std::string number = page.substr(1, page.size() - 6);
        EXPECT_EQ(html.rfind("<!DOCTYPE", 0), 0u) << page;
        EXPECT_NE(html.find("Text of node " + number + ", <b>line</b> 2\n"), std::string::npos) << page;
        EXPECT_TRUE(EndsWith(html, kPageEnd)) << page;
    }
}

// --------------------------------------------------------------- node names

struct NodeNameCase {
    const char* name;
    std::string nodeLine;
    // A message ends with one line feed; the test appends another with the closing error line,
    // which makes the empty line between them.
    std::string message;                 // empty: the run succeeds
    std::set<std::string> pages;
};

class NodeNameTest : public testing::TestWithParam<NodeNameCase> {};

TEST_P(NodeNameTest, PageStaysInsideTheDrawerOrIsRefusedInWords) {
    const NodeNameCase& c = GetParam();
    Workspace w;
    w.Write("@database t\n" + c.nodeLine + "\nText\n@endnode\n");
    CommandResult r = w.Run();
    if (c.message.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.status, 10);
        EXPECT_EQ(r.err, c.message + "\n**ERROR: Conversion failed.\n");
    }
    // Looks below subfolders as well, because a node name may create one. For a refused name the
    // set is empty: no file may have been made at any depth.
    EXPECT_EQ(FilesBelow(w.out), c.pages);
    for (const std::string& page : c.pages)
        EXPECT_TRUE(EndsWith(ReadFile(w.out + "/" + page), kPageEnd));
    EXPECT_TRUE(w.NothingBesideTheDrawer());
}

// Far beyond the 255 bytes that Linux allows for a file name, so the open itself must fail and the
// message must still carry the whole name.
const std::string kLongName(5000, 'x');
const std::string kLongestName(250, 'y');   // with ".html" the longest file name Linux takes

// In a plain name a colon separates folders, so a:..:..:b becomes a/../../b and climbs out. The
// quoted ".." becomes "...html", an ordinary file name, because the ending is attached to it. In
// the quoted path the blank turns into an underscore and the "." step disappears.
INSTANTIATE_TEST_SUITE_P(
    Names, NodeNameTest,
    testing::Values(
        NodeNameCase{"ParentFolder", "@node ../up", "Line 2: Page name ../up.html leaves the destination drawer!\n", {}},
        NodeNameCase{"ParentByColons", "@node a:..:..:b",
                     "Line 2: Page name a/../../b.html leaves the destination drawer!\n", {}},
        NodeNameCase{"RootFolder", "@node /etc/passwd",
                     "Line 2: Page name /etc/passwd.html leaves the destination drawer!\n", {}},
        NodeNameCase{"QuotedDots", "@node \"..\"", "", {"...html"}},
        NodeNameCase{"SubFolder", "@node docs:intro", "", {"docs/intro.html"}},
        NodeNameCase{"QuotedSubFolders", "@node \"console input/output/./more\"", "",
                     {"console_input/output/more.html"}},
        NodeNameCase{"VeryLong", "@node " + kLongName,
                     "Line 2: Couldn't open " + kLongName + ".html for writing!\n", {}},
        NodeNameCase{"LongestThatFits", "@node " + kLongestName, "", {kLongestName + ".html"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- lines and documents

TEST(HostileDocument, LinesOfMegabytesConvertWhole) {
    constexpr int kRepeats = 160000;   // about 3 MB in one body line
    std::string body;
    for (int i = 0; i < kRepeats; ++i)
        body += "word @{b}bold@{ub} ";
    // 2 << 20 is two megabytes for the author, and the title below has one megabyte; a fixed
    // buffer or a length limit in these fields would cut them.
    const std::string author(2 << 20, 'a');
    const std::string title(1 << 20, 't');
    Workspace w;
    w.Write("@database big\n@author " + author + "\n@node main\n@title " + title + "\n" + body + "\n@endnode\n");
    CommandResult r = w.Run();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = ReadFile(w.out + "/main.html");
    EXPECT_NE(html.find("<title>" + title + "</title>"), std::string::npos);
    EXPECT_NE(html.find("<meta name=\"Author\" content=\"" + author + "\">\n"), std::string::npos);
    std::size_t bold = 0;
    // Counts the pieces instead of comparing the whole page: a piece lost or doubled anywhere in
    // the line changes the total of 160000. The blank belongs to the pattern, so the one after the
    // last piece must be kept as well.
    for (std::size_t at = html.find("<b>bold</b> "); at != std::string::npos; at = html.find("<b>bold</b> ", at + 1))
        ++bold;
    EXPECT_EQ(bold, static_cast<std::size_t>(kRepeats));
    EXPECT_TRUE(EndsWith(html, kPageEnd));
}

// The line without an end, with a line feed, and in capitals with a carriage return must all count
// as the database line. A guide without nodes is no error: status 0, the usual progress lines and
// an empty drawer.
TEST(HostileDocument, DatabaseLineAloneConvertsNothing) {
    for (const char* document : {"@database", "@database\n", "@DATABASE\r\n"}) {
        Workspace w;
        w.Write(document);
        CommandResult r = w.Run();
        EXPECT_EQ(r.status, 0) << document;
        EXPECT_EQ(r.out, "Quirlin 3.7\nScanning AmigaGuide document\nConverting into HTML\nAll finished!\n");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(Names(w.out).empty());
    }
}

TEST(HostileDocument, BinaryGarbageAfterTheDatabaseLineEndsInWordsOrPages) {
    // Fixed seeds make the same garbage in each run with a given library, so the seed printed in a
    // failure is enough to repeat it.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        // The pick has 61 equally likely values, three of them special: on average one piece in 61
        // is a node line, one an @endnode and one the start of a command, and the rest are random
        // bytes.
        std::uniform_int_distribution<int> byte(0, 255), pick(0, 60);
        std::string document = "@database garbage\n";
        // Random bytes with node and endnode lines strewn in, so that pages are written too.
        while (document.size() < 200000) {
            switch (pick(random)) {
            // The document only grows, so its size at this point makes a name that no earlier
            // inserted node line has used.
            case 0: document += "\n@node n" + std::to_string(document.size()) + "\n"; break;
            case 1: document += "\n@endnode\n"; break;
            case 2: document += "@{\""; break;
            default: document += static_cast<char>(byte(random)); break;
            }
        }
        Workspace w;
        w.Write(document);
        // Odd seeds write one page per node; even seeds write a single file and the pictures, so
        // both ways of output meet garbage.
        CommandResult r = w.Run(seed % 2 ? std::vector<std::string>{} : std::vector<std::string>{"SINGLEFILE", "IMAGES"});
        // Garbage may be converted or refused, but no third status is accepted.
        ASSERT_TRUE(r.status == 0 || r.status == 10) << "seed " << seed << ": status " << r.status << "\n" << r.err;
        if (r.status == 10) {
            EXPECT_NE(r.err, "") << "seed " << seed;
        }
        EXPECT_TRUE(w.NothingBesideTheDrawer()) << "seed " << seed;
        // Completeness is checked for successful runs alone, since a failed one may leave its last
        // page cut short.
        if (r.status == 0) {
            for (const std::string& page : Names(w.out)) {
                // With IMAGES the drawer also holds picture files, which do not end as a page
                // does.
                if (EndsWith(page, ".html")) {
                    EXPECT_TRUE(EndsWith(ReadFile(w.out + "/" + page), kPageEnd)) << "seed " << seed << " " << page;
                }
            }
        }
    }
}

/// Text that the document put into mark-up must not carry a tag, an attribute
/// quote, a control character or a byte above 127 unencoded.
void ExpectEncoded(const std::string& text, const std::string& where) {
    // Read as unsigned char, so a byte such as 233 is compared and printed as 233; as plain char
    // it could be negative.
    for (unsigned char c : text) {
        EXPECT_TRUE(c >= 0x20 && c < 0x80 && c != '<' && c != '>' && c != '"')
            << where << " holds the byte " << static_cast<int>(c) << " unencoded";
    }
}

// Returns the text between the first `before` and the next `after`. When either is absent the
// result is "<missing>", whose angle brackets make ExpectEncoded fail, so a field that vanished
// cannot pass as empty text.
std::string Between(const std::string& html, const std::string& before, const std::string& after) {
    std::size_t start = html.find(before);
    if (start == std::string::npos)
        return "<missing>";
    // The search for `after` starts behind `before`, so an equal piece of text earlier in the page
    // is not taken for the end.
    start += before.size();
    std::size_t end = html.find(after, start);
    return end == std::string::npos ? "<missing>" : html.substr(start, end - start);
}

TEST(HostileDocument, EveryByteInEveryFieldIsEncodedOrKeptInItsPlace) {
    // Bytes 1-255 but the line feed: a NUL would end the values (see the NUL test).
    std::string every;
    for (int c = 1; c < 256; ++c)
        if (c != '\n')
            every += static_cast<char>(c);
    // A node name may hold every byte that names a file inside the drawer; a
    // tab ends a plain name as a blank does.
    std::string name;
    for (int c = 1; c < 256; ++c)
        if (c != '\n' && c != ' ' && c != '\t' && c != '"' && c != '/' && c != ':' && c != '\r')
            name += static_cast<char>(c);
    // The label stands in quotes in the guide, so a quote inside it would end it early.
    std::string label;
    for (char c : every)
        if (c != '"')
            label += c;

    Workspace w;
    // The bytes stand in ascending order, so "@" is followed by "A" and never by "{": the values
    // cannot form a command by accident, and what is tested is their encoding.
    w.Write("@database " + every + "\n@author " + every + "\n@(c) " + every + "\n@keywords " + every +
            "\n@node main\n@title " + every + "\nText " + every + "\n@{\"" + label + "\" link other}\n@endnode\n" +
            "@node " + name + "\nPage with every byte in its name\n@endnode\n@node other\nO\n@endnode\n");
    std::vector<std::string> labels;
    // The same bytes also go in through the command line, one value for each of these option
    // names.
    for (const char* slot : {"PREV", "NEXT", "INDEX", "TOC", "HELP", "RETRACE", "HOME", "FIND", "BAR"})
        labels.push_back(std::string(slot) + "=" + every);
    CommandResult r = w.Run(labels);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(w.NothingBesideTheDrawer());
    std::string lowered = name;
    // Page files have lower-case names, so the expected name is folded as well. Only A to Z
    // change; bytes above 127 stay as they are, whatever the locale.
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(Names(w.out), (std::set<std::string>{"main.html", "other.html", lowered + ".html"}));

    const std::string html = ReadFile(w.out + "/main.html");
    EXPECT_EQ(html.find('\0'), std::string::npos);
    ExpectEncoded(Between(html, "<title>", "</title>"), "the title");
    ExpectEncoded(Between(html, "<meta name=\"Author\" content=\"", "\">\n"), "the author");
    ExpectEncoded(Between(html, "<meta name=\"Copyright\" content=\"", "\">\n"), "the copyright");
    ExpectEncoded(Between(html, "<meta name=\"Keywords\" content=\"", "\">\n"), "the keywords");
    ExpectEncoded(Between(html, "<a href=\"other.html\">", "</a>\n"), "the link label");
    // The search begins at a line feed so that it finds the body line and not the word inside
    // another field.
    ExpectEncoded(Between(html, "\nText ", "\n"), "the text");
    EXPECT_TRUE(EndsWith(html, kPageEnd));
}

TEST(HostileDocument, NulIsTextInALineAndEndsEveryName) {
    using namespace std::string_literals;
    Workspace w;
    // The s suffix keeps the whole length of the literal; as a plain C string the guide would end
    // at the first NUL, within the text line.
    w.Write("@database nul\n"
            "@node main \"Main\"\n"
            "Text\0more\n"
            "@{\"L\0x\" link other\0junk}\n"
            "@endnode\n"
            "@node other\0tail \"Other\"\n"
            "@title T\0itle\n"
            "B\n"
            "@endnode\n"s);
    CommandResult r = w.Run({"NONAVBAR"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The node name "other\0tail" stops at its NUL and gives other.html.
    EXPECT_EQ(Names(w.out), (std::set<std::string>{"main.html", "other.html"}));
    const std::string main = ReadFile(w.out + "/main.html");
    // In running text and in the link label the NUL is written as &#000; and what follows it is
    // kept. The link target "other\0junk" is a name and stops at the NUL, so it leads to
    // other.html.
    EXPECT_NE(main.find("<pre>\nText&#000;more\n<a href=\"other.html\">L&#000;x</a>\n</pre>\n"), std::string::npos)
        << main;
    const std::string other = ReadFile(w.out + "/other.html");
    // The title too is cut at its NUL, and the @title line wins over the "Other" of the node line.
    EXPECT_NE(other.find("<title>T</title>"), std::string::npos) << other;
    EXPECT_EQ(main.find('\0'), std::string::npos);
    EXPECT_EQ(other.find('\0'), std::string::npos);
}

TEST(HostileArguments, EveryByteInTheTextOptionsConverts) {
    std::string every;
    // Starts at 1 because a command line argument ends at its first NUL. Unlike the field test
    // above, this one includes the line feed.
    for (int c = 1; c < 256; ++c)
        every += static_cast<char>(c);
    Workspace w;
    w.Write("@database t\n@node main\nwww.example.com user@example.com\n@endnode\n");
    std::vector<std::string> args;
    for (const char* slot : {"URL", "FINDURL", "LINKADD", "BODY", "HTMLHEAD", "HTMLFOOT", "CSS"})
        args.push_back(std::string(slot) + "=" + every);
    args.push_back("FOOTER");
    CommandResult r = w.Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(w.NothingBesideTheDrawer());
    const std::string html = ReadFile(w.out + "/main.html");
    EXPECT_EQ(html.find('\0'), std::string::npos);
    // What the options put into the page is not compared here: the test asks for success, no NUL
    // byte, and a page written through to its end.
    EXPECT_TRUE(EndsWith(html, kPageEnd));
}

// -------------------------------------------------------------------- icons

TEST(HostileIcons, IconThatIsNoRegularFileIsNoIconAndNeverBlocks) {
    ScratchDir dir;
    // Reading /dev/zero never reaches an end.
    fs::create_symlink("/dev/zero", dir / "endless.info");
    // Nobody writes to this FIFO, so a plain open for reading would wait forever.
    ASSERT_EQ(::mkfifo((dir / "pipe.info").c_str(), 0600), 0);
    {
        // Larger than any icon, without taking the disk: a file of holes.
        const int fd = ::open((dir / "huge.info").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Four gigabytes. The one must have the type off_t, because shifting an int by 32 is
        // undefined.
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 32), 0);
        ::close(fd);
    }
    for (const char* name : {"endless", "pipe", "huge"}) {
        // The names are passed without ".info". Both values of the flag must refuse all three
        // files.
        EXPECT_EQ(sys::GetIconTags((dir / name).c_str(), true), nullptr) << name;
        EXPECT_EQ(sys::GetIconTags((dir / name).c_str(), false), nullptr) << name;
    }
}

// ------------------------------------------------------------ empty writes

TEST(HostileWrites, WritingNothingNeedsNoStorage) {
    std::string sink;
    sys::FileHandle page = sys::OpenMemory(sink);
    EXPECT_TRUE(sys::Write(*page, nullptr, 0));
    // A default string_view has a null data pointer and length 0, so this is the same empty write
    // by another route.
    EXPECT_TRUE(sys::FPuts(*page, std::string_view()));
    EXPECT_TRUE(sys::FPuts(*page, "x"));
    // Repeated after "x" is stored, to show that an empty write does not disturb what is already
    // there.
    EXPECT_TRUE(sys::Write(*page, nullptr, 0));
    EXPECT_TRUE(sys::Close(page));
    EXPECT_EQ(sink, "x");
}

// ------------------------------------------------ links planted in the drawer

/// What another user of the machine plants before the run: `victim` is a file
/// beside the drawer that no run may change.
struct PlantedCase {
    const char* name;
    std::string nodeLine;
    std::vector<std::string> extra;
    // A plain function pointer, so the planting lambdas must capture nothing and get the workspace
    // and the victim as arguments.
    void (*plant)(const Workspace& w, const std::string& victim);
    std::string message;                      // empty: the run succeeds
};

const std::string kVictimText = "the victim's own file\n";

// A page refusal carries the guide line and ends in "Conversion failed", a picture refusal carries
// no line and ends in "couldn't save image files". Links that lead nowhere are included because
// creating a file through one would make its target outside the drawer.
const PlantedCase kPlantedCases[] = {
    {"PageLinkToAFile", "@node Main", {},
     [](const Workspace& w, const std::string& victim) { fs::create_symlink(victim, w.out + "/main.html"); },
     "Line 2: main.html is a symbolic link; no page is written through it!\n\n**ERROR: Conversion failed.\n"},
    {"DanglingPageLink", "@node Main", {},
     [](const Workspace& w, const std::string&) { fs::create_symlink(w.dir / "made-by-the-run", w.out + "/main.html"); },
     "Line 2: main.html is a symbolic link; no page is written through it!\n\n**ERROR: Conversion failed.\n"},
    {"FolderLink", "@node sub:page", {},
     [](const Workspace& w, const std::string&) {
         // The target exists and is empty, so a page written through the link would succeed and be
         // found there by the test afterwards.
         fs::create_directory(w.dir / "elsewhere");
         fs::create_directory_symlink(w.dir / "elsewhere", w.out + "/sub");
     },
     "Line 2: sub/page.html is a symbolic link; no page is written through it!\n\n**ERROR: Conversion failed.\n"},
    {"DanglingFolderLink", "@node \"console input/output\"", {},
     [](const Workspace& w, const std::string&) {
         // The target does not exist. If the run created the folder through the link,
         // "made-by-the-run" would appear beside the drawer and the name comparison would fail.
         fs::create_directory_symlink(w.dir / "made-by-the-run", w.out + "/console_input");
     },
     "Line 2: console_input/output.html is a symbolic link; no page is written through it!\n\n"
     "**ERROR: Conversion failed.\n"},
    {"DeeperFolderLink", "@node a:b:page", {},
     [](const Workspace& w, const std::string&) {
         fs::create_directory(w.dir / "elsewhere");
         // The first folder is real and the second is the link, so checking just the first step of
         // the path is not enough.
         fs::create_directory(w.out + "/a");
         fs::create_directory_symlink(w.dir / "elsewhere", w.out + "/a/b");
     },
     "Line 2: a/b/page.html is a symbolic link; no page is written through it!\n\n**ERROR: Conversion failed.\n"},
    {"SingleFileLink", "@node Main", {"SINGLEFILE"},
     [](const Workspace& w, const std::string& victim) { fs::create_symlink(victim, w.out + "/main.html"); },
     "Line 2: main.html is a symbolic link; no page is written through it!\n\n**ERROR: Conversion failed.\n"},
    {"PictureLink", "@node Main", {"IMAGES"},
     [](const Workspace& w, const std::string& victim) { fs::create_symlink(victim, w.out + "/toc.gif"); },
     "toc.gif is a symbolic link; no picture is written through it!\n\n**ERROR: couldn't save image files\n"},
    {"DanglingPictureLink", "@node Main", {"IMAGES"},
     [](const Workspace& w, const std::string&) { fs::create_symlink(w.dir / "made-by-the-run", w.out + "/next.gif"); },
     "next.gif is a symbolic link; no picture is written through it!\n\n**ERROR: couldn't save image files\n"},
    {"PageFifo", "@node Main", {},
     [](const Workspace& w, const std::string&) { ASSERT_EQ(::mkfifo((w.out + "/main.html").c_str(), 0600), 0); },
     "Line 2: main.html is no plain file (a FIFO or a device); no page is written into it!\n\n"
     "**ERROR: Conversion failed.\n"},
    {"PictureFifo", "@node Main", {"IMAGES"},
     [](const Workspace& w, const std::string&) { ASSERT_EQ(::mkfifo((w.out + "/toc.gif").c_str(), 0600), 0); },
     "toc.gif is no plain file; no picture is written into it!\n\n**ERROR: couldn't save image files\n"},
    {"DrawerNamedAsAPage", "@node Main", {},
     [](const Workspace& w, const std::string&) { fs::create_directory(w.out + "/main.html"); },
     "Line 2: Couldn't open main.html for writing!\n\n**ERROR: Conversion failed.\n"},
};

class PlantedTest : public testing::TestWithParam<PlantedCase> {};

// The run ends by itself, in words, and leaves the victim and everything beside
// the drawer as it found them. Should an open block after all, a break must end
// it: the test sends one, and kills the run only when that did not help.
TEST_P(PlantedTest, NothingIsWrittenThroughWhatAnotherUserPlanted) {
    const PlantedCase& c = GetParam();
    Workspace w;
    w.Write("@database t\n" + c.nodeLine + "\nText\n@endnode\n");
    const std::string victim = w.dir / "victim";
    WriteFile(victim, kVictimText);
    c.plant(w, victim);
    // Taken after planting, so that the victim and the planted folders count as found and only
    // changes made by the run show up.
    const std::set<std::string> beside = Names(w.dir.path);
    std::vector<std::string> args = {w.guide, "TO", w.out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Background child;
    ASSERT_TRUE(child.Start(args, w.dir.path));
    bool signalled = false;
    const bool ended = child.EndsOrStopsOnABreak();
    // Called whether or not the child ended by itself, and before the assertion, so a blocked
    // child that was killed is reaped as well.
    CommandResult r = child.Finish(&signalled);
    ASSERT_TRUE(ended) << "the run blocked, and a break did not end it";
    EXPECT_FALSE(signalled);
    EXPECT_EQ(r.status, c.message.empty() ? 0 : 10);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(ReadFile(victim), kVictimText);
    EXPECT_EQ(Names(w.dir.path), beside);
    // Only some cases plant this folder; where it exists it must still be empty.
    EXPECT_TRUE(!fs::exists(w.dir / "elsewhere") || fs::is_empty(w.dir / "elsewhere"));
}

INSTANTIATE_TEST_SUITE_P(Drawer, PlantedTest, testing::ValuesIn(kPlantedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The drawer itself is named by the user: a link there is followed as asked,
// and so is the link of a guide.
TEST(PlantedLinks, DrawerAndGuideNamedThroughLinksAreTheUsersOwn) {
    Workspace w;
    w.Write("@database t\n@node Main\nText\n@endnode\n");
    fs::create_directory_symlink(w.out, w.dir / "link-to-out");
    fs::create_symlink(w.guide, w.dir / "link.guide");
    CommandResult r = RunQuirlin({w.dir / "link.guide", "TO", w.dir / "link-to-out"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Read through the real drawer path, which proves that the page went through the link into the
    // folder the user meant.
    EXPECT_TRUE(EndsWith(ReadFile(w.out + "/main.html"), kPageEnd));
}

// Without TO the current directory is the drawer, with the same care.
TEST(PlantedLinks, CurrentDirectoryIsADrawerLikeAnyOther) {
    ScratchDir dir;
    WriteFile(dir / "g.guide", "@database t\n@node Main\nText\n@endnode\n");
    WriteFile(dir / "victim", kVictimText);
    fs::create_symlink(dir / "victim", dir / "main.html");
    // The second argument is the directory of the run, so the relative guide name and the missing
    // TO both resolve to the scratch folder.
    CommandResult r = RunQuirlin({"g.guide"}, dir.path);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Line 2: main.html is a symbolic link; no page is written through it!\n\n"
                     "**ERROR: Conversion failed.\n");
    EXPECT_EQ(ReadFile(dir / "victim"), kVictimText);
}

// --------------------------------------------- files named by the user: FIFOs

struct InputRoleCase {
    const char* name;
    const char* option;      // the keyword that names the FIFO; null: the guide itself
    // Follows the path of the refused file directly, hence the blank at its start.
    std::string message;
    std::string out;
};

class InputRoleTest : public testing::TestWithParam<InputRoleCase> {};

TEST_P(InputRoleTest, FifoOrDrawerNamedAsAnInputIsRefusedAtOnce) {
    const InputRoleCase& c = GetParam();
    // A FIFO and a folder must be refused with the same words. No process writes to the FIFO, so
    // opening it in the ordinary way would block.
    for (const bool fifo : {true, false}) {
        Workspace w;
        w.Write("@database t\n@node Main\nText\n@endnode\n");
        const std::string named = w.dir / "named";
        if (fifo)
            ASSERT_EQ(::mkfifo(named.c_str(), 0600), 0);
        else
            fs::create_directory(named);
        // With a null option the FIFO or folder takes the place of the guide; otherwise the guide
        // is sound and the option names it.
        std::vector<std::string> args = {c.option ? w.guide : named, "TO", w.out};
        if (c.option)
            args.push_back(std::string(c.option) + "=" + named);
        Background child;
        ASSERT_TRUE(child.Start(args, w.dir.path));
        const bool ended = child.EndsOrStopsOnABreak();
        CommandResult r = child.Finish();
        ASSERT_TRUE(ended) << "the open of the " << (fifo ? "FIFO" : "drawer") << " blocked, and a break did not end it";
        EXPECT_EQ(r.status, 10);
        EXPECT_EQ(r.err, "**ERROR: " + named + c.message);
        EXPECT_EQ(r.out, c.out);
        // The refusal must come before a page is begun, even where the guide itself could have
        // been converted.
        EXPECT_TRUE(fs::is_empty(w.out));
    }
}

// The expected console text shows where the run stops: the "Scanning" line is absent in all three
// cases, so the files are looked at before the guide is read. The closing line is expected for a
// refused guide alone.
INSTANTIATE_TEST_SUITE_P(
    Roles, InputRoleTest,
    testing::Values(InputRoleCase{"Guide", nullptr, " is no plain file (a drawer, a device or a pipe)!\n\n",
                                  "Quirlin 3.7\nAll finished!\n"},
                    InputRoleCase{"HeadFile", "HTMLHEADF", " is no plain file (a drawer, a device or a pipe)!\n\n",
                                  "Quirlin 3.7\n"},
                    InputRoleCase{"FootFile", "HTMLFOOTF", " is no plain file (a drawer, a device or a pipe)!\n\n",
                                  "Quirlin 3.7\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------- the input is never a page

struct KeptFileCase {
    const char* name;
    const char* role;        // where the page file is named: the guide, HTMLHEADF or HTMLFOOTF
    bool singleFile;
    std::string message;
};

class KeptFileTest : public testing::TestWithParam<KeptFileCase> {};

TEST_P(KeptFileTest, PageNeverReplacesTheGuideOrItsHeadOrFoot) {
    const KeptFileCase& c = GetParam();
    Workspace w;
    const std::string document = "@database t\n@node Main\nText\n@endnode\n@node other\nMore\n@endnode\n";
    // The page "main.html" of the drawer is the file in the role; the hard link
    // names it otherwise, so that only its identity tells.
    const std::string page = w.out + "/main.html";
    // In the guide role the input lies in the drawer under the very name that its node Main would
    // get as a page.
    const std::string guide = std::string(c.role) == "guide" ? page : w.guide;
    WriteFile(guide, document);
    std::vector<std::string> args = {guide, "TO", w.out};
    if (std::string(c.role) != "guide") {
        WriteFile(page, "<p>user's text</p>");
        // Both names belong to one file, so comparing paths would find no match while the file's
        // identity does. Writing the page would then destroy the text the option refers to.
        fs::create_hard_link(page, w.dir / "other-name.txt");
        args.push_back(std::string(c.role) + "=" + (w.dir / "other-name.txt"));
    }
    // Read before the run and compared after it, since a file opened for writing could be emptied
    // even when the run then fails.
    const std::string before = ReadFile(page);
    if (c.singleFile)
        args.push_back("SINGLEFILE");
    CommandResult r = RunQuirlin(args);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, c.message + "\n**ERROR: Conversion failed.\n");
    EXPECT_EQ(ReadFile(page), before);
}

INSTANTIATE_TEST_SUITE_P(
    Roles, KeptFileTest,
    testing::Values(
        KeptFileCase{"Guide", "guide", false,
                     "Line 2: main.html is the guide or its head or foot file; no page replaces it!\n"},
        KeptFileCase{"GuideAsTheSingleFile", "guide", true,
                     "Line 2: main.html is the guide or its head or foot file; no page replaces it!\n"},
        KeptFileCase{"HeadFile", "HTMLHEADF", false,
                     "Line 2: main.html is the guide or its head or foot file; no page replaces it!\n"},
        KeptFileCase{"FootFile", "HTMLFOOTF", false,
                     "Line 2: main.html is the guide or its head or foot file; no page replaces it!\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture name of the drawer that is the guide, or its head or foot file by a
// hard link: no picture replaces it, the run fails in words as for a page, and
// the pictures before it in their order are written.
struct KeptPictureCase {
    const char* name;
    const char* role;      // the guide, HTMLHEADF or HTMLFOOTF
    const char* picture;   // the picture name the file lies under
    std::set<std::string> drawer;   // what the drawer holds after the run
};

class KeptPictureTest : public testing::TestWithParam<KeptPictureCase> {};

TEST_P(KeptPictureTest, PictureNeverReplacesTheGuideOrItsHeadOrFoot) {
    const KeptPictureCase& c = GetParam();
    Workspace w;
    // The file lies under the name of a picture; a guide in this place shows that the command does
    // not judge its input by the ending.
    const std::string picture = w.out + "/" + c.picture;
    const bool guideRole = std::string(c.role) == "guide";
    const std::string guide = guideRole ? picture : w.guide;
    WriteFile(guide, "@database t\n@node Main\nText\n@endnode\n");
    std::vector<std::string> args = {guide, "TO", w.out, "IMAGES"};
    if (!guideRole) {
        WriteFile(picture, "<p>user's text</p>");
        fs::create_hard_link(picture, w.dir / "other-name.txt");
        args.push_back(std::string(c.role) + "=" + (w.dir / "other-name.txt"));
    }
    const std::string before = ReadFile(picture);
    CommandResult r = RunQuirlin(args);
    EXPECT_EQ(r.status, 10);
    // Pictures belong to no guide line, so the message begins with the file name.
    EXPECT_EQ(r.err, std::string(c.picture) +
                         " is the guide or its head or foot file; no picture replaces it!\n\n"
                         "**ERROR: couldn't save image files\n");
    EXPECT_EQ(ReadFile(picture), before);
    EXPECT_EQ(Names(w.out), c.drawer);
}

// The sets follow the order in which pictures are written: help, index, next, prev, toc. A clash
// at next.gif leaves help and index written before it, one at help.gif leaves none. The kept file
// itself and main.html are in each set.
INSTANTIATE_TEST_SUITE_P(
    Roles, KeptPictureTest,
    testing::Values(KeptPictureCase{"Guide", "guide", "next.gif", {"help.gif", "index.gif", "main.html", "next.gif"}},
                    KeptPictureCase{"HeadFile", "HTMLHEADF", "help.gif", {"help.gif", "main.html"}},
                    KeptPictureCase{"FootFile", "HTMLFOOTF", "toc.gif",
                                    {"help.gif", "index.gif", "main.html", "next.gif", "prev.gif", "toc.gif"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- Ctrl-C, last node

// One node of megabytes: the break is noticed inside its body, not only at node
// lines, and fails the run.
TEST(Break, InterruptInsideTheLastNodeFailsTheRun) {
    bool sent = false;
    CommandResult r;
    // A faster machine converts a node before the break is sent; then the node grows.
    for (int lines = 1 << 19; !sent && lines <= 1 << 22; lines *= 2) {
        // Made anew in each round, so a page of the round before cannot be mistaken for the start
        // of this one.
        Workspace w;
        std::string document = "@database t\n@node Main\n";
        const std::string line = "Text of a node that is long, @{b}very@{ub} long.\n";
        document.reserve(document.size() + line.size() * static_cast<std::size_t>(lines) + 16);
        for (int i = 0; i < lines; ++i)
            document += line;
        document += "@endnode\n";
        w.Write(document);
        Background child;
        ASSERT_TRUE(child.Start({w.guide, "TO", w.out}, w.dir.path));
        const std::string page = w.out + "/main.html";
        while (child.Running()) {
            std::error_code error;
            // The page may not exist yet, so the error code form is used, which does not throw. On
            // failure it returns the largest value, which is above 0, so the error has to be
            // tested too. A size above 0 means that the conversion has begun to write this node.
            if (fs::file_size(page, error) > 0 && !error) {
                sent = ::kill(child.pid, SIGINT) == 0;
                break;
            }
            ::usleep(200);
        }
        bool signalled = true;
        // Reaps this round's child even when it finished too early, before the loop starts a
        // longer one.
        r = child.Finish(&signalled);
        EXPECT_FALSE(signalled);
    }
    ASSERT_TRUE(sent) << "every node was converted before the break could be sent";
    EXPECT_EQ(r.status, 10) << r.out << r.err;
    // Two wordings are accepted, because the moment of the break decides whether the run can name
    // a guide line.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("Line [0-9]+: <CTRL-C> pressed!\n\n\\*\\*ERROR: Conversion failed\\.\n|"
                                                   "\\*\\*ERROR: <CTRL-C> pressed!\n\n")))
        << r.err;
    // A run that was broken off must not claim success on the console.
    EXPECT_EQ(r.out.find("All finished!"), std::string::npos) << r.out;
}

// ---------------------------------------------------- control bytes, console

struct ConsoleBytesCase {
    const char* name;
    std::string document;
    std::vector<std::string> extra;
    std::string out;     // the console lines after the progress lines
    std::string err;
};

// A terminal sequence that sets the window title: ESC ] 0 ; the text, then BEL. Printed raw, a
// document could rename the user's terminal window.
const std::string kTitleEscape = "\x1b]0;owned\x07";

// Control bytes are expected as \x and two digits, 0x9b above 127 included, while a tab stays a
// tab. The command left open on its line takes in the line feed, hence \x0a. The name of 250
// letters has 5 more bytes and ".html", 260 together, so its open fails. The table uses
// kTitleEscape, which must be defined above it to be initialised first.
const ConsoleBytesCase kConsoleBytesCases[] = {
    {"VerbatimLine", "@database t\n@node Main \"T" + kTitleEscape + "\x9b" + "2J\ttab\"\nText\n@endnode\n",
     {"VERBATIM"},
     "Creating page 'main.html' (Title: 'T\\x1b]0;owned\\x07\\x9b2J\ttab')\n", ""},
    {"SkippedCommand", "@database t\n@node Main\nA @{\"l\" sys\x1b[2J} B\n@{\"m\" quit\x7f\n@endnode\n", {},
     "Line 3: WARNING: 'sys\\x1b[2J' command skipped!\nLine 4: WARNING: 'quit\\x7f\\x0a' command skipped!\n", ""},
    {"PageNameLeavesTheDrawer", "@database t\n@node ../\x1b[31mred\nText\n@endnode\n", {}, "",
     "Line 2: Page name ../\\x1b[31mred.html leaves the destination drawer!\n\n**ERROR: Conversion failed.\n"},
    {"PageNameNotOpened", "@database t\n@node " + std::string(250, 'n') + "\x1b[1mx\nText\n@endnode\n", {}, "",
     "Line 2: Couldn't open " + std::string(250, 'n') + "\\x1b[1mx.html for writing!\n\n**ERROR: Conversion failed.\n"},
    {"CollidingName", "@database t\n@node A\x1b\nText\n@endnode\n@node a\x1b\nMore\n@endnode\n", {},
     "Line 5: WARNING: the node of line 2 has the page a\\x1b.html already; this node gets none!\n", ""},
};

class ConsoleBytesTest : public testing::TestWithParam<ConsoleBytesCase> {};

TEST_P(ConsoleBytesTest, ControlBytesOfTheDocumentAreShownWrittenOut) {
    const ConsoleBytesCase& c = GetParam();
    Workspace w;
    w.Write(c.document);
    CommandResult r = w.Run(c.extra);
    const std::string progress = "Quirlin 3.7\nScanning AmigaGuide document\n";
    // rfind with position 0 tests the beginning alone. It is an assertion because the substr below
    // would throw on a shorter output.
    ASSERT_EQ(r.out.rfind(progress, 0), 0u) << r.out;
    std::string out = r.out.substr(progress.size());
    // The scanner's warnings come before the second pass, the writer's after it.
    for (const std::string& line : {std::string("Converting into HTML\n"), std::string("All finished!\n")}) {
        // A failed run may lack one or both lines, so a missing one is passed over here; whether
        // it appeared is not part of this test.
        const std::size_t at = out.find(line);
        if (at != std::string::npos)
            out.erase(at, line.size());
    }
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleBytesTest, testing::ValuesIn(kConsoleBytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ | head -1

// The reader of the console goes away after one line: the run finishes every
// page and fails with status 10, instead of being killed half way.
TEST(ClosedConsole, ReaderThatGoesAwayLeavesEveryPageWritten) {
    constexpr int kNodes = 3000;   // far more listing than a pipe holds
    std::string document = "@database t\n";
    for (int i = 0; i < kNodes; ++i)
        document += "@node n" + std::to_string(i) + " \"Node " + std::to_string(i) + "\"\nText\n@endnode\n";
    Workspace w;
    w.Write(document);
    // Background collects output in files, where a reader cannot go away, so this test sets up its
    // own child with a pipe as standard output.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Prepared before the fork, so the child has little more to do than to redirect and execute.
    const std::string program = fs::absolute(QUIRLIN_BINARY).string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], 1);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execl(program.c_str(), "quirlin", w.guide.c_str(), "TO", w.out.c_str(), "VERBATIM", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // As "head -1" does: one line, then the reader is gone.
    FILE* reader = ::fdopen(pipeEnds[0], "r");
    char first[256] = {};
    // The stream may have read more than this one line from the pipe; the rest is thrown away with
    // it.
    ASSERT_TRUE(std::fgets(first, sizeof first, reader));
    // Closes the last reading end, so from here on a write by the child fails, and SIGPIPE would
    // kill it by default.
    std::fclose(reader);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_STREQ(first, "Quirlin 3.7\n");
    // Separates a run that ended by itself from one killed by SIGPIPE, which would have left pages
    // unwritten.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 10);
    std::size_t pages = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(w.out)) {
        ++pages;
        EXPECT_TRUE(EndsWith(ReadFile(entry.path().string()), kPageEnd)) << entry.path();
    }
    // All 3000 pages must exist although nobody read their listing; the lost console shows in the
    // status alone.
    EXPECT_EQ(pages, static_cast<std::size_t>(kNodes));
}

// ----------------------------------------------------------- colliding names

struct CollisionCase {
    const char* name;
    std::string second;       // the node line that gives the first one's page again
    std::string page;
};

class CollisionTest : public testing::TestWithParam<CollisionCase> {};

TEST_P(CollisionTest, FirstNodeKeepsThePageAndLinksLeadToIt) {
    const CollisionCase& c = GetParam();
    Workspace w;
    // Cuts ".html", five characters: "main.html" gives "main" and "a_b.html" gives "a_b". The link
    // in the first node uses this stem.
    const std::string stem = c.page.substr(0, c.page.size() - 5);
    // Five nodes' worth of trouble fits in four: one that links, one that gets the page, one that
    // would get it again, and one after the clash, which must still be converted.
    w.Write("@database t\n"                                     // 1
            "@node first-of-all\nStart @{\"go\" link \"" + stem + "\"}\n@endnode\n"   // 2-4
            "@node " + (c.page == "main.html" ? "Main" : "\"a b\"") + "\nThe first text\n@endnode\n"   // 5-7
            + c.second + "\nThe second text\n@endnode\n"         // 8-10
            "@node last\nEnd\n@endnode\n");                      // 11-13
    CommandResult r = w.Run({"NONAVBAR", "NOMOZNAV"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The warning names both nodes by their lines: 8 is the refused one, 5 the one that keeps the
    // page.
    EXPECT_NE(r.out.find("Line 8: WARNING: the node of line 5 has the page " + c.page +
                         " already; this node gets none!\n"),
              std::string::npos)
        << r.out;
    const std::string page = ReadFile(w.out + "/" + c.page);
    EXPECT_NE(page.find("The first text"), std::string::npos);
    // Looks through each page in the drawer, because the refused text must not turn up under
    // another name or be appended to a neighbour.
    for (const fs::directory_entry& entry : fs::directory_iterator(w.out))
        EXPECT_EQ(ReadFile(entry.path().string()).find("The second text"), std::string::npos) << entry.path();
    EXPECT_NE(ReadFile(w.out + "/first-of-all.html").find("<a href=\"" + c.page + "\">go</a>"), std::string::npos);
    EXPECT_TRUE(EndsWith(ReadFile(w.out + "/last.html"), kPageEnd));
}

// Three ways to the same file name: letters folded to lower case, a blank made an underscore, and
// a colon in a quoted name made an underscore. Without quotes a colon would begin a subfolder
// instead, as in docs:intro above.
INSTANTIATE_TEST_SUITE_P(Names, CollisionTest,
                         testing::Values(CollisionCase{"LetterCase", "@node MAIN", "main.html"},
                                         CollisionCase{"BlankMadeUnderscore", "@node a_b", "a_b.html"},
                                         CollisionCase{"ColonMadeUnderscore", "@node \"a:b\"", "a_b.html"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quirlin
