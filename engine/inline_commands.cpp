#include "engine/inline_commands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "engine/attribute_commands.h"
#include "engine/char_sets.h"
#include "engine/html_char.h"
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
    RunChanges& changes;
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
            !WriteDecodedText(page, scan.run, scan.changes, label) || !Put(page, "</a>"))
            return CommandStep::Failed;
        scan.pos = close + 1;
        return CommandStep::GoOn;
    }

    if (!Put(page, "<u>") || !WriteDecodedText(page, scan.run, scan.changes, label) || !Put(page, "</u>"))
        return CommandStep::Failed;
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

// The first versions' font element of each pen of kPenNames (empty for a pen
// they did not know): its colour and its style class, for browsers with and
// without CSS.
const std::array<std::string, std::size(kPenNames)>& FirstVersionsFontTags() {
    static const std::array<std::string, std::size(kPenNames)> tags = [] {
        std::array<std::string, std::size(kPenNames)> made;
        for (std::size_t k = 0; k < std::size(kPenNames); ++k) {
            const PenName& pen = kPenNames[k];
            if (pen.firstVersions)
                made[k] = "<font color=\"" + std::string(FirstVersionsColour(pen)) + "\" class=\"" +
                          std::string(pen.styleClass) + "\">";
        }
        return made;
    }();
    return tags;
}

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
        const AttributeRows rows = kAttributeRowsByLetter[first - 'a'];
        for (std::size_t row = rows.begin; row < rows.end; ++row) {
            const AttributeCommand& command = kAttributeCommands[row];
            if (!command.firstForm.empty() && sys::HasKeywordAt(line, text, command.firstForm.data(), command.compared)) {
                if (!Put(scan.page, command.firstHtml))
                    return CommandStep::Failed;
                // The longer words are known by three letters, but the whole word is skipped.
                scan.pos = std::min(line.size(), text + command.firstForm.size());
                return CommandStep::GoOn;
            }
        }
    }
    if (first == 'f' && sys::HasKeywordAt(line, text, "fg ", 3)) {
        std::size_t p = text + 3;
        while (p < line.size() && line[p] == ' ')
            ++p;
        // The pen's name and its brace.
        for (std::size_t k = 0; k < std::size(kPenNames); ++k) {
            const PenName& pen = kPenNames[k];
            if (pen.firstVersions && sys::HasKeywordAt(line, p, pen.name.data(), pen.name.size()) &&
                p + pen.name.size() < line.size() && line[p + pen.name.size()] == '}') {
                if (!Put(scan.page, FirstVersionsFontTags()[k]))
                    return CommandStep::Failed;
                scan.pos = p + pen.name.size() + 1;
                return CommandStep::GoOn;
            }
        }
        return SkipCommand(scan, p);
    }
    return SkipCommand(scan, text);
}

}  // namespace

CommandOutcome ConvertInlineCommand(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                                    long lineNumber, std::size_t pos) {
    CommandScan scan{page, run, changes, line, lineNumber, pos};
    if (CommandWriter* const writer = changes.commandWriter) {
        const bool link = scan.pos + 2 < scan.line.size() && scan.line[scan.pos + 2] == '"';
        if (!link)
            return writer->ConvertAttribute(page, line, lineNumber, pos);
        if (!writer->BeforeLink(page))
            return {CommandStep::Failed, pos};
    }
    const CommandStep step = scan.pos + 2 < scan.line.size() && scan.line[scan.pos + 2] == '"'
                                 ? ConvertLinkCommand(scan)
                                 : ConvertAttributeCommand(scan);
    return {step, scan.pos};
}

}  // namespace quirlin
