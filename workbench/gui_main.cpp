// The desktop program: a Workbench start whose arguments are the program itself
// and the files named on its command line.

#include "engine/conversion_run.h"
#include "system/program_dir.h"
#include "workbench/workbench_start.h"

int main(int argc, char** argv) {
    sys::WBStartup startup;
    startup.args.push_back({sys::ProgramDirectory(), sys::ProgramFileName()});
    for (int i = 1; i < argc; ++i)
        startup.args.push_back({"", argv[i]});
    quirlin::WorkbenchStartHook = quirlin::WorkbenchStart;
    return quirlin::RunConversion(0, nullptr, &startup);
}
