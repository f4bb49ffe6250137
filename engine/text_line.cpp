#include "engine/text_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/address_scan.h"
#include "engine/char_sets.h"
#include "engine/html_char.h"
#include "engine/inline_commands.h"
#include "engine/page_words.h"
#include "engine/run.h"
#include "system/text_compare.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quirlin {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// What the scan has to decide at a byte, as bits, so that four look-ups are tested
// at once. A stretch of bytes that stop nothing goes to the page in one write: as
// it is when every byte stands for itself, else through the encoder; so ordinary
// text costs a table look-up per byte, and a character reference does not end
// the stretch.
//
// With e-mail detection on, letters and digits are plain too. An e-mail address
// holds an "@" and a ".", and a web prefix inside a run of letters and digits is
// "www." or ends in the ":" that ends the run; so only a run that meets an "@", a
// "." or a ":" can hold an address, and that run is looked at when the scan meets
// the mark, from the letter or digit where it starts. Words without marks, most
// of a text, cost nothing more than the look-up.
enum CharClass : std::uint8_t {
    kPlain = 0,      // stands for itself and starts nothing
    kEncoded = 1,    // written as a character reference; starts nothing
    kBackslash = 2,  // an escape
    kAt = 4,         // an inline command when a "{" follows, else plain (or a run mark)
    kRunMark = 8,    // "." or ":": the text before it may hold an address
    kForeign = 16,   // above 127 in a guide with a character set of its own: decoded
};
constexpr std::uint8_t kStopsStretch = kBackslash | kAt | kRunMark | kForeign;

using ClassTable = std::array<CharClass, 256>;

ClassTable BuildClassTable(bool email, bool web, bool decoded) {
    ClassTable table{};
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<unsigned char>(i);
        const std::string& text = HtmlCharTable()[c];
        if (decoded && c > 127)
            table[c] = kForeign;
        else if (text.size() != 1 || static_cast<unsigned char>(text[0]) != c)
            table[c] = kEncoded;
        else if (c == '\\')
            table[c] = kBackslash;
        else if (c == '@')
            table[c] = kAt;
        else if ((email && c == '.') || (web && (c == '.' || c == ':')))
            table[c] = kRunMark;
        else
            table[c] = kPlain;
    }
    return table;
}

const ClassTable& ClassTableFor(bool email, bool web, bool decoded) {
    static const std::array<ClassTable, 8> tables = {
        BuildClassTable(false, false, false), BuildClassTable(false, true, false),
        BuildClassTable(true, false, false),  BuildClassTable(true, true, false),
        BuildClassTable(false, false, true),  BuildClassTable(false, true, true),
        BuildClassTable(true, false, true),   BuildClassTable(true, true, true)};
    return tables[(decoded ? 4 : 0) + (email ? 2 : 0) + (web ? 1 : 0)];
}

// The state of one line's scan; `pos` is the next byte to convert.
struct TextScan {
    sys::File& page;
    const Run& run;
    std::string_view line;
    long lineNumber;
    std::size_t pos = 0;
    EmailRun emailRun{};
    std::size_t addressAt = npos;   // where a stretch of text ended at an address
    const std::array<HtmlCharSlot, 256>* slots = &HtmlCharSlots();
};

bool Put(sys::File& page, std::string_view text) { return sys::FPuts(page, text); }

bool WriteWebAddress(TextScan& scan) {
    const std::size_t start = scan.pos;
    const std::size_t end = WebAddressEnd(scan.line, start);
    const std::string_view address = scan.line.substr(start, end - start);
    sys::File& page = scan.page;
    if (!Put(page, "<a href=\"") ||
        (sys::HasKeywordAt(scan.line, start, "www.", 4) && !Put(page, "http://")) ||
        !WriteGuideAddress(page, address) || !Put(page, "\">") ||
        !WriteGuideAddress(page, address) || !Put(page, "</a>"))
        return false;
    scan.pos = end;
    return true;
}

