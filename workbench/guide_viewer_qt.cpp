// How the viewer tells a failure on a desktop: a notification, else a box.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "system/desktop_launch.h"
#include "system/gadgets_qt.h"
#include "system/requester.h"
#include "workbench/guide_viewer.h"

namespace quirlin {
namespace {

constexpr const char* kViewerName = "Quirlin Viewer";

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
    std::fprintf(stderr, "quirlin-gui: %s\n", text.c_str());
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
    return RunGuideViewer(argv[0], TellViewFailure);
}

}  // namespace quirlin
