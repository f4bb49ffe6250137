#pragma once
// Everything the desktop program keeps while it runs: the options the window
// shows and writes, its gadgets, the window's state, where the icons are and
// the tooltype texts the options refer to. The program's main owns one and
// lends it to the window's code for as long as the window runs (DesktopBinding);
// the engine knows none of it.

#include <array>
#include <memory>
#include <string>

#include "engine/option_set.h"
#include "workbench/settings_window.h"
#include "workbench/window_options.h"

namespace quirlin {

struct DesktopState {
    OptionSet options;
    std::array<GadgetState, kGadgetCount> gadgets;
    SettingsWindowState window;
    /// "PROGDIR:" and the program's file name: where the program's own icon is.
    std::string programIconPath;
    /// The user's own icon, "quirlin-gui" in the user's configuration folder:
    /// read after the program's icon, written by Save As Defaults. Empty when
    /// there is no home folder.
    std::string userIconPath;
    /// One copy per string tooltype: an option's slot points into it for as
    /// long as the window has not replaced the value.
    std::array<std::unique_ptr<char[]>, kOptionSlotCount> toolTypeCopies;
    /// The input file that a named guide gives, owned as the copies are.
    std::string guideArgument;
};

/// The desktop state lent to the window's code; the program ends with a
/// message when none is (a caller forgot its DesktopBinding).
DesktopState& Desk();

/// Lends `state` to the window's code while the binding lives; the previous
/// one (normally none) comes back after it.
class DesktopBinding {
public:
    explicit DesktopBinding(DesktopState& state);
    ~DesktopBinding();
    DesktopBinding(const DesktopBinding&) = delete;
    DesktopBinding& operator=(const DesktopBinding&) = delete;

private:
    DesktopState* previous_;
};

}  // namespace quirlin
