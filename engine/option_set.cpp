#include "engine/option_set.h"

#include <cstdio>

#include "system/dos_files.h"

namespace quirlin {

OptionSet options;
TextLabelSet TextLabels;

const char* const kTemplate =
    "FILE/A,TO/K,URL=HOMEURL/K,FINDURL=SEARCHURL/K,PREV/K,NEXT/K,INDEX/K,TOC/K,HELP/K,"
    "RETRACE/K,HOME/K,FIND=SEARCH/K,BAR/K,BODY/K,VER=VERBATIM/S,IMG=IMAGES/S,FTR=FOOTER/S,"
    "LA=LINKADD/K,NL=NOLINKS/S,NE=NOEMAIL/S,NW=NOWARN/S,MSDOS/S,SF=SINGLEFILE/S,NONAVBAR/S,"
    "NOMOZNAV/S,SHOWALL/S,HTMLHEAD/K,HTMLHEADF/K,HTMLFOOT/K,HTMLFOOTF/K,NOHTML/S,CSS/K,"
    "WORDWRAP/S,SMARTWRAP/S,VARWIDTH/S,NOAUTO/S";

// Carried in the program's data for the version command; no code reads it.
[[gnu::used]] const char* const kVersionString = "$VER: Quirlin 3.7 (04.09.2004)";
const char* const kProductLine = "Quirlin 3.7\n";
const char* const kDefaultBar = " | ";

namespace {

const char* const kUsageLines =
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
    "\tNOAUTO/S\t\tDo not auto-detect wrap mode\n";

const char* const kCreditLines =
    "(C) 1999-2026 The Quirlin developers\n"
    "Free software: report problems and ideas to the Quirlin developers\n";

// The image forms; the label replaces %s.
const char* const kImageForms[8] = {
    "<img src=\"prev.gif\" alt=\"%s\" border=0>",  "<img src=\"next.gif\" alt=\"%s\" border=0>",
    "<img src=\"index.gif\" alt=\"%s\" border=0>", "<img src=\"toc.gif\" alt=\"%s\" border=0>",
    "<img src=\"home.gif\" alt=\"%s\" border=0>",  "<img src=\"help.gif\" alt=\"%s\" border=0>",
    "<img src=\"find.gif\" alt=\"%s\" border=0>",  "<img src=\"retrace.gif\" alt=\"%s\" border=0>",
};

std::string FillForm(const char* form, const char* label) {
    std::string text = form;
    std::size_t at = text.find("%s");
    text.replace(at, 2, label ? label : "");
    return text;
}

}  // namespace

const std::array<OptionSlotRef, kOptionSlotCount>& OptionSlots() {
    using O = OptionSet;
    static const std::array<OptionSlotRef, kOptionSlotCount> slots = {{
        {&O::FILE, nullptr},      {&O::TO, nullptr},        {&O::HOMEURL, nullptr},
        {&O::SEARCHURL, nullptr}, {&O::PREV, nullptr},      {&O::NEXT, nullptr},
        {&O::INDEX, nullptr},     {&O::TOC, nullptr},       {&O::HELP, nullptr},
        {&O::RETRACE, nullptr},   {&O::HOME, nullptr},      {&O::FIND, nullptr},
        {&O::BAR, nullptr},       {&O::BODY, nullptr},      {nullptr, &O::VERBATIM},
        {nullptr, &O::IMAGES},    {nullptr, &O::FOOTER},    {&O::LINKADD, nullptr},
        {nullptr, &O::NOLINKS},   {nullptr, &O::NOEMAIL},   {nullptr, &O::NOWARN},
        {nullptr, &O::MSDOS},     {nullptr, &O::SINGLEFILE}, {nullptr, &O::NONAVBAR},
        {nullptr, &O::NOMOZNAV},  {nullptr, &O::SHOWALL},   {&O::HTMLHEAD, nullptr},
        {&O::HTMLHEADF, nullptr}, {&O::HTMLFOOT, nullptr},  {&O::HTMLFOOTF, nullptr},
        {nullptr, &O::NOHTML},    {&O::CSS, nullptr},       {nullptr, &O::WORDWRAP},
        {nullptr, &O::SMARTWRAP}, {nullptr, &O::VARWIDTH},  {nullptr, &O::NOAUTO},
    }};
    return slots;
}

std::string UsageText() {
    return std::string(kProductLine) + kCreditLines + "\n" + kUsageLines + "\n";
}

void WriteUsage() { sys::PutStr(UsageText()); }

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

void SubstituteImageLabels(OptionSet& set, ImageLabelSet& images) {
    const char** slots[8] = {&set.PREV, &set.NEXT, &set.INDEX, &set.TOC,
                             &set.HOME, &set.HELP, &set.FIND, &set.RETRACE};
    for (int i = 0; i < 8; ++i) {
        if (i == 7 && !set.RETRACE)
            break;  // no back button without its label
        images[i] = FillForm(kImageForms[i], *slots[i]);
        *slots[i] = images[i].c_str();
    }
    if (set.BAR == kDefaultBar)
        set.BAR = "";
}

}  // namespace quirlin
