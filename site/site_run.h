#pragma once
// A collection run: every guide of the sources converted into its own folder of
// the site, on several threads, each with its own run record; then the copies
// of the files that links name, the index, the report and the state.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "site/site_command.h"

namespace quirlin::site {

/// What the pages one run writes may take in all: this much, and so many times
/// the bytes of the site's guides (the pages of real guides take two to seven
/// times their bytes; macros can make a guide of 7 KB write 64 MB). A guide
/// whose page meets the end of it fails, and those after it are not started.
inline constexpr std::int64_t kPageBudgetFloor = std::int64_t{64} << 20;
inline constexpr std::int64_t kPageBudgetPerGuideByte = 32;

struct SiteConsole {
    /// The summary; standard output when not set.
    std::function<void(std::string_view)> write;
    /// Errors and warnings (each a line that begins "quirlin-site: " or names
    /// a guide); standard error when not set.
    std::function<void(std::string_view)> error;
    /// The progress line (guides done of all, pages, the current guide), for a
    /// terminal only.
    bool progressLine = false;
    /// Told, on the thread that converted it, when a guide's conversion has
    /// ended; for tests that need a moment between two guides.
    std::function<void(std::size_t guide)> guideDone;
    /// Called before each thread of the conversions is started; what it throws
    /// is taken for a thread that could not be started (for tests). The run's
    /// other pools start theirs through the same code (OnThreads).
    std::function<void()> threadStarting;
};

/// Runs the collection and returns the exit status: 0 when every guide is
/// converted, 10 when one is not (failed, left unfinished by a break, or left
/// out) or the site cannot be made.
int RunSite(const SiteCommand& command, const SiteConsole& console);

/// Whether the progress line, which moves the cursor with escape codes, is
/// shown: on a terminal whose TERM knows them (not unset, "dumb" or "unknown").
bool ShowsProgressLine(bool terminal, std::string_view term);

/// The collection command over its command line (without the program's name):
/// the exit status, 10 with the usage text when the arguments do not fit.
int RunSiteCommand(const std::vector<std::string>& args);

}  // namespace quirlin::site
