#pragma once
// Test helpers: a scratch directory that is removed even when a test fails,
// whole-file reads and writes, and running the shell command.

#include <cstddef>
#include <string>
#include <vector>

namespace quirlin::test {

/// A fresh directory under the system's temporary directory, removed with all it
/// holds when the object goes.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

/// Reads a file of tests/data.
std::string TestData(const std::string& name);

/// The folder of shared test input (real guides and icons), beside the project.
std::string SharedPath(const std::string& relative);

/// Empty when the shared folder `relative` is there; otherwise the reason, naming
/// the folder, that a test which needs it gives for skipping. Looked at when a
/// test runs, so that a clone without ../shared configures and lists its tests.
std::string SharedFolderMissing(const std::string& relative);

/// Ends the running test as skipped when the shared folder `relative` is missing:
/// data from outside the project is the one thing a test may skip for.
#define QUIRLIN_SKIP_WITHOUT_SHARED(relative)                                            \
    do {                                                                                 \
        const std::string missing_ = ::quirlin::test::SharedFolderMissing(relative);     \
        if (!missing_.empty())                                                           \
            GTEST_SKIP() << missing_;                                                    \
    } while (false)

struct CommandResult {
    int status = -1;          // exit status, or 128 + signal
    std::string out, err;
};

/// Runs the built shell command with the arguments in the directory `cwd`.
CommandResult RunQuirlin(const std::vector<std::string>& args, const std::string& cwd = ".");

/// Runs a program with the arguments (no shell) in `cwd`. With `fileLimit` not
/// negative, no file the program writes may grow past that many bytes, as on a
/// disk that is full after them (its standard output and error included).
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = ".", long fileLimit = -1);

/// Runs the built shell command on a disk that takes only `fileLimit` bytes of
/// each file: a full disk for a test that must not be root's to make one.
CommandResult RunQuirlinOnFullDisk(const std::vector<std::string>& args, const std::string& cwd, long fileLimit);

/// The least limit, in steps of 4 KiB between `low` and `high`, at which `fits`
/// holds (`high` when none below it does): where a program under a limit of
/// memory begins to load, or to do its work.
template <typename Fits>
std::size_t LeastLimit(std::size_t low, std::size_t high, Fits fits) {
    while (high - low > 4) {
        const std::size_t middle = (low + (high - low) / 2) / 4 * 4;
        (fits(middle) ? high : low) = middle;
    }
    return high;
}

}  // namespace quirlin::test
