#pragma once
// One conversion run, from the options to finished pages and images, and the
// shell command's run over its command line.

#include <string>

#include "engine/option_set.h"
#include "engine/run.h"

namespace quirlin {

/// Converts the guide that the options name: both passes, then the images. The
/// options are copied into the run's own record, so nothing the run does stays
/// behind. Every failure is told through the console's message function;
/// the outcome is Failed when any was. A run that runs out of memory ends with
/// kNoMemoryMessage, as a failure.
[[nodiscard]] Outcome RunConversion(const OptionSet& options, const RunConsole& console);

inline constexpr const char* kNoMemoryMessage = "Not enough memory!";

/// The most bytes of an HTMLHEADF or HTMLFOOTF file that a page takes; the rest
/// of a longer file is left out, and the console says so.
inline constexpr long kMaxHeadFootBytes = 4095;

/// Tells kNoMemoryMessage through the console (without taking memory where it
/// can help it) and flushes the console text.
void TellNoMemory(const RunConsole& console);

/// The shell command: parses the arguments (argv[1] on) against the keyword
/// template, converts, and returns the exit status: 0 when the run showed no
/// message, 10 when it did or when the arguments did not fit (the usage text
/// is printed then).
[[nodiscard]] int RunShellCommand(int argc, char** argv);

/// Shows the text literally in a requester titled "Quirlin" with the one gadget
/// `gadget` (on the console: standard error). Returns the requester's answer.
int ShowMessage(const std::string& text, const char* gadget = "OK");

}  // namespace quirlin
