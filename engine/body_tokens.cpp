#include "engine/body_tokens.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "system/text_compare.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quirlin {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// What the scan has to decide at a byte, as bits, so that four look-ups are
// tested at once. A byte that needs a reference does not end a run of text; it
// only marks the run, so that its writer knows to encode it.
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
constexpr std::uint8_t kStopsRun = kBackslash | kAt | kRunMark | kForeign;
static_assert(static_cast<std::uint8_t>(kEncoded) == kTextEncoded);

using ClassTable = std::array<CharClass, 256>;

constexpr ClassTable BuildClassTable(bool email, bool web, bool decoded) {
    ClassTable table{};
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<unsigned char>(i);
        if (decoded && c > 127)
            table[c] = kForeign;
        else if (NeedsReference(c))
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

constexpr std::array<ClassTable, 8> kClassTables = {
    BuildClassTable(false, false, false), BuildClassTable(false, true, false),
    BuildClassTable(true, false, false),  BuildClassTable(true, true, false),
    BuildClassTable(false, false, true),  BuildClassTable(false, true, true),
    BuildClassTable(true, false, true),   BuildClassTable(true, true, true)};

const ClassTable& ClassTableFor(const BodyScanRules& rules) {
    return kClassTables[(rules.decoded ? 4 : 0) + (rules.email ? 2 : 0) + (rules.web ? 1 : 0)];
}

// The two forms of the block test, written into the scan's loop wherever they
// are used: a call for every sixteen bytes would cost much of what the test saves.
[[gnu::always_inline]] inline unsigned LookMaskPlain(const unsigned char* block, bool dotMarks, bool colonMarks) {
    unsigned mask = 0;
    for (unsigned k = 0; k < 16; ++k) {
        const unsigned char c = block[k];
        const bool look = NeedsReference(c) || c == '\\' || c == '@' || (dotMarks && c == '.') ||
                          (colonMarks && c == ':');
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

[[gnu::always_inline]] inline unsigned LookMask(const unsigned char* block, bool dotMarks, bool colonMarks) {
#ifdef __SSE2__
    return LookMaskSse2(block, dotMarks, colonMarks);
#else
    return LookMaskPlain(block, dotMarks, colonMarks);
#endif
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

// Where the word of an attribute command that starts at `from` ends.
std::size_t CommandWordEnd(std::string_view line, std::size_t from) {
    // One look-up a byte: an unclosed command's word may run on for megabytes.
    static constexpr auto kEndsWord = [] {
        std::array<bool, 256> ends{};
        for (const unsigned char c : {' ', '\t', '}', '\n', '"'})
            ends[c] = true;
        return ends;
    }();
    std::size_t k = from;
    while (k < line.size() && !kEndsWord[static_cast<unsigned char>(line[k])])
        ++k;
    return k;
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

BodyScanner::BodyScanner(std::string_view line, long lineNumber, const BodyScanRules& rules)
    : line_(line), lineNumber_(lineNumber), rules_(rules) {}

// Text from pos_ up to the next byte that needs a decision, or to where an
// address starts (addressAt_ then marks it); returns where the run ends.
std::size_t BodyScanner::ScanText(std::uint8_t& marks) {
    const ClassTable& classes = ClassTableFor(rules_);
    const bool email = rules_.email, web = rules_.web;
    const std::string_view line = line_;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    const bool dotMarks = email || web;
    std::size_t j = pos_;
    std::uint8_t seen = kPlain;
    for (;;) {
        // Sixteen bytes to a test: every byte that the block test does not pick
        // is plain; the class table has the last word on a byte it picks.
        while (j + 16 <= n) {
            const unsigned mask = LookMask(bytes + j, dotMarks, web);
            if (mask == 0) {
                j += 16;
                continue;
            }
            j += static_cast<std::size_t>(std::countr_zero(mask));
            if (classes[bytes[j]] & kStopsRun)
                break;
            seen |= classes[bytes[j]];
            ++j;
        }
        // Four look-ups to a test while the line lasts: most bytes stop nothing.
        while (j + 4 <= n) {
            const std::uint8_t four =
                classes[bytes[j]] | classes[bytes[j + 1]] | classes[bytes[j + 2]] | classes[bytes[j + 3]];
            if (four & kStopsRun)
                break;
            seen |= four;
            j += 4;
        }
        while (j < n && !(classes[bytes[j]] & kStopsRun)) {
            seen |= classes[bytes[j]];
            ++j;
        }
        if (j == n)
            break;
        const CharClass mark = classes[bytes[j]];
        if (mark == kBackslash || mark == kForeign || (mark == kAt && IsCommandStart(line, j)))
            break;
        std::size_t to = j + 1;   // past the mark, which stands for itself
        bool stops = false;
        if (mark == kRunMark && !email) {
            const std::size_t start = WebStartBeforeMark(line, pos_, j);
            if (start < j) {
                to = addressAt_ = start;
                stops = true;
            }
        } else if (email) {
            const std::size_t at = RunStartBefore(line, pos_, j);
            if (at < j) {   // a run of letters and digits reaches the mark
                if (at >= emailRun_.end)
                    emailRun_ = AnalyseEmailRun(line, at);
                const EmailRun& run = emailRun_;
                std::size_t stretchEnd = (run.linkAt >= at && run.linkAt < run.end) ? run.linkAt : run.end;
                if (web)
                    stretchEnd = FindWebStart(line, at, stretchEnd, run.end);
                if (stretchEnd < run.end) {
                    to = addressAt_ = stretchEnd;
                    stops = true;
                } else {
                    to = std::max(stretchEnd, j + 1);   // a ":" ends the run without being in it
                }
            }
        }
        j = to;
        if (stops)
            break;
    }
    marks = seen & kEncoded;
    return j;
}

void BodyScanner::ReadLink(BodyToken& token, std::size_t labelStart) {
    const std::string_view line = line_;
    // Where the line ends for the parts a link command needs: its line feed is
    // no blank between them, so a command that reaches it is open.
    const std::size_t n = !line.empty() && line.back() == '\n' ? line.size() - 1 : line.size();
    const std::string_view body = line.substr(0, n);
    token.kind = TokenKind::Link;
    token.end = line.size();
    token.open = true;
    const std::size_t labelEnd = body.find('"', labelStart);
    if (labelEnd == npos)
        return;
    token.label = line.substr(labelStart, labelEnd - labelStart);
    std::size_t p = labelEnd + 1;
    while (p < n && (line[p] == ' ' || line[p] == ',' || line[p] == '\t'))
        ++p;
    if (p == n)
        return;
    // Only the word's first letters are compared, so a longer word that begins
    // with them is the word followed directly by the node name.
    std::size_t length = 0;
    if (sys::HasKeywordAt(line, p, "link", 4))
        length = 4;
    else if (rules_.alink && sys::HasKeywordAt(line, p, "alink", 5))
        length = 5;
    if (length > 0) {
        token.nodeLink = true;
        token.word = line.substr(p, length);
        p += length;
        while (p < n && line[p] == ' ')
            ++p;
        if (p == n)
            return;
        std::size_t nameStart = p, nameEnd;
        if (line[p] == '"') {
            nameStart = p + 1;
            nameEnd = FindAny(body, nameStart, '"', '}');
        } else {
            nameEnd = FindAny(body, nameStart, ' ', '}');
        }
        const std::size_t close = body.find('}', nameEnd);
        if (close == npos)
            return;
        token.name = line.substr(nameStart, nameEnd - nameStart);
        token.open = false;
        token.closed = true;
        token.end = close + 1;
        return;
    }
    token.open = false;
    token.word = line.substr(p, FindAny(line, p, ' ', '}') - p);
    const std::size_t close = line.find('}', p);
    token.closed = close != npos;
    token.end = token.closed ? close + 1 : line.size();
}

void BodyScanner::ReadCommand(BodyToken& token) {
    const std::string_view line = line_;
    const std::size_t wordStart = token.at + 2;
    const std::size_t wordEnd = CommandWordEnd(line, wordStart);
    const std::size_t close = line.find('}', wordEnd);
    token.kind = TokenKind::Command;
    token.word = line.substr(wordStart, wordEnd - wordStart);
    token.closed = close != npos;
    token.arguments = line.substr(wordEnd, (token.closed ? close : line.size()) - wordEnd);
    token.end = token.closed ? close + 1 : line.size();
}

bool BodyScanner::Next(BodyToken& token) {
    const std::string_view line = line_;
    const std::size_t n = line.size();
    for (;;) {
        if (pos_ >= n)
            return false;
        token = BodyToken{};
        token.lineNumber = lineNumber_;
        token.at = pos_;
        if (pos_ != addressAt_) {
            std::uint8_t marks = kTextPlain;
            const std::size_t end = ScanText(marks);
            if (end > pos_) {
                token.end = end;
                token.text = line.substr(pos_, end - pos_);
                token.marks = marks;
                pos_ = end;
                return true;
            }
        }
        if (pos_ == addressAt_) {
            if (pos_ == emailRun_.linkAt) {
                token.kind = TokenKind::MailAddress;
                token.end = emailRun_.end;
            } else {
                token.kind = TokenKind::WebAddress;
                token.end = WebAddressEnd(line, pos_);
            }
            token.text = line.substr(pos_, token.end - pos_);
            pos_ = token.end;
            return true;
        }
        const unsigned char c = static_cast<unsigned char>(line[pos_]);
        if (c == '\\') {
            // "\@" and "\\" stand for the second character; any other backslash is dropped.
            if (pos_ + 1 < n && (line[pos_ + 1] == '@' || line[pos_ + 1] == '\\')) {
                token.text = line.substr(pos_ + 1, 1);
                token.end = pos_ + 2;
                pos_ += 2;
                return true;
            }
            ++pos_;
            continue;
        }
        if (c == '@') {   // "@{": the text run stops at nothing else with "@"
            std::size_t labelStart = 0;
            if (IsLinkCommandAt(line, pos_, labelStart))
                ReadLink(token, labelStart);
            else
                ReadCommand(token);
            pos_ = token.end;
            return true;
        }
        // A byte above 127 of the guide's own set.
        token.kind = TokenKind::Foreign;
        token.end = pos_ + 1;
        pos_ = token.end;
        return true;
    }
}

}  // namespace quirlin
