#include "engine/text_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/html_char.h"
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
};
constexpr std::uint8_t kStopsStretch = kBackslash | kAt | kRunMark;

using ClassTable = std::array<CharClass, 256>;

bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

ClassTable BuildClassTable(bool email, bool web) {
    ClassTable table{};
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<unsigned char>(i);
        const std::string& text = HtmlCharTable()[c];
        if (text.size() != 1 || static_cast<unsigned char>(text[0]) != c)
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

const ClassTable& ClassTableFor(bool email, bool web) {
    static const std::array<ClassTable, 4> tables = {
        BuildClassTable(false, false), BuildClassTable(false, true),
        BuildClassTable(true, false), BuildClassTable(true, true)};
    return tables[(email ? 2 : 0) + (web ? 1 : 0)];
}

/// The keyword test over a view: the text at `pos` holds at least `length`
/// characters and they equal the keyword regardless of the case of A-Z.
bool HasKeywordAt(std::string_view line, std::size_t pos, const char* keyword, std::size_t length) {
    return pos <= line.size() && line.size() - pos >= length &&
           sys::Strnicmp(line.data() + pos, keyword, length) == 0;
}

// The address prefixes, each compared over its full length: "ftp://", "gopher:",
// "http://", "https://", "mailto:", "news:", "nntp:", "telnet:" and "www.".
bool StartsWebAddress(std::string_view line, std::size_t pos) {
    // Every prefix is at least four characters long.
    if (line.size() - pos < 4)
        return false;
    switch (sys::FoldAscii(static_cast<unsigned char>(line[pos]))) {
    case 'f': return HasKeywordAt(line, pos, "ftp://", 6);
    case 'g': return HasKeywordAt(line, pos, "gopher:", 7);
    case 'h': return HasKeywordAt(line, pos, "http://", 7) || HasKeywordAt(line, pos, "https://", 8);
    case 'm': return HasKeywordAt(line, pos, "mailto:", 7);
    case 'n': return HasKeywordAt(line, pos, "news:", 5) || HasKeywordAt(line, pos, "nntp:", 5);
    case 't': return HasKeywordAt(line, pos, "telnet:", 7);
    case 'w': return HasKeywordAt(line, pos, "www.", 4);
    default: return false;
    }
}

bool IsCommandStart(std::string_view line, std::size_t pos) {
    return line[pos] == '@' && pos + 1 < line.size() && line[pos + 1] == '{';
}

/// Where a web address that starts at `pos` ends: at the first NUL, blank, line
/// feed or ")", or at an inline command. A tab does not end it.
std::size_t WebAddressEnd(std::string_view line, std::size_t pos) {
    std::size_t end = pos;
    for (; end < line.size(); ++end) {
        const char c = line[end];
        if (c == '\0' || c == ' ' || c == '\n' || c == ')' || IsCommandStart(line, end))
            break;
    }
    return end;
}

// An e-mail run: the longest stretch of letters, digits, "@", ".", "_" and "-"
// (cut before an inline command). Detection is retried at every letter or digit
// inside a run that failed, and each retry sees the same run end. It can succeed
// only where exactly one "@" lies ahead, that is after the last but one "@" of the
// run and before the last; the run's tail after its last "@" is the same for every
// such start; and the count of letters, digits, "_" and "-" only falls as the
// start moves on. So the first letter or digit after the last but one "@" is the
// one start from which the run can be an address, and it is found once per run.
struct EmailRun {
    std::size_t end = 0;          // the run is [start, end)
    std::size_t linkAt = npos;    // the start inside it from which it is an address
};

// The e-mail alphabet by role: the letters, digits, "_" and "-" that count
// towards an address's length, and the "@" and "." that shape it.
enum EmailRole : std::uint8_t { kNotEmail, kEmailWord, kEmailAt, kEmailDot };

constexpr std::array<EmailRole, 256> kEmailRoles = [] {
    std::array<EmailRole, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '@')
            table[c] = kEmailAt;
        else if (u == '.')
            table[c] = kEmailDot;
        else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                 u == '-')
            table[c] = kEmailWord;
    }
    return table;
}();

