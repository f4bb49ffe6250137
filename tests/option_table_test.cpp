// The option table is the one place an option is spelled: the texts made from it
// must be the very bytes that users, scripts and icons know.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "engine/option_table.h"
#include "workbench/window_options.h"
#include "workbench/settings_window.h"

namespace quirlin {
namespace {

// The template and the usage lines that scripts, icons and users of every
// version know, byte for byte; an option added since is appended after them.
constexpr std::string_view kKnownTemplate =
    "FILE/A,TO/K,URL=HOMEURL/K,FINDURL=SEARCHURL/K,PREV/K,NEXT/K,INDEX/K,TOC/K,HELP/K,"
    "RETRACE/K,HOME/K,FIND=SEARCH/K,BAR/K,BODY/K,VER=VERBATIM/S,IMG=IMAGES/S,FTR=FOOTER/S,"
    "LA=LINKADD/K,NL=NOLINKS/S,NE=NOEMAIL/S,NW=NOWARN/S,MSDOS/S,SF=SINGLEFILE/S,NONAVBAR/S,"
    "NOMOZNAV/S,SHOWALL/S,HTMLHEAD/K,HTMLHEADF/K,HTMLFOOT/K,HTMLFOOTF/K,NOHTML/S,CSS/K,"
    "WORDWRAP/S,SMARTWRAP/S,VARWIDTH/S,NOAUTO/S,FF=FULLFORMAT/S,CHARSET/K";

// Descriptions start at column 32 with tab stops every 8. "TO/K" begins at 8 and ends at 12, so it
// needs three tabs (16, 24, 32); "FINDURL=SEARCHURL/K" ends at 27 and needs one. Changing an
// item's length can therefore change its number of tabs.
constexpr std::string_view kKnownUsageLines =
    "USAGE:\tFILE/A\t\t\tAmigaGuide file to be converted\n"
    "\tTO/K\t\t\tDestination drawer for the html pages\n"
    "\tURL=HOMEURL/K\t\tURL accessed by the 'HOME' button\n"
    "\tFINDURL=SEARCHURL/K\tURL accessed by the 'SEARCH' button\n"
    "\tPREV/K\t\t\t'PREV' button text/image\n"
    "\tNEXT/K\t\t\t'NEXT' button text/image\n"
    "\tINDEX/K\t\t\t'INDEX' button text/image\n"
    "\tTOC/K\t\t\t'CONTENTS' button text/image\n"
    "\tHELP/K\t\t\t'HELP' button text/image\n"
    "\tRETRACE/K\t\t'RETRACE' button text/image (displays only if specified)\n"
    "\tHOME/K\t\t\t'HOME' button text/image\n"
    "\tFIND=SEARCH/K\t\t'SEARCH' button text/image\n"
    "\tBAR/K\t\t\tBar text between navigation buttons\n"
    "\tBODY/K\t\t\tAddition to the body tag of every page\n"
    "\tVER=VERBATIM/S\t\tList of created files\n"
    "\tIMG=IMAGES/S\t\tCreate image navigation bar\n"
    "\tFTR=FOOTER/S\t\tNavigation bar also at end of page\n"
    "\tLA=LINKADD/K\t\tText to add to the start of each page URLs\n"
    "\tNL=NOLINKS/S\t\tIgnore internet links\n"
    "\tNE=NOEMAIL/S\t\tIgnore e-mail addresses\n"
    "\tNW=NOWARN/S\t\tDon't show warnings\n"
    "\tMSDOS/S\t\t\tCreate MS-DOS filenames (*.htm)\n"
    "\tSF=SINGLEFILE/S\t\tPut all nodes into a single HTML file\n"
    "\tNONAVBAR/S\t\tDo not create the HTML navigation bar\n"
    "\tNOMOZNAV/S\t\tDo not create Mozilla-compatible Site Navigation Bar\n"
    "\tSHOWALL/S\t\tKeep navbar consistent between pages\n"
    "\tHTMLHEAD/K\t\tHTML to put in front of guide text\n"
    "\tHTMLHEADF/K\t\tFile containing HTMLHEAD (overrides HTMLHEAD)\n"
    "\tHTMLFOOT/K\t\tHTML to put underneath guide text\n"
    "\tHTMLFOOTF/K\t\tFile containing HTMLFOOT (overrides HTMLFOOT)\n"
    "\tNOHTML/K\t\tDo not auto-generate HTML headers or footers\n"
    "\tCSS/K\t\t\tURL of Cascading Style Sheet to link to\n"
    "\tWORDWRAP/S\t\tWord-wraps text (converts @wordwrap)\n"
    "\tSMARTWRAP/S\t\tSmartwraps text (converts @smartwrap)\n"
    "\tVARWIDTH/S\t\tDo not use fixed width font (#?WRAP only)\n"
    "\tNOAUTO/S\t\tDo not auto-detect wrap mode\n"
    "\tFF=FULLFORMAT/S\t\tConverts the later AmigaGuide commands too\n"
    "\tCHARSET/K\t\tCharacter set of the guide (ISO-8859-1, UTF-8, AUTO, ...)\n";

// How a row added since is spelled: "SHORT=KEYWORD/X".
std::string ItemOf(const OptionRow& row) {
    // A row with the short form FF, the keyword FULLFORMAT and the kind Switch gives
    // "FF=FULLFORMAT/S"; with a null short form the part up to the equals sign is left out. Kinds
    // other than Required and Keyword end in /S.
    std::string item = row.shortForm ? std::string(row.shortForm) + "=" : std::string();
    item += row.keyword;
    item += row.kind == OptionKind::Required ? "/A" : row.kind == OptionKind::Keyword ? "/K" : "/S";
    return item;
}

// Items are separated by commas and contain none, so the count is the commas plus one: 37 commas
// make 38 items, and index 38 is the first row added since. The usage text above has the same 38
// lines, so both tests can start there.
std::size_t KnownItemCount() { return static_cast<std::size_t>(std::count(kKnownTemplate.begin(), kKnownTemplate.end(), ',')) + 1; }

// Checks the template in two parts: the known beginning against the fixed text, the rest against
// items rebuilt from the table.
TEST(OptionTable, MakesTheKeywordTemplate) {
    const std::string& made = KeywordTemplate();
    // Has to be an ASSERT: if the made text were shorter than the known one, the substr for the
    // tail below would throw out_of_range.
    ASSERT_EQ(made.substr(0, kKnownTemplate.size()), kKnownTemplate);
    std::string added;
    // Without added rows the loop does not run, and the tail must then be empty. The comma goes in
    // front of an item because the known part ends without one.
    for (std::size_t i = KnownItemCount(); i < OptionTable().size(); ++i)
        added += "," + ItemOf(OptionTable()[i]);
    EXPECT_EQ(made.substr(kKnownTemplate.size()), added);
}

TEST(OptionTable, MakesTheUsageLines) {
    const std::string made = UsageLines();
    // Stops the test on a mismatch, for the same reason as in the template test: the tail is cut
    // off at this length.
    ASSERT_EQ(made.substr(0, kKnownUsageLines.size()), kKnownUsageLines);
    // A line added since lines its description up with the others, at column 32.
    std::string added;
    // Rebuilds the added lines from the table's own descriptions, so a new row needs no change
    // here, while its spelling and alignment are still checked.
    for (std::size_t i = KnownItemCount(); i < OptionTable().size(); ++i) {
        const std::string item = ItemOf(OptionTable()[i]);
        added += "\t" + item;
        // The leading tab puts the item at column 8, so this is the column just after its last
        // character.
        std::size_t column = 8 + item.size();
        // A do loop, because an item that already reaches column 32 still needs one tab before its
        // description. With 24 characters it ends at 32, and the description then starts at 40.
        do {
            added += '\t';
            // Moves to the next multiple of 8, as a tab does: 12 becomes 16, and 16 becomes 24.
            column = column / 8 * 8 + 8;
        } while (column < 32);
        added += std::string(OptionTable()[i].usage) + "\n";
    }
    EXPECT_EQ(made.substr(kKnownUsageLines.size()), added);
}

// The rows hold pointers to members of OptionSet. The test fills the set through all rows first
// and reads it back in a second pass, since a shared slot shows only once the later row has
// overwritten the earlier one.
TEST(OptionTable, RowsAreTheOptionSetSlotsInOrder) {
    OptionSet set;
    const auto table = OptionTable();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kOptionSlotCount));
    // Each row names exactly one member, and no two rows the same one: a slot
    // filled through row i is seen through row i alone.
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Both sides are bools, so being unequal means that exactly one pointer is set. It is an
        // ASSERT because the code below goes through the flag pointer whenever the text pointer is
        // null.
        ASSERT_NE(table[i].text == nullptr, table[i].flag == nullptr) << table[i].keyword;
        EXPECT_EQ(table[i].flag != nullptr, table[i].kind == OptionKind::Switch) << table[i].keyword;
        // Each slot gets a value that tells its row: the keyword for a text, the index plus one
        // for a flag. If rows 20 and 22 shared a flag, it would hold 23 in the end, and row 20
        // would fail by expecting 21.
        if (table[i].text)
            set.*table[i].text = table[i].keyword;
        else
            set.*table[i].flag = static_cast<long>(i) + 1;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].text)
            EXPECT_EQ(set.*table[i].text, table[i].keyword);
        else
            EXPECT_EQ(set.*table[i].flag, static_cast<long>(i) + 1);
    }
}

