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

}  // namespace sys