// From a letter or digit at `at` (e-mail detection on): the end of the stretch of
// its run in which no address starts, that is the run's end, or the place where an
// e-mail or a web address starts.
std::size_t WordStretchEnd(TextScan& scan, std::size_t at, bool web) {
    if (at >= scan.emailRun.end)
        scan.emailRun = AnalyseEmailRun(scan.line, at);
    const EmailRun& run = scan.emailRun;
    const std::size_t stop = (run.linkAt >= at && run.linkAt < run.end) ? run.linkAt : run.end;
    if (!web)
        return stop;
    return FindWebStart(scan.line, at, stop, run.end);
}

bool WriteMailAddress(TextScan& scan) {
    // Every byte of the run stands for itself: none needs a reference.
    const std::string_view address = scan.line.substr(scan.pos, scan.emailRun.end - scan.pos);
    if (!Put(scan.page, "<a href=\"mailto:") || !Put(scan.page, address) || !Put(scan.page, "\">") ||
        !Put(scan.page, address) || !Put(scan.page, "</a>"))
        return false;
    scan.pos = scan.emailRun.end;
    return true;
}

// The two forms of the block test, written into the scan's loop wherever they
// are used: a call for every sixteen bytes would cost much of what the test saves.
[[gnu::always_inline]] inline unsigned LookMaskPlain(const unsigned char* block, bool dotMarks, bool colonMarks) {
    unsigned mask = 0;
    for (unsigned k = 0; k < 16; ++k) {
        const unsigned char c = block[k];
        const bool look = (c < 32 && c != '\n') || c > 127 || c == '"' || c == '&' || c == '<' || c == '>' ||
                          c == '\\' || c == '@' || (dotMarks && c == '.') || (colonMarks && c == ':');
        mask |= static_cast<unsigned>(look) << k;
    }
    return mask;
}

#ifdef __SSE2__
[[gnu::always_inline]] inline unsigned LookMaskSse2(const unsigned char* block, bool dotMarks, bool colonMarks) {
    // The bytes below 32 and above 127 are those below 32 in one signed
    // comparison. A mark that is not wanted is tested as "@" once more.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    __m128i found = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmplt_epi8(v, _mm_set1_epi8(' ')));
    found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
    found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
    found = _mm_or_si128(found,
                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('@'))));
    const __m128i dot = _mm_set1_epi8(dotMarks ? '.' : '@'), colon = _mm_set1_epi8(colonMarks ? ':' : '@');
    found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(v, dot), _mm_cmpeq_epi8(v, colon)));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}
#endif

// The form the scan uses: SSE2 where the machine has it.
[[gnu::always_inline]] inline unsigned LookMask(const unsigned char* block, bool dotMarks, bool colonMarks) {
#ifdef __SSE2__
    return LookMaskSse2(block, dotMarks, colonMarks);
#else
    return LookMaskPlain(block, dotMarks, colonMarks);
#endif
}

}  // namespace

unsigned StretchLookMaskPlain(const unsigned char* block, bool dotMarks, bool colonMarks) {
    return LookMaskPlain(block, dotMarks, colonMarks);
}

#ifdef __SSE2__
unsigned StretchLookMaskSse2(const unsigned char* block, bool dotMarks, bool colonMarks) {
    return LookMaskSse2(block, dotMarks, colonMarks);
}
#endif

