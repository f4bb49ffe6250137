#include "workbench/desktop_state.h"

#include <cstdio>
#include <cstdlib>

namespace quirlin {
namespace {

// Only the binding: what it points to is owned by the program's main (or a test).
DesktopState* lent = nullptr;

}  // namespace

DesktopState& Desk() {
    if (!lent) {
        std::fputs("quirlin-gui: the window's code ran without its desktop state\n", stderr);
        std::abort();
    }
    return *lent;
}

DesktopBinding::DesktopBinding(DesktopState& state) : previous_(lent) { lent = &state; }

DesktopBinding::~DesktopBinding() { lent = previous_; }

}  // namespace quirlin
