// The shell command: one conversion run over the command line.

#include <cstdio>
#include <cstring>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "system/break_signal.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "?") == 0)) {
        quirlin::WriteUsage();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(quirlin::kProductLine, stdout);
        return 0;
    }
    sys::InstallBreakHandler();
    // A count of 0 would mean a desktop start; a shell always hands over the name.
    quirlin::RunConversion(argc > 0 ? argc : 1, argv);
    // The run itself always returns 0; the status tells whether it showed an error.
    return (quirlin::MessagesShown > 0 || quirlin::UsagePrinted) ? 10 : 0;
}
