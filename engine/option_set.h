#pragma once
// Every setting of a conversion: one slot per option, in the order of the keyword
// template (a new option is appended).
// A text slot refers to a NUL-terminated text or is null (absent); a switch slot
// is 0 (off) or any other value (on: the parser stores -1, the window 1). The
// texts are owned by whoever filled the slot: the parse result, the built-in
// defaults, the tooltype copies or the window's fields.

#include <array>
#include <string>

#include "engine/version.h"

namespace quirlin {

struct OptionSet {
    const char* FILE = nullptr;        // 0
    const char* TO = nullptr;          // 1
    const char* HOMEURL = nullptr;     // 2  URL=HOMEURL
    const char* SEARCHURL = nullptr;   // 3  FINDURL=SEARCHURL
    const char* PREV = nullptr;        // 4
    const char* NEXT = nullptr;        // 5
    const char* INDEX = nullptr;       // 6
    const char* TOC = nullptr;         // 7
    const char* HELP = nullptr;        // 8
    const char* RETRACE = nullptr;     // 9
    const char* HOME = nullptr;        // 10
    const char* FIND = nullptr;        // 11 FIND=SEARCH
    const char* BAR = nullptr;         // 12
    const char* BODY = nullptr;        // 13
    long VERBATIM = 0;                 // 14 VER=VERBATIM
    long IMAGES = 0;                   // 15 IMG=IMAGES
    long FOOTER = 0;                   // 16 FTR=FOOTER
    const char* LINKADD = nullptr;     // 17 LA=LINKADD
    long NOLINKS = 0;                  // 18 NL=NOLINKS
    long NOEMAIL = 0;                  // 19 NE=NOEMAIL
    long NOWARN = 0;                   // 20 NW=NOWARN
    long MSDOS = 0;                    // 21
    long SINGLEFILE = 0;               // 22 SF=SINGLEFILE
    long NONAVBAR = 0;                 // 23
    long NOMOZNAV = 0;                 // 24
    long SHOWALL = 0;                  // 25
    const char* HTMLHEAD = nullptr;    // 26
    const char* HTMLHEADF = nullptr;   // 27
    const char* HTMLFOOT = nullptr;    // 28
    const char* HTMLFOOTF = nullptr;   // 29
    long NOHTML = 0;                   // 30
    const char* CSS = nullptr;         // 31
    long WORDWRAP = 0;                 // 32
    long SMARTWRAP = 0;                // 33
    long VARWIDTH = 0;                 // 34
    long NOAUTO = 0;                   // 35
    long FULLFORMAT = 0;               // 36 FF=FULLFORMAT
    const char* CHARSET = nullptr;     // 37
};

// Every slot is a pointer or a long, of one size on the machines we build for, so
// the count follows the members; the option table holds one row per slot.
static_assert(sizeof(long) == sizeof(const char*));
constexpr int kOptionSlotCount = static_cast<int>(sizeof(OptionSet) / sizeof(const char*));


/// The built-in default bar " | ". A BAR that is this very object was not given
/// by the user, so image mode may drop it.
extern const char* const kDefaultBar;

/// Writes the usage text to standard output.
void WriteUsage();

/// The usage text as one string.
std::string UsageText();

/// Puts the label defaults into the label slots (RETRACE absent, the default bar).
void SetLabelDefaults(OptionSet& set);

/// The nine label slots as they stood before image substitution.
struct TextLabelSet {
    const char* PREV = nullptr;
    const char* NEXT = nullptr;
    const char* INDEX = nullptr;
    const char* TOC = nullptr;
    const char* HELP = nullptr;
    const char* RETRACE = nullptr;
    const char* HOME = nullptr;
    const char* FIND = nullptr;
    const char* BAR = nullptr;
};

/// The image labels of an image-mode run, one per button in the order previous,
/// next, index, contents, home, help, search, back.
using ImageLabelSet = std::array<std::string, 8>;

/// Copies the nine label slots into `labels`.
void CopyTextLabels(const OptionSet& set, TextLabelSet& labels);

/// Copies `labels` back into the nine label slots.
void RestoreTextLabels(OptionSet& set, const TextLabelSet& labels);

/// Replaces the label slots by image elements held in `images`; an absent RETRACE
/// stays absent, and the default bar becomes the empty text.
void SubstituteImageLabels(OptionSet& set, ImageLabelSet& images);

}  // namespace quirlin
