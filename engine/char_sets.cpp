#include "engine/char_sets.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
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
    {"ISO8859-2", CharSetId::Latin2},         {"AmigaPL", CharSetId::AmigaPl},
    {"AMIGA-PL", CharSetId::AmigaPl},         {"Windows-1250", CharSetId::Windows1250},
    {"CP1250", CharSetId::Windows1250},       {"Windows-1251", CharSetId::Windows1251},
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

namespace {

using ByteCounts = std::array<std::uint64_t, 128>;
using ByteTable = std::array<char32_t, 256>;

// The nine letters of Polish beyond ASCII, capital and small: Ą Ć Ę Ł Ń Ó Ś Ź Ż.
constexpr struct {
    char32_t capital, small;
} kPolishLetters[] = {{0x0104, 0x0105}, {0x0106, 0x0107}, {0x0118, 0x0119}, {0x0141, 0x0142}, {0x0143, 0x0144},
                      {0x00D3, 0x00F3}, {0x015A, 0x015B}, {0x0179, 0x017A}, {0x017B, 0x017C}};

// Which of the Polish letters a character is, either case; -1 for none.
int PolishLetterOf(char32_t c) {
    for (int k = 0; k < 9; ++k)
        if (c == kPolishLetters[k].capital || c == kPolishLetters[k].small)
            return k;
    return -1;
}

// A letter of the Latin script: those of ISO-8859-1 and Latin Extended-A and -B.
bool IsLatinLetter(char32_t c) {
    return (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7) || c == 0x00AA || c == 0x00B5 || c == 0x00BA;
}

bool IsCyrillicLetter(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }

// The characters of the bytes 0-255 in a single-byte set we read; nothing when
// the C library lacks it. Asked of iconv once a process, as a collection
// surveys every guide.
const std::optional<ByteTable>& TableOf(CharSetId id) {
    static const auto tables = [] {
        std::array<std::optional<ByteTable>, static_cast<std::size_t>(CharSetId::Koi8R) + 1> made;
        for (const CharSetId set : {CharSetId::Latin2, CharSetId::AmigaPl, CharSetId::Windows1250,
                                    CharSetId::Windows1251, CharSetId::Latin5Cyrillic, CharSetId::Koi8R})
            if (std::optional<CharDecoder> decoder = MakeCharDecoder(set))
                made[static_cast<std::size_t>(set)] = decoder->bytes;
        return made;
    }();
    return tables[static_cast<std::size_t>(id)];
}

// The bytes above 127 of the guide that are, in the set, characters the test takes.
template <typename Test>
std::uint64_t CountWhere(const ByteCounts& counts, const ByteTable& table, Test test) {
    std::uint64_t n = 0;
    for (int b = 0; b < 128; ++b)
        if (counts[static_cast<std::size_t>(b)] != 0 && test(table[static_cast<std::size_t>(b + 128)]))
            n += counts[static_cast<std::size_t>(b)];
    return n;
}

// The set of the three that can hold Polish in which the guide reads as Polish
// text; nothing when it reads so in none.
std::optional<CharSetId> PolishSet(const ByteCounts& counts) {
    std::optional<CharSetId> best;
    std::uint64_t bestPolish = 0;
    for (const CharSetId id : {CharSetId::Latin2, CharSetId::Windows1250, CharSetId::AmigaPl}) {
        const std::optional<ByteTable>& table = TableOf(id);
        if (!table)
            continue;
        std::uint64_t polish = 0, letters = 0;
        unsigned kinds = 0;
        for (int b = 0; b < 128; ++b) {
            const std::uint64_t n = counts[static_cast<std::size_t>(b)];
            const char32_t c = (*table)[static_cast<std::size_t>(b + 128)];
            if (n == 0)
                continue;
            const int letter = PolishLetterOf(c);
            if (letter >= 0) {
                polish += n;
                kinds |= 1u << letter;
            }
            if (letter >= 0 || IsLatinLetter(c))
                letters += n;
        }
        if (std::popcount(kinds) >= 4 && polish * 5 >= letters * 4 && polish > bestPolish) {
            best = id;
            bestPolish = polish;
        }
    }
    return best;
}

// The set of ours that libuchardet's name stands for, among those it may choose.
std::optional<CharSetId> GuessedSet(const std::string& name) {
    constexpr NamedCharSet kGuessed[] = {
        {"WINDOWS-1251", CharSetId::Windows1251}, {"KOI8-R", CharSetId::Koi8R},
        {"ISO-8859-5", CharSetId::Latin5Cyrillic}, {"ISO-8859-2", CharSetId::Latin2},
        {"WINDOWS-1250", CharSetId::Windows1250},
    };
    for (const NamedCharSet& entry : kGuessed)
        if (sys::EqualsIgnoringCase(name, entry.name))
            return entry.id;
    return std::nullopt;
}

// How far from a byte above 127 the sample takes its line, either way.
constexpr std::size_t kLineReach = 1024;

}  // namespace

void CharSetSurvey::Feed(std::string_view piece) {
    utf8.Feed(piece);
    const char* p = piece.data();
    const std::size_t n = piece.size();
    std::size_t sampledTo = 0;
    std::size_t i = 0;
    while (i < n) {
        // ASCII eight bytes to a test.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        ++highBytes[c - 0x80u];
        if (i > 0 ? static_cast<unsigned char>(p[i - 1]) >= 0x80 : lastWasHigh)
            ++highAfterHigh;
        if (i >= sampledTo && sample.size() < kSampleBytes) {
            // The line around the byte, as far as this piece and the reach go.
            std::size_t from = i;
            const std::size_t lowest = std::max(sampledTo, i > kLineReach ? i - kLineReach : 0);
            while (from > lowest && p[from - 1] != '\n')
                --from;
            const std::size_t reach = std::min(n - i, kLineReach);
            const void* feed = std::memchr(p + i, '\n', reach);
            std::size_t to = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - p) + 1 : i + reach;
            to = std::min(to, from + (kSampleBytes - sample.size()));
            sample.append(p + from, to - from);
            if (sample.back() != '\n')
                sample.push_back('\n');
            sampledTo = std::max(to, i + 1);
        }
        ++i;
    }
    if (n > 0)
        lastWasHigh = static_cast<unsigned char>(p[n - 1]) >= 0x80;
}

