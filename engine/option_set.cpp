/*
 * Supplies the label texts of the navigation buttons and the usage text. The label slots hold bare
 * pointers, so switching between text and image labels means swapping pointers while the strings
 * live elsewhere. A caller that wants the text labels back must copy them before the image
 * substitution, which overwrites the slots.
 */
#include "engine/option_set.h"

#include <cstdio>

#include "engine/option_table.h"
#include "system/dos_files.h"

namespace quirlin {

const char* const kDefaultBar = " | ";

namespace {

// Carried in the program's data for the version command; no code reads it.
[[gnu::used]] constexpr char kVersionString[] = "$VER: Quirlin " QUIRLIN_VERSION " (04.09.2004)";

}  // namespace

namespace {


const char* const kCreditLines =
    "(C) " QUIRLIN_YEARS " The Quirlin developers\n"
    "Free software: report problems and ideas to the Quirlin developers\n";

// The image forms; the label replaces %s.
const char* const kImageForms[8] = {
    "<img src=\"prev.gif\" alt=\"%s\" border=0>",  "<img src=\"next.gif\" alt=\"%s\" border=0>",
    "<img src=\"index.gif\" alt=\"%s\" border=0>", "<img src=\"toc.gif\" alt=\"%s\" border=0>",
    "<img src=\"home.gif\" alt=\"%s\" border=0>",  "<img src=\"help.gif\" alt=\"%s\" border=0>",
    "<img src=\"find.gif\" alt=\"%s\" border=0>",  "<img src=\"retrace.gif\" alt=\"%s\" border=0>",
};

// Replaces the first "%s" only, and each form must contain one, since replace throws when the
// position is not found. "Help" in the help form gives alt="Help"; a null label gives alt="".
std::string FillForm(const char* form, const char* label) {
    std::string text = form;
    std::size_t at = text.find("%s");
    text.replace(at, 2, label ? label : "");
    return text;
}

}  // namespace

std::string UsageText() {
    return std::string(kProductLine) + kCreditLines + "\n" + UsageLines() + "\n";
}

void WriteUsage() { sys::PutStr(UsageText()); }

// Overwrites all nine slots whatever they held, so it has to run before the user's own labels are
// filled in.
void SetLabelDefaults(OptionSet& set) {
    set.PREV = "&lt; Browse";
    set.NEXT = "Browse &gt;";
    set.INDEX = "Index";
    set.TOC = "Contents";
    set.HELP = "Help";
    set.RETRACE = nullptr;
    set.HOME = "Home";
    set.FIND = "Search";
    set.BAR = kDefaultBar;
}

// Saves the pointers, not the characters: the texts must still exist when the labels are restored.
void CopyTextLabels(const OptionSet& set, TextLabelSet& labels) {
    labels = {set.PREV, set.NEXT, set.INDEX, set.TOC, set.HELP, set.RETRACE, set.HOME, set.FIND, set.BAR};
}

void RestoreTextLabels(OptionSet& set, const TextLabelSet& labels) {
    set.PREV = labels.PREV;
    set.NEXT = labels.NEXT;
    set.INDEX = labels.INDEX;
    set.TOC = labels.TOC;
    set.HELP = labels.HELP;
    set.RETRACE = labels.RETRACE;
    set.HOME = labels.HOME;
    set.FIND = labels.FIND;
    set.BAR = labels.BAR;
}

// The slots stand in the same order as kImageForms; changing one list alone would put a label on
// another button's picture.
void SubstituteImageLabels(OptionSet& set, ImageLabelSet& images) {
    const char** slots[8] = {&set.PREV, &set.NEXT, &set.INDEX, &set.TOC,
                             &set.HOME, &set.HELP, &set.FIND, &set.RETRACE};
    for (int i = 0; i < 8; ++i) {
        // Leaving the loop is enough because RETRACE is the last slot; its slot stays null.
        if (i == 7 && !set.RETRACE)
            break;  // no back button without its label
        // The old label is read before its slot is overwritten. From then on the slot points into
        // `images`, which must outlive the use of `set` and must not be changed meanwhile.
        images[i] = FillForm(kImageForms[i], *slots[i]);
        *slots[i] = images[i].c_str();
    }
    // Compares addresses, not characters, so that a BAR the user gave survives even if it reads
    // the same as the default.
    if (set.BAR == kDefaultBar)
        set.BAR = "";
}

}  // namespace quirlin
