#pragma once
// The desktop start: the option defaults, the tooltypes of the start's icons,
// then the settings window.

#include <string>

#include "system/workbench_startup.h"

namespace quirlin {

/// "PROGDIR:" and the program's file name: where the program's own icon is.
extern std::string ProgramIconPath;

/// The settings window (it ends the process); installed by the desktop program,
/// so that the pieces without a display link without Qt.
using SettingsWindowFn = void (*)();
extern SettingsWindowFn RunSettingsWindowHook;

/// Sets NOWARN, the label defaults and the start flags, reads the tooltypes of
/// every argument's icon in order, then runs the settings window (which ends the
/// process).
void WorkbenchStart(const sys::WBStartup& startup);

/// Everything of WorkbenchStart but the window: the OptionSet as the window would
/// first show it. Tests and WorkbenchStart share it.
void PrepareWorkbenchOptions(const sys::WBStartup& startup);

/// Reads the tooltypes of the argument's icon into the OptionSet, in the current
/// directory.
void ReadToolTypes(const sys::WBArg& arg);

/// Releases the tooltype value copies (FatalExit calls it).
void FreeToolTypeCopies();

}  // namespace quirlin
