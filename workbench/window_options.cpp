/*
 * Ties the engine's options to the settings window through one constant table, whose rows pair an
 * OptionSet member with a gadget and with places in icons and scripts. The member pointer is the
 * key in both directions: OptionRowOf goes from a window row to the engine's row, and WindowRowOf
 * goes back by linear search. OptionOfGadget starts from a gadget ID and ends in OptionRowOf.
 * Nothing here changes at run time, so the lookups can be called in any order.
 */
#include "workbench/window_options.h"

#include <array>
#include <stdexcept>

namespace quirlin {
namespace {

using O = OptionSet;
using I = IconUse;
using G = GadgetId;

// Leaves the flag member null; the lookups below tell a text option from a switch by which of the
// two pointers is set.
constexpr WindowOptionRow Text(const char* O::*text, G gadget, I icon, int iconRank, int scriptRank) {
    return {text, nullptr, gadget, icon, iconRank, scriptRank};
}

constexpr WindowOptionRow Switch(long O::*flag, G gadget, I icon, int iconRank, int scriptRank) {
    return {nullptr, flag, gadget, icon, iconRank, scriptRank};
}

// In the engine table's order (a new option is appended): VERBATIM, NOWARN, HTMLHEAD and HTMLFOOT belong
// to one run and have no gadget, no place in an icon and none in a script.
constexpr std::array kRows = {
    Text(&O::FILE, G::InputFile, I::ProjectOnly, 31, 0),
    Text(&O::TO, G::OutputPath, I::ProjectOnly, 30, 1),
    Text(&O::HOMEURL, G::HomeUrl, I::Always, 26, 2),
    Text(&O::SEARCHURL, G::SearchUrl, I::Always, 25, 3),
    Text(&O::PREV, G::Previous, I::Always, 24, 4),
    Text(&O::NEXT, G::Next, I::Always, 23, 5),
    Text(&O::INDEX, G::Index, I::Always, 22, 6),
    Text(&O::TOC, G::Contents, I::Always, 21, 7),
    Text(&O::HELP, G::Help, I::Always, 20, 8),
    Text(&O::RETRACE, G::Retrace, I::Always, 19, 9),
    Text(&O::HOME, G::Home, I::Always, 18, 10),
    Text(&O::FIND, G::Search, I::Always, 17, 11),
    Text(&O::BAR, G::Bar, I::Always, 16, 12),
    Text(&O::BODY, G::Body, I::Always, 15, 13),
    Switch(&O::VERBATIM, G::Root, I::None, -1, -1),
    Switch(&O::IMAGES, G::Style, I::Always, 11, 18),
    Switch(&O::FOOTER, G::NavBar, I::Always, 10, 19),
    Text(&O::LINKADD, G::LinkPrefix, I::Always, 27, 20),
    Switch(&O::NOLINKS, G::Links, I::Always, 9, 21),
    Switch(&O::NOEMAIL, G::Links, I::Always, 8, 22),
    Switch(&O::NOWARN, G::Root, I::None, -1, -1),
    Switch(&O::MSDOS, G::MsDos, I::Always, 7, 23),
    Switch(&O::SINGLEFILE, G::SingleFile, I::Always, 29, 24),
    Switch(&O::NONAVBAR, G::NavBar, I::Always, 6, 25),
    Switch(&O::NOMOZNAV, G::MozNav, I::Always, 5, 26),
    Switch(&O::SHOWALL, G::ShowAll, I::Always, 4, 27),
    Text(&O::HTMLHEAD, G::Root, I::None, -1, -1),
    Text(&O::HTMLHEADF, G::HtmlHeader, I::Always, 14, 14),
    Text(&O::HTMLFOOT, G::Root, I::None, -1, -1),
    Text(&O::HTMLFOOTF, G::HtmlFooter, I::Always, 13, 15),
    Switch(&O::NOHTML, G::NoHtml, I::Always, 28, 17),
    Text(&O::CSS, G::CssUrl, I::Always, 12, 16),
    Switch(&O::WORDWRAP, G::WrapMode, I::Always, 1, 28),
    Switch(&O::SMARTWRAP, G::WrapMode, I::Always, 0, 29),
    Switch(&O::VARWIDTH, G::VarWidth, I::Always, 3, 30),
    Switch(&O::NOAUTO, G::WrapMode, I::Always, 2, 31),
    Switch(&O::FULLFORMAT, G::FullFormat, I::Always, 32, 32),
    Text(&O::CHARSET, G::CharSet, I::Always, 33, 33),
};
// The array takes its size from the rows, so adding an option without its row stops the build.
// Only the count is compared, not the order or the members.
static_assert(kRows.size() == kOptionSlotCount, "one window row per option");

}  // namespace

// The span views a static array, so it and pointers to its rows stay valid for the whole run.
std::span<const WindowOptionRow> WindowOptionTable() { return kRows; }

const OptionRow& OptionRowOf(const WindowOptionRow& row) {
    const OptionRow* found = row.text ? OptionOfMember(row.text) : OptionOfMember(row.flag);
    // Each row names a member of the engine's table; a test holds the two together.
    if (!found)
        throw std::logic_error("a window option row names no option of the engine's table");
    return *found;
}

const WindowOptionRow* WindowRowOf(const OptionRow& row) {
    // The null checks matter because two null member pointers compare equal: without them the
    // switch IMAGES would match VERBATIM, the first row whose text is null.
    for (const WindowOptionRow& own : kRows)
        if ((row.text && own.text == row.text) || (row.flag && own.flag == row.flag))
            return &own;
    return nullptr;
}

const OptionRow* OptionOfGadget(GadgetId id) {
    // Root marks rows that have no gadget, so it never stands for an option.
    if (id == GadgetId::Root)
        return nullptr;
    const WindowOptionRow* found = nullptr;
    for (const WindowOptionRow& row : kRows) {
        if (row.gadget != id)
            continue;
        // Links, for example, is named by NOLINKS and NOEMAIL, so the second match ends in null,
        // while MsDos has one row and yields MSDOS.
        if (found)
            return nullptr;   // a chooser: several options behind one gadget
        found = &row;
    }
    // Still null here when no row names the gadget, as with Convert.
    return found ? &OptionRowOf(*found) : nullptr;
}

}  // namespace quirlin
