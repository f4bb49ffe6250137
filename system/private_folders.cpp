#include "system/private_folders.h"

#include "system/folder_walk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "system/desktop_paths.h"

namespace sys {
namespace {

// Deeper than any folder a conversion makes; a tree planted deeper is not
// followed down, so the walk needs no more descriptors than this.
constexpr int kMaxDepth = 32;

// Reads errno at the moment of the call, so it has to run before anything else that may change
// errno.
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

LockHandle HoldDescriptor(int fd) {
    auto lock = std::make_unique<FileLock>();
    lock->fd = fd;
    return lock;
}

/// A folder entry opened for reading without following a link; -1 with errno
/// ELOOP or ENOTDIR for a link or anything that is no folder.
int OpenFolderEntry(int parent, const char* name) {
    // O_NOFOLLOW covers only the last part of a path, which is why names are looked up one at a
    // time from an open parent.
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// The mask includes the set-id and sticky bits, so a mode of 02700 is refused just like 0755.
bool IsOwnClosedFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

bool EmptyDescriptor(int fd, int depth, std::string& why);

// Tries a plain unlink first, which removes a file or the link itself, never a link's target. An
// entry that is already gone counts as removed.
bool RemoveEntryAt(int parent, const char* name, int depth, std::string& why) {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return true;
    // These two codes can mean that the entry is a folder. If it is not, the open further down
    // fails and gives the reason.
    if (errno != EISDIR && errno != EPERM) {
        why = Reason(std::string("Couldn't remove ") + name);
        return false;
    }
    // Depth starts at 0 and grows by one per folder entered. Each level keeps one descriptor open,
    // so the limit bounds both the recursion and the descriptors.
    if (depth >= kMaxDepth) {
        why = std::string("Couldn't remove ") + name + ": its folders go too deep";
        return false;
    }
    const int inner = OpenFolderEntry(parent, name);
    if (inner < 0) {
        why = Reason(std::string("Couldn't remove ") + name);
        return false;
    }
    const bool emptied = EmptyDescriptor(inner, depth + 1, why);
    ::close(inner);
    if (!emptied)
        return false;
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        why = Reason(std::string("Couldn't remove ") + name);
        return false;
    }
    return true;
}

bool EmptyDescriptor(int fd, int depth, std::string& why) {
    // The lock stays its owner's: the listing walks a copy of it.
    FileLock folder;
    folder.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const std::optional<std::vector<WalkedEntry>> entries =
        folder.fd < 0 ? std::nullopt : WalkBeneath(folder, "", {.depth = 1, .others = true, .folders = true});
    if (!entries) {
        why = Reason("Couldn't read the folder");
        return false;
    }
    for (const WalkedEntry& entry : *entries)
        if (!RemoveEntryAt(fd, entry.place.c_str(), depth, why))
            return false;
    return true;
}

/// A folder in which others may rename what they do not own: one they may
/// write into without the sticky bit (which /tmp has), or one that belongs to
/// another user (root aside). A folder below it could be swapped for theirs.
bool OthersMayRenameIn(const struct stat& st) {
    if (!S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return true;
    const bool othersWrite = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
    return othersWrite && (st.st_mode & S_ISVTX) == 0;
}

/// The first folder on the way to `path` (as named, and with its links
/// resolved) in which others may rename entries; empty when there is none.
std::string FolderOthersMayRenameIn(const std::string& path) {
    std::vector<std::string> ways{path};
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        ways.emplace_back(real);
        std::free(real);
    }
    for (const std::string& way : ways) {
        for (std::size_t end = 0; end != std::string::npos;) {
            end = way.find('/', end + 1);
            const std::string folder = end == std::string::npos ? way : way.substr(0, end);
            struct stat st {};
            if (::stat(folder.empty() ? "/" : folder.c_str(), &st) == 0 && OthersMayRenameIn(st))
                return folder.empty() ? "/" : folder;
        }
    }
    return {};
}

}  // namespace

LockHandle OpenPrivateFolder(const std::string& path, std::string& why) {
    const std::string full = FullPath(path);
    const std::size_t slash = full.rfind('/');
    const std::string above = slash == 0 ? "/" : full.substr(0, slash);
    const std::string name = full.substr(slash + 1);
    if (name.empty()) {
        why = full + " is no folder of the user's own.";
        return nullptr;
    }
    if (!MakeDrawers(above, &why))
        return nullptr;
    if (const std::string open = FolderOthersMayRenameIn(above); !open.empty()) {
        why = open + " may be written by other users and has no sticky bit, so they could rename what " + full +
              " holds; it is not trusted, and nothing is written there.";
        return nullptr;
    }
    const int parent = ::open(above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        why = Reason("Couldn't open the folder " + above);
        return nullptr;
    }
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        why = Reason("Couldn't create the folder " + full);
        ::close(parent);
        return nullptr;
    }
    const int fd = OpenFolderEntry(parent, name.c_str());
    const int openError = errno;
    ::close(parent);
    if (fd < 0) {
        errno = openError;
        why = openError == ELOOP || openError == ENOTDIR
                  ? full + " is a symbolic link or no folder; it is not trusted, and nothing is written there."
                  : Reason("Couldn't open the folder " + full);
        return nullptr;
    }
    LockHandle lock = HoldDescriptor(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = Reason("Couldn't look at the folder " + full);
        return nullptr;
    }
    if (st.st_uid != ::geteuid()) {
        why = full + " belongs to another user; it is not trusted, and nothing is written there.";
        return nullptr;
    }
    if ((st.st_mode & 022) != 0) {
        why = full + " may be written by other users; it is not trusted, and nothing is written there.";
        return nullptr;
    }
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        why = Reason("Couldn't close the folder " + full + " to other users");
        return nullptr;
    }
    return lock;
}

