#pragma once
// The desktop start: the option defaults, the tooltypes of the start's icons,
// then the settings window.

#include <array>
#include <string>
#include <vector>

#include "engine/option_set.h"
#include "system/workbench_startup.h"

namespace quirlin {


/// What a desktop start found in its arguments, for the window to show.
struct DesktopStart {
    std::string project;               // the last named file that had an icon
    std::vector<std::string> notices;  // named files that gave nothing
    std::vector<std::string> failures; // named files that could not be read, in the window's words
    // What the icons of the named files set (not the program's or the user's):
    // an icon beside a guide may come from anywhere, an archive too.
    std::string guideIcon;                                // the last such icon, "name.info"
    std::array<bool, kOptionSlotCount> fromGuideIcon{};   // by option slot
    std::array<std::string, kOptionSlotCount> guideIconValues{};  // the texts they set
};

/// The drawer of the program's icon, whose tooltypes are the defaults of every
/// user: for a program installed in PREFIX/bin the "quirlin" folder of the
/// prefix's etc (/etc/quirlin for /usr/bin), where an administrator keeps
/// settings; for one run where it was built, its own drawer.
std::string SharedDefaultsDrawer(const std::string& programDrawer);

/// The desktop start: NOWARN and the label defaults, then the tooltypes of the
/// program's icon (`programName` in `programDrawer`), of the user's icon
/// (`userIcon`, without ".info"; empty for none) and of the icon of each named
/// file, in order, the later winning. A name that ends in ".info" and has no
/// icon of its own names the icon itself. A named AmigaGuide document becomes
/// the input file, and so does a named file that the user may not read (a
/// failure says why). Sets the desktop state's icon paths.
DesktopStart PrepareDesktopOptions(const std::string& programDrawer, const std::string& programName,
                                   const std::string& userIcon, const std::vector<std::string>& names);

/// Sets NOWARN and the label defaults, then reads the tooltypes of every
/// argument's icon in order: the OptionSet as the window first shows it.
void PrepareWorkbenchOptions(const sys::WBStartup& startup);

/// Reads the tooltypes of the argument's icon into the OptionSet, in the current
/// directory.
/// Each slot it sets is marked in `set` when given.
void ReadToolTypes(const sys::WBArg& arg, std::array<bool, kOptionSlotCount>* set = nullptr);

/// Whether the file begins as every AmigaGuide document does ("@database" in any case).
bool IsAmigaGuideFile(const std::string& name);

/// Releases the tooltype value copies (once the window is gone).
void FreeToolTypeCopies();

}  // namespace quirlin
