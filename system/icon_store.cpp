#include "system/icon_store.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/program_dir.h"

namespace sys {
namespace {

// Real icons are a few kilobytes, the largest OS 4 ones a few hundred; a file
// beyond this is not read at all rather than held in memory.
constexpr std::size_t kMaxIconFileBytes = 8 * 1024 * 1024;

std::string IconFileName(const char* name) { return ExpandProgDir(name) + ".info"; }

enum class ReadOutcome { Read, Missing, Unreadable };

// Reads a whole regular file of at most kMaxIconFileBytes. A FIFO or device of
// that name is not opened for waiting: O_NONBLOCK, then the type is checked.
ReadOutcome ReadIconFile(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unreadable;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxIconFileBytes) {
        ::close(fd);
        return ReadOutcome::Unreadable;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kMaxIconFileBytes) {
            ::close(fd);
            return ReadOutcome::Unreadable;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadOutcome::Read;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file a write must replace: the target of a symbolic link, so that the
// link stays a link.
std::string ReplacedFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

bool Fail(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
    return false;
}

}  // namespace

DiskObjectHandle GetIconTags(const char* name, bool failIfUnavailable) {
    if (!name || !*name)
        return nullptr;
    std::string bytes;
    switch (ReadIconFile(IconFileName(name), bytes)) {
        case ReadOutcome::Read: return ParseIcon(bytes);
        case ReadOutcome::Missing: return failIfUnavailable ? nullptr : DefaultProjectIcon();
        case ReadOutcome::Unreadable: return nullptr;
    }
    return nullptr;
}

bool PutIconTags(const char* name, const DiskObject& icon, std::string* why) {
    if (!name || !*name)
        return Fail(why, "no file name was given");
    std::string path = ReplacedFile(IconFileName(name));

    // An existing file that is not an icon (a GNU Info manual has the same suffix)
    // or that could not be read completely is someone's data: it is left alone.
    std::string existing;
    mode_t keptMode = 0;
    bool replacing = false;
    switch (ReadIconFile(path, existing)) {
        case ReadOutcome::Read:
            if (!ParseIcon(existing))
                return Fail(why, path + " is not an icon that can be read, so it was left as it was");
            struct stat st;
            if (::stat(path.c_str(), &st) == 0) {
                keptMode = st.st_mode & 07777;
                replacing = true;
            }
            break;
        case ReadOutcome::Missing:
            break;
        case ReadOutcome::Unreadable:
            return Fail(why, path + " cannot be read, so it was left as it was");
    }

    std::string bytes = EncodeIcon(icon);
    std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());   // a leftover of an earlier failed write
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail(why, temporary + ": " + std::strerror(errno));
    bool written = WriteAll(fd, bytes) && (!replacing || ::fchmod(fd, keptMode) == 0) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return Fail(why, path + ": " + std::strerror(error));
    }
    return true;
}

}  // namespace sys
