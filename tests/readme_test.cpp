// The README's commands, typed as they stand: a new user copies them into a
// shell beside a fresh build, so each must run there and give what the README
// shows. The guide, the commands and the expected output are read from the
// README itself, so the text and the test cannot drift apart.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ScratchDir;

struct Block {
    std::string lang, text;
};

// The fenced code blocks of a Markdown text, with their info strings.
std::vector<Block> FencedBlocks(const std::string& markdown) {
    std::vector<Block> blocks;
    std::istringstream lines(markdown);
    std::string line;
    Block* open = nullptr;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) {
            if (open) {
                open = nullptr;
            } else {
                blocks.push_back({line.substr(3), ""});
                open = &blocks.back();
            }
        } else if (open) {
            open->text += line + "\n";
        }
    }
    return blocks;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Commands that build the tree or install it are what CI and the install test run.
bool BuildsOrInstalls(const std::string& command) {
    return command.rfind("scripts/setup.sh", 0) == 0 || command.rfind("cmake ", 0) == 0;
}

class ReadmeTest : public testing::Test {
protected:
    void SetUp() override {
        readme = test::ReadFile(std::string(QUIRLIN_SOURCE_DIR) + "/README.md");
        blocks = FencedBlocks(readme);
        // A fresh clone beside its build: the commands, the bundled guide.
        std::filesystem::create_directories(dir / "build");
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_symlink(QUIRLIN_BINARY, dir / "build/quirlin");
        std::filesystem::create_symlink(QUIRLIN_SITE_BINARY, dir / "build/quirlin-site");
        std::filesystem::create_directories(dir / "examples");
        std::filesystem::copy_file(std::string(QUIRLIN_SOURCE_DIR) + "/examples/quirlin.guide",
                                   dir / "examples/quirlin.guide");
        for (const Block& b : blocks)
            if (b.lang == "amigaguide")
                test::WriteFile(dir / "hello.guide", b.text);
    }

    test::CommandResult Shell(const std::string& command) {
        return test::RunProgram("/bin/sh", {"-c", "HOME=\"$PWD/home\"; export HOME; " + command}, dir.path);
    }

    ScratchDir dir;
    std::string readme;
    std::vector<Block> blocks;
};

TEST_F(ReadmeTest, EveryCommandRunsAsTyped) {
    int commands = 0;
    for (const Block& b : blocks) {
        if (b.lang != "sh")
            continue;
        for (const std::string& line : Lines(b.text)) {
            const std::string command = line.substr(0, line.find("  #"));
            if (command.find_first_not_of(' ') == std::string::npos || BuildsOrInstalls(command))
                continue;
            const test::CommandResult r = Shell(command);
            EXPECT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
            ++commands;
        }
    }
    EXPECT_GT(commands, 0) << "no command found in README.md";
}

TEST_F(ReadmeTest, TheFirstPageIsWhatItShows) {
    ASSERT_EQ(Shell("mkdir -p html && build/quirlin hello.guide TO html").status, 0);
    bool shown = false;
    for (const Block& b : blocks)
        if (b.lang == "html") {
            EXPECT_NE(test::ReadFile(dir / "html/main.html").find(b.text), std::string::npos)
                << "html/main.html does not hold:\n" << b.text;
            shown = true;
        }
    EXPECT_TRUE(shown) << "README.md shows no page";
}

// A console block is "$ command" lines, each followed by what it prints.
TEST_F(ReadmeTest, EachConsoleShowsWhatTheCommandPrints) {
    int commands = 0;
    for (const Block& b : blocks) {
        if (b.lang != "console")
            continue;
        std::string command, expected;
        auto check = [&] {
            if (command.empty())
                return;
            const test::CommandResult r = Shell(command);
            EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
            EXPECT_EQ(r.out, expected) << command;
            ++commands;
        };
        for (const std::string& line : Lines(b.text)) {
            if (line.rfind("$ ", 0) == 0) {
                check();
                command = line.substr(2);
                expected.clear();
            } else {
                expected += line + "\n";
            }
        }
        check();
    }
    EXPECT_GT(commands, 0) << "no console block in README.md";
}

// Every file the README links or shows lies in the project.
TEST_F(ReadmeTest, EveryLinkedFileIsThere) {
    const std::regex link(R"(\]\(([^)#:]+)\))");
    int links = 0;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), link); it != std::sregex_iterator();
         ++it) {
        const std::string target = (*it)[1];
        EXPECT_TRUE(std::filesystem::exists(std::string(QUIRLIN_SOURCE_DIR) + "/" + target)) << target;
        ++links;
    }
    EXPECT_GT(links, 0);
}

}  // namespace
}  // namespace quirlin
