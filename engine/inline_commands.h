#pragma once
// The inline commands of a body line, "@{" to "}": node links and the other
// commands with a label, the attributes and pens, and the commands that are
// passed over.

#include <cstddef>
#include <string_view>

#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

enum class CommandStep { GoOn, LineDone, LinkOpen, Failed };

struct CommandOutcome {
    CommandStep step;
    std::size_t next;   // with GoOn: the first byte after the command
};

/// Converts the inline command whose "@{" stands at `pos` and writes it to the
/// page: GoOn, LineDone when the command takes the rest of the line, LinkOpen
/// (nothing written) when the line ends inside a link command, before its
/// label's closing quote, its command word, its node name or its "}"; Failed on
/// a write failure (the caller reports it). A command
/// with a label that is passed over is warned about on the console with
/// `lineNumber`, unless NOWARN.
CommandOutcome ConvertInlineCommand(sys::File& page, const Run& run, std::string_view line, long lineNumber,
                                    std::size_t pos);

}  // namespace quirlin
