// The shell command: one conversion run over the command line.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "system/break_signal.h"
#include "system/memory_reserve.h"

int main(int argc, char** argv) {
    int status = 0;
    try {
        // Without room for its own failure a run could only abort, and so
        // could the usage text near the least memory the command loads in.
        if (!sys::SetAsideMemoryReserve()) {
            quirlin::TellNoMemory(quirlin::RunConsole{});
            status = 10;
        } else if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                                 std::strcmp(argv[1], "?") == 0)) {
            quirlin::WriteUsage();
        } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::fputs(quirlin::kProductLine, stdout);
        } else {
            sys::InstallBreakHandler();
            // A console that goes away (a pager quit, "| head") must not kill the
            // run half way through a page: its lines are dropped, the pages are
            // finished, and the failed output is told by the status below.
            std::signal(SIGPIPE, SIG_IGN);
            // A file-size limit (ulimit -f) must fail the write as a full disk
            // does, told and with status 10, not end the run with a page cut short.
            std::signal(SIGXFSZ, SIG_IGN);
            status = quirlin::RunShellCommand(argc, argv);
        }
    } catch (const std::bad_alloc&) {
        // RunConversion tells its own; this is the arguments' or the usage text's turn.
        quirlin::TellNoMemory(quirlin::RunConsole{});
        status = 10;
    }
    // Console lines that never reached standard output (a full disk, a closed
    // pipe) are a failure like any other.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        status = 10;
    return status;
}
