#include "engine/inline_commands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "engine/attribute_commands.h"
#include "engine/char_sets.h"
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
    RunChanges& changes;
    std::string_view line;
    long lineNumber;
    std::size_t pos;
};

bool Put(sys::File& page, std::string_view text) { return sys::FPuts(page, text); }

void TellLink(const CommandScan& scan, const BodyToken& token, TargetFound found, std::string_view page) {
    RunEvent link;
    link.kind = EventKind::Link;
    link.line = scan.lineNumber;
    link.label = token.label;
    link.word = token.word;
    link.target = token.name;
    link.resolved = found;
    link.page = page;
    TellEvent(scan.run, link);
}

// A name that holds "/" names a node of another file; the run's console may
// know where that file's page lies (a collection of guides), else the link
// keeps the href that a run of its own gives it.
bool WriteLinkHref(const CommandScan& scan, const BodyToken& token) {
    const std::string_view name = token.name;
    if (IsAddressLink(scan.run, name)) {
        if (scan.run.console.listener)
            TellLink(scan, token, TargetFound::Elsewhere, std::string(name));
        return WriteAddressLink(scan.page, name);
    }
    const auto& resolve = scan.run.console.resolveLink;
    if (resolve && name.find('/') != npos) {
        if (const std::optional<std::string> href = resolve(name, scan.lineNumber)) {
            TellLink(scan, token, TargetFound::OtherFile, *href);
            return WriteGuideAddress(scan.page, *href);
        }
    }
    if (scan.run.console.listener) {
        // The page of the drawer that the href names.
        const std::string page =
            std::string(scan.run.options.LINKADD ? scan.run.options.LINKADD : "") + LinkedPageOf(scan.run, name);
        const bool own = page.find_first_of("/:#") == std::string::npos;
        TellLink(scan, token, own ? TargetFound::OwnPage : TargetFound::Elsewhere, page);
    }
    return WriteLinkTarget(scan.page, scan.run, name);
}

// What a command button did on the Amiga, for its tooltip on the web.
struct CommandDeed {
    std::string_view word;
    const char* deed;
    bool withArguments;   // what follows the word is the command's text
};

constexpr CommandDeed kCommandDeeds[] = {
    {"system", "ran the shell command", true},  {"rx", "ran the ARexx script", true},
    {"rxs", "ran the ARexx command", true},     {"beep", "beeped", false},
    {"close", "closed this window", false},     {"quit", "quit the guide", false},
};

// The label in a style of its own, no link: the command (a shell command, an
// ARexx script, a beep) belongs to the Amiga, and the tooltip says what it did.
bool WriteCommandButton(CommandScan& scan, const BodyToken& token) {
    const std::string_view line = scan.line;
    std::size_t from = static_cast<std::size_t>(token.word.data() - line.data()) + token.word.size();
    std::size_t to = token.closed ? token.end - 1 : line.size();
    while (to > from && (line[to - 1] == '\n' || line[to - 1] == ' ' || line[to - 1] == '\t'))
        --to;
    while (from < to && (line[from] == ' ' || line[from] == '\t'))
        ++from;
    const std::string_view arguments = line.substr(from, to - from);
    std::string tip = "On the Amiga this button ";
    std::string_view command = arguments;
    const CommandDeed* deed = nullptr;
    for (const CommandDeed& known : kCommandDeeds)
        if (token.word.size() == known.word.size() &&
            sys::HasKeywordAt(token.word, 0, known.word.data(), known.word.size()))
            deed = &known;
    if (deed) {
        tip += deed->deed;
        if (!deed->withArguments)
            command = {};
    } else {
        tip += "ran the viewer's command";
        command = line.substr(static_cast<std::size_t>(token.word.data() - line.data()),
                              to - static_cast<std::size_t>(token.word.data() - line.data()));
    }
    sys::File& page = scan.page;
    return Put(page, "<span class=\"agcommand\" style=\"border:1px dashed;padding:0 2px\" title=\"") &&
           WriteDecodedMarkupText(page, scan.run, scan.changes, tip) &&
           (command.empty() ? Put(page, ".")
                            : Put(page, ": ") && WriteDecodedMarkupText(page, scan.run, scan.changes, command)) &&
           Put(page, "\">") && WriteDecodedText(page, scan.run, scan.changes, token.label) && Put(page, "</span>");
}

