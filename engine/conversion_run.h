#pragma once
// One conversion run, from a filled OptionSet to finished pages and images, and
// the two helpers every piece uses to tell the user something or to end.

#include <string>
#include <vector>

#include "system/workbench_startup.h"

namespace quirlin {

extern bool StartedFromWorkbench;
extern bool ArgumentsReady;

/// Where a message about a position in the input is formatted before it is shown.
extern std::string MessageBuffer;

/// The content of the HTMLHEADF and HTMLFOOTF files of the current run (at most
/// 4,095 bytes each); null when no such file was loaded.
extern std::string* HeadFileText;
extern std::string* FootFileText;

/// How many messages the runs of this process have shown; the shell command
/// turns a non-zero count into its exit status.
extern int MessagesShown;

/// Set when the last shell run printed the usage text because the arguments did
/// not fit.
extern bool UsagePrinted;

/// The Workbench start; installed by the desktop program, absent in the shell command.
using WorkbenchStartFn = void (*)(const sys::WBStartup& startup);
extern WorkbenchStartFn WorkbenchStartHook;

/// The process entry. A count of 0 is a Workbench start (`startup` is its message,
/// handed to the Workbench start, which does not return); any other count performs
/// one run over the arguments argv[1] .. argv[argc-1] and returns 0 whatever the
/// outcome. The settings window calls it with count 1 and no arguments.
int RunConversion(int argc, char** argv, const sys::WBStartup* startup = nullptr);

/// Shows the text literally in a requester titled "Quirlin" with the one gadget
/// `gadget` (on the console: standard error), then, when `exitCode` is not 0,
/// ends the process through FatalExit. Returns the requester's answer.
int ShowMessage(const std::string& text, const char* gadget, int exitCode);

/// Ends the process in order with the code: releases what the Workbench start
/// copied from tooltypes, then exits. Does not return.
[[noreturn]] void FatalExit(int exitCode);

/// Called by FatalExit before the process ends (the Workbench start releases its
/// tooltype copies there).
using ExitCleanupFn = void (*)();
extern ExitCleanupFn ExitCleanupHook;

}  // namespace quirlin
