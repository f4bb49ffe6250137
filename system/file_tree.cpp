/*
 * Answers questions about files, folders and processes, and makes or removes entries, in two
 * styles. Functions given a path string let the system resolve it and follow links. Those given a
 * locked base first check that the relative path is plain, walk down to the folder of its last
 * part, and then act on that part by descriptor without following a link. Stamps pair size with
 * modification time in nanoseconds, computed alike in each style so that they can be compared.
 * Failures come back as an empty value or false, some with errno turned into words.
 */
#include "system/file_tree.h"

#include "system/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <memory>

namespace sys {

// The walk reports a link as a link, so its target is looked up separately to fill isFolder and
// isFile. Entries keep the order the walk gave them.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) {
    const LockHandle folder = Lock(path.c_str(), SHARED_LOCK);
    const std::optional<std::vector<WalkedEntry>> walked =
        folder ? WalkBeneath(*folder, "", {.depth = 1, .others = true, .folders = true}) : std::nullopt;
    if (!walked)
        return std::nullopt;
    std::vector<FolderEntry> entries;
    entries.reserve(walked->size());
    for (const WalkedEntry& walkedEntry : *walked) {
        FolderEntry entry{walkedEntry.place};
        EntryKind kind = walkedEntry.kind;
        entry.isLink = kind == EntryKind::Link;
        if (entry.isLink) {
            struct stat info {};
            // Flag 0 follows the link. A dangling one fails here and becomes Other, so it is
            // listed with isLink set and both other flags false.
            kind = ::fstatat(folder->fd, entry.name.c_str(), &info, 0) != 0 ? EntryKind::Other
                   : S_ISDIR(info.st_mode)                                ? EntryKind::Folder
                   : S_ISREG(info.st_mode)                                ? EntryKind::File
                                                                          : EntryKind::Other;
        }
        entry.isFolder = kind == EntryKind::Folder;
        entry.isFile = kind == EntryKind::File;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Seconds are widened to 64 bits before the multiplication: 5 s and 20 ns give 5000000020.
    return FileStamp{static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result itself, hence the free after copying.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// Parents come first, by recursion: "a/b/c" makes "a", then "a/b", then itself. The slash > 0 test
// ends the climb at the root. An empty path counts as present.
bool MakeFolders(const std::string& path) {
    if (path.empty() || IsFolder(path))
        return true;
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    // EEXIST with a folder there is success: another process may have made it since the first
    // check, or the path ends in "/" and the recursion just made it.
    return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(path));
}

// Counts the processors this process may be scheduled on, not those of the machine, and falls back
// to 1 so that a caller can divide by it.
int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

// Signal 0 only probes. EPERM means the process exists but belongs to someone else. Zero and
// negative numbers would address process groups, and one above INT32_MAX could be narrowed to a
// different pid.
bool ProcessIsRunning(long pid) {
    return pid > 0 && pid <= INT32_MAX && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

std::string LastFailure() {
    // Taken first, since a later library call may change errno.
    const int error = errno;
    char text[256] = {};
    // The GNU form may return a text of its own rather than fill the buffer.
    const auto words = ::strerror_r(error, text, sizeof text);
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(words)>, char*>)
        return words ? words : text;
    else
        return text;
}

bool CanWriteInto(const FileLock& folder, std::string& why) {
    // Making an entry in a folder needs both write and search permission; AT_EACCESS asks for the
    // effective user, the one file operations are checked against.
    if (::faccessat(folder.fd, ".", W_OK | X_OK, AT_EACCESS) == 0)
        return true;
    why = LastFailure();
    return false;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace sys

namespace sys {

bool IsPlainRelativePath(std::string_view relative) {
    if (relative.empty() || relative.front() == '/')
        return false;
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string_view part = relative.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // Catches doubled and trailing slashes too: "a//b" has an empty middle part, "a/" an empty
        // last one.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

namespace {

LockHandle LockOfFd(int fd) {
    auto lock = std::make_unique<FileLock>();
    lock->fd = fd;
    return lock;
}

// Splits "a/b/c" into the folder "a/b" and the name "c".
void SplitLast(std::string_view relative, std::string_view& folder, std::string_view& name) {
    const std::size_t slash = relative.rfind('/');
    folder = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
    name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

}  // namespace

LockHandle LockFolderBeneath(const FileLock& base, std::string_view relative, bool make) {
    // The empty path is allowed here, as SplitLast yields it for a name that lies directly in the
    // base.
    if (!relative.empty() && !IsPlainRelativePath(relative))
        return nullptr;
    const int fd = WalkDownFrom(base.fd, relative, {.make = make, .passOverEmpty = false});
    return fd < 0 ? nullptr : LockOfFd(fd);
}

std::optional<FileStamp> StampBeneath(const FileLock& base, std::string_view relative) {
    std::string_view folder, name;
    SplitLast(relative, folder, name);
    // The whole path is checked, not just the folder, because the last part could itself be "..".
    const LockHandle at = IsPlainRelativePath(relative) ? LockFolderBeneath(base, folder, false) : nullptr;
    struct stat info {};
    if (!at || ::fstatat(at->fd, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// True means that nothing has the name afterwards, so an already missing file or folder counts as
// success. A link is removed itself, not its target, and a folder is refused by unlinkat without
// AT_REMOVEDIR.
bool RemoveBeneath(const FileLock& base, std::string_view relative) {
    if (!IsPlainRelativePath(relative))
        return false;
    std::string_view folder, name;
    SplitLast(relative, folder, name);
    const LockHandle at = LockFolderBeneath(base, folder, false);
    // Relies on errno as the failed walk left it, so no other call may come between.
    if (!at)
        return errno == ENOENT;
    return ::unlinkat(at->fd, std::string(name).c_str(), 0) == 0 || errno == ENOENT;
}

std::vector<std::string> FilesBeneath(const FileLock& base, std::string_view relative) {
    std::vector<std::string> files;
    // A walk that fails gives the same empty list as a folder without files.
    for (WalkedEntry& entry : WalkBeneath(base, relative, {.depth = kEveryDepth, .others = true})
                                  .value_or(std::vector<WalkedEntry>{}))
        files.push_back(std::move(entry.place));
    // Directory order is arbitrary; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// Asks the descriptor, so the stamp belongs to the file being read even if its name has since been
// given to another.
std::optional<FileStamp> StampOfOpen(const File& file) {
    struct stat info {};
    const int fd = FileAccess::Of(file).fd;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

bool OwnedByUsAlone(const File& file, std::string& why) {
    struct stat info {};
    if (FileAccess::Of(file).fd < 0 || ::fstat(FileAccess::Of(file).fd, &info) != 0) {
        why = LastFailure();
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        why = "it belongs to another user";
        return false;
    }
    // Mode 0644 passes, 0664 does not: the group's write bit is enough to refuse.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        why = "other users may write it";
        return false;
    }
    return true;
}

// Starts at the file's current position and leaves it open. After a failed read, text holds what
// came before the failure.
bool ReadAll(File& file, std::string& text) {
    text.clear();
    char buffer[1 << 16];
    for (long n; (n = Read(file, buffer, sizeof buffer)) != 0;) {
        if (n < 0)
            return false;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace sys
