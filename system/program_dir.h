#pragma once
// PROGDIR: is the directory of the running executable.

#include <string>

namespace sys {

/// The full path of the running executable (empty when it cannot be found).
std::string ProgramPath();

/// The directory of the running executable, without a trailing "/".
std::string ProgramDirectory();

/// The file name of the running executable.
std::string ProgramFileName();

/// Replaces a leading "PROGDIR:" by the executable's directory and "/".
std::string ExpandProgDir(const std::string& name);

/// The folder of the settings that every user of a program installed in
/// PREFIX/bin shares, as the file system hierarchy places it: PREFIX/etc, and
/// ROOT/etc for a program in ROOT/usr/bin ("/etc" for "/usr/bin", "/srv/root/etc"
/// for a tree unpacked under "/srv/root"). Empty for a program whose folder is
/// not named "bin": one run where it was built.
std::string InstalledConfigDirectory(const std::string& programDirectory);

}  // namespace sys
