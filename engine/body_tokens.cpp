#include "engine/body_tokens.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/guide_reader.h"
#include "system/text_compare.h"


namespace quirlin {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Where a node name or a command word that starts at `from` ends: at `a`, `b` or
// a NUL. A NUL is text in a line, written as a reference, but no name holds one:
// node lines end their names there too, so a link names the page its node gets.
std::size_t FindAny(std::string_view line, std::size_t from, char a, char b) {
    for (std::size_t k = from; k < line.size(); ++k)
        if (line[k] == a || line[k] == b || line[k] == '\0')
            return k;
    return line.size();
}

}  // namespace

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

void BodyScanner::ReadLink(BodyToken& token, std::size_t labelStart) {
    const std::string_view line = line_;
    // Where the line ends for the parts a link command needs: its line feed is
    // no blank between them, so a command that reaches it is open.
    const std::size_t n = !line.empty() && line.back() == '\n' ? line.size() - 1 : line.size();
    const std::string_view body = line.substr(0, n);
    token.kind = TokenKind::Link;
    token.end = line.size();
    token.label = token.word = token.name = {};
    token.nodeLink = token.closed = false;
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
        // The node name as a node line's is read, but a "}" ends it too.
        const NameSpan name = ReadNameIn(body, p + length, '}');
        if (name.skipped == n)
            return;
        const std::size_t close = body.find('}', name.end);
        if (close == npos)
            return;
        token.name = line.substr(name.begin, name.end - name.begin);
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

void ReadAttributeCommand(std::string_view line, BodyToken& token) {
    const std::size_t wordStart = token.at + 2;
    const std::size_t wordEnd = CommandWordEnd(line, wordStart);
    const std::size_t close = line.find('}', wordEnd);
    token.kind = TokenKind::Command;
    token.open = token.nodeLink = false;
    token.word = line.substr(wordStart, wordEnd - wordStart);
    token.closed = close != npos;
    token.arguments = line.substr(wordEnd, (token.closed ? close : line.size()) - wordEnd);
    token.end = token.closed ? close + 1 : line.size();
}

}  // namespace quirlin
