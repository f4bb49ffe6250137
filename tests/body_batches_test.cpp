// Long bodies converted in batches on worker threads give what converting them
// line by line gives: the same pages, console lines and messages, also when the
// run fails inside a batch. And the threads are counted from the processors the
// process may use.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <csignal>
#include <sched.h>
#include <unistd.h>

#include "engine/body_batches.h"
#include "engine/conversion_run.h"
#include "engine/page_writer.h"
#include "system/processors.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

struct RunOutcome {
    std::string out, err;
    std::map<std::string, std::string> files;   // every file in the drawer and its bytes
};

// Empty when the texts are equal; else both from shortly before where they part.
std::string FirstDifference(const std::string& a, const std::string& b) {
    if (a == b)
        return "";
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const std::size_t from = at > 60 ? at - 60 : 0;
    return "at byte " + std::to_string(at) + ":\n[" + a.substr(from, 120) + "]\n[" + b.substr(from, 120) + "]";
}

class BodyBatchesTest : public testing::Test {
protected:
    void TearDown() override {
        BatchedBodyAfter = kLineByLine;
        BodyWorkerThreads = 0;
        test::ResetRunState();
    }

    // One shell run over the guide into a fresh drawer; `prepare` may put files there first.
    static RunOutcome Run(const std::string& guide, std::vector<std::string> args, std::size_t batchedAfter,
                          unsigned threads, void (*prepare)(const std::string& drawer) = nullptr) {
        BatchedBodyAfter = batchedAfter;
        BodyWorkerThreads = threads;
        test::ResetRunState();
        ScratchDir drawer;
        if (prepare)
            prepare(drawer.path);
        args.insert(args.begin(), {"quirlin", guide, "TO", drawer.path});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        RunConversion(static_cast<int>(argv.size()), argv.data());
        std::fflush(stdout);
        RunOutcome outcome;
        outcome.out = testing::internal::GetCapturedStdout();
        outcome.err = testing::internal::GetCapturedStderr();
        for (const auto& entry : fs::directory_iterator(drawer.path))
            outcome.files[entry.path().filename().string()] =
                entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                   : test::ReadFile(entry.path().string());
        return outcome;
    }

    // The guide line by line, then in batches from its first body line on and
    // from the middle of a body, with one and with three threads.
    static RunOutcome ExpectSameEitherWay(const std::string& guide, const std::vector<std::string>& args,
                                          void (*prepare)(const std::string&) = nullptr) {
        const RunOutcome lineByLine = Run(guide, args, kLineByLine, 0, prepare);
        struct Way { std::size_t after; unsigned threads; };
        for (const Way way : {Way{0, 3}, Way{0, 1}, Way{3000, 3}}) {
            const RunOutcome batched = Run(guide, args, way.after, way.threads, prepare);
            const std::string what = guide + " batched after " + std::to_string(way.after) + " bytes, " +
                                     std::to_string(way.threads) + " threads";
            EXPECT_EQ(FirstDifference(batched.out, lineByLine.out), "") << what << ", standard output";
            EXPECT_EQ(FirstDifference(batched.err, lineByLine.err), "") << what << ", standard error";
            EXPECT_EQ(batched.files.size(), lineByLine.files.size()) << what;
            for (const auto& [name, bytes] : lineByLine.files) {
                auto found = batched.files.find(name);
                if (found == batched.files.end())
                    ADD_FAILURE() << what << ": no " << name;
                else
                    EXPECT_TRUE(found->second == bytes) << what << ": " << name << " differs";
            }
        }
        return lineByLine;
    }

    static constexpr std::size_t kLineByLine = std::numeric_limits<std::size_t>::max();
};

// A document whose long node has everything the batches must carry over: marked
// up text of all kinds, command lines inside the body, carriage returns, NULs,
// warnings, a line longer than the read buffer, and node ends at the read
// buffer's edges.
std::string LongDocument(unsigned seed, const std::string& tail) {
    std::mt19937 random(seed);
    const std::string pieces[] = {
        "plain words here", "@{b}bold@{ub}", "@{\" Link \" link Other}", "@{\"x\" system run}",
        "mail some.one@example.com", "http://www.example.org/a?b=c", "www.example.net", "<&>\"",
        "\\@ and \\\\", "\t", "\xe4\xf6\xfc", std::string("nul\0byte", 8), "@{fg shine}x@{fg text}",
        "ftp://ftp.example.org/pub", "a@b", "@{i}", "trailing @",
    };
    const char* bodyCommands[] = {"@title \"Inside\"\n", "@\n", "@toc main\n", "@{b} text line\n", "@{\n"};
    std::string text = "@database long.guide\n@node Main \"Start\"\nshort node\n@endnode\n@node Long \"Long\"\n";
    for (int line = 0; line < 9000; ++line) {
        if (random() % 40 == 0) {
            text += bodyCommands[random() % std::size(bodyCommands)];
            continue;
        }
        const int count = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < count; ++k) {
            text += pieces[random() % std::size(pieces)];
            text += ' ';
        }
        text += random() % 10 == 0 ? "\r\n" : "\n";
        if (line == 4000)
            text += std::string(70000, 'w') + "@{b}long@{ub}\n";
    }
    text += "@endnode\n";
    // Nodes whose "@endnode" begins just before, at and just after an edge of
    // the read buffer (64 KiB from the start of the file), and short ones.
    for (const long offset : {-9L, -8L, -1L, 0L, 1L, 2L, 8L}) {
        text += "@node Edge" + std::to_string(offset + 9) + "\n";
        const std::size_t edge = (text.size() / 65536 + 1) * 65536;
        const std::size_t end = static_cast<std::size_t>(static_cast<long>(edge) + offset);
        while (text.size() + 100 < end)
            text += std::string(79, 'e') + " @{b}x@{ub}\n";
        text += std::string(end - text.size() - 1, 'f') + "\n@endnode\n";
    }
    for (int k = 0; k < 50; ++k)
        text += "@node N" + std::to_string(k) + "\n" + std::string(static_cast<std::size_t>(k), 'z') + "\n@endnode\n";
    return text + tail;
}

