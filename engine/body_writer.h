#pragma once
// The writer of a node's body: what the page pass hands the lines of a guide
// to. Two write bodies: the first AmigaGuide versions' commands (text_line and
// inline_commands, the default) and the full format (full_format, with
// FULLFORMAT). The pass around them (pages, heads, bars, feet) is page_writer's
// and the same for both; neither writer knows the other.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/guide_reader.h"
#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// A link command that a body line ends inside, left unwritten: where its "@{"
/// stands in the text the writer converted (npos when there is none), and that
/// text from there to its end (valid until the writer's next line).
struct OpenLink {
    std::size_t at = std::string_view::npos;
    std::string_view text;
};

class BodyWriter {
public:
    virtual ~BodyWriter() = default;

    /// A line outside every node: the preamble, or between an endnode and the
    /// next node line (body lines too, which have no page).
    virtual void NoteDocumentLine(const GuideLine& read, std::string_view line) = 0;

    /// The title of a page whose node line and @title give none.
    virtual std::string TitleOfUntitled(const NodeName& name) const = 0;

    /// After the page's head, head text and bar: what the body opens with.
    /// False on a write failure.
    [[nodiscard]] virtual bool StartBody(sys::File& page) = 0;

    /// A command line inside the node (not its end): it has no place in the page.
    virtual void NoteNodeLine(const GuideLine& read, std::string_view line) = 0;

    /// One body line (with its line feed, if any), or with `continued` the text
    /// of a link command that a line ended inside joined to the next line (the
    /// rest of the page's line). A link command that the text ends inside may be
    /// left unwritten: `open` then says where it stands, for the pass to join the
    /// next line to it. False on a write failure.
    [[nodiscard]] virtual bool WriteLine(sys::File& page, std::string_view line, long lineNumber, bool continued,
                           OpenLink& open) = 0;

    /// After a body line and what joined it. False on a write failure.
    [[nodiscard]] virtual bool EndLine(sys::File& page) = 0;

    /// What the body closes with, before the page's foot. False on a write failure.
    [[nodiscard]] virtual bool EndBody(sys::File& page) = 0;
};

/// The writer the run's options ask for: the full format's with FULLFORMAT,
/// else the default. It reads what the run was given and changes only
/// `changes` (the full format is the changes' command writer while it lasts).
std::unique_ptr<BodyWriter> MakeBodyWriter(const Run& run, RunChanges& changes);

}  // namespace quirlin
