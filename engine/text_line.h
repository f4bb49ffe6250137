#pragma once

#include <cstddef>
#include <string_view>

#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// Converts one body line of a node (with its line feed, if any) and writes it to
/// the page. A link command that the line ends inside stops the line there,
/// unwritten: `openLinkAt` is then where its "@{" stands (npos when there is
/// none), for the caller to join the next line to it. Returns false on a write
/// failure; the caller reports it.
[[nodiscard]] bool ConvertTextLine(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                     long lineNumber,
                     std::size_t& openLinkAt);

/// The same for a line that nothing continues: a link command that it ends
/// inside goes to the page as WriteUnclosedLink writes it.
[[nodiscard]] bool ConvertTextLine(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                     long lineNumber);

/// A link command that no line completes, from its "@{" to the end of its line,
/// written as text (decoded in the guide's set), and the warning with the
/// number of that line (unless NOWARN). False on a write failure.
[[nodiscard]] bool WriteUnclosedLink(sys::File& page, const Run& run, RunChanges& changes, std::string_view command,
                                     long lineNumber);

/// ConvertTextLine without the line's own meaning in smart-wrap mode (an empty
/// line is a break): text of a line that the caller lays out, such as a piece of
/// one. A link command that the text ends inside is written as text with its
/// warning.
[[nodiscard]] bool ConvertBodyText(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                     long lineNumber);
/// The same, leaving such a link command unwritten: `openLinkAt` is where its
/// "@{" stands (npos when there is none), for the caller to join the next line.
[[nodiscard]] bool ConvertBodyText(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                     long lineNumber,
                     std::size_t& openLinkAt);

}  // namespace quirlin
