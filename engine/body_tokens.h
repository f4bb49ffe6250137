#pragma once
// The body text of a guide as tokens: runs of text, web and e-mail addresses,
// link commands with their parts and the other inline commands, each with the
// number of its line. The scanner hands out views into the line it was given,
// so a token costs no copy and no allocation; both body writers consume them.
// Nothing here writes: a writer may hand the scanner a placer of its own, which
// stores each text run as the scan passes it.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/address_scan.h"

namespace quirlin {

enum class TokenKind : std::uint8_t {
    Text,         // bytes that go to the page as text (`text`; an escape gives the byte it stands for)
    Foreign,      // a byte above 127 in a guide read in a set of its own: the decoder reads from `at`
    WebAddress,   // `text` is the address
    MailAddress,  // `text` is the address
    Link,         // "@{", a label in double quotes, a command word and what follows it
    Command,      // "@{" and anything but a label: an attribute command (its parts on request)
};

/// What a text run holds besides bytes that stand for themselves.
enum TextMarks : std::uint8_t {
    kTextPlain = 0,
    kTextEncoded = 1,   // a byte that the page gets as a character reference
};

struct BodyToken {
    TokenKind kind = TokenKind::Text;
    std::size_t at = 0;          // where it begins in the line
    std::size_t end = 0;         // the first byte after it (a command: after its "}", or the line's end)
    long lineNumber = 0;
    std::string_view text;       // Text, addresses
    std::uint8_t marks = kTextPlain;
    bool placed = false;         // Text: already stored through the writer's placer

    // Link: the label; the command word (for a link, the word the node name
    // follows; otherwise up to a blank or "}"); the node name of a link.
    std::string_view label, word, name;
    bool nodeLink = false;       // the word is "link" (or, where asked, "alink")
    bool open = false;           // the line ends before the command is complete
    bool closed = false;         // a "}" ends the command on its line

    // Command, once ReadAttributeCommand has read it: the word right after "@{"
    // (up to a blank, a tab, "}", a line feed or a double quote) and what
    // stands between it and its "}".
    std::string_view arguments;
};

/// The parts of the attribute command `token` of `line` (its word, arguments,
/// "}" and end). The scanner leaves them to the writer that needs them: the
/// first versions' commands are known by their first letters alone.
void ReadAttributeCommand(std::string_view line, BodyToken& token);

/// What decides how body text splits.
struct BodyScanRules {
    bool email = true;     // e-mail addresses are found
    bool web = true;       // web addresses are found
    bool decoded = false;  // bytes above 127 belong to a character set of the guide's own
    bool alink = false;    // "alink" is a link as "link" is
};

/// True for a byte that a page gets as a character reference: below 32 but the
/// line feed, above 127, and the four mark-up characters. The encoder's table
/// agrees (a test holds the two together).
constexpr bool NeedsReference(unsigned char c) {
    return (c < 32 && c != '\n') || c > 127 || c == '"' || c == '&' || c == '<' || c == '>';
}

/// "@{" at `at`, blanks and tabs, and a double quote: a link command. The
/// label then starts at `labelStart`.
inline bool IsLinkCommandAt(std::string_view line, std::size_t at, std::size_t& labelStart) {
    if (!IsCommandStart(line, at))
        return false;
    std::size_t p = at + 2;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
        ++p;
    if (p >= line.size() || line[p] != '"')
        return false;
    labelStart = p + 1;
    return true;
}
inline bool IsLinkCommandAt(std::string_view line, std::size_t at) {
    std::size_t labelStart = 0;
    return IsLinkCommandAt(line, at, labelStart);
}

/// An attribute command (an inline command that is no link) at `at`.
inline bool IsAttributeCommandAt(std::string_view line, std::size_t at) {
    return IsCommandStart(line, at) && !IsLinkCommandAt(line, at);
}

/// Where the word of a command that starts at `from` ends: at a blank, a tab,
/// "}", a line feed, a double quote or the end of the line.
std::size_t CommandWordEnd(std::string_view line, std::size_t from);

/// Reads the tokens of one body line (with its line feed, if any, and nothing
/// after it read). The line must outlive the tokens.
class BodyScanner {
public:
    BodyScanner(std::string_view line, long lineNumber, const BodyScanRules& rules);

