#pragma once

#include <string>

namespace quirlin {

/// The shell command line that repeats a conversion with the current OptionSet,
/// ending with a line feed, quoted for a POSIX shell.
std::string BuildScriptLine();

/// Asks for a file name, writes the script line into it and gives it a project
/// icon with the same settings. Failures are told through ShowMessage.
void ExportScript();

}  // namespace quirlin
