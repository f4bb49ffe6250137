#include "system/file_replacing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "system/drawer_files.h"
#include "system/file_tree.h"

namespace sys {
namespace {

// The folder's own entry must reach the disk too, or the new name may not.
bool SyncFolder(const FileLock* folder) {
    // A lock is an O_PATH descriptor, which fsync refuses.
    const int fd = ::openat(folder ? folder->fd : AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Finds the folder of the name's last part (`replacing.folder`: `base` itself
// when the name has no folder part, else a lock of its own) and that part;
// false when the name is none a file can have below `base`.
bool FindFolderOfName(const FileLock* base, std::string_view relative, bool make, Replacement& replacing) {
    replacing = Replacement{};
    if (relative.empty())
        return false;
    const std::size_t slash = relative.rfind('/');
    replacing.name = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    if (replacing.name.empty() || replacing.name == "." || replacing.name == ".." || relative.front() == '/')
        return false;
    replacing.folder = base;
    if (slash == std::string_view::npos)
        return true;
    // As a page is opened: empty and "." parts are passed over, ".." refused.
    const int fd = WalkDownFrom(base ? base->fd : AT_FDCWD, relative.substr(0, slash), {.make = make});
    if (fd < 0)
        return false;
    replacing.ownFolder = std::make_unique<FileLock>();
    replacing.ownFolder->fd = fd;
    replacing.folder = replacing.ownFolder.get();
    return true;
}

FileHandle MakeTemporary(Replacement& replacing) {
    FileHandle file = CreateUniqueIn(replacing.folder, TemporaryStemOf(replacing.name), replacing.temporary);
    if (!file)
        replacing.temporary.clear();
    return file;
}

}  // namespace

std::string TemporaryStemOf(std::string_view name) {
    return !name.empty() && name.front() == '.' ? std::string(name) : "." + std::string(name);
}

FileHandle BeginReplacing(const FileLock* base, std::string_view relative, Replacement& replacing) {
    if (!FindFolderOfName(base, relative, false, replacing))
        return nullptr;
    return MakeTemporary(replacing);
}

FileHandle BeginReplacingPlainFile(const FileLock* base, std::string_view relative, std::span<const FileId> kept,
                                   Replacement& replacing, Refusal& why) {
    why = Refusal::Failed;
    if (!FindFolderOfName(base, relative, false, replacing))
        return nullptr;
    // One look, through no link, at what stands under the name.
    struct stat standing {};
    if (::fstatat(replacing.folder ? replacing.folder->fd : AT_FDCWD, replacing.name.c_str(), &standing,
                  AT_SYMLINK_NOFOLLOW) == 0) {
        const FileId id{static_cast<std::uint64_t>(standing.st_dev), static_cast<std::uint64_t>(standing.st_ino)};
        if (S_ISLNK(standing.st_mode))
            why = Refusal::Link;
        else if (!S_ISREG(standing.st_mode))
            why = Refusal::NotPlainFile;
        else if (std::find(kept.begin(), kept.end(), id) != kept.end())
            why = Refusal::Kept;
        if (why != Refusal::Failed)
            return nullptr;
    } else if (errno != ENOENT) {
        return nullptr;
    }
    FileHandle file = MakeTemporary(replacing);
    if (file)
        why = Refusal::None;
    return file;
}

bool FinishReplacing(FileHandle& file, Replacement& replacing, bool written, Durability durability) {
    if (!file || replacing.temporary.empty()) {
        AbandonReplacing(file, replacing);
        return false;
    }
    bool ok = written && FlushOutput(*file);
    const int fd = FileAccess::Of(*file).fd;
    if (ok && replacing.permissions && fd >= 0)
        ok = ::fchmod(fd, *replacing.permissions) == 0;
    if (ok && durability == Durability::Machine && fd >= 0)
        ok = ::fsync(fd) == 0;
    ok = Close(file) && ok;
    if (ok && RenameIn(replacing.folder, replacing.temporary.c_str(), replacing.name.c_str())) {
        replacing.temporary.clear();
        // The file has its name whatever the folder's sync says; only a crash
        // of the machine could still lose the name.
        if (durability == Durability::Machine)
            (void)SyncFolder(replacing.folder);
        return true;
    }
    AbandonReplacing(file, replacing);
    return false;
}

void AbandonReplacing(FileHandle& file, Replacement& replacing) {
    if (file)
        Abandon(file);
    if (!replacing.temporary.empty())
        (void)DeleteIn(replacing.folder, replacing.temporary.c_str());   // the write failed already
    replacing.temporary.clear();
}

bool ReplaceFileWith(const FileLock* base, std::string_view relative, std::string_view text, Durability durability) {
    Replacement replacing;
    FileHandle file = BeginReplacing(base, relative, replacing);
    if (!file)
        return false;
    const bool written = FPuts(*file, text);
    return FinishReplacing(file, replacing, written, durability);
}

bool ReplaceFileFrom(const FileLock* base, std::string_view relative, File& from, Durability durability) {
    Replacement replacing;
    if (!FindFolderOfName(base, relative, true, replacing))
        return false;
    FileHandle file = MakeTemporary(replacing);
    if (!file)
        return false;
    char buffer[1 << 16];
    bool written = true;
    for (long n; written && (n = Read(from, buffer, sizeof buffer)) != 0;)
        written = n > 0 && Write(*file, buffer, n);
    return FinishReplacing(file, replacing, written, durability);
}

void RemoveLeftTemporaries(const FileLock& folder, const std::function<bool(std::string_view name)>& own) {
    const std::optional<std::vector<std::string>> names = PlainFilesIn(folder);
    if (!names)
        return;
    for (const std::string& name : *names) {
        std::string_view stem;
        const std::optional<long> pid = TemporaryNameOwner(name, &stem);
        if (!pid || ProcessIsRunning(*pid) || stem.size() < 2 || stem.front() != '.')
            continue;
        // A hidden name's temporary keeps its stem as it is.
        if (own(stem.substr(1)) || own(stem))
            (void)DeleteIn(&folder, name.c_str());   // one that stays is litter, not a failure
    }
}

}  // namespace sys
