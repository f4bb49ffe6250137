// Replays every input that once made a fuzz target fail through the target's own
// entry point. Each input runs in a child process, so that an abort or a sanitizer
// report names the input and the other inputs still run.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/option_table.h"
#include "fuzz/fuzz_entries.h"
#include "fuzz/site_fuzz_entries.h"
#include "tests/support/icon_samples.h"
#include "tests/support/scratch_dir.h"

namespace quirlin::test {
namespace {

namespace fs = std::filesystem;

using Entry = void (*)(const std::uint8_t*, std::size_t);

struct Target {
    const char* folder;
    Entry entry;
};

constexpr Target kTargets[] = {
    {"conversion", fuzz::FuzzConversion},
    {"text_line", fuzz::FuzzTextLine},
    {"read_args", fuzz::FuzzReadArgs},
    {"icon", fuzz::FuzzIcon},
    {"site_state", fuzz::FuzzSiteState},
    {"link_resolution", fuzz::FuzzLinkResolution},
    {"site_settings", fuzz::FuzzSiteSettings},
};

struct Input {
    Target target;
    std::string path;
};

std::vector<Input> RegressionInputs() {
    std::vector<Input> inputs;
    for (const Target& target : kTargets) {
        const fs::path folder = fs::path(QUIRLIN_FUZZ_REGRESSIONS) / target.folder;
        std::vector<std::string> paths;
        std::error_code error;
        for (const fs::directory_entry& file : fs::directory_iterator(folder, error))
            if (file.is_regular_file() && file.path().filename().string().front() != '.')
                paths.push_back(file.path().string());
        std::sort(paths.begin(), paths.end());
        for (std::string& path : paths)
            inputs.push_back({target, std::move(path)});
    }
    return inputs;
}

std::string InputName(const testing::TestParamInfo<Input>& info) {
    std::string name = std::string(info.param.target.folder) + "_" + fs::path(info.param.path).filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class FuzzRegressionTest : public testing::TestWithParam<Input> {};

TEST_P(FuzzRegressionTest, InputRunsCleanlyThroughItsEntryPoint) {
    const Input& input = GetParam();
    const std::string bytes = ReadFile(input.path);
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        fuzz::PrepareProcess(true);
        input.target.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << input.path << " ended the entry point with "
        << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                : "status " + std::to_string(WEXITSTATUS(status)));
}

INSTANTIATE_TEST_SUITE_P(Regressions, FuzzRegressionTest, testing::ValuesIn(RegressionInputs()), InputName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegressionTest);

// The entry points themselves must notice what they are there to notice, or a
// replay that passes proves nothing: an icon reader that reads what it wrote, and
// a conversion that leaves its temporary drawer behind.
TEST(FuzzEntries, ConversionOfAGuideLeavesNoTemporaryDrawer) {
    const std::string guide = "@database x\n@node Main \"T\"\nText @{b}bold@{ub}\n@endnode\n";
    // The temporary drawers go into a folder of this test's own, so that other
    // runs beside it cannot be mistaken for leftovers.
    ScratchDir temp;
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", temp.path.c_str(), 1);
    fuzz::FuzzConversion(reinterpret_cast<const std::uint8_t*>(guide.data()), guide.size());
    if (previous)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_TRUE(fs::is_empty(temp.path));
}

void ExpectIconEntryPasses(const std::string& bytes, const std::string& what) {
    EXPECT_EXIT(
        {
            fuzz::FuzzIcon(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "")
        << what;
}

// A switch added to the option table is fuzzed with no line in the fuzzer: some
// option line turns it on, and on its own.
TEST(FuzzEntries, AnOptionLineTurnsOnEachSwitchOfTheOptionTableAlone) {
    std::vector<std::string> lines;
    for (int bit = 0; bit < 16; ++bit) {
        const unsigned bits = 1u << bit;
        lines.push_back({static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)});
    }
    for (int count = 0; count < 256; ++count)
        lines.push_back(std::string(2, '\0') + "\xff" + static_cast<char>(count));
    for (const OptionRow& row : OptionTable()) {
        if (!row.flag)
            continue;
        bool reached = false;
        for (const std::string& line : lines) {
            OptionSet options;
            fuzz::SetOptionLineSwitches(line, options);
            if (!(options.*row.flag))
                continue;
            int on = 0;
            for (const OptionRow& other : OptionTable())
                on += other.flag && options.*other.flag;
            reached = reached || on == 1;
        }
        EXPECT_TRUE(reached) << row.keyword;
    }
}

TEST(FuzzEntries, EveryMadeIconRoundTripsThroughTheIconEntry) {
    for (const SampleIcon& icon : MadeIcons())
        ExpectIconEntryPasses(SampleBytes(icon), icon.name);
    ExpectIconEntryPasses(MadeDamagedIcon(), "the damaged icon");
}

TEST(FuzzEntries, EverySampleIconRoundTripsThroughTheIconEntry) {
    QUIRLIN_SKIP_WITHOUT_SHARED("icons");
    std::size_t icons = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(SharedPath("icons"))) {
        if (file.path().extension() != ".info")
            continue;
        ExpectIconEntryPasses(ReadFile(file.path().string()), file.path().string());
        ++icons;
    }
    EXPECT_GT(icons, 0u);
}

}  // namespace
}  // namespace quirlin::test
