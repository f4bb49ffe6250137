#pragma once
// The body text of a guide as tokens: runs of text, web and e-mail addresses,
// link commands with their parts and the other inline commands, each with the
// number of its line. The scanner hands out views into the line it was given,
// so a token costs no copy and no allocation; both body writers consume them.
// Nothing here writes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/address_scan.h"

namespace quirlin {

enum class TokenKind : std::uint8_t {
    Text,         // bytes that go to the page as text (`text`; an escape gives the byte it stands for)
    Foreign,      // a byte above 127 in a guide read in a set of its own: the decoder reads from `at`
    WebAddress,   // `text` is the address
    MailAddress,  // `text` is the address
    Link,         // "@{", a label in double quotes, a command word and what follows it
    Command,      // "@{" and anything but a label: an attribute command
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

    // Link: the label; the command word (for a link, the word the node name
    // follows; otherwise up to a blank or "}"); the node name of a link.
    std::string_view label, word, name;
    bool nodeLink = false;       // the word is "link" (or, where asked, "alink")
    bool open = false;           // the line ends before the command is complete
    bool closed = false;         // a "}" ends the command on its line

    // Command: the word right after "@{" (up to a blank, a tab, "}", a line
    // feed or a double quote) and what stands between it and its "}".
    std::string_view arguments;
};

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

/// Reads the tokens of one body line (with its line feed, if any, and nothing
/// after it read). The line must outlive the tokens.
class BodyScanner {
public:
    BodyScanner(std::string_view line, long lineNumber, const BodyScanRules& rules);

    /// The next token; false at the end of the line.
    bool Next(BodyToken& token);

    /// Goes on from `pos` (at or after the last token's start): a writer that
    /// reads a command its own way, or decodes a character, says where it ended.
    void ResumeAt(std::size_t pos) { pos_ = pos < line_.size() ? pos : line_.size(); }

    std::string_view line() const { return line_; }

private:
    std::size_t ScanText(std::uint8_t& marks);
    void ReadLink(BodyToken& token, std::size_t labelStart);
    void ReadCommand(BodyToken& token);

    std::string_view line_;
    long lineNumber_;
    BodyScanRules rules_;
    std::size_t pos_ = 0;
    EmailRun emailRun_{};
    std::size_t addressAt_ = std::string_view::npos;   // where a text run ended at an address
};

/// The bytes of a block of sixteen bytes of body text that the scanner must
/// look at, as bit k for block[k]: those that need a reference, "\\" and "@",
/// "." when `dotMarks` and ":" when `colonMarks` (where they may end the run of
/// an address). Every other byte stands for itself in a page and stops nothing.
unsigned StretchLookMaskPlain(const unsigned char* block, bool dotMarks, bool colonMarks);
#ifdef __SSE2__
/// The same test, sixteen bytes at once. The scanner uses this form where the
/// machine has SSE2 and the plain one elsewhere; the tests hold the two to each
/// other, so either way it runs a tested one.
unsigned StretchLookMaskSse2(const unsigned char* block, bool dotMarks, bool colonMarks);
#endif

}  // namespace quirlin
