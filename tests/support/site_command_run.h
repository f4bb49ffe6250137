#pragma once
// One run of the collection command as the tests drive it: its words parsed as
// the command line is, its console kept.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quirlin::test {

struct SiteRunResult {
    int status = -1;
    std::string console;   // both streams, in the order they were written
    std::string out, err;  // the summary; the errors and warnings
};

/// Parses `args` as quirlin-site's command line (a failure to parse fails the
/// test and gives status -1) and runs it; `guideDone` and `threadStarting` are
/// the console's hooks.
SiteRunResult RunSiteWith(const std::vector<std::string>& args, std::function<void(std::size_t)> guideDone = {},
                          std::function<void()> threadStarting = {});

}  // namespace quirlin::test