TEST_F(BodyBatchesTest, LongNodesGiveThePagesTheyGiveLineByLine) {
    ScratchDir dir;
    const std::string guide = dir / "long.guide";
    test::WriteFile(guide, LongDocument(1, "@node Other\nlast line without a line feed\n@endnode"));
    RunOutcome plain = ExpectSameEitherWay(guide, {});
    EXPECT_EQ(plain.err, "");
    EXPECT_NE(plain.out.find("WARNING: 'system' command skipped!"), std::string::npos);
    EXPECT_GT(plain.files["long.html"].size(), 500000u);
    ExpectSameEitherWay(guide, {"SINGLEFILE", "NOWARN"});
    ExpectSameEitherWay(guide, {"WORDWRAP", "NOEMAIL"});
    ExpectSameEitherWay(guide, {"SMARTWRAP", "NOLINKS", "MSDOS"});
}

TEST_F(BodyBatchesTest, RunsThatFailInsideABatchFailAlike) {
    ScratchDir dir;
    // A malformed link deep in the long node, with batches after it already converted.
    std::string text = LongDocument(2, "");
    const std::size_t middle = text.find('\n', text.size() / 3) + 1;
    const std::string broken = dir / "broken.guide";
    test::WriteFile(broken, text.substr(0, middle) + "before @{\"no end\n" + text.substr(middle));
    EXPECT_NE(ExpectSameEitherWay(broken, {}).err.find(": Couldn't convert!\n"), std::string::npos);
    // The file ends inside a long node, its last line without a line feed.
    const std::string cut = dir / "cut.guide";
    test::WriteFile(cut, LongDocument(3, "@node Other\n" + std::string(100000, 'q') + "\nno end"));
    EXPECT_NE(ExpectSameEitherWay(cut, {}).err.find(": Unexpected EOF!\n"), std::string::npos);
    // The long node's page cannot take its text: the failing write names the same line.
    const RunOutcome full = ExpectSameEitherWay(broken, {}, [](const std::string& drawer) {
        fs::create_symlink("/dev/full", drawer + "/long.html");
    });
    EXPECT_NE(full.err.find(": Error writing file!\n"), std::string::npos) << full.err;
}

TEST_F(BodyBatchesTest, CorpusGuidesConvertAlikeInBatches) {
    QUIRLIN_SKIP_WITHOUT_SHARED("corpus/guides");
    for (const auto& entry : fs::directory_iterator(test::SharedPath("corpus/guides"))) {
        ExpectSameEitherWay(entry.path().string(), {});
        ExpectSameEitherWay(entry.path().string(), {"SINGLEFILE", "WORDWRAP"});
    }
}

// The mask of blocked signals of a thread of this process, from /proc.
unsigned long long BlockedSignals(const std::string& task) {
    std::istringstream status(test::ReadFile("/proc/self/task/" + task + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

TEST(BodyWorkersTest, ABreakGoesToThePassNotToAWorker) {
    const std::string self = std::to_string(::gettid());
    const unsigned long long before = BlockedSignals(self);
    std::unique_ptr<BodyWorkers> workers = BodyWorkers::Start(2);
    ASSERT_TRUE(workers);
    EXPECT_EQ(BlockedSignals(self), before);
    int others = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        const std::string tid = task.path().filename().string();
        if (tid == self)
            continue;
        ++others;
        EXPECT_NE(BlockedSignals(tid) & (1ull << (SIGINT - 1)), 0u) << "thread " << tid;
    }
    EXPECT_GE(others, 2);
}

TEST(Processors, CountedFromWhatTheProcessMayRunOn) {
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    const int count = CPU_COUNT(&before);
    EXPECT_EQ(sys::ProcessorsAvailable(), static_cast<unsigned>(count));
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(sys::ProcessorsAvailable(), 1u);
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
}

}  // namespace
}  // namespace quirlin
