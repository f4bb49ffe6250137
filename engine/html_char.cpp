#include "engine/html_char.h"

namespace quirlin {
namespace {

// ISO 8859-1 names of HTML 4.0 for 0xA0 to 0xFF, in code order.
const char* const kEntityNames[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

std::array<std::string, 256> BuildHtmlCharTable() {
    std::array<std::string, 256> table;
    for (int c = 0; c < 256; ++c) {
        if ((c < 32 && c != '\n') || (c >= 128 && c < 160))
            table[c] = sys::Format("&#%03d;", c);
        else if (c >= 160)
            table[c] = std::string("&") + kEntityNames[c - 160] + ";";
        else if (c == '"')
            table[c] = "&quot;";
        else if (c == '&')
            table[c] = "&amp;";
        else if (c == '<')
            table[c] = "&lt;";
        else if (c == '>')
            table[c] = "&gt;";
        else
            table[c] = std::string(1, static_cast<char>(c));
    }
    return table;
}

// One table per road: the decision for each byte is made once, here.
std::array<std::string, 256> BuildMarkupTable() {
    std::array<std::string, 256> table = BuildHtmlCharTable();
    for (char c : {'"', '&', '<', '>'})
        table[static_cast<unsigned char>(c)] = std::string(1, c);
    return table;
}

std::array<std::string, 256> BuildGuideMarkupTable() {
    std::array<std::string, 256> table = BuildMarkupTable();
    table['"'] = "&quot;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    return table;
}

std::array<std::string, 256> BuildGuideAddressTable() {
    std::array<std::string, 256> table;
    for (int c = 0; c < 256; ++c)
        table[c] = std::string(1, static_cast<char>(c));
    table['"'] = "&quot;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    return table;
}

long WriteThroughTable(sys::File& page, std::string_view text, const std::array<std::string, 256>& table) {
    for (char c : text)
        if (sys::FPuts(page, table[static_cast<unsigned char>(c)]) < 0)
            return -1;
    return 0;
}

}  // namespace

const std::array<std::string, 256>& HtmlCharTable() {
    static const std::array<std::string, 256> table = BuildHtmlCharTable();
    return table;
}

long WriteMarkupText(sys::File& page, std::string_view text) {
    static const std::array<std::string, 256> table = BuildMarkupTable();
    return WriteThroughTable(page, text, table);
}

long WriteGuideMarkupText(sys::File& page, std::string_view text) {
    static const std::array<std::string, 256> table = BuildGuideMarkupTable();
    return WriteThroughTable(page, text, table);
}

long WriteGuideAddress(sys::File& page, std::string_view text) {
    static const std::array<std::string, 256> table = BuildGuideAddressTable();
    return WriteThroughTable(page, text, table);
}

}  // namespace quirlin
