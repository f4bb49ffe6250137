#include "system/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/file_tree.h"

namespace sys {
namespace {

EntryKind KindOf(unsigned char type) {
    switch (type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Link;
    default:
        return EntryKind::Other;
    }
}

EntryKind KindOf(mode_t mode) {
    return S_ISREG(mode) ? EntryKind::File : S_ISDIR(mode) ? EntryKind::Folder : S_ISLNK(mode) ? EntryKind::Link
                                                                                              : EntryKind::Other;
}

// Lists the folder `fd` (an O_PATH lock or a readable descriptor, kept open)
// into `entries`, with `prefix` before each name; false when it cannot be read.
bool ListOne(int fd, const std::string& prefix, int level, const WalkRules& rules, std::vector<WalkedEntry>& entries) {
    // The listing reads a descriptor of its own, so the caller's stays where it is.
    const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (listed < 0)
        return false;
    DIR* folder = ::fdopendir(listed);
    if (!folder) {
        ::close(listed);
        return false;
    }
    std::vector<std::string> below;
    // Only readdir's own errno tells a listing cut short from its end.
    bool listedAll = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            listedAll = errno == 0;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || (!rules.hidden && name.front() == '.'))
            continue;
        EntryKind kind = KindOf(entry->d_type);
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;   // gone since the listing named it
            kind = KindOf(info.st_mode);
        }
        std::string place = prefix + std::string(name);
        if (kind == EntryKind::Folder) {
            if (rules.folders)
                entries.push_back({place, kind});
            if (level < rules.depth)
                below.push_back(std::move(place));
        } else if (kind == EntryKind::File || rules.others) {
            entries.push_back({std::move(place), kind});
        }
    }
    ::closedir(folder);
    if (!listedAll)
        return false;
    for (const std::string& place : below) {
        const std::string name = place.substr(prefix.size());
        const int sub = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;   // swapped for a link, or gone, since it was listed
        (void)ListOne(sub, place + "/", level + 1, rules, entries);   // an unreadable folder below is passed over
        ::close(sub);
    }
    return true;
}

}  // namespace

std::optional<std::vector<WalkedEntry>> WalkBeneath(const FileLock& base, std::string_view relative,
                                                    const WalkRules& rules) {
    const LockHandle folder = LockFolderBeneath(base, relative, false);
    std::vector<WalkedEntry> entries;
    if (!folder || !ListOne(folder->fd, "", 1, rules, entries))
        return std::nullopt;
    return entries;
}

}  // namespace sys
