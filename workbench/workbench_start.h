#pragma once
// The desktop start: the option defaults, the tooltypes of the start's icons,
// then the settings window.

#include <string>

#include "system/workbench_startup.h"

namespace quirlin {

/// "PROGDIR:" and the program's file name: where the program's own icon is.
extern std::string ProgramIconPath;

/// Sets NOWARN and the label defaults, then reads the tooltypes of every
/// argument's icon in order: the OptionSet as the window first shows it.
void PrepareWorkbenchOptions(const sys::WBStartup& startup);

/// Reads the tooltypes of the argument's icon into the OptionSet, in the current
/// directory.
void ReadToolTypes(const sys::WBArg& arg);

/// Releases the tooltype value copies (once the window is gone).
void FreeToolTypeCopies();

}  // namespace quirlin
