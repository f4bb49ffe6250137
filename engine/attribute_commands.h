#pragma once
// What the attribute commands of a body line ("@{b}", "@{fg shine}" ...) and
// the pens are: one table each, read by both body writers. The default writer
// knows the rows that have a first-versions form, by their first letters as the
// first AmigaGuide versions did; the full format knows every row by its whole
// word. Neither table writes anything: the writers decide what goes out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quirlin {

enum class Attribute : std::uint8_t {
    Bold, Unbold, Italic, Unitalic, Underline, Ununderline, Plain, Foreground, Background, APen, BPen,
    JLeft, JCenter, JRight, LIndent, PIndent, PDefault, Par, Line, SetTabs, Tab, ClearTabs, AmigaGuide,
    Code, Body, Unknown
};

struct AttributeCommand {
    std::string_view word;        // the whole word, as the full format knows it
    Attribute meaning;
    /// The first versions' form: the word and its brace, of which `compared`
    /// characters are tested (the longer words by three), and the HTML they
    /// wrote for it. Empty for a command they did not know.
    std::string_view firstForm;
    std::uint8_t compared;
    std::string_view firstHtml;
};

// Sorted by the first letter, so that each letter's rows are one range; no two
// rows of a letter match the same text, in either form.
inline constexpr AttributeCommand kAttributeCommands[] = {
    {"amigaguide", Attribute::AmigaGuide, "", 0, ""},
    {"apen", Attribute::APen, "", 0, ""},
    {"b", Attribute::Bold, "b}", 2, "<b>"},
    {"bg", Attribute::Background, "", 0, ""},
    {"body", Attribute::Body, "body}", 3, "</pre>"},
    {"bpen", Attribute::BPen, "", 0, ""},
    {"cleartabs", Attribute::ClearTabs, "", 0, ""},
    {"code", Attribute::Code, "code}", 3, "<pre>"},
    {"fg", Attribute::Foreground, "", 0, ""},   // the first versions' "fg " takes a pen, below
    {"i", Attribute::Italic, "i}", 2, "<i>"},
    {"jcenter", Attribute::JCenter, "jcenter}", 3, "<p align=\"center\">"},
    {"jleft", Attribute::JLeft, "jleft}", 3, "<p align=\"left\">"},
    {"jright", Attribute::JRight, "jright}", 3, "<p align=\"right\">"},
    {"lindent", Attribute::LIndent, "", 0, ""},
    {"line", Attribute::Line, "line}", 3, "<br>"},
    {"par", Attribute::Par, "par}", 3, "<p>"},
    {"pard", Attribute::PDefault, "", 0, ""},
    {"pari", Attribute::PIndent, "", 0, ""},
    {"plain", Attribute::Plain, "plain}", 3, "</b></i></u>"},
    {"settabs", Attribute::SetTabs, "", 0, ""},
    {"tab", Attribute::Tab, "", 0, ""},
    {"u", Attribute::Underline, "u}", 2, "<u>"},
    {"ub", Attribute::Unbold, "ub}", 3, "</b>"},
    {"ui", Attribute::Unitalic, "ui}", 3, "</i>"},
    {"uu", Attribute::Ununderline, "uu}", 3, "</u>"},
};

/// The row range of the commands whose word begins with one letter a-z.
struct AttributeRows {
    std::uint8_t begin = 0, end = 0;
};

inline constexpr std::array<AttributeRows, 26> kAttributeRowsByLetter = [] {
    std::array<AttributeRows, 26> ranges{};
    const auto count = static_cast<std::uint8_t>(std::size(kAttributeCommands));
    for (std::uint8_t row = 0; row < count; ++row) {
        AttributeRows& range = ranges[static_cast<std::size_t>(kAttributeCommands[row].word[0] - 'a')];
        if (range.begin == range.end)
            range.begin = row;
        range.end = static_cast<std::uint8_t>(row + 1);
    }
    return ranges;
}();

/// The meaning of a whole command word, compared without regard to case.
Attribute AttributeNamed(std::string_view word);

/// The colours of the Workbench screen, by pen number: its four colours, then
/// the next four of the common eight-colour screen, and for the pens above
/// them colours that the screen might have had (a guide's own palette is
/// unknown to us). The full format draws every pen in these, on the panel
/// grey of pen 0. That grey is a shade darker than the screen's #aaaaaa (it is
/// the grey the first versions gave the background pen): on #aaaaaa white text
/// has a contrast of 2.3:1, on #949494 3:1 and black 6.9:1, so shine and
/// highlight stay white and readable beside the black text.
inline constexpr const char* kWorkbenchPalette[16] = {
    "#949494", "#000000", "#ffffff", "#6688bb", "#7b7b7b", "#afafaf", "#aa907c", "#ffa997",
    "#aa0000", "#005500", "#000088", "#ffff55", "#770077", "#006666", "#cc5500", "#553300",
};

struct PenName {
    std::string_view name;
    std::string_view styleClass;
    int workbenchPen;              // the Workbench's pen for it (its DrawInfo default)
    /// The colour of the first versions' font element where it is not the
    /// Workbench pen's: their fill was a darker blue than the Workbench's, and
    /// the default pages keep it. Background is named too, though the panel
    /// grey is now the same, so that the default pages never follow a change
    /// of the full format's palette. Empty: the pen's own colour. Not a
    /// first-versions pen at all when `firstVersions` is false.
    std::string_view firstColour;
    bool firstVersions;
};

// "back" is not one of the format's names, but guides use it for the background
// pen, and the Amiga showed it so; the first versions did not know it. The
// full format stores a named pen as its index into this table.
inline constexpr PenName kPenNames[] = {
    {"text", "agtext", 1, "", true},
    {"shine", "agshine", 2, "", true},
    {"shadow", "agshadow", 1, "", true},
    {"fill", "agfill", 3, "#3864a0", true},
    {"filltext", "agfilltext", 1, "", true},
    {"background", "agbackground", 0, "#949494", true},
    {"back", "agbackground", 0, "", false},
    {"highlight", "aghighlight", 2, "", true},
};

/// The colour the first versions' font element gives the pen.
inline std::string_view FirstVersionsColour(const PenName& pen) {
    return pen.firstColour.empty() ? std::string_view(kWorkbenchPalette[pen.workbenchPen]) : pen.firstColour;
}

}  // namespace quirlin