    /// The next token; false at the end of the line.
    bool Next(BodyToken& token) {
        NoPlacer none;
        return Next(token, none);
    }

    /// The same, a text run stored through `out` as it is scanned (the token
    /// then says `placed`): a writer with room for the rest of the line at the
    /// longest text of a byte gets its text without a second pass over it.
    /// A Placer has kPlaces, Block (store sixteen bytes at the cursor), Skip (move
    /// on over bytes stored), Four (store four and move on), Byte (a byte's
    /// text), Bytes (bytes that stand for themselves) and Back (give bytes back).
    template <class Placer>
    bool Next(BodyToken& token, Placer& out);

    /// Where the scan stands: the bytes before it are read.
    std::size_t pos() const { return pos_; }

    /// Goes on from `pos` (at or after the last token's start): a writer that
    /// reads a command its own way, or decodes a character, says where it ended.
    /// After an attribute command a writer always says so.
    void ResumeAt(std::size_t pos) { pos_ = pos < line_.size() ? pos : line_.size(); }

    std::string_view line() const { return line_; }

private:
    struct NoPlacer {
        static constexpr bool kPlaces = false;
    };
    template <class Placer>
    std::size_t ScanText(std::uint8_t& marks, Placer& out);
    void ReadCommandStart(BodyToken& token) {
        token.kind = TokenKind::Command;
        token.open = token.nodeLink = token.closed = false;
        token.end = token.at + 2;
    }
    void ReadLink(BodyToken& token, std::size_t labelStart);

