#include "engine/char_sets.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/html_char.h"
#include "engine/page_words.h"
#include "engine/run.h"
#include "system/char_decode.h"
#include "system/text_compare.h"

namespace quirlin {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct NamedCharSet {
    const char* name;
    CharSetId id;
};

// The first name of each set is the one messages use.
constexpr NamedCharSet kCharSetNames[] = {
    {"ISO-8859-1", CharSetId::Latin1},        {"LATIN1", CharSetId::Latin1},
    {"ISO8859-1", CharSetId::Latin1},         {"UTF-8", CharSetId::Utf8},
    {"UTF8", CharSetId::Utf8},                {"AUTO", CharSetId::Auto},
    {"ISO-8859-2", CharSetId::Latin2},        {"LATIN2", CharSetId::Latin2},
    {"ISO8859-2", CharSetId::Latin2},         {"AMIGAPL", CharSetId::AmigaPl},
    {"AMIGA-PL", CharSetId::AmigaPl},         {"WINDOWS-1250", CharSetId::Windows1250},
    {"CP1250", CharSetId::Windows1250},       {"WINDOWS-1251", CharSetId::Windows1251},
    {"CP1251", CharSetId::Windows1251},       {"ISO-8859-5", CharSetId::Latin5Cyrillic},
    {"ISO8859-5", CharSetId::Latin5Cyrillic}, {"KOI8-R", CharSetId::Koi8R},
    {"KOI8R", CharSetId::Koi8R},
};

// What the C library calls the sets it has.
const char* IconvNameOf(CharSetId id) {
    switch (id) {
    case CharSetId::Latin2:
        return "ISO-8859-2";
    case CharSetId::Windows1250:
        return "CP1250";
    case CharSetId::Windows1251:
        return "CP1251";
    case CharSetId::Latin5Cyrillic:
        return "ISO-8859-5";
    case CharSetId::Koi8R:
        return "KOI8-R";
    default:
        return nullptr;
    }
}

// AmigaPL, the Polish set of the Amiga, is ISO-8859-1 with the eighteen Polish
// letters put where they look most alike: each capital in place of a Latin-1
// letter of the same shape, the small letter 32 places above it. "Ó" and "ó"
// keep their Latin-1 places.
std::array<char32_t, 256> AmigaPlCharacters() {
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
    constexpr struct {
        unsigned char byte;
        char32_t capital;
    } kPolish[] = {
        {0xC2, 0x0104},   // A ogonek
        {0xCA, 0x0106},   // C acute
        {0xCB, 0x0118},   // E ogonek
        {0xCE, 0x0141},   // L stroke
        {0xCF, 0x0143},   // N acute
        {0xD4, 0x015A},   // S acute
        {0xDA, 0x0179},   // Z acute
        {0xDB, 0x017B},   // Z dot above
    };
    for (const auto& letter : kPolish) {
        table[letter.byte] = letter.capital;
        table[letter.byte + 0x20] = letter.capital + 1;   // Unicode puts each small letter after its capital
    }
    return table;
}

// The number of continuation bytes after a lead byte, and the range the first of
// them must lie in (which rules out overlong forms, surrogates and code points
// above U+10FFFF); -1 for a byte that starts no sequence.
int ContinuationsAfter(unsigned char lead, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
        return 3;
    }
    return -1;
}

}  // namespace

std::optional<CharSetId> CharSetNamed(const char* value) {
    if (!value)
        return CharSetId::Latin1;
    for (const NamedCharSet& entry : kCharSetNames)
        if (sys::EqualsIgnoringCase(value, entry.name))
            return entry.id;
    return std::nullopt;
}

const char* CharSetName(CharSetId id) {
    for (const NamedCharSet& entry : kCharSetNames)
        if (entry.id == id)
            return entry.name;
    return "";
}

void Utf8Check::Feed(std::string_view piece) {
    for (const char byte : piece) {
        const auto c = static_cast<unsigned char>(byte);
        if (broken)
            return;
        if (awaited > 0) {
            if (c < low || c > high) {
                broken = true;
                return;
            }
            low = 0x80;
            high = 0xBF;
            --awaited;
            continue;
        }
        if (c < 0x80)
            continue;
        awaited = ContinuationsAfter(c, low, high);
        if (awaited < 0)
            broken = true;
        multiByte = true;
    }
}

CharSetId Utf8Check::Verdict() const {
    return !broken && awaited == 0 && multiByte ? CharSetId::Utf8 : CharSetId::Latin1;
}

