#pragma once
// The inline commands of a body line, "@{" to "}": node links and the other
// commands with a label, the attributes and pens, and the commands that are
// passed over.

#include <cstddef>
#include <string_view>

#include "engine/body_tokens.h"
#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

enum class CommandStep { GoOn, LineDone, LinkOpen, Failed };

struct CommandOutcome {
    CommandStep step;
    std::size_t next;   // with GoOn: the first byte after the command
};

/// A writer with attribute commands of its own (the full format's): the inline
/// commands hand it every attribute command, and tell it before a link command
/// writes, so that it can open what text needs first.
class CommandWriter {
public:
    /// The attribute command (anything but a link) of `line`.
    virtual CommandOutcome ConvertAttribute(sys::File& page, std::string_view line, const BodyToken& command) = 0;
    /// Before a link command's text. False on a write failure.
    [[nodiscard]] virtual bool BeforeLink(sys::File& page) = 0;
    /// Whether "alink" (a link shown in a window of its own) is a link as "link" is.
    virtual bool AlinkIsLink() const = 0;

protected:
    ~CommandWriter() = default;
};

/// Converts the inline command `command` of `line` and writes it to the
/// page: GoOn, LineDone when the command takes the rest of the line, LinkOpen
/// (nothing written) when the line ends inside a link command, before its
/// label's closing quote, its command word, its node name or its "}"; Failed on
/// a write failure (the caller reports it). A command
/// with a label that is passed over is warned about on the console with
/// the command's line number, unless NOWARN.
CommandOutcome ConvertInlineCommand(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                                    const BodyToken& command);

}  // namespace quirlin
