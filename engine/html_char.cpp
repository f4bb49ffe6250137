#include "engine/html_char.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// One road: the text for each byte, kept whole in an eight-byte slot with its
// length, so that a writer stores the slot and moves on by the length without a
// branch or a call per byte.
using CharSlot = HtmlCharSlot;
constexpr std::size_t kSlotSize = sizeof CharSlot::text;

struct CharRoad {
    CharTable text;
    std::array<CharSlot, 256> slots{};
    std::array<std::uint8_t, 256> changed{};   // 1 where the text is not the byte itself
};

CharRoad MakeRoad(const CharTable& table) {
    CharRoad road{table, {}, {}};
    for (int c = 0; c < 256; ++c) {
        if (table[c].size() > kSlotSize)
            std::abort();   // a reference longer than a slot: the table above is wrong
        std::memcpy(road.slots[c].text, table[c].data(), table[c].size());
        road.slots[c].length = static_cast<std::uint8_t>(table[c].size());
        road.changed[c] = table[c].size() != 1 || static_cast<unsigned char>(table[c][0]) != c;
    }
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

// A browser reads "#" and "?" as the start of a fragment or a query and "%" as
// the start of an escape, drops tabs and line feeds from an address, and asks
// for other bytes as their UTF-8 form; so these are written as escapes, which a
// browser and a web server turn back into the very bytes of the file name.
bool IsPageNameEscaped(int c) { return c == '#' || c == '?' || c == '%' || c < 32 || c == 127 || c >= 128; }

CharTable BuildPagePathTable() {
    CharTable table = BuildGuideAddressTable();
    for (int c = 0; c < 256; ++c)
        if (IsPageNameEscaped(c))
            table[c] = sys::Format("%%%02X", c);
    return table;
}

// A fragment is matched against the anchor's name as the browser read it from
// the page, in the page's encoding, after undoing escapes as UTF-8. The bytes
// from 0x80 up are therefore written as the anchor writes them, as references
// to the same characters; the others escaped, as in a path.
CharTable BuildPageFragmentTable() {
    CharTable table = BuildPagePathTable();
    const CharTable anchor = BuildGuideMarkupTable();
    for (int c = 128; c < 256; ++c)
        table[c] = anchor[c];
    return table;
}

bool WriteAlongRoad(sys::File& page, std::string_view text, const CharRoad& road) {
    if (page.Failed())
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        // As many bytes as surely fit, each at its longest, go in without a
        // further test; with a buffer of ordinary size that is the whole text.
        const std::size_t room = sys::OutputRoom(page);
        const std::size_t fitting = std::min(static_cast<std::size_t>(end - p), (room - 1) / kSlotSize);
        if (fitting == 0) {
            // A nearly full buffer (or a sink without room): one piece the careful way.
            if (!sys::FPuts(page, road.text[*p]))
                return false;
            ++p;
            continue;
        }
        char* out = sys::OutputCursor(page);
        const auto* const stop = p + fitting;
        // Four bytes at a time, copied as they are when none of them changes, as
        // in most of a text or an address.
        for (; stop - p >= 4; p += 4) {
            if (road.changed[p[0]] | road.changed[p[1]] | road.changed[p[2]] | road.changed[p[3]]) {
                for (int k = 0; k < 4; ++k) {
                    std::memcpy(out, road.slots[p[k]].text, kSlotSize);
                    out += road.slots[p[k]].length;
                }
            } else {
                std::memcpy(out, p, 4);
                out += 4;
            }
        }
        for (; p < stop; ++p) {
            const CharSlot& slot = road.slots[*p];
            std::memcpy(out, slot.text, kSlotSize);
            out += slot.length;
        }
        sys::SetOutputCursor(page, out);
    }
    return true;
}

}  // namespace

const std::array<std::string, 256>& HtmlCharTable() {
    static const CharTable table = BuildHtmlCharTable();
    return table;
}

namespace {

const CharRoad& HtmlCharRoad() {
    static const CharRoad road = MakeRoad(HtmlCharTable());
    return road;
}

}  // namespace

const std::array<HtmlCharSlot, 256>& HtmlCharSlots() { return HtmlCharRoad().slots; }

bool WriteHtmlText(sys::File& page, std::string_view text) { return WriteAlongRoad(page, text, HtmlCharRoad()); }

bool WriteMarkupText(sys::File& page, std::string_view text) {
    static const CharRoad road = MakeRoad(BuildMarkupTable());
    return WriteAlongRoad(page, text, road);
}

bool WriteGuideMarkupText(sys::File& page, std::string_view text) {
    static const CharRoad road = MakeRoad(BuildGuideMarkupTable());
    return WriteAlongRoad(page, text, road);
}

bool WriteGuideAddress(sys::File& page, std::string_view text) {
    static const CharRoad road = MakeRoad(BuildGuideAddressTable());
    return WriteAlongRoad(page, text, road);
}

bool WritePageAddress(sys::File& page, std::string_view text, PageAddressPart part) {
    static const CharRoad path = MakeRoad(BuildPagePathTable());
    static const CharRoad fragment = MakeRoad(BuildPageFragmentTable());
    return WriteAlongRoad(page, text, part == PageAddressPart::Fragment ? fragment : path);
}

}  // namespace quirlin