LockHandle OpenPrivateFolderIn(const FileLock& parent, const std::string& name, std::string& why) {
    // The name must be a single entry of the parent; ".." or a slash would lead out of it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        why = "No folder may be named \"" + name + "\".";
        return nullptr;
    }
    // Two rounds at most: whatever was not trusted the first time is removed,
    // and the folder made in its place is this process's own.
    for (int round = 0; round < 2; ++round) {
        if (::mkdirat(parent.fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
            why = Reason("Couldn't create the folder " + name);
            return nullptr;
        }
        const int fd = OpenFolderEntry(parent.fd, name.c_str());
        if (fd >= 0) {
            LockHandle lock = HoldDescriptor(fd);
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                why = Reason("Couldn't look at the folder " + name);
                return nullptr;
            }
            // A folder that already fits is reused together with its contents.
            if (IsOwnClosedFolder(st))
                return lock;
        } else if (errno != ELOOP && errno != ENOTDIR) {
            why = Reason("Couldn't open the folder " + name);
            return nullptr;
        }
        // Reached for a link, for something that is no folder, and for a folder with another owner
        // or mode. Such a folder is removed with everything in it, so nothing worth keeping may
        // lie in one whose mode was changed.
        if (!RemoveEntryAt(parent.fd, name.c_str(), 0, why)) {
            why = name + " is not trusted and could not be removed (" + why + ").";
            return nullptr;
        }
    }
    why = "The folder " + name + " was replaced while it was made; it is not trusted.";
    return nullptr;
}

// Removes the contents but keeps the folder itself, so the caller's descriptor stays usable.
bool EmptyFolder(const FileLock& folder, std::string& why) { return EmptyDescriptor(folder.fd, 0, why); }

bool RemoveEntryIn(const FileLock& parent, const std::string& name, std::string& why) {
    return RemoveEntryAt(parent.fd, name.c_str(), 0, why);
}

// Waits until no other holder is left, and starts again when a signal interrupts the wait. The
// lock is advisory and belongs to the open descriptor, so it ends when that is closed.
bool HoldFolderAlone(const FileLock& folder, std::string& why) {
    while (::flock(folder.fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            why = Reason("Couldn't lock the folder");
            return false;
        }
    }
    return true;
}

// Gives a path for calls that accept no descriptor. It leads to the held folder even after a
// rename, but only within this process and while the descriptor is open.
std::string NameOfLockedFolder(const FileLock& folder) { return "/proc/self/fd/" + std::to_string(folder.fd); }

}  // namespace sys
