#pragma once
// Test helpers for what a desktop hands a program: stand-ins for the commands
// it finds on the search path (a browser opener, a notifier) that write down
// how they were called, and a run of a program with an environment of its own.

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace quirlin::test {

/// Writes the executable script `folder/name`, which writes each of its
/// arguments on a line of `record` (replacing it) and ends with `status`.
void WriteRecordingCommand(const std::string& folder, const std::string& name, const std::string& record,
                           int status = 0);

/// A desktop user's environment without a display: PATH, HOME and, when not
/// empty, XDG_CACHE_HOME; nothing else of the test's own.
std::vector<std::string> DesktopEnvironment(const std::string& path, const std::string& home,
                                            const std::string& cacheHome);

/// Runs a program with the arguments and exactly the environment `environment`
/// ("NAME=value" each), in `cwd`, its standard input from /dev/null.
CommandResult RunWithEnvironment(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment, const std::string& cwd = ".");

}  // namespace quirlin::test