namespace {

// Brings a cursor that stands for line position `from` to position `to`. The
// bytes passed over without looking (the rest of an e-mail run, a mark) all stand
// for themselves and are copied. A stretch found to end before `from`, where an
// address starts, gives back what it wrote of the address: its letters, digits,
// "_", "-" and the marks of a web prefix, one byte each.
char* MoveCursor(char* out, std::string_view line, std::size_t from, std::size_t to) {
    if (to < from)
        return out - (from - to);
    std::memcpy(out, line.data() + from, to - from);
    return out + (to - from);
}

// Text from scan.pos up to the next byte that needs a decision, or to where an
// address starts (scan.addressAt then marks it); returns where the stretch ends.
//
// Direct: the text goes into the page's buffer at `out` as it is passed, without
// a second look; the caller has made sure that the rest of the line fits there at
// a whole slot for every byte. Otherwise it is only scanned, and `seen` tells
// whether the stretch needs the encoder. The decisions are the same either way.
template <bool kDirect>
std::size_t ScanStretch(TextScan& scan, const ClassTable& classes, bool email, bool web, char*& out,
                        std::uint8_t& seen) {
    const std::string_view line = scan.line;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    [[maybe_unused]] const auto& slots = *scan.slots;
    [[maybe_unused]] const bool dotMarks = email || web;
    std::size_t j = scan.pos;
    for (;;) {
        if constexpr (kDirect) {
            // Sixteen bytes to a test: every byte that the block test does not
            // pick is plain. The sixteen are stored at once, and the cursor moves
            // on by those before the first byte picked; the class table has the
            // last word on that byte.
            while (j + 16 <= n) {
                const unsigned mask = LookMask(bytes + j, dotMarks, web);
                std::memcpy(out, bytes + j, 16);
                if (mask == 0) {
                    out += 16;
                    j += 16;
                    continue;
                }
                const auto plain = static_cast<std::size_t>(std::countr_zero(mask));
                out += plain;
                j += plain;
                if (classes[bytes[j]] & kStopsStretch)
                    break;
                out = PlaceHtmlChar(out, slots, bytes[j]);
                ++j;
            }
        }
        // Four look-ups to a test while the line lasts: most bytes stop nothing.
        while (j + 4 <= n) {
            const std::uint8_t four =
                classes[bytes[j]] | classes[bytes[j + 1]] | classes[bytes[j + 2]] | classes[bytes[j + 3]];
            if (four & kStopsStretch)
                break;
            if constexpr (kDirect) {
                if (four == kPlain) {   // as most are: the four bytes stand for themselves
                    std::memcpy(out, bytes + j, 4);
                    out += 4;
                } else {
                    out = PlaceHtmlChar(out, slots, bytes[j]);
                    out = PlaceHtmlChar(out, slots, bytes[j + 1]);
                    out = PlaceHtmlChar(out, slots, bytes[j + 2]);
                    out = PlaceHtmlChar(out, slots, bytes[j + 3]);
                }
            } else {
                seen |= four;
            }
            j += 4;
        }
        while (j < n && !(classes[bytes[j]] & kStopsStretch)) {
            if constexpr (kDirect)
                out = PlaceHtmlChar(out, slots, bytes[j]);
            else
                seen |= classes[bytes[j]];
            ++j;
        }
        if (j == n)
            return j;
        const CharClass mark = classes[bytes[j]];
        if (mark == kBackslash || mark == kForeign || (mark == kAt && IsCommandStart(line, j)))
            return j;
        std::size_t to = j + 1;   // past the mark, which stands for itself
        bool stops = false;
        if (mark == kRunMark && !email) {
            const std::size_t start = WebStartBeforeMark(line, scan.pos, j);
            if (start < j) {
                to = scan.addressAt = start;
                stops = true;
            }
        } else if (email) {
            const std::size_t at = RunStartBefore(line, scan.pos, j);
            if (at < j) {   // a run of letters and digits reaches the mark
                const std::size_t stretchEnd = WordStretchEnd(scan, at, web);
                if (stretchEnd < scan.emailRun.end) {
                    to = scan.addressAt = stretchEnd;
                    stops = true;
                } else {
                    to = std::max(stretchEnd, j + 1);   // a ":" ends the run without being in it
                }
            }
        }
        if constexpr (kDirect)
            out = MoveCursor(out, line, j, to);
        j = to;
        if (stops)
            return j;
    }
}

}  // namespace

bool ConvertTextLine(sys::File& page, const Run& run, std::string_view line, long lineNumber) {
    std::size_t openLinkAt = npos;
    if (!ConvertTextLine(page, run, line, lineNumber, openLinkAt))
        return false;
    return openLinkAt == npos || WriteUnclosedLink(page, run, line.substr(openLinkAt), lineNumber);
}

bool WriteUnclosedLink(sys::File& page, const Run& run, std::string_view command, long lineNumber) {
    if (!WriteHtmlText(page, command))
        return false;
    if (!run.options.NOWARN)
        WriteConsole(run, sys::Format("Line %ld: WARNING: Unclosed link command written as text!\n", lineNumber));
    return true;
}

bool ConvertTextLine(sys::File& page, const Run& run, std::string_view line, long lineNumber,
                     std::size_t& openLinkAt) {
    openLinkAt = npos;
    if (run.options.SMARTWRAP && line.size() <= 1 && !Put(page, "<br>"))
        return false;
    return ConvertBodyText(page, run, line, lineNumber, openLinkAt);
}