bool IsBlankLabel(std::string_view label) { return label.find_first_not_of(" \t") == npos; }

// The title of the node a link of this run leads to; the name as written when
// no node of the run has its page.
std::string_view TargetTitle(const Run& run, std::string_view name) {
    const std::string page = LinkedPageOf(run, name);
    for (const NodeEntry* entry = run.nodes.head; entry; entry = entry->successor)
        if (entry->page == page)
            return !entry->lineTitle.empty() ? entry->lineTitle : !entry->title.empty() ? entry->title : entry->writtenName;
    return name;
}

// The Amiga's viewer draws a link as a button, so a menu of blank labels is a
// row of buttons there; on the web such a link is a button one can see and
// hit, named by the page it leads to.
bool WriteBlankButton(CommandScan& scan, const BodyToken& token) {
    sys::File& page = scan.page;
    return Put(page, "<a class=\"qblank\" href=\"") && WriteLinkHref(scan, token) && Put(page, "\" aria-label=\"") &&
           WriteDecodedMarkupText(page, scan.run, scan.changes, TargetTitle(scan.run, token.name)) &&
           Put(page, "\">") && WriteDecodedText(page, scan.run, scan.changes, token.label) && Put(page, "</a>");
}

// A link command: a node link, or another command word whose label is kept
// underlined (on the web, a command button of its own).
CommandStep ConvertLinkCommand(CommandScan& scan, const BodyToken& token) {
    if (token.open)
        return CommandStep::LinkOpen;
    sys::File& page = scan.page;
    if (token.nodeLink) {
        if (scan.run.console.webPage.on && IsBlankLabel(token.label)) {
            if (!WriteBlankButton(scan, token))
                return CommandStep::Failed;
            scan.pos = token.end;
            return CommandStep::GoOn;
        }
        if (!Put(page, "<a href=\"") || !WriteLinkHref(scan, token) || !Put(page, "\">") ||
            !WriteDecodedText(page, scan.run, scan.changes, token.label) || !Put(page, "</a>"))
            return CommandStep::Failed;
        TellPageWords(scan.run, scan.lineNumber, token.label);
        scan.pos = token.end;
        return CommandStep::GoOn;
    }
    if (scan.run.console.webCommandButtons) {
        if (!WriteCommandButton(scan, token))
            return CommandStep::Failed;
    } else if (!Put(page, "<u>") || !WriteDecodedText(page, scan.run, scan.changes, token.label) ||
               !Put(page, "</u>")) {
        return CommandStep::Failed;
    }
    TellPageWords(scan.run, scan.lineNumber, token.label);
    if (scan.run.console.listener)
        TellLink(scan, token, TargetFound::None, {});
    RunEvent warning;
    warning.warning = WarningKind::CommandSkipped;
    warning.line = scan.lineNumber;
    warning.text = token.word;
    TellWarning(scan.run, warning);
    if (!token.closed)
        return CommandStep::LineDone;
    scan.pos = token.end;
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

// An attribute command, as the writer read it, for the listener.
CommandOutcome TellCommand(const Run& run, std::string_view line, const BodyToken& token, CommandOutcome outcome) {
    if (run.console.listener && outcome.step != CommandStep::Failed) {
        RunEvent command;
        command.kind = EventKind::Command;
        command.line = token.lineNumber;
        const std::size_t end = outcome.step == CommandStep::GoOn ? outcome.next : line.size();
        command.text = line.substr(token.at, end > token.at ? end - token.at : 0);
        run.console.listener->Event(command);
    }
    return outcome;
}

}  // namespace

CommandOutcome ConvertInlineCommand(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                                    const BodyToken& token) {
    CommandScan scan{page, run, changes, line, token.lineNumber, token.at};
    const bool link = token.kind == TokenKind::Link;
    if (CommandWriter* const writer = changes.commandWriter) {
        if (!link)
            return TellCommand(run, line, token, writer->ConvertAttribute(page, line, token));
        if (!writer->BeforeLink(page))
            return {CommandStep::Failed, token.at};
    }
    if (link)
        return {ConvertLinkCommand(scan, token), scan.pos};
    const CommandStep step = ConvertAttributeCommand(scan);
    return TellCommand(run, line, token, {step, scan.pos});
}

}  // namespace quirlin
