#include "engine/inline_commands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "engine/char_sets.h"
#include "engine/full_format.h"
#include "engine/html_char.h"
#include "engine/page_words.h"
#include "engine/run.h"
#include "engine/page_names.h"
#include "system/text_compare.h"

namespace quirlin {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The command being converted; `pos` is where it begins, and then where the
// text after it does.
struct CommandScan {
    sys::File& page;
    const Run& run;
    std::string_view line;
    long lineNumber;
    std::size_t pos;
};

bool Put(sys::File& page, std::string_view text) { return sys::FPuts(page, text); }

// Where a node name or a command word that starts at `from` ends: at `a`, `b` or
// a NUL. A NUL is text in a line, written as a reference, but no name holds one:
// node lines end their names there too, so a link names the page its node gets.
std::size_t FindAny(std::string_view line, std::size_t from, char a, char b) {
    for (std::size_t k = from; k < line.size(); ++k)
        if (line[k] == a || line[k] == b || line[k] == '\0')
            return k;
    return line.size();
}

// A name that holds "/" names a node of another file; the run's console may
// know where that file's page lies (a collection of guides), else the link
// keeps the href that a run of its own gives it.
bool WriteLinkHref(const CommandScan& scan, std::string_view name) {
    const auto& resolve = scan.run.console.resolveLink;
    if (resolve && name.find('/') != npos) {
        if (const std::optional<std::string> href = resolve(name, scan.lineNumber))
            return WriteGuideAddress(scan.page, *href);
    }
    return WriteLinkTarget(scan.page, name, scan.run.options);
}

// "@{" and a double quote at scan.pos: a node link, or another command word whose
// label is kept underlined.
CommandStep ConvertLinkCommand(CommandScan& scan) {
    const OptionSet& options = scan.run.options;
    const std::string_view line = scan.line;
    // Where the line ends for the parts a link command needs: its line feed is
    // no blank between them, so a command that reaches it is open.
    const std::size_t n = !line.empty() && line.back() == '\n' ? line.size() - 1 : line.size();
    const std::string_view body = line.substr(0, n);
    const std::size_t labelStart = scan.pos + 3;
    const std::size_t labelEnd = body.find('"', labelStart);
    if (labelEnd == npos)
        return CommandStep::LinkOpen;
    const std::string_view label = line.substr(labelStart, labelEnd - labelStart);
    std::size_t p = labelEnd + 1;
    while (p < n && (line[p] == ' ' || line[p] == ',' || line[p] == '\t'))
        ++p;
    if (p == n)
        return CommandStep::LinkOpen;
    sys::File& page = scan.page;

    if (sys::HasKeywordAt(line, p, "link", 4)) {
        p += 4;
        while (p < n && line[p] == ' ')
            ++p;
        if (p == n)
            return CommandStep::LinkOpen;
        std::size_t nameStart = p, nameEnd;
        if (line[p] == '"') {
            nameStart = p + 1;
            nameEnd = FindAny(body, nameStart, '"', '}');
        } else {
            nameEnd = FindAny(body, nameStart, ' ', '}');
        }
        const std::size_t close = body.find('}', nameEnd);
        if (close == npos)
            return CommandStep::LinkOpen;
        const std::string_view name = line.substr(nameStart, nameEnd - nameStart);
        if (!Put(page, "<a href=\"") || !WriteLinkHref(scan, name) || !Put(page, "\">") ||
            !WriteDecodedText(page, scan.run, label) || !Put(page, "</a>"))
            return CommandStep::Failed;
        TellPageWords(scan.run, label);
        scan.pos = close + 1;
        return CommandStep::GoOn;
    }

    if (!Put(page, "<u>") || !WriteDecodedText(page, scan.run, label) || !Put(page, "</u>"))
        return CommandStep::Failed;
    TellPageWords(scan.run, label);
    if (!options.NOWARN) {
        const std::size_t wordEnd = FindAny(line, p, ' ', '}');
        std::string warning = sys::Format("Line %ld: WARNING: '", scan.lineNumber);
        warning += ConsoleName(line.substr(p, wordEnd - p));
        warning += "' command skipped!\n";
        WriteConsole(scan.run, warning);
    }
    const std::size_t close = line.find('}', p);
    if (close == npos)
        return CommandStep::LineDone;
    scan.pos = close + 1;
    return CommandStep::GoOn;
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
CommandStep SkipCommand(CommandScan& scan, std::size_t from) {
    const std::size_t close = scan.line.find('}', from);
    if (close == npos)
        return CommandStep::LineDone;
    scan.pos = close + 1;
    return CommandStep::GoOn;
}

// "@{" and anything but a double quote at scan.pos.
CommandStep ConvertAttributeCommand(CommandScan& scan) {
    const std::string_view line = scan.line;
    const std::size_t text = scan.pos + 2;
    const unsigned char first = text < line.size() ? sys::FoldAscii(static_cast<unsigned char>(line[text])) : 0;
    if (first >= 'a' && first <= 'z') {
        const RowRange rows = kAttributeRowsByLetter[first - 'a'];
        for (std::size_t row = rows.begin; row < rows.end; ++row) {
            const AttributeCommand& command = kAttributeCommands[row];
            if (sys::HasKeywordAt(line, text, command.word.data(), command.compared)) {
                if (!Put(scan.page, command.html))
                    return CommandStep::Failed;
                // The longer words are known by three letters, but the whole word is skipped.
                scan.pos = std::min(line.size(), text + command.word.size());
                return CommandStep::GoOn;
            }
        }
    }
    if (first == 'f' && sys::HasKeywordAt(line, text, "fg ", 3)) {
        std::size_t p = text + 3;
        while (p < line.size() && line[p] == ' ')
            ++p;
        for (const Pen& pen : kPens) {
            if (sys::HasKeywordAt(line, p, pen.name.data(), pen.name.size())) {
                if (!Put(scan.page, pen.html))
                    return CommandStep::Failed;
                scan.pos = p + pen.name.size();
                return CommandStep::GoOn;
            }
        }
        return SkipCommand(scan, p);
    }
    return SkipCommand(scan, text);
}

}  // namespace

CommandOutcome ConvertInlineCommand(sys::File& page, const Run& run, std::string_view line, long lineNumber,
                                    std::size_t pos) {
    CommandScan scan{page, run, line, lineNumber, pos};
    if (run.fullFormat) {
        const bool link = scan.pos + 2 < scan.line.size() && scan.line[scan.pos + 2] == '"';
        if (!link)
            return ConvertFullFormatCommand(page, run, line, lineNumber, pos);
        if (!PrepareFullFormatText(page, run))
            return {CommandStep::Failed, pos};
    }
    const CommandStep step = scan.pos + 2 < scan.line.size() && scan.line[scan.pos + 2] == '"'
                                 ? ConvertLinkCommand(scan)
                                 : ConvertAttributeCommand(scan);
    return {step, scan.pos};
}

}  // namespace quirlin
