// scripts/setup.sh's install of the web checkers (install_web_checkers), run
// with a stand-in npm and node on a PATH of their own in a scratch copy of
// tests/web: the packages go into build/web, once for each lock file; a failed
// install leaves nothing that a later run would take for installed; without npm
// or Node.js 20 nothing is installed and the set-up goes on.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

const std::string kSetup = std::string(QUIRLIN_TEST_DATA) + "/../../scripts/setup.sh";
const std::string kWeb = std::string(QUIRLIN_TEST_DATA) + "/../web";

class SetupWebCheckersTest : public testing::Test {
protected:
    ScratchDir s;

    void SetUp() override {
        fs::create_directories(s / "tests/web");
        fs::copy_file(kWeb + "/package.json", s / "tests/web/package.json");
        fs::copy_file(kWeb + "/package-lock.json", s / "tests/web/package-lock.json");
        fs::create_directories(s / "bin");
        for (const char* tool : {"cp", "mkdir", "rm", "cmp", "dirname"})
            fs::create_symlink(test::FindOnPath({tool}), s / "bin/" + tool);
        // npm logs each call; it fails while the file "fail" is there, else it
        // leaves a package as npm ci would.
        Tool("npm", "echo \"${PWD##*/} $*\" >>\"" + s / "npm.log" + "\"\n[ ! -e \"" + s / "fail" +
                        "\" ] || exit 1\nmkdir -p node_modules/lighthouse\n");
        Tool("node", "exit 0\n");
        Tool("java", "exit 0\n");
    }

    void Tool(const std::string& name, const std::string& body) {
        WriteFile(s / "bin/" + name, "#!/bin/sh\n" + body);
        ::chmod((s / "bin/" + name).c_str(), 0755);
    }

    CommandResult Install() {
        return test::RunProgram(test::FindOnPath({"bash"}),
                                {"-c", "PATH='" + s / "bin" + "'; source '" + kSetup + "'; install_web_checkers"},
                                s.path);
    }

    std::string NpmCalls() { return fs::exists(s / "npm.log") ? ReadFile(s / "npm.log") : ""; }
};

const std::string kCi = "web ci --ignore-scripts --no-audit --no-fund --loglevel=error\n";

TEST_F(SetupWebCheckersTest, InstallsIntoTheBuildTreeOnceForEachLockFile) {
    const CommandResult first = Install();
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(first.out, "Installing the web checkers into build/web (npm ci)\n");
    EXPECT_EQ(NpmCalls(), kCi);
    EXPECT_TRUE(fs::is_directory(s / "build/web/node_modules/lighthouse"));
    EXPECT_EQ(ReadFile(s / "build/web/installed-lock.json"), ReadFile(s / "tests/web/package-lock.json"));
    EXPECT_FALSE(fs::exists(s / "tests/web/node_modules"));

    const CommandResult again = Install();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out + again.err, "");
    EXPECT_EQ(NpmCalls(), kCi);

    WriteFile(s / "tests/web/package-lock.json", ReadFile(s / "tests/web/package-lock.json") + "\n");
    const CommandResult changed = Install();
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(NpmCalls(), kCi + kCi);
}

TEST_F(SetupWebCheckersTest, AFailedInstallLeavesNothingThatTheNextRunTakesForInstalled) {
    WriteFile(s / "fail", "");
    const CommandResult failed = Install();
    EXPECT_EQ(failed.status, 0) << failed.err;
    EXPECT_EQ(failed.err, "npm ci failed: the web checkers are not installed and their tests will skip\n");
    EXPECT_FALSE(fs::exists(s / "build/web/installed-lock.json"));
    EXPECT_FALSE(fs::exists(s / "build/web/node_modules"));

    fs::remove(s / "fail");
    const CommandResult next = Install();
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(NpmCalls(), kCi + kCi);
    EXPECT_TRUE(fs::exists(s / "build/web/installed-lock.json"));
}

TEST_F(SetupWebCheckersTest, WithoutNpmOrNode20NothingIsInstalledAndTheSetUpGoesOn) {
    Tool("node", "exit 1\n");
    const CommandResult old = Install();
    EXPECT_EQ(old.status, 0) << old.err;
    EXPECT_EQ(old.err, "No npm or no Node.js 20: the web checkers are not installed and their tests will skip\n");
    EXPECT_EQ(NpmCalls(), "");

    fs::remove(s / "bin/npm");
    Tool("node", "exit 0\n");
    const CommandResult none = Install();
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.err, old.err);
    EXPECT_FALSE(fs::exists(s / "build/web"));
}

}  // namespace
}  // namespace quirlin