// Follows the link between the two tables in both directions. Addresses are compared, so the
// lookups must return the table's own rows, not equal copies.
TEST(OptionTable, EveryOptionHasOneWindowRowAndEachWindowRowAnOption) {
    const std::span<const OptionRow> engine = OptionTable();
    const std::span<const WindowOptionRow> window = WindowOptionTable();
    // An ASSERT, because the loop uses one index for both tables.
    ASSERT_EQ(window.size(), engine.size());
    for (std::size_t i = 0; i < engine.size(); ++i) {
        EXPECT_EQ(WindowRowOf(engine[i]), &window[i]) << engine[i].keyword << ": the window's rows keep the engine's order";
        EXPECT_EQ(&OptionRowOf(window[i]), &engine[i]) << engine[i].keyword;
        EXPECT_TRUE((engine[i].text != nullptr) != (engine[i].flag != nullptr)) << engine[i].keyword;
    }
}

// The ranks need not be without gaps; the test asks that no two rows share one.
TEST(OptionTable, RanksOfIconsAndScriptsAreEachUsedOnce) {
    // Two separate sets, as the same number may serve once as an icon rank and once as a script
    // rank.
    std::set<int> iconRanks, scriptRanks;
    for (const WindowOptionRow& row : WindowOptionTable()) {
        const OptionRow& option = OptionRowOf(row);
        // A negative rank and IconUse::None must go together: an option kept in the icon needs a
        // place in its order, and one that is not kept must not take up a place.
        EXPECT_EQ(row.icon == IconUse::None, row.iconRank < 0) << option.keyword;
        if (row.iconRank >= 0) {
            // The second part of insert's result is false when the rank was already in the set, so
            // the later of two rows with equal ranks is the one reported.
            EXPECT_TRUE(iconRanks.insert(row.iconRank).second) << option.keyword;
        }
        // Rows with a negative script rank are passed over, so any number of them may have one.
        if (row.scriptRank >= 0) {
            EXPECT_TRUE(scriptRanks.insert(row.scriptRank).second) << option.keyword;
        }
        // What an icon holds must be read back from it, under the long keyword.
        if (row.icon != IconUse::None) {
            ASSERT_NE(option.toolType, nullptr) << option.keyword;
            // Compares the characters, not the pointers, so the two names may be separate strings.
            EXPECT_STREQ(option.toolType, option.keyword);
        }
    }
}

