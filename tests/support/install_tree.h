#pragma once
// Test helpers for the installed program: finding tools on PATH, installing the
// build into a prefix, and listing the files of a tree.

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace quirlin::test {

/// The full path of the first of the names found in a folder of PATH that is an
/// executable file; empty when none is.
std::string FindOnPath(const std::vector<std::string>& names);

/// Runs `cmake --install` of this build folder into the prefix. Inline, since
/// only the tests that are told the build folder and cmake can use it.
#if defined(QUIRLIN_CMAKE) && defined(QUIRLIN_BUILD_DIR)
inline CommandResult InstallInto(const std::string& prefix) {
    return RunProgram(QUIRLIN_CMAKE, {"--install", QUIRLIN_BUILD_DIR, "--prefix", prefix});
}
#endif

/// The regular files under the root, as paths relative to it, sorted.
std::vector<std::string> ListFiles(const std::string& root);

}  // namespace quirlin::test
