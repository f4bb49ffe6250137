// The collection command: many guides into one site.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/option_set.h"
#include "engine/version.h"
#include "site/site_command.h"
#include "site/site_run.h"
#include "system/break_signal.h"

int main(int argc, char** argv) {
    int status = 0;
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto given = [&](std::initializer_list<const char*> names) {
        return std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
            return std::any_of(names.begin(), names.end(), [&](const char* name) { return arg == name; });
        });
    };
    if (given({"--help", "-h"}) || (argc == 2 && std::strcmp(argv[1], "?") == 0)) {
        std::fputs(quirlin::site::SiteUsageText().c_str(), stdout);
    } else if (given({"--version"})) {
        std::printf("quirlin-site %s\n", QUIRLIN_VERSION);
    } else {
        sys::InstallBreakHandler();
        // A closed console must not end the run half-way: the site is finished
        // and the failed write makes the status 10.
        std::signal(SIGPIPE, SIG_IGN);
        status = quirlin::site::RunSiteCommand(args);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        status = 10;
    return status;
}