// Counts from both sides: the gadgets bound to an option, and the options that should have such a
// gadget. The totals must agree at the end.
TEST(OptionTable, EveryFieldAndCheckBoxOfTheWindowShowsItsOption) {
    std::size_t bound = 0;
    for (const GadgetBinding& binding : GadgetBindings()) {
        switch (binding.kind) {
        case GadgetKind::Text:
        case GadgetKind::Bar:
        case GadgetKind::File:
        case GadgetKind::Drawer:
            ASSERT_NE(binding.text, nullptr) << binding.label;
            // The gadget's id must lead to an option that uses the same OptionSet member as the
            // binding; otherwise the field would edit one option under the id of another.
            EXPECT_EQ(OptionOfGadget(binding.id)->text, binding.text);
            ++bound;
            break;
        case GadgetKind::Checkbox:
        case GadgetKind::InvertedCheckbox:
            // For check boxes just the flag pointer is tested; the id is not looked up as it is
            // for text fields.
            ASSERT_NE(binding.flag, nullptr) << binding.label;
            ++bound;
            break;
        default:
            // Other kinds, choosers among them, must bind neither member directly, and they add
            // nothing to the count.
            EXPECT_EQ(binding.text, nullptr);
            EXPECT_EQ(binding.flag, nullptr);
        }
    }
    // ... and every option that a field or check box of its own shows has that
    // gadget laid out (a chooser may show a single switch: IMAGES's style).
    std::size_t shown = 0;
    for (const OptionRow& row : OptionTable()) {
        const WindowOptionRow* own = WindowRowOf(row);
        // Leaves out options without a window row, and those whose gadget belongs to a different
        // option, so a shared gadget is not counted twice.
        if (!own || OptionOfGadget(own->gadget) != &row)
            continue;
        const GadgetBinding* laidOut = FindGadgetBinding(own->gadget);
        // Adds 1 or 0. A gadget that is not laid out counts too, on purpose: it has no binding in
        // the first count, so the totals differ and the test fails. Choosers are left out here
        // because the first count does not include them.
        shown += !laidOut || laidOut->kind != GadgetKind::Chooser;
    }
    EXPECT_EQ(bound, shown);
}

}  // namespace
}  // namespace quirlin