bool ConvertBodyText(sys::File& page, const Run& run, std::string_view line, long lineNumber) {
    std::size_t openLinkAt = npos;
    if (!ConvertBodyText(page, run, line, lineNumber, openLinkAt))
        return false;
    return openLinkAt == npos || WriteUnclosedLink(page, run, line.substr(openLinkAt), lineNumber);
}

bool ConvertBodyText(sys::File& page, const Run& run, std::string_view line, long lineNumber,
                     std::size_t& openLinkAt) {
    openLinkAt = npos;
    const OptionSet& options = run.options;
    const bool email = !options.NOEMAIL;
    const bool web = !options.NOLINKS;
    const ClassTable& classes = ClassTableFor(email, web, run.charDecoder != nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    TextScan scan{page, run, line, lineNumber};
    PageWords* const words = run.console.words;

    while (scan.pos < n) {
        const std::size_t stretchFrom = scan.pos;
        // Straight into the buffer when the rest of the line fits there at the
        // longest text for every byte, as it nearly always does: a stretch then
        // costs no test of the room and no second pass. Either way the page gets
        // the same bytes with the same flushes, as no stretch that goes direct
        // would have filled the buffer.
        const std::size_t room = sys::OutputRoom(page);
        std::uint8_t seen = kPlain;
        if (!page.Failed() && room > 0 && n - scan.pos <= (room - 1) / sizeof(HtmlCharSlot::text)) {
            char* out = sys::OutputCursor(page);
            scan.pos = ScanStretch<true>(scan, classes, email, web, out, seen);
            sys::SetOutputCursor(page, out);
        } else {
            char* unused = nullptr;
            const std::size_t j = ScanStretch<false>(scan, classes, email, web, unused, seen);
            if (j > scan.pos) {
                const std::string_view stretch = line.substr(scan.pos, j - scan.pos);
                if (seen == kPlain ? !Put(page, stretch) : !WriteHtmlText(page, stretch))
                    return false;
                scan.pos = j;
            }
        }
        if (words && scan.pos > stretchFrom)
            words->Text(line.substr(stretchFrom, scan.pos - stretchFrom));
        if (scan.pos == n)
            break;
        if (scan.pos == scan.addressAt) {
            const std::size_t addressFrom = scan.pos;
            if (!(scan.pos == scan.emailRun.linkAt ? WriteMailAddress(scan) : WriteWebAddress(scan)))
                return false;
            if (words)
                words->Text(line.substr(addressFrom, scan.pos - addressFrom));
            continue;
        }

        const unsigned char c = bytes[scan.pos];
        switch (classes[c]) {
        case kBackslash:
            // "\@" and "\\" stand for the second character; any other backslash is dropped.
            if (scan.pos + 1 < n && (line[scan.pos + 1] == '@' || line[scan.pos + 1] == '\\')) {
                if (!WriteHtmlChar(page, bytes[scan.pos + 1]))
                    return false;
                if (words)
                    words->Text(line.substr(scan.pos + 1, 1));
                scan.pos += 2;
            } else {
                ++scan.pos;
            }
            break;
        case kForeign: {
            char32_t character = 0;
            const std::size_t length = DecodeCharAt(*run.charDecoder, line, scan.pos, character);
            if (!WriteCharacter(page, character))
                return false;
            if (words)
                words->Character(character);
            scan.pos += length;
            break;
        }
        case kAt: {
            const CommandOutcome command = ConvertInlineCommand(page, run, line, lineNumber, scan.pos);
            switch (command.step) {
            case CommandStep::GoOn:
                scan.pos = command.next;
                break;
            case CommandStep::LineDone:
                return true;
            case CommandStep::LinkOpen:
                openLinkAt = scan.pos;
                return true;
            case CommandStep::Failed:
                return false;
            }
            break;
        }
        default:  // taken by the stretch above; kept for completeness
            if (!WriteHtmlChar(page, c))
                return false;
            if (words)
                words->Text(line.substr(scan.pos, 1));
            ++scan.pos;
            break;
        }
    }
    return true;
}

}  // namespace quirlin
