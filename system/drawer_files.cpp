/*
 * Works on the entries of one locked folder through its descriptor, so renaming that folder's path
 * does not lead the calls elsewhere. Writing goes through a temporary and a rename, while reading
 * copies an open file in pieces up to its end. The names that listing returns can be handed back
 * to reading and replacing.
 */
#include "system/drawer_files.h"

#include "system/file_replacing.h"
#include "system/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sys {

LockHandle MakeFolderIn(const FileLock& drawer, const char* name) {
    if (std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return nullptr;
    // EEXIST is let through because the open below decides whether a folder stands there, so a
    // second call with the same name succeeds too.
    if (::mkdirat(drawer.fd, name, 0777) != 0 && errno != EEXIST)
        return nullptr;
    // O_NOFOLLOW with O_DIRECTORY: a link under the name, even to a folder, is refused.
    const int fd = ::openat(drawer.fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto lock = std::make_unique<FileLock>();
    lock->fd = fd;
    return lock;
}

bool ReplaceFileIn(const FileLock& drawer, const char* name, std::string_view text) {
    return std::strchr(name, '/') == nullptr && ReplaceFileWith(&drawer, name, text);
}

bool ReadFileIn(const FileLock& drawer, const char* name, std::string& text) {
    Refusal why = Refusal::None;
    FileHandle file = OpenBeneath(&drawer, name, MODE_OLDFILE, {}, why);
    if (!file)
        return false;
    // Cleared only once the file is open: a failed open leaves the caller's text as it was, a
    // failed read leaves the part already appended.
    text.clear();
    char buffer[65536];
    for (;;) {
        const long got = Read(*file, buffer, sizeof buffer);
        if (got < 0) {
            (void)Close(file);
            return false;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    (void)Close(file);
    return true;
}

std::optional<std::vector<std::string>> PlainFilesIn(const FileLock& drawer) {
    const std::optional<std::vector<WalkedEntry>> walked = WalkBeneath(drawer, "", {.depth = 1});
    if (!walked)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(walked->size());
    for (const WalkedEntry& entry : *walked)
        names.push_back(entry.place);
    return names;
}

}  // namespace sys
