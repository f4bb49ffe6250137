#pragma once
// Where a desktop program finds and keeps its files on Linux: the user's
// configuration folder, commands on the search path, and the file modes a
// saved script and a new settings folder need.

#include <string>

namespace sys {

/// The folder of the user's own settings for `program`: "$XDG_CONFIG_HOME/program"
/// when that variable holds an absolute path, else "$HOME/.config/program" (the
/// home folder of the password database when HOME is not set). Empty when there
/// is no home folder at all.
std::string UserConfigDirectory(const std::string& program);

/// The folder of the user's cached files for `program`: "$XDG_CACHE_HOME/program"
/// when that variable holds an absolute path, else "$HOME/.cache/program". Empty
/// when there is no home folder.
[[nodiscard]] std::string UserCacheDirectory(const std::string& program);

/// The first executable file named `name` in a folder of PATH; empty when none is.
std::string FindOnPath(const std::string& name);

/// Whether both names lead to the same existing file.
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

/// Whether `name` is an executable regular file.
[[nodiscard]] bool IsExecutableFile(const std::string& name);

/// `name` as an absolute path (relative to the current directory), with "." and
/// "//" removed; symbolic links are kept.
std::string FullPath(const std::string& name);

/// Creates `path` and the folders above it that are missing; a new folder may be
/// entered only by its owner, as settings folders are. False, with the reason in
/// `why`, when it does not exist as a folder afterwards.
[[nodiscard]] bool MakeDrawers(const std::string& path, std::string* why = nullptr, unsigned mode = 0700);

/// The home folder: HOME when it is an absolute path, else the password
/// database's; empty when there is none.
[[nodiscard]] std::string HomeDirectory();

/// What stands at `path` as a folder the pages could go into.
enum class FolderState { Folder, Missing, NotAFolder, NotEntered };
/// The state of `path`, with the system's reason in `why` for the last two.
[[nodiscard]] FolderState LookAtFolder(const std::string& path, std::string* why = nullptr);

/// Why `path` cannot be read as a plain file ("No such file or directory", "it
/// is a folder", ...); empty when it can.
[[nodiscard]] std::string WhyNotReadable(const std::string& path);

/// Whether `path` (its links followed) is a plain file, readable or not.
[[nodiscard]] bool IsPlainFile(const std::string& path);

/// Whether `path`, with its links followed, lies inside `folder` (links
/// followed too); false when either does not exist.
[[nodiscard]] bool LiesInside(const std::string& path, const std::string& folder);

/// Gives `name` the run bit wherever it has the read bit, as "chmod +x" does for
/// a script. False, with the reason in `why`, when the mode cannot be changed.
[[nodiscard]] bool MakeExecutable(const std::string& name, std::string* why = nullptr);

}  // namespace sys
