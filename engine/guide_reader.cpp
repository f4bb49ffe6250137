/*
 * Gets the lines of a guide and works out what each line is and which name or value it carries.
 * ReadGuideLine delivers a line, ClassifyLine gives its kind and a pointer to its argument, and
 * ValueOf or ReadNodeName then reads that argument. The argument and a name's text point into the
 * caller's line, so they last only as long as it does. Between calls nothing is kept but the
 * file's position.
 */
#include "engine/guide_reader.h"

namespace quirlin {

namespace {

bool IsLineEnd(char c) { return c == '\0' || c == '\n'; }

struct CommandWord {
    const char* word;      // "@" and the word
    std::size_t length;
    bool separated;        // a blank or a tab must follow the word
    LineKind kind;
};

// No line matches two rows: the words differ before the shorter one ends.
constexpr CommandWord kCommandWords[] = {
    {"@node", 5, true, LineKind::Node},
    {"@endnode", 8, false, LineKind::EndNode},
    {"@prev", 5, true, LineKind::Prev},
    {"@next", 5, true, LineKind::Next},
    {"@toc", 4, true, LineKind::Toc},
    {"@index", 6, true, LineKind::Index},
    {"@help", 5, true, LineKind::Help},
    {"@title", 6, true, LineKind::Title},
    {"@wordwrap", 9, false, LineKind::WordWrap},
    {"@smartwrap", 10, false, LineKind::SmartWrap},
    {"@macro", 6, true, LineKind::Macro},
    {"@tabsize", 8, false, LineKind::TabSize},
    {"@(c)", 4, true, LineKind::Copyright},
    {"@author", 7, true, LineKind::Author},
    {"@$ver:", 6, false, LineKind::Version},
    {"@database", 9, true, LineKind::Database},
    {"@master", 7, true, LineKind::Master},
    {"@keywords", 9, true, LineKind::Keywords},
    {"@description", 12, true, LineKind::Description},
};

}  // namespace

bool ReadGuideLine(sys::File& guide, std::string& line) {
    if (!sys::FGets(guide, line))
        return false;
    std::size_t n = line.size();
    if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r')
        line.erase(n - 2, 1);
    return true;
}

// The line must end in CR LF, since two characters are cut unseen. A view already lying in the
// spill is shortened in place, any other is copied.
void DropCarriageReturn(std::string& spill, std::string_view& line) {
    const std::size_t n = line.size();
    if (line.data() == spill.data())
        spill.resize(n - 2);
    else
        spill.assign(line.data(), n - 2);
    spill += '\n';
    // The view still has its old length, and perhaps an old buffer, so it is set anew.
    line = spill;
}

long SkipByteOrderMark(sys::File& guide) {
    char head[3] = {};
    const long got = sys::Read(guide, head, 3);
    if (got < 0 || guide.ReadFailed())
        return -1;
    // A file of fewer than three bytes holds no mark and is set back to 0.
    const long start = ByteOrderMarkLength(head, got);
    return sys::Seek(guide, start, sys::OFFSET_BEGINNING) < 0 ? -1 : start;
}

std::string ValueOf(const char* text) {
    const char* p = text;
    while (IsSeparator(*p))
        ++p;
    if (*p == '"')
        ++p;
    const char* end = p;
    while (!IsLineEnd(*end))
        ++end;
    // Blanks go before the quote: "Intro" with two blanks after it gives Intro, while a blank
    // inside the closing quote stays.
    while (end > p && end[-1] == ' ')
        --end;
    if (end > p && end[-1] == '"')
        --end;
    return std::string(p, end);
}

GuideLine ClassifyLine(const char* line) {
    if (!IsCommandLine(line))
        return {LineKind::Body, nullptr};
    const char second = static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(line[1])));
    for (const CommandWord& command : kCommandWords) {
        if (command.word[1] != second)
            continue;
        // "@nodes" fails the separator test and ends as OtherCommand, but "@endnodes" counts as
        // EndNode.
        const bool matches = command.separated ? HasCommandWord(line, command.word, command.length)
                                               : sys::Strnicmp(line, command.word, command.length) == 0;
        if (matches)
            return {command.kind, line + command.length};
    }
    return {LineKind::OtherCommand, line + 1};
}

NameSpan ReadNameIn(std::string_view text, std::size_t from, char closer) {
    NameSpan name;
    std::size_t p = from;
    while (p < text.size() && IsSeparator(text[p]))
        ++p;
    name.skipped = p;
    if (p < text.size() && text[p] == '"') {
        name.quoted = true;
        ++p;
        name.begin = p;
        // Blanks belong to a quoted name: "Main Menu" after two blanks gives skipped 2, begin 3,
        // end 12.
        while (p < text.size() && text[p] != '"' && text[p] != closer && text[p] != '\0')
            ++p;
    } else {
        name.begin = p;
        while (p < text.size() && !IsSeparator(text[p]) && text[p] != closer && text[p] != '\0')
            ++p;
    }
    name.end = p;
    return name;
}

NodeName ReadNodeName(const char* text) {
    // ReadNameIn does not stop at a line feed, so the text is cut before it here.
    const char* lineEnd = text;
    while (!IsLineEnd(*lineEnd))
        ++lineEnd;
    const NameSpan span = ReadNameIn(std::string_view(text, static_cast<std::size_t>(lineEnd - text)), 0);
    NodeName name;
    name.quoted = span.quoted;
    // Nothing after the blanks, or after the opening quote: no name at all.
    name.missing = text[span.begin] == '\0';
    name.text = std::string_view(text + span.begin, span.end - span.begin);
    const char* p = text + span.end;
    // When a line feed ended the name, this points past it, so a caller with a view must check the
    // view's end first.
    name.after = *p ? p + 1 : p;
    return name;
}

}  // namespace quirlin
