/*
 * Holds the one list of options and derives from it the keyword template, the parser's slots and
 * the usage lines. Because the template and the slots are both made by walking the same rows, the
 * n-th template item always fills the member named in the n-th row. Parsing joins the two; the
 * usage lines reuse the template's spelling of an item unless a row brings its own. The lookups at
 * the end go the other way, from a member back to its row.
 */
#include "engine/option_table.h"

#include <iterator>

namespace quirlin {
namespace {

using O = OptionSet;
using K = OptionKind;
// A tooltype is named after the long keyword.
constexpr bool kToolType = true, kNoToolType = false;

// Makes a row whose flag member is null, which is how later code tells a text from a switch. The
// kind defaults to Keyword, so just a required option has to name it.
constexpr OptionRow Text(const char* keyword, const char* shortForm, const char* O::*text, const char* usage,
                         bool toolType, K kind = K::Keyword, const char* usageItem = nullptr) {
    return {keyword, shortForm, kind, text, nullptr, usage, toolType ? keyword : nullptr, usageItem};
}

// The counterpart for switches: the text member is null and the flag set. Each row must have
// exactly one of the two, since ArgSlotsOf follows the flag whenever there is no text.
constexpr OptionRow Switch(const char* keyword, const char* shortForm, long O::*flag, const char* usage,
                           bool toolType, const char* usageItem = nullptr) {
    return {keyword, shortForm, K::Switch, nullptr, flag, usage, toolType ? keyword : nullptr, usageItem};
}

// In template order; a new option is appended. VERBATIM, NOWARN, HTMLHEAD and
// HTMLFOOT belong to one run and have no tooltype. Constant data, so no table
// made from it elsewhere can see it before it is filled.
constexpr OptionRow kRows[] = {
    Text("FILE", nullptr, &O::FILE, "AmigaGuide file to be converted", kToolType, K::Required),
    Text("TO", nullptr, &O::TO, "Destination drawer for the html pages", kToolType),
    Text("HOMEURL", "URL", &O::HOMEURL, "URL accessed by the 'HOME' button", kToolType),
    Text("SEARCHURL", "FINDURL", &O::SEARCHURL, "URL accessed by the 'SEARCH' button", kToolType),
    Text("PREV", nullptr, &O::PREV, "'PREV' button text/image", kToolType),
    Text("NEXT", nullptr, &O::NEXT, "'NEXT' button text/image", kToolType),
    Text("INDEX", nullptr, &O::INDEX, "'INDEX' button text/image", kToolType),
    Text("TOC", nullptr, &O::TOC, "'CONTENTS' button text/image", kToolType),
    Text("HELP", nullptr, &O::HELP, "'HELP' button text/image", kToolType),
    Text("RETRACE", nullptr, &O::RETRACE, "'RETRACE' button text/image (displays only if specified)", kToolType),
    Text("HOME", nullptr, &O::HOME, "'HOME' button text/image", kToolType),
    Text("SEARCH", "FIND", &O::FIND, "'SEARCH' button text/image", kToolType),
    Text("BAR", nullptr, &O::BAR, "Bar text between navigation buttons", kToolType),
    Text("BODY", nullptr, &O::BODY, "Addition to the body tag of every page", kToolType),
    Switch("VERBATIM", "VER", &O::VERBATIM, "List of created files", kNoToolType),
    Switch("IMAGES", "IMG", &O::IMAGES, "Create image navigation bar", kToolType),
    Switch("FOOTER", "FTR", &O::FOOTER, "Navigation bar also at end of page", kToolType),
    Text("LINKADD", "LA", &O::LINKADD, "Text to add to the start of each page URLs", kToolType),
    Switch("NOLINKS", "NL", &O::NOLINKS, "Ignore internet links", kToolType),
    Switch("NOEMAIL", "NE", &O::NOEMAIL, "Ignore e-mail addresses", kToolType),
    Switch("NOWARN", "NW", &O::NOWARN, "Don't show warnings", kNoToolType),
    Switch("MSDOS", nullptr, &O::MSDOS, "Create MS-DOS filenames (*.htm)", kToolType),
    Switch("SINGLEFILE", "SF", &O::SINGLEFILE, "Put all nodes into a single HTML file", kToolType),
    Switch("NONAVBAR", nullptr, &O::NONAVBAR, "Do not create the HTML navigation bar", kToolType),
    Switch("NOMOZNAV", nullptr, &O::NOMOZNAV, "Do not create Mozilla-compatible Site Navigation Bar", kToolType),
    Switch("SHOWALL", nullptr, &O::SHOWALL, "Keep navbar consistent between pages", kToolType),
    Text("HTMLHEAD", nullptr, &O::HTMLHEAD, "HTML to put in front of guide text", kNoToolType),
    Text("HTMLHEADF", nullptr, &O::HTMLHEADF, "File containing HTMLHEAD (overrides HTMLHEAD)", kToolType),
    Text("HTMLFOOT", nullptr, &O::HTMLFOOT, "HTML to put underneath guide text", kNoToolType),
    Text("HTMLFOOTF", nullptr, &O::HTMLFOOTF, "File containing HTMLFOOT (overrides HTMLFOOT)", kToolType),
    // The usage text has always called NOHTML a keyword, though it is a switch.
    Switch("NOHTML", nullptr, &O::NOHTML, "Do not auto-generate HTML headers or footers", kToolType, "NOHTML/K"),
    Text("CSS", nullptr, &O::CSS, "URL of Cascading Style Sheet to link to", kToolType),
    Switch("WORDWRAP", nullptr, &O::WORDWRAP, "Word-wraps text (converts @wordwrap)", kToolType),
    Switch("SMARTWRAP", nullptr, &O::SMARTWRAP, "Smartwraps text (converts @smartwrap)", kToolType),
    Switch("VARWIDTH", nullptr, &O::VARWIDTH, "Do not use fixed width font (#?WRAP only)", kToolType),
    Switch("NOAUTO", nullptr, &O::NOAUTO, "Do not auto-detect wrap mode", kToolType),
    Switch("FULLFORMAT", "FF", &O::FULLFORMAT, "Converts the later AmigaGuide commands too", kToolType),
    Text("CHARSET", nullptr, &O::CHARSET, "Character set of the guide (ISO-8859-1, UTF-8, AUTO, ...)", kToolType),
};

// A row forgotten here, or a member forgotten in the OptionSet, stops the build
// rather than leaving a slot that no keyword fills.
static_assert(std::size(kRows) == kOptionSlotCount, "one row per OptionSet slot");

constexpr std::span<const OptionRow> Rows() { return kRows; }

// Spells one item as the argument parser expects it: the short form and "=" if there is one, the
// keyword, then the suffix of its kind. The rows for FILE, HOMEURL and NOLINKS give "FILE/A",
// "URL=HOMEURL/K" and "NL=NOLINKS/S".
std::string TemplateItem(const OptionRow& row) {
    std::string item;
    if (row.shortForm)
        item = std::string(row.shortForm) + "=";
    item += row.keyword;
    item += row.kind == K::Required ? "/A" : row.kind == K::Keyword ? "/K" : "/S";
    return item;
}

}  // namespace

std::span<const OptionRow> OptionTable() { return Rows(); }

const std::string& KeywordTemplate() {
    // Joined on the first call and kept for the rest of the program, so the reference and the
    // c_str() taken from it stay valid. The text begins "FILE/A,TO/K,URL=HOMEURL/K".
    static const std::string text = [] {
        std::string joined;
        for (const OptionRow& row : Rows())
            joined += (joined.empty() ? "" : ",") + TemplateItem(row);
        return joined;
    }();
    return text;
}

// The slots point straight at the members of `set`, so it must neither move nor go away while they
// are in use. Their order must stay that of the template, because nothing in a slot says which
// keyword it belongs to.
std::vector<sys::ArgSlot> ArgSlotsOf(OptionSet& set) {
    std::vector<sys::ArgSlot> slots;
    for (const OptionRow& row : Rows()) {
        sys::ArgSlot slot;
        if (row.text)
            slot.text = &(set.*row.text);
        else
            slot.flag = &(set.*row.flag);
        slots.push_back(slot);
    }
    return slots;
}

// The texts put into `set` belong to the returned parse result, so the caller has to keep it for
// as long as it reads those slots.
std::unique_ptr<sys::RDArgs> ParseArguments(OptionSet& set, const std::vector<std::string>& args) {
    return sys::ReadArgs(KeywordTemplate().c_str(), ArgSlotsOf(set), args);
}

std::string UsageLines() {
    // The descriptions line up at the fifth tab stop (column 32).
    constexpr std::size_t kTabWidth = 8, kDescriptionColumn = 32;
    std::string text;
    bool first = true;
    for (const OptionRow& row : Rows()) {
        // The row's own item changes what is printed and nothing else: NOHTML is shown as
        // "NOHTML/K" while the template still has "NOHTML/S".
        const std::string item = row.usageItem ? row.usageItem : TemplateItem(row);
        // Both beginnings leave the cursor at column 8, since "USAGE:" is six characters wide and
        // its tab fills up to the first stop. The column count below relies on that.
        text += first ? "USAGE:\t" : "\t";
        first = false;
        text += item;
        std::size_t column = kTabWidth + item.size();
        // Runs at least once, so an item that already reaches the description column is still
        // parted from its text by a tab. "FILE/A" ends at column 14 and takes three tabs (16, 24,
        // 32); "FINDURL=SEARCHURL/K" ends at 27 and takes one.
        do {
            text += '\t';
            // Rounds up to the next tab stop, moving a full stop on when already at one, as a tab
            // does: 14 becomes 16, and 16 becomes 24.
            column = (column / kTabWidth + 1) * kTabWidth;
        } while (column < kDescriptionColumn);
        text += row.usage;
        text += '\n';
    }
    return text;
}

// The type of the member pointer selects between the two lookups. The null test matters because
// switch rows hold a null text member: without it, a null argument would match the first switch,
// VERBATIM, instead of giving null.
const OptionRow* OptionOfMember(const char* OptionSet::*text) {
    for (const OptionRow& row : Rows())
        if (text && row.text == text)
            return &row;
    return nullptr;
}

// The same test guards the other direction: text rows hold a null flag, so a null argument would
// otherwise find FILE.
const OptionRow* OptionOfMember(long OptionSet::*flag) {
    for (const OptionRow& row : Rows())
        if (flag && row.flag == flag)
            return &row;
    return nullptr;
}

}  // namespace quirlin
