#include "tests/support/desktop_stand_ins.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace quirlin::test {
namespace {

// The program wrote through duplicates of this descriptor, which share its file offset, so reading
// must first go back to the start.
std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

}  // namespace

void WriteRecordingCommand(const std::string& folder, const std::string& name, const std::string& record,
                           int status) {
    const std::string script = folder + "/" + name;
    // Called without arguments, the script still records one empty line, as printf uses its format
    // once.
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\nexit " + std::to_string(status) + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::vector<std::string> DesktopEnvironment(const std::string& path, const std::string& home,
                                            const std::string& cacheHome) {
    std::vector<std::string> environment = {"PATH=" + path, "HOME=" + home};
    if (!cacheHome.empty())
        environment.push_back("XDG_CACHE_HOME=" + cacheHome);
    return environment;
}

CommandResult RunWithEnvironment(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment, const std::string& cwd) {
    // Files, unlike pipes, take any amount of output while the parent only waits. Unlinked at
    // once, they vanish when the last descriptor closes.
    char outName[] = "/tmp/quirlin-out-XXXXXX";
    char errName[] = "/tmp/quirlin-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    ::unlink(outName);
    ::unlink(errName);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> argv, envp;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    CommandResult result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal gets the shell's number: signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = Drain(outFd);
    result.err = Drain(errFd);
    return result;
}

}  // namespace quirlin::test