std::optional<CharSetId> DetectCharSet(sys::File& guide) {
    Utf8Check check;
    std::vector<char> piece(65536);
    for (;;) {
        const long got = sys::Read(guide, piece.data(), static_cast<long>(piece.size()));
        if (got < 0 || guide.ReadFailed())
            return std::nullopt;
        if (got == 0)
            break;
        check.Feed(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    }
    if (sys::Seek(guide, 0, sys::OFFSET_BEGINNING) < 0)
        return std::nullopt;
    return check.Verdict();
}

std::optional<CharDecoder> MakeCharDecoder(CharSetId id) {
    CharDecoder decoder;
    decoder.id = id;
    if (id == CharSetId::Utf8) {
        decoder.utf8 = true;
        return decoder;
    }
    if (id == CharSetId::AmigaPl) {
        decoder.bytes = AmigaPlCharacters();
        return decoder;
    }
    const char* iconvName = IconvNameOf(id);
    if (!iconvName)
        return std::nullopt;
    std::optional<std::array<char32_t, 256>> bytes = sys::ByteCharactersOf(iconvName);
    if (!bytes)
        return std::nullopt;
    decoder.bytes = *bytes;
    return decoder;
}

std::size_t DecodeCharAt(const CharDecoder& decoder, std::string_view text, std::size_t pos, char32_t& character) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (!decoder.utf8) {
        character = decoder.bytes[lead];
        if (character == sys::kNoCharacter) {
            character = kReplacement;
            ++decoder.invalid;
        }
        return 1;
    }
    unsigned char low = 0x80, high = 0xBF;
    const int continuations = ContinuationsAfter(lead, low, high);
    if (continuations < 0) {
        character = kReplacement;
        ++decoder.invalid;
        return 1;
    }
    char32_t code = lead & (0x3F >> continuations);
    std::size_t k = pos + 1;
    for (int i = 0; i < continuations; ++i, ++k) {
        const unsigned char c = k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
        if (c < low || c > high) {
            // One replacement for the bytes that began a sequence; the byte that
            // broke it is read afresh.
            character = kReplacement;
            ++decoder.invalid;
            return k - pos;
        }
        low = 0x80;
        high = 0xBF;
        code = (code << 6) | (c & 0x3F);
    }
    character = code;
    return k - pos;
}

bool WriteCharacter(sys::File& page, char32_t character) {
    if (character < 256)
        return sys::FPuts(page, HtmlCharTable()[character]);
    char reference[16];
    std::snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(character));
    return sys::FPuts(page, reference);
}

namespace {

template <typename AsciiWriter>
bool WriteDecoded(sys::File& page, const CharDecoder& decoder, std::string_view text, AsciiWriter writeAscii) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80)
            ++end;
        if (end > pos && !writeAscii(page, text.substr(pos, end - pos)))
            return false;
        if (end == text.size())
            return true;
        char32_t character = 0;
        pos = end + DecodeCharAt(decoder, text, end, character);
        if (!WriteCharacter(page, character))
            return false;
    }
    return true;
}

}  // namespace

bool WriteDecodedText(sys::File& page, const Run& run, std::string_view text) {
    if (!run.charDecoder)
        return WriteHtmlText(page, text);
    return WriteDecoded(page, *run.charDecoder, text,
                        [](sys::File& p, std::string_view ascii) { return WriteHtmlText(p, ascii); });
}

void TellPageWords(const Run& run, std::string_view text) {
    PageWords* words = run.console.words;
    if (!words)
        return;
    if (!run.charDecoder) {
        words->Text(text);
        return;
    }
    // The count of invalid sequences is the writer's: this reading leaves it be.
    const long invalid = run.charDecoder->invalid;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = pos;
        while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80)
            ++end;
        if (end > pos)
            words->Text(text.substr(pos, end - pos));
        if (end == text.size())
            break;
        char32_t character = 0;
        pos = end + DecodeCharAt(*run.charDecoder, text, end, character);
        words->Character(character);
    }
    run.charDecoder->invalid = invalid;
}

bool WriteDecodedMarkupText(sys::File& page, const Run& run, std::string_view text) {
    if (!run.charDecoder)
        return WriteGuideMarkupText(page, text);
    return WriteDecoded(page, *run.charDecoder, text,
                        [](sys::File& p, std::string_view ascii) { return WriteGuideMarkupText(p, ascii); });
}

}  // namespace quirlin
