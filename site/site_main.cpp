// The collection command: many guides into one site.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/option_set.h"
#include "site/site_command.h"
#include "site/site_run.h"
#include "system/break_signal.h"

int main(int argc, char** argv) {
    int status = 0;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "?") == 0)) {
        std::fputs(quirlin::site::SiteUsageText().c_str(), stdout);
    } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(quirlin::kProductLine, stdout);
    } else {
        sys::InstallBreakHandler();
        // A closed console must not end the run half-way: the site is finished
        // and the failed write makes the status 10.
        std::signal(SIGPIPE, SIG_IGN);
        // A file-size limit (ulimit -f) fails the write as a full disk does;
        // the signal would end the run without a word, its temporaries left.
        std::signal(SIGXFSZ, SIG_IGN);
        status = quirlin::site::RunSiteCommand(std::vector<std::string>(argv + 1, argv + argc));
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        status = 10;
    return status;
}
