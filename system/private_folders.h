#pragma once
// Folders of the user's cache that only the user may enter: found or made with
// rights 0700, opened without following a link, and trusted only when they are
// the user's own and closed to everyone else. What lies in them is written and
// removed through their locks, never through a link.

#include <string>

#include "system/desktop_paths.h"   // UserCacheDirectory
#include "system/dos_files.h"

namespace sys {

/// The folder `path` (made, with the folders above it that are missing, with
/// rights 0700), locked for reading and writing inside it. The folders above it
/// are the user's to name and may be links, but none of them, as named or as
/// its links lead, may let others rename what it holds (one they may write
/// into without the sticky bit, or another user's but root's). The last part
/// may not be a link: a link there, a folder of another user, or one that
/// others may write into is not trusted either, and null comes back with the
/// reason in `why`. A folder of the
/// user's own that others may only read or enter is closed to them (0700).
[[nodiscard]] LockHandle OpenPrivateFolder(const std::string& path, std::string& why);

/// The folder `name` inside the private folder `parent`, made with rights 0700
/// when it is missing, locked. Whatever stands under the name that is not a
/// folder of the user's own with rights 0700 (a link, a file, a folder someone
/// planted or left open) is not trusted: it is removed, without following a
/// link, and a fresh folder made. Null, with the reason, when that fails.
[[nodiscard]] LockHandle OpenPrivateFolderIn(const FileLock& parent, const std::string& name, std::string& why);

/// Removes everything inside the locked folder, folders below it too; a link is
/// removed itself, never followed. False, with the reason, when something stays.
[[nodiscard]] bool EmptyFolder(const FileLock& folder, std::string& why);

/// Removes the entry `name` of the locked folder: a folder with all it holds, a
/// file or a link (the link itself). True when it is gone or was never there.
[[nodiscard]] bool RemoveEntryIn(const FileLock& parent, const std::string& name, std::string& why);

/// Waits until this process alone holds the folder (an advisory lock that other
/// processes taking it wait for); it is let go when the lock is closed.
[[nodiscard]] bool HoldFolderAlone(const FileLock& folder, std::string& why);

/// A name that leads to the very folder of the lock, whatever is renamed or
/// planted meanwhile: for code that takes a folder by name.
std::string NameOfLockedFolder(const FileLock& folder);

}  // namespace sys
