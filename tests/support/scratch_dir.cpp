/*
 * Gives tests a self-removing folder, whole-file access and a way to run a program and collect its
 * output. RunProgram forks, sends the child's output to two temporary files, waits, and then reads
 * them back. Files rather than pipes mean that a large output on one stream cannot block the child
 * while the parent waits. The two Quirlin runners only supply the program's path and pass the rest
 * on.
 */
#include "tests/support/scratch_dir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

namespace quirlin::test {

ScratchDir::ScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "quirlin-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer.
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path = templ;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken rights away from the folder; without them its entries could not be
    // removed. The error code keeps the destructor from throwing.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string TestData(const std::string& name) { return ReadFile(std::string(QUIRLIN_TEST_DATA) + "/" + name); }

std::string SharedPath(const std::string& relative) { return std::string(QUIRLIN_SHARED) + "/" + relative; }

std::string SharedFolderMissing(const std::string& relative) {
    const std::filesystem::path folder = std::filesystem::path(SharedPath(relative)).lexically_normal();
    if (std::filesystem::is_directory(folder))
        return "";
    return "the shared test folder " + folder.string() + " (../shared/" + relative +
           " beside the project) is missing";
}

namespace {

std::string Drain(int fd) {
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                         long fileLimit) {
    char outName[] = "/tmp/quirlin-out-XXXXXX";
    char errName[] = "/tmp/quirlin-err-XXXXXX";
    // Both names are unlinked at once; the open descriptors keep the files alive until they are
    // closed.
    int outFd = ::mkstemp(outName);
    int errFd = ::mkstemp(errName);
    ::unlink(outName);
    ::unlink(errName);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // A program that reads standard input meets the end of file instead of waiting for the
        // terminal.
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        // The folder changes before execv, so a relative program path is resolved from `cwd`. The
        // statuses 125, 126 and 127 stand for a failed limit, chdir and execv.
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        // Both the ignored signal and the limit survive execv, so they apply to the program
        // itself.
        if (fileLimit >= 0) {
            // Ignored, the signal leaves the write failing (EFBIG) as a full disk does.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(125);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    CommandResult result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by signal 9, for example, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::lseek(outFd, 0, SEEK_SET);
    ::lseek(errFd, 0, SEEK_SET);
    // The child shares the file offset and leaves it behind its output; without the rewinding,
    // Drain would find nothing.
    result.out = Drain(outFd);
    result.err = Drain(errFd);
    ::close(outFd);
    ::close(errFd);
    return result;
}

CommandResult RunQuirlin(const std::vector<std::string>& args, const std::string& cwd) {
    // Made absolute here, because the child has already moved to `cwd` when it starts the program.
    return RunProgram(std::filesystem::absolute(QUIRLIN_BINARY).string(), args, cwd);
}

CommandResult RunQuirlinOnFullDisk(const std::vector<std::string>& args, const std::string& cwd, long fileLimit) {
    return RunProgram(std::filesystem::absolute(QUIRLIN_BINARY).string(), args, cwd, fileLimit);
}

}  // namespace quirlin::test
