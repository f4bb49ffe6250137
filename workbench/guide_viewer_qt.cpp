// How the viewer tells a failure on a desktop: a notification, else a box.

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "system/desktop_launch.h"
#include "system/gadgets_qt.h"
#include "system/memory_reserve.h"
#include "system/requester.h"
#include "workbench/guide_viewer.h"

namespace quirlin {
namespace {

// A display to open a box on: an X or Wayland one, or a Qt platform named.
bool HasDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(variable); value && *value)
            return true;
    return false;
}

}  // namespace

void TellViewFailure(const std::string& text) {
    // Started from a terminal, the line is there; from a file manager, the
    // desktop shows it.
    // A guide's name may hold ESC or BEL, which a terminal would obey.
    std::fprintf(stderr, "quirlin-gui: %s\n", sys::ShowableText(text, false).c_str());
    std::fflush(stderr);
    std::string why;
    if (sys::ShowNotification(kViewerName, "quirlin-gui", kViewerName, text, why) || !HasDisplay())
        return;
    if (sys::OpenDisplay("quirlin-gui: cannot open a display (is DISPLAY set?)"))
        sys::EasyRequest(kViewerName, text.c_str(), "OK");
}

int RunViewCommand(int argc, char** argv) {
    if (argc != 1) {
        std::fputs("Usage: quirlin-gui --view FILE\n", stderr);
        return 10;
    }
    sys::SetRequesterHook(sys::MessageBoxRequester);
    const std::string guide = argv[0];
    try {
        // Without room for its own failure the viewer could only abort.
        if (sys::SetAsideMemoryReserve())
            return RunGuideViewer(guide, TellViewFailure);
    } catch (const std::bad_alloc&) {
        // The reserve given back makes room for the words; a box would need a
        // display's worth of memory, the line and the notification do not.
    }
    try {
        const std::string text = "Couldn't show " + guide + ": Not enough memory!";
        std::fprintf(stderr, "quirlin-gui: %s\n", sys::ShowableText(text, false).c_str());
        std::fflush(stderr);
        std::string why;
        (void)sys::ShowNotification(kViewerName, "quirlin-gui", kViewerName, text, why);   // the line is told already
    } catch (const std::bad_alloc&) {
        std::fputs("quirlin-gui: Not enough memory!\n", stderr);
    }
    return 10;
}

}  // namespace quirlin
