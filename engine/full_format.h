#pragma once
// The later commands of the AmigaGuide format, converted when FULLFORMAT is on:
// attribute commands known by their whole word, both pens, the paragraph
// commands (indents, justification, tab stops, line and paragraph breaks), the
// wrap commands of a node, and macros. It is the page pass's body writer with
// the switch (body_writer.h): every piece of text reaches the page inside one
// of our own blocks, with the open styles closed and opened again around every
// change, so the HTML stays valid HTML 4.0 Transitional however the guide nests
// its commands.
//
// Without the switch nothing here runs, and the pages are those of the first
// AmigaGuide versions' commands.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/body_writer.h"
#include "engine/guide_reader.h"
#include "engine/inline_commands.h"
#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

struct Macro {
    std::string name;   // compared without regard to case
    std::string body;   // "$1", "$2" ... stand for the arguments of a call
};

/// The hash and the equality of macro names: the case of A-Z does not count.
struct FoldedNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const;
};
struct FoldedNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

/// Macros by name, one for each name (a later definition replaces the earlier):
/// a call is found in one look-up however many macros a guide defines.
using MacroTable = std::unordered_map<std::string, Macro, FoldedNameHash, FoldedNameEqual>;

enum class WrapMode { Fixed, Word, Smart };
enum class Justification { Left, Center, Right };

/// A macro call's expansion stops this deep, and a line may grow only this far
/// by its macros, and cost this much work: no guide can make it loop or swell.
constexpr int kMaxMacroDepth = 16;
constexpr std::size_t kMaxExpandedLine = 64 * 1024;
constexpr std::size_t kMaxExpansionWork = 64 * 1024;
/// And a whole document's macros this much, after which no more are expanded.
constexpr std::size_t kMaxRunExpansionWork = 64 * 1024 * 1024;

/// How a block of text is laid out; a block is opened anew when it changes.
struct BlockStyle {
    bool fixed = true;   // <pre> or a paragraph of wrapped text
    Justification justification = Justification::Left;
    int leftIndent = 0, paragraphIndent = 0;   // in characters; used by wrapped text
    bool operator==(const BlockStyle&) const = default;
};

/// What the text looks like: the styles and the two pens (-1: the page's own).
struct InlineStyle {
    bool bold = false, italic = false, underline = false;
    int foreground = -1, background = -1;
    bool operator==(const InlineStyle&) const = default;
};

/// The state of the full format in one pass: the document's macros, and the
/// node being written, which starts afresh at each node.
struct FullFormat {
    MacroTable documentMacros;
    int documentTabSize = 8;

    MacroTable nodeMacros;
    WrapMode mode = WrapMode::Fixed;   // the node's, from the document's and its own wrap commands
    bool varWidth = false;
    bool code = false;                 // from @{code} to @{body}: fixed-width
    Justification justification = Justification::Left;
    int leftIndent = 0, paragraphIndent = 0;
    std::vector<int> tabStops;         // columns; empty: every tabSize
    int tabSize = 8;
    InlineStyle style;

    // What the page holds open.
    bool nodeOpen = false, blockOpen = false, newBlock = false;
    BlockStyle openBlock;
    InlineStyle openStyle;
    bool lineStart = true;             // the indent of a fixed-width line is still due
    bool paragraphStart = true;        // ... and it is the first line of a paragraph
    std::size_t lineFrom = 0;          // where in the line being converted the page's line began
    int lineIndent = 0;                // the blanks written at its start
    std::size_t columnKnownAt = std::string_view::npos;   // the last tab's place in the line ...
    int knownColumn = 0;                                   // ... and the column there
    int openLinkColumn = 0;            // where a link command that its line ended inside stood

    std::string expanded, rewritten;   // the line after macros and tab bytes
    std::array<std::string, 81> namedSpans;       // the opening tag of each pair of named pens
    std::unordered_map<int, std::string> spans;   // ... and of pairs with a numbered one
    std::size_t runExpansionWork = 0;
    bool runBudgetSpent = false;
    /// A collection's own page mode: no presentational attributes, and every
    /// pen at the contrast that body text needs.
    bool webPage = false;
};

/// The full format's body writer for the run. While it lasts it is the
/// changes' command writer, so that the inline commands hand it their attribute
/// commands.
std::unique_ptr<BodyWriter> MakeFullFormatWriter(const Run& run, RunChanges& changes);

/// The line with its macro calls expanded into `out`, within the bounds; true
/// when there was a call. A call beyond the bounds is dropped with a warning.
[[nodiscard]] bool ExpandMacros(FullFormat& format, const Run& run, std::string_view line, long lineNumber,
                  std::string& out);

}  // namespace quirlin
