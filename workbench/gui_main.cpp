// The desktop program: the settings from the icons of the program and of the
// files named on its command line, then the settings window, which converts
// whenever Convert is pressed.

#include <cstdio>

#include "system/break_signal.h"
#include "system/file_requester.h"
#include "system/gadgets_qt.h"
#include "system/program_dir.h"
#include "system/requester.h"
#include "system/workbench_startup.h"
#include "workbench/settings_window.h"
#include "workbench/workbench_start.h"

int main(int argc, char** argv) {
    // Without a display there is no window to show a message in; say so on the
    // console, as a start whose window library does not open ends with 20.
    if (!sys::OpenDisplay("quirlin-gui: cannot open a display (is DISPLAY set?)"))
        return 20;
    sys::InstallBreakHandler();
    sys::SetRequesterHook(sys::MessageBoxRequester);
    sys::SetFileRequesterHook(sys::FileDialogRequester);

    sys::WBStartup startup;
    startup.args.push_back({sys::ProgramDirectory(), sys::ProgramFileName()});
    for (int i = 1; i < argc; ++i)
        startup.args.push_back({"", argv[i]});
    quirlin::PrepareWorkbenchOptions(startup);
    quirlin::RunSettingsWindow();
    quirlin::FreeToolTypeCopies();
    std::fflush(stdout);
    return 0;
}
