// The shell command as a user meets it: usage, messages and exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "engine/option_set.h"
#include "engine/option_table.h"
#include "tests/support/scratch_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif
#ifndef SANITIZED_BUILD
#define SANITIZED_BUILD 0
#endif

namespace quirlin {
namespace {

using test::RunQuirlin;
using test::ScratchDir;

TEST(ShellCommand, WithoutArgumentsPrintsTheUsageAndFails) {
    test::CommandResult r = RunQuirlin({});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.out, UsageText());
    EXPECT_EQ(r.err, "");
    // The product line, two credit lines, an empty line, a line per option, an empty line.
    std::size_t lines = 0;
    for (char c : r.out)
        lines += c == '\n';
    EXPECT_EQ(lines, 1u + 2u + 1u + OptionTable().size() + 1u);
    EXPECT_EQ(r.out.rfind("Quirlin 3.7\n", 0), 0u);
    EXPECT_NE(r.out.find("\n\nUSAGE:\tFILE/A\t\t\tAmigaGuide file to be converted\n"), std::string::npos);
    EXPECT_NE(r.out.find("\tNOAUTO/S\t\tDo not auto-detect wrap mode\n\tFF=FULLFORMAT/S"), std::string::npos);
    EXPECT_NE(r.out.find("\tCHARSET/K\t\tCharacter set of the guide (ISO-8859-1, UTF-8, AUTO, ...)\n"),
              std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
}

TEST(ShellCommand, ArgumentsThatDoNotFitPrintTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"a.guide", "NOSUCHKEYWORD=1"}, {"a.guide", "b.guide"}, {"a.guide", "TO"}};
    for (const auto& args : cases) {
        test::CommandResult r = RunQuirlin(args);
        EXPECT_EQ(r.status, 10) << testing::PrintToString(args);
        EXPECT_EQ(r.out, UsageText()) << testing::PrintToString(args);
    }
}

TEST(ShellCommand, HelpAndVersion) {
    for (const char* help : {"--help", "-h", "?"}) {
        test::CommandResult r = RunQuirlin({help});
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out, UsageText()) << help;
    }
    test::CommandResult v = RunQuirlin({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "Quirlin 3.7\n");
}

TEST(ShellCommand, MissingInputIsAnErrorShownAsTyped) {
    ScratchDir dir;
    test::CommandResult r = RunQuirlin({"no%such%d.guide"}, dir.path);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "**ERROR: couldn't open file no%such%d.guide!\n\n");
    EXPECT_EQ(r.out, "Quirlin 3.7\nAll finished!\n");
}

TEST(ShellCommand, MissingDestinationDrawerWritesNothing) {
    ScratchDir dir;
    test::WriteFile(dir / "a.guide", "@database a\n@node Main\nText\n@endnode\n");
    test::CommandResult r = RunQuirlin({"a.guide", "TO", "nosuchdrawer"}, dir.path);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "**ERROR: Couldn't lock destination drawer.\n");
    EXPECT_EQ(r.out, "Quirlin 3.7\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path))
        ++entries;
    EXPECT_EQ(entries, 1u);  // only the guide
}

TEST(ShellCommand, DestinationThatIsAFileIsNoDrawer) {
    ScratchDir dir;
    test::WriteFile(dir / "a.guide", "@database a\n@node Main\nText\n@endnode\n");
    test::WriteFile(dir / "plain", "x");
    test::CommandResult r = RunQuirlin({"a.guide", "TO=plain"}, dir.path);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "**ERROR: Couldn't lock destination drawer.\n");
}

TEST(ShellCommand, NotAGuideIsAScanningFailure) {
    ScratchDir dir;
    test::WriteFile(dir / "a.txt", "hello\n");
    test::CommandResult r = RunQuirlin({"a.txt"}, dir.path);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "This is not a valid AmigaGuide file!\n**ERROR: Scanning failed.\n");
    EXPECT_EQ(r.out, "Quirlin 3.7\nScanning AmigaGuide document\n");
}

// The process's own memory file cannot be read from its start (EIO): a read
// error, not an empty or short document.
TEST(ShellCommand, ReadErrorIsAFailureNotTheEndOfTheFile) {
    ScratchDir dir;
    test::CommandResult r = RunQuirlin({"/proc/self/mem"}, dir.path);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Line 1: Error reading file!\n\n**ERROR: Scanning failed.\n");
}

// Console lines that never reach standard output are a failure too.
TEST(ShellCommand, ConsoleThatCannotBeWrittenFailsTheRun) {
    ScratchDir dir;
    test::WriteFile(dir / "a.guide", "@database a\n@node Main\nx\n@endnode\n");
    const std::string command = std::string("cd '") + dir.path + "' && '" + QUIRLIN_BINARY +
                                "' a.guide VERBATIM >/dev/full 2>/dev/null; echo $?";
    FILE* shell = ::popen(command.c_str(), "r");
    ASSERT_TRUE(shell);
    char status[16] = {};
    ASSERT_TRUE(std::fgets(status, sizeof status, shell));
    ::pclose(shell);
    EXPECT_STREQ(status, "10\n");
    EXPECT_TRUE(test::FileExists(dir / "main.html"));
}

