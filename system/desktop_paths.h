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

/// The first executable file named `name` in a folder of PATH; empty when none is.
std::string FindOnPath(const std::string& name);

/// Whether both names lead to the same existing file.
bool SameFile(const std::string& a, const std::string& b);

/// Whether `name` is an executable regular file.
bool IsExecutableFile(const std::string& name);

/// `name` as an absolute path (relative to the current directory), with "." and
/// "//" removed; symbolic links are kept.
std::string FullPath(const std::string& name);

/// Creates `path` and the folders above it that are missing; a new folder may be
/// entered only by its owner, as settings folders are. False, with the reason in
/// `why`, when it does not exist as a folder afterwards.
[[nodiscard]] bool MakeDrawers(const std::string& path, std::string* why = nullptr);

/// Gives `name` the run bit wherever it has the read bit, as "chmod +x" does for
/// a script. False, with the reason in `why`, when the mode cannot be changed.
[[nodiscard]] bool MakeExecutable(const std::string& name, std::string* why = nullptr);

}  // namespace sys
