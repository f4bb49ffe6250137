#pragma once

#include <string>

#include "engine/option_set.h"

namespace quirlin {

/// `text` between double quotes for a POSIX shell: a backslash before each
/// backslash, double quote, dollar sign and backquote, every other byte as it is.
std::string QuoteForShell(const char* text);

/// The shell command line that repeats a conversion with `set`: the command and
/// a blank, then FILE= with the quoted input file and every other option that is
/// set, in the option table's script order, each followed by a blank, and a line
/// feed.
std::string BuildScriptLine(const OptionSet& set, const std::string& command);

/// The same for the current OptionSet and the command "quirlin".
std::string BuildScriptLine();

/// The whole script: "#!/bin/sh" and the command line.
std::string BuildScript(const OptionSet& set, const std::string& command);

/// The command the script runs: the shell command beside the running program,
/// as "quirlin" when the search path finds that same file, else by its full
/// path; "quirlin" when there is none beside the program.
std::string ScriptCommand();

/// Asks for a file name, writes the script into it, sets its run bit and gives
/// it a project icon with the same settings. Failures are told through
/// ShowMessage. True when the script was written; its path then goes to
/// `savedPath` when given.
[[nodiscard]] bool ExportScript(std::string* savedPath = nullptr);

}  // namespace quirlin