TEST(ShellCommand, EndlessInputWithoutLineEndsIsRefusedAtOnce) {
    // /dev/zero never ends a line: it must be refused by its first bytes, not read
    // as one line until memory runs out (the child may use 512 MiB at the most).
    pid_t pid = ::fork();
    if (pid == 0) {
#if SANITIZED_BUILD
        // The sanitizer's shadow memory needs far more address space than any limit
        // that would show the fault; its allocator bounds one allocation instead.
        ::setenv("ASAN_OPTIONS", "max_allocation_size_mb=512", 1);
#else
        struct rlimit limit = {512u << 20, 512u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        ::alarm(20);
        int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::execl(QUIRLIN_BINARY, "quirlin", "/dev/zero", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 10);
}

#if !SANITIZED_BUILD
// A line larger than the memory the process may take: "Not enough memory!" and
// status 10, with the console lines before it, instead of an abort. (Under the
// sanitizers a failed allocation ends the process by design, and their shadow
// memory needs more address space than any limit would leave; the run's own
// handling of the failure is tested there in conversion_run_test.)
TEST(ShellCommand, RunningOutOfMemoryIsAFailureInWords) {
    ScratchDir dir;
    const std::string head = "@database t\n@node Main\n";
    {
        // A line of 200 MiB without taking the disk: a file of holes.
        const int fd = ::open((dir / "big.guide").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(::ftruncate(fd, off_t{200} << 20), 0);
        ::close(fd);
    }
    int outPipe[2], errPipe[2];
    ASSERT_EQ(::pipe(outPipe), 0);
    ASSERT_EQ(::pipe(errPipe), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        struct rlimit limit = {100u << 20, 100u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        ::alarm(20);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        if (::chdir(dir.path.c_str()) != 0)
            ::_exit(126);
        ::execl(QUIRLIN_BINARY, "quirlin", "big.guide", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    auto drain = [](int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        return text;
    };
    const std::string out = drain(outPipe[0]);
    const std::string err = drain(errPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 10);
    EXPECT_EQ(err, "Not enough memory!\n");
    EXPECT_EQ(out, "Quirlin 3.7\nScanning AmigaGuide document\n");
}

/// How a run of the command ended under an address-space limit of `kib` KiB.
struct LimitedRun {
    bool signalled = false;
    int code = 0;   // the exit status, or the signal
    std::string err;
};

LimitedRun RunUnderLimit(const ScratchDir& dir, std::size_t kib, const std::vector<std::string>& args) {
    const std::string errName = dir / "limited-err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = ::open("/dev/null", O_WRONLY);
        if (err < 0 || none < 0 || ::chdir(dir.path.c_str()) != 0)
            ::_exit(126);
        ::dup2(none, 1);
        ::dup2(err, 2);
        ::alarm(20);
        std::vector<char*> argv = {const_cast<char*>("quirlin")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        struct rlimit limit = {kib << 10, kib << 10};
        ::setrlimit(RLIMIT_AS, &limit);
        ::execv(QUIRLIN_BINARY, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    LimitedRun run;
    run.signalled = WIFSIGNALED(status);
    run.code = run.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    run.err = test::ReadFile(errName);
    return run;
}

// Out of memory at whatever point of a run: with the least address space the
// program loads in, and every 4 KiB above it up to what the run needs, it ends
// with status 10 and "Not enough memory!" (or converts), never by a signal, as
// when the throw itself found no room. The limits come from this machine.
TEST(ShellCommand, EveryLimitOfMemoryEndsInWordsOrConverts) {
    ScratchDir dir;
    test::WriteFile(dir / "g.guide",
                    "@database g\n@macro hot \"@{b}$1@{ub}\"\n@node Main \"The main page\"\n"
                    "Text @{hot bold} and @{\"a link\" link two} to www.orvandel.example\n"
                    "@endnode\n@node two\n@{fg shine}More\tand \xe9\n@endnode\n");
    std::filesystem::create_directory(dir / "out");
    const std::vector<std::string> convert = {"g.guide", "TO", "out", "IMAGES", "FULLFORMAT", "VERBATIM"};
    ASSERT_EQ(RunUnderLimit(dir, 1 << 20, convert).code, 0);

    const std::size_t loads = test::LeastLimit(64, 1 << 20, [&](std::size_t kib) {
        const LimitedRun r = RunUnderLimit(dir, kib, {"--version"});
        return !r.signalled && r.code == 0;
    });
    const std::size_t converts = test::LeastLimit(loads, 1 << 20, [&](std::size_t kib) {
        const LimitedRun r = RunUnderLimit(dir, kib, convert);
        return !r.signalled && r.code == 0;
    });
    ASSERT_GT(converts, loads);
    const std::size_t step = std::max<std::size_t>(4, (converts - loads) / 512 / 4 * 4);
    int outOfMemory = 0;
    for (std::size_t kib = loads; kib <= converts + 64; kib += step) {
        const LimitedRun r = RunUnderLimit(dir, kib, convert);
        ASSERT_FALSE(r.signalled) << kib << " KiB: signal " << r.code << "\n" << r.err;
        ASSERT_TRUE(r.code == 0 || r.code == 10) << kib << " KiB: status " << r.code << "\n" << r.err;
        if (r.code == 10) {
            EXPECT_NE(r.err, "") << kib << " KiB";
            outOfMemory += r.err.ends_with("Not enough memory!\n");
        }
    }
    EXPECT_GT(outOfMemory, 0) << "loads at " << loads << " KiB, converts at " << converts << " KiB";
}
#endif

}  // namespace
}  // namespace quirlin
