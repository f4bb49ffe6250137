// The collection command: many guides into one site.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/version.h"
#include "site/site_command.h"
#include "site/site_run.h"
#include "system/break_signal.h"
#include "system/memory_reserve.h"

namespace {

// Taking no memory of the heap: where none is left (nothing could be set
// aside), an allocation's failure here could only end in an abort.
void TellNoMemory() {
    std::fputs("quirlin-site: ", stderr);
    std::fputs(quirlin::kNoMemoryMessage, stderr);
    std::fputc('\n', stderr);
}

int RunCommand(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto given = [&](std::initializer_list<const char*> names) {
        return std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
            return std::any_of(names.begin(), names.end(), [&](const char* name) { return arg == name; });
        });
    };
    if (given({"--help", "-h"}) || (argc == 2 && std::strcmp(argv[1], "?") == 0)) {
        std::fputs(quirlin::site::SiteUsageText().c_str(), stdout);
        return 0;
    }
    if (given({"--version"})) {
        std::printf("quirlin-site %s\n", QUIRLIN_VERSION);
        return 0;
    }
    sys::InstallBreakHandler();
    // A closed console must not end the run half-way: the site is finished
    // and the failed write makes the status 10.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) fails the write as a full disk does;
    // the signal would end the run without a word, its temporaries left.
    std::signal(SIGXFSZ, SIG_IGN);
    return quirlin::site::RunSiteCommand(args);
}

}  // namespace

int main(int argc, char** argv) {
    int status = 10;
    try {
        if (sys::SetAsideMemoryReserve())
            status = RunCommand(argc, argv);
        else
            TellNoMemory();
    } catch (const std::bad_alloc&) {
        // The run tells its own; this is the arguments' or the usage text's turn.
        TellNoMemory();
        status = 10;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        status = 10;
    return status;
}
