#include "system/desktop_launch.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/desktop_paths.h"
#include "system/requester.h"

extern char** environ;

namespace sys {

// Works on bytes, so "é" in UTF-8 becomes "%C3%A9"; "%" itself becomes "%25", which keeps a name
// holding "%20" distinct from one with a space.
std::string FileUrl(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::strchr("/-._~", c) != nullptr) {
            url += c;
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 15];
        }
    }
    return url;
}

namespace {

// Starts the program found on the search path with its standard streams on
// /dev/null (its complaints, "Cannot autolaunch D-Bus", are not the caller's
// lines), in a session of its own when asked; false with the reason.
bool StartQuietly(const std::string& program, const std::vector<std::string>& args, bool ownSession, pid_t& pid,
                  std::string& why) {
    const std::string found = FindOnPath(program);
    if (found.empty()) {
        why = program + " was not found on the search path";
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownSession)
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const int failed = ::posix_spawn(&pid, found.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        why = "Couldn't start " + found + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

// Whether the program ended well; the reason when it did not.
bool EndedWell(const std::string& program, int status, std::string& why) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    why = WIFEXITED(status) ? program + " ended with status " + std::to_string(WEXITSTATUS(status))
                            : program + " was ended by signal " + std::to_string(WTERMSIG(status));
    return false;
}

}  // namespace

bool RunAndWait(const std::string& program, const std::vector<std::string>& args, std::string& why) {
    pid_t pid = -1;
    if (!StartQuietly(program, args, false, pid, why))
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            why = "Couldn't wait for " + program + ": " + std::strerror(errno);
            return false;
        }
    }
    return EndedWell(program, status, why);
}

bool StartAndLeave(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds grace,
                   std::string& why) {
    // A session of its own, and nothing of ours open: what it starts (a
    // browser, with its log) holds no terminal, pipe or console of the caller.
    pid_t pid = -1;
    if (!StartQuietly(program, args, true, pid, why))
        return false;
    const auto until = std::chrono::steady_clock::now() + grace;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return EndedWell(program, status, why);
        if ((ended < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= until)
            return true;   // still going: it has the page, and is left to it
        ::usleep(10000);
    }
}

bool OpenInBrowser(const std::string& url, std::string& why) {
    return StartAndLeave("xdg-open", {url}, kBrowserGrace, why);
}

std::string NotificationBody(std::string_view text) {
    std::string body;
    for (const char c : ShowableText(text, true)) {
        if (c == '&')
            body += "&amp;";
        else if (c == '<')
            body += "&lt;";
        else if (c == '>')
            body += "&gt;";
        else
            body += c;
    }
    return body;
}

bool ShowNotification(const std::string& app, const std::string& icon, const std::string& summary,
                      const std::string& body, std::string& why) {
    // "--" ends the options: a message that begins with "-" is still the message.
    return RunAndWait("notify-send",
                      {"--app-name=" + app, "--icon=" + icon, "--", ShowableText(summary, false), NotificationBody(body)},
                      why);
}

}  // namespace sys
