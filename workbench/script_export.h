#pragma once

#include <string>

#include "engine/option_set.h"

namespace quirlin {

/// `text` between double quotes for a POSIX shell: a backslash before each
/// backslash, double quote, dollar sign and backquote, every other byte as it is.
std::string QuoteForShell(const char* text);

/// The shell command line that repeats a conversion with `set`: "quirlin ", the
/// quoted input file, a blank, then every option that is set, each followed by a
/// blank, and a line feed.
std::string BuildScriptLine(const OptionSet& set);

/// The same for the current OptionSet.
std::string BuildScriptLine();

/// Asks for a file name, writes the script line into it and gives it a project
/// icon with the same settings. Failures are told through ShowMessage.
void ExportScript();

}  // namespace quirlin
