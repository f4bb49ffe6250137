#pragma once
// Folders and whole files, for the collection command: listing a folder,
// the stamp of a file, making folders, copying and removing files, the
// processors the process may run on and whether a descriptor is a terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sys {

struct FolderEntry {
    std::string name;
    bool isFolder = false;   // a folder, or a link to one
    bool isFile = false;     // a regular file, or a link to one
    bool isLink = false;     // a symbolic link
};

/// The entries of a folder, without "." and "..", in the order the file system
/// gives them; no value when the folder cannot be read.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path);

/// What tells a changed file from the one seen before.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of a regular file (a link is followed); no value when there is none.
[[nodiscard]] std::optional<FileStamp> StampOf(const std::string& path);

bool IsFolder(const std::string& path);

/// The absolute path with every link and "." or ".." resolved; empty when the
/// path does not exist.
std::string RealPath(const std::string& path);

/// Makes the folder and the folders above it that are missing; true when it
/// exists afterwards.
[[nodiscard]] bool MakeFolders(const std::string& path);

/// Copies a whole file, replacing `to`; false when a read or a write failed
/// (a half-written copy is removed then).
[[nodiscard]] bool CopyWholeFile(const std::string& from, const std::string& to);

/// The first `length` bytes of a file (fewer when it is shorter), read with one
/// call; no value when it cannot be opened or read.
[[nodiscard]] std::optional<std::string> ReadFileStart(const std::string& path, std::size_t length);

/// Reads a whole file into `text`; false when it cannot be read.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& text);

/// Writes `text` as the whole file, through a temporary file that is renamed
/// over it, so a reader never sees half of it; false when that failed.
[[nodiscard]] bool ReplaceWholeFile(const std::string& path, const std::string& text);

/// Renames a file, replacing `to`; false when that failed.
[[nodiscard]] bool RenameFile(const std::string& from, const std::string& to);

/// Removes a file; true when it is gone (or was never there).
[[nodiscard]] bool RemoveFile(const std::string& path);

/// The processors the process may run on (its affinity mask), at least 1.
int UsableProcessors();

/// Whether the descriptor is a terminal.
bool IsTerminal(int fd);

}  // namespace sys
