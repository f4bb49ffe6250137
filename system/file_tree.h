#pragma once
// Folders and whole files, for the collection command: listing a folder,
// the stamp of a file, making folders, copying and removing files, the
// processors the process may run on and whether a descriptor is a terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/dos_files.h"

namespace sys {

struct FolderEntry {
    std::string name;
    bool isFolder = false;   // a folder, or a link to one
    bool isFile = false;     // a regular file, or a link to one
    bool isLink = false;     // a symbolic link
};

/// The entries of a folder, without "." and "..", in the order the file system
/// gives them; no value when the folder cannot be read.
[[nodiscard]] std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path);

/// What tells a changed file from the one seen before.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of a regular file (a link is followed); no value when there is none.
[[nodiscard]] std::optional<FileStamp> StampOf(const std::string& path);

[[nodiscard]] bool IsFolder(const std::string& path);

/// The absolute path with every link and "." or ".." resolved; empty when the
/// path does not exist.
std::string RealPath(const std::string& path);

/// Makes the folder and the folders above it that are missing; true when it
/// exists afterwards.
[[nodiscard]] bool MakeFolders(const std::string& path);

// Inside a locked folder, never through a link: names are relative paths whose
// parts are all real names (no "", "." or ".."); a symbolic link, a FIFO or a
// device in any part is refused, and nothing waits on one.

/// Whether `relative` is such a name: not empty, not absolute, no empty, "."
/// or ".." part.
[[nodiscard]] bool IsPlainRelativePath(std::string_view relative);

/// A lock on the folder `relative` below `base` (`base` itself for ""), making
/// the folders that are missing when `make` is set. Null when a part is a link
/// or no folder, or could not be made.
[[nodiscard]] LockHandle LockFolderBeneath(const FileLock& base, std::string_view relative, bool make);

/// The stamp of the plain file `relative` below `base`, a link not followed.
[[nodiscard]] std::optional<FileStamp> StampBeneath(const FileLock& base, std::string_view relative);

/// Removes the file (or the link itself) `relative` below `base`; true when it
/// is gone or was never there. Never a folder, never through a link.
[[nodiscard]] bool RemoveBeneath(const FileLock& base, std::string_view relative);

/// The files below the folder `relative` of `base`, as relative paths from it,
/// sorted; links and what is neither file nor folder are listed as files but
/// never entered.
std::vector<std::string> FilesBeneath(const FileLock& base, std::string_view relative);

/// The stamp of an open file; no value when it is no plain file.
[[nodiscard]] std::optional<FileStamp> StampOfOpen(const File& file);

/// The whole of an open input into `text`; false on a read error.
[[nodiscard]] bool ReadAll(File& file, std::string& text);

/// The processors the process may run on (its affinity mask), at least 1.
int UsableProcessors();

/// Whether a process of that number runs on this machine (another user's too).
[[nodiscard]] bool ProcessIsRunning(long pid);

/// Whether the descriptor is a terminal.
[[nodiscard]] bool IsTerminal(int fd);

/// The system's words for why the last call of this thread failed ("Permission
/// denied"); read it right after the call that failed.
std::string LastFailure();

/// Whether this process may make files in the locked folder; false with the
/// system's words in `why` (a read-only folder or file system).
[[nodiscard]] bool CanWriteInto(const FileLock& folder, std::string& why);

/// Whether an open file belongs to the user this process runs as and no other
/// user may write it; false with the reason in `why`.
[[nodiscard]] bool OwnedByUsAlone(const File& file, std::string& why);

/// The value of an environment variable; empty when it is not set.
std::string EnvironmentValue(const char* name);

}  // namespace sys
