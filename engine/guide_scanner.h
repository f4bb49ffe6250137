#pragma once
// The first pass over a guide: checks the database line and builds the NodeList.

#include <cstdint>
#include <string>
#include <string_view>

#include "system/dos_files.h"
#include "system/text_compare.h"
#include "engine/run.h"

namespace quirlin {

/// Reads the next line of a guide, whole, into `line`, with its line feed; a
/// carriage return right before the line feed is dropped, so a guide with CR LF
/// line ends reads like its original. False at the end of the file. Both passes
/// read through it, so both number lines alike.
bool ReadGuideLine(sys::File& guide, std::string& line);

/// The line of the view below without the carriage return before its line feed,
/// into `spill`; the view then shows it there.
void DropCarriageReturn(std::string& spill, std::string_view& line);

/// A line ending in CR LF is given again without its CR, as DropCarriageReturn
/// does; any other line stays as it is.
inline void DropLineEndCarriageReturn(std::string& spill, std::string_view& line) {
    const std::size_t n = line.size();
    if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r')
        DropCarriageReturn(spill, line);
}

/// The same line as a view (sys::FGetsView): into the file's buffer, or into
/// `spill`. A view into the buffer has no NUL after it, so it suits only readers
/// that stop at the line feed, as the scanner's and the page writer's do.
/// Called on every line of both passes, so it is inline; a line with a carriage
/// return before its line feed is given again, without it, in `spill`.
inline bool ReadGuideLine(sys::File& guide, std::string& spill, std::string_view& line) {
    if (!sys::FGetsView(guide, spill, line))
        return false;
    DropLineEndCarriageReturn(spill, line);
    return true;
}

/// A blank or a tab: what separates a command word from its name or value.
inline bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

/// True when `text` begins with the command word `word` (ASCII case ignored) of
/// `length` characters and a blank or a tab after it. Guides written in editors
/// that indent with tabs put a tab there, and the Amiga's viewer reads it so.
inline bool HasCommandWord(const char* text, const char* word, std::size_t length) {
    return sys::Strnicmp(text, word, length) == 0 && IsSeparator(text[length]);
}

/// The value rule: skip blanks and tabs and one opening double quote; drop the blanks at
/// the end and then one closing double quote. `text` ends at its NUL or line feed.
std::string ValueOf(const char* text);

/// The first pass: true when the guide is an AmigaGuide document and the run's
/// node list holds its nodes; false after the scanner told its own failure.
bool ScanGuide(sys::File& guide, Run& run);

}  // namespace quirlin