EmailRun AnalyseEmailRun(std::string_view line, std::size_t start) {
    EmailRun run;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    std::size_t lastAt = npos, secondLastAt = npos, lastDot = npos;
    std::size_t dotsAfterAt = 0;
    // Letters, digits, "_" and "-" so far, and before each of the last two "@",
    // so that the count from any start is known without a second look at the run.
    std::size_t words = 0, wordsBeforeLastAt = 0, wordsBeforeSecondLastAt = 0;
    std::size_t end = start;
    for (;;) {
        const std::size_t segment = end;
        while (end < n && kEmailRoles[bytes[end]] == kEmailWord)
            ++end;
        words += end - segment;
        if (end == n)
            break;
        const EmailRole role = kEmailRoles[bytes[end]];
        if (role == kEmailAt) {
            if (IsCommandStart(line, end))
                break;
            secondLastAt = lastAt;
            wordsBeforeSecondLastAt = wordsBeforeLastAt;
            lastAt = end;
            wordsBeforeLastAt = words;
            dotsAfterAt = 0;
        } else if (role == kEmailDot) {
            lastDot = end;
            ++dotsAfterAt;
        } else {
            break;
        }
        ++end;
    }
    run.end = end;
    if (lastAt == npos || dotsAfterAt == 0)
        return run;
    const std::size_t finalSegment = end - lastDot - 1;
    if (finalSegment < 2 || finalSegment > 4)
        return run;
    std::size_t from = secondLastAt == npos ? start : secondLastAt + 1;
    std::size_t wordsBeforeFrom = secondLastAt == npos ? 0 : wordsBeforeSecondLastAt;
    while (from < lastAt && !IsAsciiLetterOrDigit(bytes[from])) {
        if (kEmailRoles[bytes[from]] == kEmailWord)
            ++wordsBeforeFrom;
        ++from;
    }
    if (from >= lastAt)
        return run;
    if (words - wordsBeforeFrom > 6)
        run.linkAt = from;
    return run;
}

