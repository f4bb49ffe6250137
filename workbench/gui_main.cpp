// The desktop program: the settings from the icons of the program, of the user
// and of the files named on its command line, then the settings window, which
// converts whenever Convert is pressed.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/option_set.h"
#include "system/break_signal.h"
#include "system/desktop_paths.h"
#include "system/file_requester.h"
#include "system/gadgets_qt.h"
#include "system/program_dir.h"
#include "system/requester.h"
#include "workbench/desktop_state.h"
#include "workbench/guide_viewer.h"
#include "workbench/settings_window.h"
#include "workbench/workbench_start.h"

namespace {

constexpr const char* kUsage =
    "Usage: quirlin-gui [FILE]...\n"
    "       quirlin-gui --view FILE\n"
    "Opens the settings window of Quirlin, the AmigaGuide to HTML converter.\n"
    "\n"
    "The settings come from the program's icon /etc/quirlin/quirlin-gui.info\n"
    "(PREFIX/etc/quirlin/ for a program in PREFIX/bin, beside the program where it\n"
    "was built), then from the user's icon $XDG_CONFIG_HOME/quirlin/quirlin-gui.info\n"
    "(~/.config/quirlin/ when XDG_CONFIG_HOME is not set), which Settings, Save As\n"
    "Defaults writes, then from the icon FILE.info of each FILE, the later winning.\n"
    "A FILE that is an AmigaGuide document becomes the input file.\n"
    "\n"
    "With --view, no window opens: the guide FILE is converted into the cache,\n"
    "$XDG_CACHE_HOME/quirlin/ (~/.cache/quirlin/ when XDG_CACHE_HOME is not set),\n"
    "unless its pages there are up to date, and its first page is opened in the\n"
    "web browser (xdg-open).\n"
    "\n"
    "  --view     read a guide in the web browser\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "See quirlin-gui(1) and quirlin(1).\n";

/// Running out of memory before main has run (the window library's own set-up
/// allocates as it is loaded, and throws where it fails) would end in an abort:
/// told as every other place tells it, with status 10. Anything else that ends
/// the program so still aborts.
[[noreturn]] void EndWithoutMemory() {
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            constexpr char kWords[] = "quirlin-gui: Not enough memory!\n";
            (void)!::write(2, kWords, sizeof kWords - 1);   // nothing more can be done about a failed line
            std::_Exit(10);
        } catch (...) {
        }
    }
    std::abort();
}

void HandleRunningOutOfMemory(int, char**, char**) { std::set_terminate(EndWithoutMemory); }

}  // namespace

// Before the initialisers of every library the program is linked with.
[[gnu::section(".preinit_array"), gnu::used]] static void (*const kBeforeTheLibraries)(int, char**, char**) =
    HandleRunningOutOfMemory;

int main(int argc, char** argv) {
    // Reading a guide needs no window: its pages go to the browser.
    if (argc >= 2 && std::string_view(argv[1]) == "--view")
        return quirlin::RunViewCommand(argc - 2, argv + 2);
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs(quirlin::kProductLine, stdout);
            return 0;
        }
        names.emplace_back(arg);
    }
    // Without a display there is no window to show a message in; say so on the
    // console, as a start whose window library does not open ends with 20.
    if (!sys::OpenDisplay("quirlin-gui: cannot open a display (is DISPLAY set?)"))
        return 20;
    sys::InstallBreakHandler();
    sys::SetRequesterHook(sys::MessageBoxRequester);
    sys::SetFileRequesterHook(sys::FileDialogRequester);
    const std::string programDir = sys::ProgramDirectory();
    // An installed program finds its icon in the theme; one run from its build
    // folder in the tree the build drew.
    sys::UseApplicationIcon("quirlin-gui", {programDir + "/../share/icons/hicolor", programDir + "/desktop/hicolor"});

    // What the window works on lives here, for as long as the program runs.
    quirlin::DesktopState desktop;
    quirlin::DesktopBinding binding(desktop);
    const std::string config = sys::UserConfigDirectory("quirlin");
    quirlin::DesktopStart start = quirlin::PrepareDesktopOptions(
        quirlin::SharedDefaultsDrawer(programDir), sys::ProgramFileName(), config.empty() ? "" : config + "/quirlin-gui", names);
    desktop.window.project = start.project;
    desktop.window.guideIcon = start.guideIcon;
    desktop.window.fromGuideIcon = start.fromGuideIcon;
    desktop.window.guideIconValues = start.guideIconValues;
    if (!start.notices.empty())
        desktop.window.status = start.notices.back();
    desktop.window.startFailures = start.failures;
    quirlin::RunSettingsWindow();
    quirlin::FreeToolTypeCopies();
    std::fflush(stdout);
    return 0;
}
