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

using CharTable = std::array<std::string, 256>;

CharTable BuildHtmlCharTable() {
    CharTable table;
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

// One road: the text for each byte, and whether that text is the byte itself, so
// that runs of such bytes go out in one write.
struct CharRoad {
    CharTable text;
    std::array<bool, 256> self{};
};

CharRoad MakeRoad(const CharTable& table) {
    CharRoad road{table, {}};
    for (int c = 0; c < 256; ++c)
        road.self[c] = table[c].size() == 1 && static_cast<unsigned char>(table[c][0]) == c;
    return road;
}

CharTable BuildMarkupTable() {
    CharTable table = HtmlCharTable();
    for (char c : {'"', '&', '<', '>'})
        table[static_cast<unsigned char>(c)] = std::string(1, c);
    return table;
}

CharTable BuildGuideMarkupTable() {
    CharTable table = BuildMarkupTable();
    table['"'] = "&quot;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    return table;
}

CharTable BuildGuideAddressTable() {
    CharTable table;
    for (int c = 0; c < 256; ++c)
        table[c] = std::string(1, static_cast<char>(c));
    table['"'] = "&quot;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    return table;
}

long WriteAlongRoad(sys::File& page, std::string_view text, const CharRoad& road) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j < n && road.self[static_cast<unsigned char>(text[j])])
            ++j;
        if (j > i && sys::FPuts(page, text.substr(i, j - i)) < 0)
            return -1;
        if (j == n)
            break;
        if (sys::FPuts(page, road.text[static_cast<unsigned char>(text[j])]) < 0)
            return -1;
        i = j + 1;
    }
    return 0;
}

}  // namespace

const std::array<std::string, 256>& HtmlCharTable() {
    static const CharTable table = BuildHtmlCharTable();
    return table;
}

long WriteHtmlText(sys::File& page, std::string_view text) {
    static const CharRoad road = MakeRoad(HtmlCharTable());
    return WriteAlongRoad(page, text, road);
}

long WriteMarkupText(sys::File& page, std::string_view text) {
    static const CharRoad road = MakeRoad(BuildMarkupTable());
    return WriteAlongRoad(page, text, road);
}

long WriteGuideMarkupText(sys::File& page, std::string_view text) {
    static const CharRoad road = MakeRoad(BuildGuideMarkupTable());
    return WriteAlongRoad(page, text, road);
}

long WriteGuideAddress(sys::File& page, std::string_view text) {
    static const CharRoad road = MakeRoad(BuildGuideAddressTable());
    return WriteAlongRoad(page, text, road);
}

}  // namespace quirlin
