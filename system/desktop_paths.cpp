/*
 * Answers questions about paths from the environment and the file system, and creates folders or
 * changes modes where asked. No state is kept between calls, so an answer describes the moment of
 * the call and may be outdated when it is used. The home folder lookup feeds both per-program
 * folders, and the executable test decides each candidate of the PATH search. Where a function
 * takes a `why` pointer, it may be null, and the text is written only when the result is not the
 * good one.
 */
#include "system/desktop_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sys {

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    // The entry lies in storage the C library reuses for later lookups; returning a string copies
    // the folder out at once.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
        return entry->pw_dir;
    return {};
}

namespace {

// "$variable/program" when the variable holds an absolute path (a relative one
// is invalid and ignored), else "$HOME/fallback/program"; empty without a home.
std::string XdgDirectory(const char* variable, const char* fallback, const std::string& program) {
    if (const char* value = std::getenv(variable); value && *value == '/')
        return std::string(value) + "/" + program;
    std::string home = HomeDirectory();
    if (home.empty())
        return {};
    // A home of "/" gives "/.config/program", without a doubled slash.
    if (home.back() != '/')
        home += '/';
    return home + fallback + "/" + program;
}

}  // namespace

std::string UserConfigDirectory(const std::string& program) {
    return XdgDirectory("XDG_CONFIG_HOME", ".config", program);
}

std::string UserCacheDirectory(const std::string& program) {
    return XdgDirectory("XDG_CACHE_HOME", ".cache", program);
}

bool IsExecutableFile(const std::string& name) {
    struct stat st {};
    // Folders carry run bits too, so the mode test alone would let one pass as a command.
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(name.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos)
        return {};
    std::string folders = path;
    std::size_t start = 0;
    // "<=" lets the empty entry after a trailing colon have its turn: for "/bin:" the second round
    // starts at 5, the size, and tries ".".
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // An empty entry of PATH stands for the current directory.
        std::string folder = end > start ? folders.substr(start, end - start) : ".";
        std::string candidate = folder + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    // Inode numbers are unique only within one device, so both must match.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string FullPath(const std::string& name) {
    std::string path = name;
    if (path.empty() || path.front() != '/') {
        std::vector<char> buffer(4096);
        while (!::getcwd(buffer.data(), buffer.size())) {
            // Only a buffer that is too small is worth another try; on other errors the name goes
            // back unchanged, possibly still relative.
            if (errno != ERANGE)
                return name;
            buffer.resize(buffer.size() * 2);
        }
        path = std::string(buffer.data()) + "/" + path;
    }
    std::string cleaned;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        // ".." stays, since after a symbolic link it need not lead back to the part before it:
        // "/a/./b//../c" becomes "/a/b/../c".
        if (!part.empty() && part != ".")
            cleaned += "/" + part;
        start = end + 1;
    }
    return cleaned.empty() ? "/" : cleaned;
}

bool MakeDrawers(const std::string& path, std::string* why, unsigned mode) {
    // Starts at 1 to skip the root slash and runs to the size to include the last part: "/a/b"
    // makes "/a" at 2 and "/a/b" at 4.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        std::string folder = path.substr(0, at);
        // EEXIST also comes when a plain file has the name; the check after the loop catches that
        // for the full path. Existing folders keep their mode.
        if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            if (why)
                *why = std::string("Couldn't create the folder ") + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (why)
            *why = path + " is not a folder.";
        return false;
    }
    return true;
}

bool MakeExecutable(const std::string& name, std::string* why) {
    struct stat st {};
    // Shifting each read bit right by two lands on the run bit of the same class: 0644 adds 0111
    // and becomes 0755, 0600 becomes 0700.
    if (::stat(name.c_str(), &st) != 0 ||
        ::chmod(name.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2)) != 0) {
        if (why)
            *why = std::strerror(errno);
        return false;
    }
    return true;
}

FolderState LookAtFolder(const std::string& path, std::string* why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Saved first, because building the message may change errno and the returned state
        // depends on it.
        const int error = errno;
        if (why)
            *why = std::strerror(error);
        return error == ENOENT ? FolderState::Missing : FolderState::NotEntered;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (why)
            *why = "it is a file, not a folder";
        return FolderState::NotAFolder;
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        if (why)
            *why = std::strerror(errno);
        return FolderState::NotEntered;
    }
    return FolderState::Folder;
}

std::string WhyNotReadable(const std::string& path) {
    // Non-blocking: a FIFO named as the guide must not hold the window.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    // Opening a folder for reading succeeds, so the type must be checked too; asking the
    // descriptor describes what was really opened.
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "it is a folder";
    else if (!S_ISREG(st.st_mode))
        why = "it is a device or a pipe, not a file";
    ::close(fd);
    return why;
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LiesInside(const std::string& path, const std::string& folder) {
    char* file = ::realpath(path.c_str(), nullptr);
    char* base = ::realpath(folder.c_str(), nullptr);
    bool inside = false;
    if (file && base) {
        // The closing slash keeps "/a/bc" from counting as inside "/a/b"; the folder itself does
        // not count either.
        std::string prefix = base;
        if (prefix.back() != '/')
            prefix += '/';
        inside = std::string_view(file).starts_with(prefix);
    }
    std::free(file);
    std::free(base);
    return inside;
}

}  // namespace sys
