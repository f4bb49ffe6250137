#pragma once
// Reading a guide: its lines, what kind each one is, and the node name of a node
// line or a target command. Every pass over a guide (the scanner, the page
// writer and its full format, the collection's first look at a guide) reads
// through this one part, so they cannot disagree about which line is a node or
// what a node is called. Nothing here writes: the writers sit above it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/dos_files.h"
#include "system/text_compare.h"

namespace quirlin {

/// Reads the next line of a guide, whole, into `line`, with its line feed; a
/// carriage return right before the line feed is dropped, so a guide with CR LF
/// line ends reads like its original. False at the end of the file. Every pass
/// reads through it or its view form, so all number lines alike.
[[nodiscard]] bool ReadGuideLine(sys::File& guide, std::string& line);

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
/// that stop at the line feed, as every reader of this part does. Called on
/// every line of every pass, so it is inline; a line with a carriage return
/// before its line feed is given again, without it, in `spill`.
[[nodiscard]] inline bool ReadGuideLine(sys::File& guide, std::string& spill, std::string_view& line) {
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

/// The UTF-8 byte-order mark, which editors of today may save before "@database".
/// It is not part of the guide's text: every reader skips it.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/// How many of a file's first bytes IsGuideStart needs: the mark and the word.
inline constexpr long kGuideStartBytes = 12;

/// The length of a byte-order mark that the first bytes of a file, `got` of
/// them, begin with: 3 or 0.
inline long ByteOrderMarkLength(const char* head, long got) {
    return got >= 3 && std::string_view(head, 3) == kUtf8ByteOrderMark ? 3 : 0;
}

/// True when the first bytes of a file, `got` of them, begin with "@database"
/// (in any case), after a byte-order mark if one is there: the test by which a
/// file is an AmigaGuide document. Read kGuideStartBytes for it.
inline bool IsGuideStart(const char* head, long got) {
    const long mark = ByteOrderMarkLength(head, got);
    return got - mark >= 9 && sys::Strnicmp(head + mark, "@database", 9) == 0;
}

/// Leaves the guide, positioned at its start, right after a byte-order mark, or
/// at its start when it has none. Returns where its text begins (3 or 0), -1
/// when it cannot be read or positioned; the caller reports that.
[[nodiscard]] long SkipByteOrderMark(sys::File& guide);

/// What a line of a guide is. Only a line that begins with "@" and no "{" is a
/// command line; every other line is body text (or, outside a node, nothing).
enum class LineKind : std::uint8_t {
    Body,
    // The structure of the document.
    Node, EndNode,
    // The targets of a node (index and help also hold for the whole document).
    Prev, Next, Toc, Index, Help, Title,
    // Wrap modes, for the document before the first node or for one node.
    WordWrap, SmartWrap,
    // Macros and tab stops (the full format's).
    Macro, TabSize,
    // The document's meta data, in the order of the page head's meta lines.
    Copyright, Author, Version, Database, Master, Keywords, Description,
    // Any other command line: it has no place in a page.
    OtherCommand,
};

/// A line as the reader sees it: its kind and, for a command, where its
/// argument begins (right after the command word, at the blank or tab that
/// ends it; the value and name rules skip those).
struct GuideLine {
    LineKind kind = LineKind::Body;
    const char* argument = nullptr;
};

/// The kind of a line that ends in its line feed or a NUL. A command word is
/// compared without regard to case; most take a blank or a tab after them,
/// "@endnode", "@wordwrap", "@smartwrap", "@tabsize" and "@$ver:" are known by
/// their beginning alone.
GuideLine ClassifyLine(const char* line);
inline GuideLine ClassifyLine(std::string_view line) { return ClassifyLine(line.data()); }

/// True for a command line (the first byte "@", the second no "{").
inline bool IsCommandLine(const char* line) { return line[0] == '@' && line[1] != '{'; }

/// True for a node line: "@node" and a blank or a tab.
inline bool IsNodeLine(const char* line) { return IsCommandLine(line) && HasCommandWord(line, "@node", 5); }

/// A node name as a node line or a target command writes it: after blanks and
/// tabs, either between double quotes (up to the closing quote) or up to the
/// next blank or tab; either way it ends at the line feed or a NUL too.
struct NodeName {
    std::string_view text;      // the name as written, without its quotes
    bool quoted = false;
    /// The text ended (a NUL) before the name could begin: after the blanks,
    /// or right after the opening quote. A target then has no page at all.
    bool missing = false;
    /// The rest of the line after the character that ended the name (the
    /// closing quote, the blank or the line feed), where a node line's title
    /// may stand; at the NUL when the name ran up to it.
    const char* after = nullptr;
};

/// Where a name lies in a line: the one rule for node lines, target commands
/// and link commands alike. After blanks and tabs, either between double
/// quotes (up to the closing quote) or up to the next blank or tab; either way
/// it ends where `text` ends, at a NUL (text in a line, but no name holds one)
/// and at `closer` (a link command's "}"; NUL for none). A tab ends an unquoted name as a blank does, as the Amiga's viewer
/// reads a guide: its commands take blanks and tabs alike between their parts.
struct NameSpan {
    std::size_t begin = 0, end = 0;   // the name, without its quotes
    bool quoted = false;
    std::size_t skipped = 0;          // where the blanks and tabs before it ended
};
NameSpan ReadNameIn(std::string_view text, std::size_t from, char closer = '\0');

/// Reads the node name that begins at `text` (the argument of a node line or a
/// target command), by ReadNameIn's rule.
NodeName ReadNodeName(const char* text);

/// The node name of a node line ("@node" and its separator first).
inline NodeName ReadNodeLineName(const char* nodeLine) { return ReadNodeName(nodeLine + 5); }

}  // namespace quirlin
