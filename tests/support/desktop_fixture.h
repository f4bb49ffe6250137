#pragma once
// The desktop state of the tests: the program's main owns one, the tests one
// for the whole test program. Its parts go by the names the window's tests
// have always used.

#include <array>
#include <string>

#include "tests/support/option_set_fixture.h"
#include "workbench/desktop_state.h"

namespace quirlin {

extern std::array<GadgetState, kGadgetCount>& SettingsGadgets;
extern SettingsWindowState& SettingsWindow;
extern std::string& ProgramIconPath;
extern std::string& UserIconPath;

}  // namespace quirlin

namespace quirlin::test {

/// The tests' desktop state, lent to the window's code.
DesktopState& TestDesktop();

}  // namespace quirlin::test
