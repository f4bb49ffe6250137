#include "engine/option_table.h"

#include <array>

namespace quirlin {
namespace {

using O = OptionSet;
using K = OptionKind;
using I = IconUse;
using G = GadgetId;

constexpr OptionRow Text(const char* keyword, const char* shortForm, const char* O::*text, const char* usage,
                         bool hasToolType, I icon, int iconRank, G gadget, int scriptRank,
                         K kind = K::Keyword) {
    return {keyword, shortForm, kind, text, nullptr, usage, hasToolType, icon, iconRank, gadget, scriptRank};
}

constexpr OptionRow Switch(const char* keyword, const char* shortForm, long O::*flag, const char* usage,
                           bool hasToolType, I icon, int iconRank, G gadget, int scriptRank) {
    return {keyword, shortForm, K::Switch, nullptr, flag, usage, hasToolType, icon, iconRank, gadget, scriptRank};
}

// In template order. VERBATIM, NOWARN, HTMLHEAD and HTMLFOOT belong to one
// run and are neither read from icons nor saved.
std::array<OptionRow, kOptionSlotCount> BuildOptionRows() {
    std::array<OptionRow, kOptionSlotCount> rows = {{
        Text("FILE", nullptr, &O::FILE, "AmigaGuide file to be converted", true, I::ProjectOnly, 31,
             G::InputFile, 0, K::Required),
        Text("TO", nullptr, &O::TO, "Destination drawer for the html pages", true, I::ProjectOnly, 30,
             G::OutputPath, 1),
        Text("HOMEURL", "URL", &O::HOMEURL, "URL accessed by the 'HOME' button", true, I::Always, 26, G::HomeUrl, 2),
        Text("SEARCHURL", "FINDURL", &O::SEARCHURL, "URL accessed by the 'SEARCH' button", true, I::Always, 25,
             G::SearchUrl, 3),
        Text("PREV", nullptr, &O::PREV, "'PREV' button text/image", true, I::Always, 24, G::Previous, 4),
        Text("NEXT", nullptr, &O::NEXT, "'NEXT' button text/image", true, I::Always, 23, G::Next, 5),
        Text("INDEX", nullptr, &O::INDEX, "'INDEX' button text/image", true, I::Always, 22, G::Index, 6),
        Text("TOC", nullptr, &O::TOC, "'CONTENTS' button text/image", true, I::Always, 21, G::Contents, 7),
        Text("HELP", nullptr, &O::HELP, "'HELP' button text/image", true, I::Always, 20, G::Help, 8),
        Text("RETRACE", nullptr, &O::RETRACE, "'RETRACE' button text/image (displays only if specified)", true,
             I::Always, 19, G::Retrace, 9),
        Text("HOME", nullptr, &O::HOME, "'HOME' button text/image", true, I::Always, 18, G::Home, 10),
        Text("SEARCH", "FIND", &O::FIND, "'SEARCH' button text/image", true, I::Always, 17, G::Search, 11),
        Text("BAR", nullptr, &O::BAR, "Bar text between navigation buttons", true, I::Always, 16, G::Bar, 12),
        Text("BODY", nullptr, &O::BODY, "Addition to the body tag of every page", true, I::Always, 15, G::Body, 13),
        Switch("VERBATIM", "VER", &O::VERBATIM, "List of created files", false, I::None, -1, G::Root, -1),
        Switch("IMAGES", "IMG", &O::IMAGES, "Create image navigation bar", true, I::Always, 11, G::Style, 18),
        Switch("FOOTER", "FTR", &O::FOOTER, "Navigation bar also at end of page", true, I::Always, 10, G::NavBar,
               19),
        Text("LINKADD", "LA", &O::LINKADD, "Text to add to the start of each page URLs", true, I::Always, 27,
             G::LinkPrefix, 20),
        Switch("NOLINKS", "NL", &O::NOLINKS, "Ignore internet links", true, I::Always, 9, G::Links, 21),
        Switch("NOEMAIL", "NE", &O::NOEMAIL, "Ignore e-mail addresses", true, I::Always, 8, G::Links, 22),
        Switch("NOWARN", "NW", &O::NOWARN, "Don't show warnings", false, I::None, -1, G::Root, -1),
        Switch("MSDOS", nullptr, &O::MSDOS, "Create MS-DOS filenames (*.htm)", true, I::Always, 7, G::MsDos, 23),
        Switch("SINGLEFILE", "SF", &O::SINGLEFILE, "Put all nodes into a single HTML file", true, I::Always, 29,
               G::SingleFile, 24),
        Switch("NONAVBAR", nullptr, &O::NONAVBAR, "Do not create the HTML navigation bar", true, I::Always, 6,
               G::NavBar, 25),
        Switch("NOMOZNAV", nullptr, &O::NOMOZNAV, "Do not create Mozilla-compatible Site Navigation Bar", true,
               I::Always, 5, G::MozNav, 26),
        Switch("SHOWALL", nullptr, &O::SHOWALL, "Keep navbar consistent between pages", true, I::Always, 4,
               G::ShowAll, 27),
        Text("HTMLHEAD", nullptr, &O::HTMLHEAD, "HTML to put in front of guide text", false, I::None, -1, G::Root,
             -1),
        Text("HTMLHEADF", nullptr, &O::HTMLHEADF, "File containing HTMLHEAD (overrides HTMLHEAD)", true, I::Always,
             14, G::HtmlHeader, 14),
        Text("HTMLFOOT", nullptr, &O::HTMLFOOT, "HTML to put underneath guide text", false, I::None, -1, G::Root,
             -1),
        Text("HTMLFOOTF", nullptr, &O::HTMLFOOTF, "File containing HTMLFOOT (overrides HTMLFOOT)", true, I::Always,
             13, G::HtmlFooter, 15),
        Switch("NOHTML", nullptr, &O::NOHTML, "Do not auto-generate HTML headers or footers", true, I::Always, 28,
               G::NoHtml, 17),
        Text("CSS", nullptr, &O::CSS, "URL of Cascading Style Sheet to link to", true, I::Always, 12, G::CssUrl, 16),
        Switch("WORDWRAP", nullptr, &O::WORDWRAP, "Word-wraps text (converts @wordwrap)", true, I::Always, 1,
               G::WrapMode, 28),
        Switch("SMARTWRAP", nullptr, &O::SMARTWRAP, "Smartwraps text (converts @smartwrap)", true, I::Always, 0,
               G::WrapMode, 29),
        Switch("VARWIDTH", nullptr, &O::VARWIDTH, "Do not use fixed width font (#?WRAP only)", true, I::Always, 3,
               G::VarWidth, 30),
        Switch("NOAUTO", nullptr, &O::NOAUTO, "Do not auto-detect wrap mode", true, I::Always, 2, G::WrapMode, 31),
        Switch("FULLFORMAT", "FF", &O::FULLFORMAT, "Converts the later AmigaGuide commands too", true, I::Always, 32,
               G::FullFormat, 32),
        Text("CHARSET", nullptr, &O::CHARSET, "Character set of the guide (ISO-8859-1, UTF-8, AUTO, ...)", true,
             I::Always, 33, G::CharSet, 33),
    }};
    // The usage text has always called NOHTML a keyword, though it is a switch.
    rows[30].usageItem = "NOHTML/K";
    return rows;
}

// Built at first use, so that tables made from it elsewhere never see it empty.
const std::array<OptionRow, kOptionSlotCount>& Rows() {
    static const std::array<OptionRow, kOptionSlotCount> rows = BuildOptionRows();
    return rows;
}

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
    static const std::string text = [] {
        std::string joined;
        for (const OptionRow& row : Rows())
            joined += (joined.empty() ? "" : ",") + TemplateItem(row);
        return joined;
    }();
    return text;
}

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

std::unique_ptr<sys::RDArgs> ParseArguments(OptionSet& set, const std::vector<std::string>& args) {
    return sys::ReadArgs(KeywordTemplate().c_str(), ArgSlotsOf(set), args);
}

std::string UsageLines() {
    // The descriptions line up at the fifth tab stop (column 32).
    constexpr std::size_t kTabWidth = 8, kDescriptionColumn = 32;
    std::string text;
    bool first = true;
    for (const OptionRow& row : Rows()) {
        const std::string item = row.usageItem ? row.usageItem : TemplateItem(row);
        text += first ? "USAGE:\t" : "\t";
        first = false;
        text += item;
        std::size_t column = kTabWidth + item.size();
        do {
            text += '\t';
            column = (column / kTabWidth + 1) * kTabWidth;
        } while (column < kDescriptionColumn);
        text += row.usage;
        text += '\n';
    }
    return text;
}

const OptionRow* OptionOfGadget(GadgetId id) {
    const OptionRow* found = nullptr;
    for (const OptionRow& row : Rows()) {
        if (row.gadget != id)
            continue;
        if (found)
            return nullptr;   // a chooser: several options behind one gadget
        found = &row;
    }
    return id == GadgetId::Root ? nullptr : found;
}

}  // namespace quirlin