    std::string_view line_;
    long lineNumber_;
    BodyScanRules rules_;
    const std::array<std::uint8_t, 256>* classes_;   // the class of each byte under the rules
    std::size_t pos_ = 0;
    EmailRun emailRun_{};
    std::size_t addressAt_ = std::string_view::npos;   // where a text run ended at an address
};

/// The bytes of a block of sixteen bytes of body text that the scanner must
/// look at, as bit k for block[k]: those that need a reference, "\\" and "@",
/// "." when `dotMarks` and ":" when `colonMarks` (where they may end the run of
/// an address). Every other byte stands for itself in a page and stops nothing.
/// Inline, as its SSE2 twin and the form the scanner picks: a call for every
/// sixteen bytes would cost much of what the test saves.
[[gnu::always_inline]] inline unsigned StretchLookMaskPlain(const unsigned char* block, bool dotMarks, bool colonMarks) {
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
/// The same test, sixteen bytes at once. The tests hold the two forms to each
/// other, so a machine without SSE2 runs a tested one.
[[gnu::always_inline]] inline unsigned StretchLookMaskSse2(const unsigned char* block, bool dotMarks, bool colonMarks) {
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

/// The form the scanner uses: SSE2 where the machine has it.
[[gnu::always_inline]] inline unsigned StretchLookMask(const unsigned char* block, bool dotMarks, bool colonMarks) {
#ifdef __SSE2__
    return StretchLookMaskSse2(block, dotMarks, colonMarks);
#else
    return StretchLookMaskPlain(block, dotMarks, colonMarks);
#endif
}

// The scanner's inner parts, written here so that the writers' loops take them in.
namespace body_scan {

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

using ClassTable = std::array<std::uint8_t, 256>;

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

inline const ClassTable& ClassTableFor(const BodyScanRules& rules) {
    return kClassTables[(rules.decoded ? 4 : 0) + (rules.email ? 2 : 0) + (rules.web ? 1 : 0)];
}

}  // namespace body_scan

inline BodyScanner::BodyScanner(std::string_view line, long lineNumber, const BodyScanRules& rules)
    : line_(line), lineNumber_(lineNumber), rules_(rules), classes_(&body_scan::ClassTableFor(rules)) {}

// Text from pos_ up to the next byte that needs a decision, or to where an
// address starts (addressAt_ then marks it); returns where the run ends.
template <class Placer>
[[gnu::always_inline]] inline std::size_t BodyScanner::ScanText(std::uint8_t& marks, Placer& out) {
    const body_scan::ClassTable& classes = *classes_;
    const bool email = rules_.email, web = rules_.web;
    const std::string_view line = line_;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    const bool dotMarks = email || web;
    std::size_t j = pos_;
    std::uint8_t seen = body_scan::kPlain;
    for (;;) {
        if constexpr (Placer::kPlaces) {
            // Sixteen bytes to a test, stored at once; the cursor moves on by
            // those before the first byte picked, and the class table has the
            // last word on that byte.
            while (j + 16 <= n) {
                const unsigned mask = StretchLookMask(bytes + j, dotMarks, web);
                out.Block(bytes + j);
                if (mask == 0) {
                    out.Skip(16);
                    j += 16;
                    continue;
                }
                const auto plain = static_cast<std::size_t>(std::countr_zero(mask));
                out.Skip(plain);
                j += plain;
                if (classes[bytes[j]] & body_scan::kStopsRun)
                    break;
                out.Byte(bytes[j]);
                ++j;
            }
        } else {
            // Sixteen bytes to a test: every byte that the block test does not
            // pick is plain; the class table has the last word on each byte it
            // picks, taken in turn from the one test.
            bool stopped = false;
            while (j + 16 <= n) {
                unsigned mask = StretchLookMask(bytes + j, dotMarks, web);
                while (mask != 0) {
                    const auto k = static_cast<std::size_t>(std::countr_zero(mask));
                    const std::uint8_t c = classes[bytes[j + k]];
                    if (c & body_scan::kStopsRun) {
                        j += k;
                        stopped = true;
                        break;
                    }
                    seen |= c;
                    mask &= mask - 1;
                }
                if (stopped)
                    break;
                j += 16;
            }
        }
        // Four look-ups to a test while the line lasts: most bytes stop nothing.
        while (j + 4 <= n) {
            const std::uint8_t four =
                classes[bytes[j]] | classes[bytes[j + 1]] | classes[bytes[j + 2]] | classes[bytes[j + 3]];
            if (four & body_scan::kStopsRun)
                break;
            if constexpr (Placer::kPlaces) {
                if (four == body_scan::kPlain) {   // as most are: the four bytes stand for themselves
                    out.Four(bytes + j);
                } else {
                    out.Byte(bytes[j]);
                    out.Byte(bytes[j + 1]);
                    out.Byte(bytes[j + 2]);
                    out.Byte(bytes[j + 3]);
                }
            }
            seen |= four;
            j += 4;
        }
        while (j < n && !(classes[bytes[j]] & body_scan::kStopsRun)) {
            if constexpr (Placer::kPlaces)
                out.Byte(bytes[j]);
            seen |= classes[bytes[j]];
            ++j;
        }
        if (j == n)
            break;
        const std::uint8_t mark = classes[bytes[j]];
        if (mark == body_scan::kBackslash || mark == body_scan::kForeign || (mark == body_scan::kAt && IsCommandStart(line, j)))
            break;
        std::size_t to = j + 1;   // past the mark, which stands for itself
        bool stops = false;
        if (mark == body_scan::kRunMark && !email) {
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
        if constexpr (Placer::kPlaces) {
            // The bytes passed over without looking (the rest of an e-mail run,
            // a mark) all stand for themselves. A run found to end before `j`,
            // where an address starts, gives back what was stored of the
            // address: its letters, digits, "_", "-" and the marks of a web
            // prefix, one byte each.
            if (to < j)
                out.Back(j - to);
            else
                out.Bytes(bytes + j, to - j);
        }
        j = to;
        if (stops)
            break;
    }
    marks = seen & body_scan::kEncoded;
    return j;
}

template <class Placer>
[[gnu::always_inline]] inline bool BodyScanner::Next(BodyToken& token, Placer& out) {
    const std::string_view line = line_;
    const std::size_t n = line.size();
    for (;;) {
        if (pos_ >= n)
            return false;
        token.lineNumber = lineNumber_;
        token.at = pos_;
        // A command or an escape right here needs no look for text before it.
        const unsigned char first = static_cast<unsigned char>(line[pos_]);
        if (pos_ != addressAt_ && first != '\\' && !(first == '@' && IsCommandStart(line, pos_))) {
            std::uint8_t marks = kTextPlain;
            const std::size_t end = ScanText(marks, out);
            if (end > pos_) {
                token.kind = TokenKind::Text;
                token.placed = Placer::kPlaces;
                token.end = end;
                token.text = std::string_view(line.data() + pos_, end - pos_);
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
                token.kind = TokenKind::Text;
                token.marks = kTextPlain;
                token.placed = false;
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
                ReadCommandStart(token);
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