// The first place in [at, stop) of an e-mail run ending at runEnd where a web
// address starts, or stop. Every prefix but "www." ends in a ":", which no run
// holds, so such a prefix inside a run ends where the run does, three to six
// characters before its end; "www." can stand anywhere in a run, and is found by
// its ".". So each character of the run is looked at once, not tried as a start.
std::size_t FindWebStart(std::string_view line, std::size_t at, std::size_t stop, std::size_t runEnd) {
    std::size_t first = stop;
    const std::size_t dotLimit = std::min(stop + 3, runEnd);
    for (std::size_t d = at + 3; d < dotLimit; ++d) {
        if (line[d] == '.' && HasKeywordAt(line, d - 3, "www.", 4)) {
            first = d - 3;
            break;
        }
    }
    if (runEnd < line.size() && line[runEnd] == ':') {
        for (std::size_t length = 6; length >= 3; --length) {
            if (runEnd < at + length)
                continue;
            const std::size_t k = runEnd - length;
            if (k < first && StartsWebAddress(line, k))
                return k;
        }
    }
    return first;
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

enum class Step { GoOn, LineDone, Failed };

bool Put(sys::File& page, std::string_view text) { return sys::FPuts(page, text); }

bool WriteWebAddress(TextScan& scan) {
    const std::size_t start = scan.pos;
    const std::size_t end = WebAddressEnd(scan.line, start);
    const std::string_view address = scan.line.substr(start, end - start);
    sys::File& page = scan.page;
    if (!Put(page, "<a href=\"") ||
        (HasKeywordAt(scan.line, start, "www.", 4) && !Put(page, "http://")) ||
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

// The first letter or digit of the run that reaches the mark at `mark`: the run is
// the letters, digits, "_" and "-" right before it, not reaching back past `from`
// (the first byte not yet written). `mark` when there is none.
std::size_t RunStartBefore(std::string_view line, std::size_t from, std::size_t mark) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    std::size_t start = mark;
    while (start > from && kEmailRoles[bytes[start - 1]] == kEmailWord)
        --start;
    while (start < mark && !IsAsciiLetterOrDigit(bytes[start]))
        ++start;
    return start;
}

// With e-mail detection off: where a web prefix that reaches the mark (its "."
// or ":") at `mark` starts, not before `from`; `mark` when none does. "www."
// starts three characters before its "."; the others three to six before their
// ":". A prefix that started earlier would hold the mark among its letters, and
// none does, so the first mark that completes a prefix finds the first prefix.
std::size_t WebStartBeforeMark(std::string_view line, std::size_t from, std::size_t mark) {
    const std::size_t shortest = 3, longest = line[mark] == ':' ? 6 : 3;
    for (std::size_t length = longest; length >= shortest; --length)
        if (mark >= from + length && StartsWebAddress(line, mark - length))
            return mark - length;
    return mark;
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

// The stem of a node link: A-Z lowered, blanks and colons made "_", then trailing
// "_" dropped and after them one trailing double quote. Any length is taken.
bool WriteLinkStem(sys::File& page, std::string_view name) {
    std::size_t end = name.size();
    while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == ':' || name[end - 1] == '_'))
        --end;
    if (end > 0 && name[end - 1] == '"')
        --end;
    char chunk[256];
    std::size_t used = 0;
    for (std::size_t k = 0; k < end; ++k) {
        char c = name[k];
        if (c == ' ' || c == ':')
            c = '_';
        else
            c = static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
        chunk[used++] = c;
        if (used == sizeof chunk || k + 1 == end) {
            if (!WriteGuideAddress(page, std::string_view(chunk, used)))
                return false;
            used = 0;
        }
    }
    return true;
}

// Where a node name or a command word that starts at `from` ends: at `a`, `b` or
// a NUL. A NUL is text in a line, written as a reference, but no name holds one:
// node lines end their names there too, so a link names the page its node gets.
std::size_t FindAny(std::string_view line, std::size_t from, char a, char b) {
    for (std::size_t k = from; k < line.size(); ++k)
        if (line[k] == a || line[k] == b || line[k] == '\0')
            return k;
    return line.size();
}

// "@{" and a double quote at scan.pos: a node link, or another command word whose
// label is kept underlined.
Step ConvertLinkCommand(TextScan& scan) {
    const std::string_view line = scan.line;
    const std::size_t n = line.size();
    const std::size_t labelStart = scan.pos + 3;
    const std::size_t labelEnd = line.find('"', labelStart);
    if (labelEnd == npos)
        return Step::Failed;
    const std::string_view label = line.substr(labelStart, labelEnd - labelStart);
    std::size_t p = labelEnd + 1;
    while (p < n && (line[p] == ' ' || line[p] == ',' || line[p] == '\t'))
        ++p;
    if (p == n)
        return Step::Failed;
    sys::File& page = scan.page;

    if (HasKeywordAt(line, p, "link", 4)) {
        p += 4;
        while (p < n && line[p] == ' ')
            ++p;
        if (p == n)
            return Step::Failed;
        std::size_t nameStart = p, nameEnd;
        if (line[p] == '"') {
            nameStart = p + 1;
            nameEnd = FindAny(line, nameStart, '"', '}');
        } else {
            nameEnd = FindAny(line, nameStart, ' ', '}');
        }
        const std::size_t close = line.find('}', nameEnd);
        if (close == npos)
            return Step::Failed;
        const OptionSet& options = scan.run.options;
        if (!Put(page, "<a href=\"") || (options.LINKADD && !Put(page, options.LINKADD)) ||
            !WriteLinkStem(page, line.substr(nameStart, nameEnd - nameStart)) ||
            !Put(page, options.MSDOS ? ".htm\">" : ".html\">") || !WriteHtmlText(page, label) ||
            !Put(page, "</a>"))
            return Step::Failed;
        scan.pos = close + 1;
        return Step::GoOn;
    }

    if (!Put(page, "<u>") || !WriteHtmlText(page, label) || !Put(page, "</u>"))
        return Step::Failed;
    if (!scan.run.options.NOWARN) {
        const std::size_t wordEnd = FindAny(line, p, ' ', '}');
        std::string warning = sys::Format("Line %ld: WARNING: '", scan.lineNumber);
        warning.append(line.substr(p, wordEnd - p));
        warning += "' command skipped!\n";
        WriteConsole(scan.run, warning);
    }
    const std::size_t close = line.find('}', p);
    if (close == npos)
        return Step::LineDone;
    scan.pos = close + 1;
    return Step::GoOn;
}

struct AttributeCommand {
    std::string_view word;   // with its closing brace
    std::size_t compared;    // the characters the test looks at
    std::string_view html;
};

// Sorted by the first letter, so that each letter's rows are one range; no two
// rows of a letter match the same text.
constexpr AttributeCommand kAttributeCommands[] = {
    {"b}", 2, "<b>"},
    {"body}", 3, "</pre>"},
    {"code}", 3, "<pre>"},
    {"i}", 2, "<i>"},
    {"jcenter}", 3, "<p align=\"center\">"},
    {"jleft}", 3, "<p align=\"left\">"},
    {"jright}", 3, "<p align=\"right\">"},
    {"line}", 3, "<br>"},
    {"par}", 3, "<p>"},
    {"plain}", 3, "</b></i></u>"},
    {"ub}", 3, "</b>"},
    {"ui}", 3, "</i>"},
    {"u}", 2, "<u>"},
    {"uu}", 3, "</u>"},
};

struct RowRange {
    std::uint8_t begin = 0, end = 0;
};

// For each letter a-z, the rows whose word begins with it: a command is told by
// one look-up and a test or two, not by a walk of the table.
constexpr std::array<RowRange, 26> kAttributeRowsByLetter = [] {
    std::array<RowRange, 26> ranges{};
    const auto count = static_cast<std::uint8_t>(std::size(kAttributeCommands));
    for (std::uint8_t row = 0; row < count; ++row) {
        RowRange& range = ranges[static_cast<std::size_t>(kAttributeCommands[row].word[0] - 'a')];
        if (range.begin == range.end)
            range.begin = row;
        range.end = static_cast<std::uint8_t>(row + 1);
    }
    return ranges;
}();

struct Pen {
    std::string_view name;   // with its closing brace
    std::string_view html;   // its colour and its style class, for browsers with and without CSS
};

constexpr Pen kPens[] = {
    {"text}", "<font color=\"#000000\" class=\"agtext\">"},
    {"shine}", "<font color=\"#ffffff\" class=\"agshine\">"},
    {"shadow}", "<font color=\"#000000\" class=\"agshadow\">"},
    {"fill}", "<font color=\"#3864a0\" class=\"agfill\">"},
    {"filltext}", "<font color=\"#000000\" class=\"agfilltext\">"},
    {"background}", "<font color=\"#949494\" class=\"agbackground\">"},
    {"highlight}", "<font color=\"#ffffff\" class=\"aghighlight\">"},
};

// Skips an unrecognised command up to and including its "}".
Step SkipCommand(TextScan& scan, std::size_t from) {
    const std::size_t close = scan.line.find('}', from);
    if (close == npos)
        return Step::LineDone;
    scan.pos = close + 1;
    return Step::GoOn;
}

// "@{" and anything but a double quote at scan.pos.
Step ConvertAttributeCommand(TextScan& scan) {
    const std::string_view line = scan.line;
    const std::size_t text = scan.pos + 2;
    const unsigned char first = text < line.size() ? sys::FoldAscii(static_cast<unsigned char>(line[text])) : 0;
    if (first >= 'a' && first <= 'z') {
        const RowRange rows = kAttributeRowsByLetter[first - 'a'];
        for (std::size_t row = rows.begin; row < rows.end; ++row) {
            const AttributeCommand& command = kAttributeCommands[row];
            if (HasKeywordAt(line, text, command.word.data(), command.compared)) {
                if (!Put(scan.page, command.html))
                    return Step::Failed;
                // The longer words are known by three letters, but the whole word is skipped.
                scan.pos = std::min(line.size(), text + command.word.size());
                return Step::GoOn;
            }
        }
    }
    if (first == 'f' && HasKeywordAt(line, text, "fg ", 3)) {
        std::size_t p = text + 3;
        while (p < line.size() && line[p] == ' ')
            ++p;
        for (const Pen& pen : kPens) {
            if (HasKeywordAt(line, p, pen.name.data(), pen.name.size())) {
                if (!Put(scan.page, pen.html))
                    return Step::Failed;
                scan.pos = p + pen.name.size();
                return Step::GoOn;
            }
        }
        return SkipCommand(scan, p);
    }
    return SkipCommand(scan, text);
}

Step ConvertInlineCommand(TextScan& scan) {
    if (scan.pos + 2 < scan.line.size() && scan.line[scan.pos + 2] == '"')
        return ConvertLinkCommand(scan);
    return ConvertAttributeCommand(scan);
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
        if (mark == kBackslash || (mark == kAt && IsCommandStart(line, j)))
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
    const OptionSet& options = run.options;
    if (options.SMARTWRAP && line.size() <= 1 && !Put(page, "<br>"))
        return false;
    const bool email = !options.NOEMAIL;
    const bool web = !options.NOLINKS;
    const ClassTable& classes = ClassTableFor(email, web);
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    TextScan scan{page, run, line, lineNumber};

    while (scan.pos < n) {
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
        if (scan.pos == n)
            break;
        if (scan.pos == scan.addressAt) {
            if (!(scan.pos == scan.emailRun.linkAt ? WriteMailAddress(scan) : WriteWebAddress(scan)))
                return false;
            continue;
        }

        const unsigned char c = bytes[scan.pos];
        switch (classes[c]) {
        case kBackslash:
            // "\@" and "\\" stand for the second character; any other backslash is dropped.
            if (scan.pos + 1 < n && (line[scan.pos + 1] == '@' || line[scan.pos + 1] == '\\')) {
                if (!WriteHtmlChar(page, bytes[scan.pos + 1]))
                    return false;
                scan.pos += 2;
            } else {
                ++scan.pos;
            }
            break;
        case kAt:
            switch (ConvertInlineCommand(scan)) {
            case Step::GoOn:
                break;
            case Step::LineDone:
                return true;
            case Step::Failed:
                return false;
            }
            break;
        default:  // taken by the stretch above; kept for completeness
            if (!WriteHtmlChar(page, c))
                return false;
            ++scan.pos;
            break;
        }
    }
    return true;
}

}  // namespace quirlin
