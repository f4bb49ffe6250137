#include "system/file_replacing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/drawer_files.h"
#include "system/file_tree.h"

namespace sys {
namespace {

// The folder's own entry must reach the disk too, or the new name may not.
bool SyncFolder(const FileLock& folder) {
    // A lock is an O_PATH descriptor, which fsync refuses.
    const int fd = ::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

std::string TemporaryStemOf(std::string_view name) {
    return !name.empty() && name.front() == '.' ? std::string(name) : "." + std::string(name);
}

namespace {

// The folder of the name's last part, locked, and that part; null when the
// name is none a file can have below `base`.
LockHandle FolderOfName(const FileLock* base, std::string_view relative, bool make, std::string& name) {
    const std::size_t slash = relative.rfind('/');
    name = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    if (name.empty() || name == "." || name == ".." || relative.front() == '/')
        return nullptr;
    // As a page is opened: empty and "." parts are passed over, ".." refused.
    const int fd = WalkDownFrom(base ? base->fd : AT_FDCWD,
                                slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash),
                                {.make = make});
    if (fd < 0)
        return nullptr;
    auto lock = std::make_unique<FileLock>();
    lock->fd = fd;
    return lock;
}

}  // namespace

FileHandle BeginReplacing(const FileLock* base, std::string_view relative, Replacement& replacing) {
    replacing = Replacement{};
    if (relative.empty() || !(replacing.folder = FolderOfName(base, relative, false, replacing.name)))
        return nullptr;
    FileHandle file = CreateUniqueIn(replacing.folder.get(), TemporaryStemOf(replacing.name), replacing.temporary);
    if (!file)
        replacing.temporary.clear();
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
    if (ok && RenameIn(replacing.folder.get(), replacing.temporary.c_str(), replacing.name.c_str())) {
        replacing.temporary.clear();
        // The file has its name whatever the folder's sync says; only a crash
        // of the machine could still lose the name.
        if (durability == Durability::Machine)
            (void)SyncFolder(*replacing.folder);
        return true;
    }
    AbandonReplacing(file, replacing);
    return false;
}

void AbandonReplacing(FileHandle& file, Replacement& replacing) {
    if (file)
        Abandon(file);
    if (!replacing.temporary.empty() && replacing.folder)
        (void)DeleteIn(replacing.folder.get(), replacing.temporary.c_str());   // the write failed already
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
    std::string name;
    if (relative.empty() || !FolderOfName(base, relative, true, name))
        return false;
    Replacement replacing;
    FileHandle file = BeginReplacing(base, relative, replacing);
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