CharSetId CharSetSurvey::Verdict(std::string (*guess)(std::string_view)) const {
    if (utf8.Verdict() == CharSetId::Utf8)
        return CharSetId::Utf8;
    std::uint64_t high = 0;
    for (const std::uint64_t n : highBytes)
        high += n;
    if (high < kFewestHighBytes)
        return CharSetId::Latin1;
    if (const std::optional<CharSetId> polish = PolishSet(highBytes))
        return *polish;

    // Whether the guide's letters bear out a guess of the set: Cyrillic words
    // (of a dozen letters at least, not a rule drawn in one byte), or letters of
    // its own where a Central European set differs from ISO-8859-1.
    const auto distinct = std::count_if(highBytes.begin(), highBytes.end(), [](std::uint64_t n) { return n != 0; });
    const bool cyrillicWords = highAfterHigh * 2 >= high && distinct >= 12;
    const auto borne = [&](CharSetId id, const ByteTable& table) {
        if (id == CharSetId::Latin2 || id == CharSetId::Windows1250) {
            const std::uint64_t own = CountWhere(highBytes, table, [](char32_t c) { return c > 0xFF && IsLatinLetter(c); });
            return own >= 2 && own * 40 >= CountWhere(highBytes, table, IsLatinLetter);
        }
        return cyrillicWords && CountWhere(highBytes, table, IsCyrillicLetter) * 2 >= high;
    };
    // The guess reads the sample through; spared where no answer could stand.
    bool couldStand = cyrillicWords;
    for (const CharSetId id : {CharSetId::Latin2, CharSetId::Windows1250}) {
        if (couldStand)
            break;
        const std::optional<ByteTable>& table = TableOf(id);
        couldStand = table && borne(id, *table);
    }
    if (!couldStand)
        return CharSetId::Latin1;
    const std::optional<CharSetId> guessed = GuessedSet(guess(sample));
    if (!guessed || !TableOf(*guessed))
        return CharSetId::Latin1;
    return borne(*guessed, *TableOf(*guessed)) ? *guessed : CharSetId::Latin1;
}

std::optional<CharSetId> DetectCharSet(sys::File& guide) {
    CharSetSurvey check;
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

const CharDecoder* SharedCharDecoder(CharSetId id) {
    static const auto decoders = [] {
        std::array<std::optional<CharDecoder>, static_cast<std::size_t>(CharSetId::Koi8R) + 1> made;
        for (std::size_t k = 0; k < made.size(); ++k) {
            const CharSetId set = static_cast<CharSetId>(k);
            if (set != CharSetId::Latin1 && set != CharSetId::Auto)
                made[k] = MakeCharDecoder(set);
        }
        return made;
    }();
    const std::size_t k = static_cast<std::size_t>(id);
    return k < decoders.size() && decoders[k] ? &*decoders[k] : nullptr;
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

std::size_t DecodeCharAt(const CharDecoder& decoder, std::string_view text, std::size_t pos, char32_t& character,
                         long& invalid) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (!decoder.utf8) {
        character = decoder.bytes[lead];
        if (character == sys::kNoCharacter) {
            character = kReplacement;
            ++invalid;
        }
        return 1;
    }
    unsigned char low = 0x80, high = 0xBF;
    const int continuations = ContinuationsAfter(lead, low, high);
    if (continuations < 0) {
        character = kReplacement;
        ++invalid;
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
            ++invalid;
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
bool WriteDecoded(sys::File& page, const CharDecoder& decoder, long& invalid, std::string_view text,
                  AsciiWriter writeAscii) {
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
        pos = end + DecodeCharAt(decoder, text, end, character, invalid);
        if (!WriteCharacter(page, character))
            return false;
    }
    return true;
}

}  // namespace

bool WriteDecodedText(sys::File& page, const Run& run, RunChanges& changes, std::string_view text) {
    if (!run.charDecoder)
        return WriteHtmlText(page, text);
    return WriteDecoded(page, *run.charDecoder, changes.invalidCharacters, text,
                        [](sys::File& p, std::string_view ascii) { return WriteHtmlText(p, ascii); });
}

void TellPageWords(const Run& run, long line, std::string_view text) {
    if (!run.console.listener)
        return;
    if (!run.charDecoder) {
        TellText(run, line, text);
        return;
    }
    // A count of its own: the invalid sequences are the writer's to count.
    long invalid = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = pos;
        while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80)
            ++end;
        if (end > pos)
            TellText(run, line, text.substr(pos, end - pos));
        if (end == text.size())
            break;
        char32_t character = 0;
        pos = end + DecodeCharAt(*run.charDecoder, text, end, character, invalid);
        TellCharacter(run, line, character);
    }
}

bool WriteDecodedMarkupText(sys::File& page, const Run& run, RunChanges& changes, std::string_view text) {
    if (!run.charDecoder)
        return WriteGuideMarkupText(page, text);
    return WriteDecoded(page, *run.charDecoder, changes.invalidCharacters, text,
                        [](sys::File& p, std::string_view ascii) { return WriteGuideMarkupText(p, ascii); });
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace quirlin
