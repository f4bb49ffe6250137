#include "engine/run_events.h"

#include "system/dos_files.h"
#include "system/requester.h"

namespace quirlin {

std::string WarningSentence(const RunEvent& warning) {
    return (warning.line > 0 ? sys::Format("Line %ld: WARNING: ", warning.line) : std::string("WARNING: ")) +
           WarningText(warning) + "\n";
}

namespace {

// A warning's words; `grouped` says them of its group, where a number is "N"
// and the page another node has is no page in particular.
std::string Said(const RunEvent& warning, bool grouped) {
    // The names come from the document: a control byte in one is shown written out.
    const std::string text = sys::ShowableText(warning.text, false);
    const std::string number = grouped ? std::string("N") : std::to_string(warning.number);
    switch (warning.warning) {
    case WarningKind::NoClosingEndNode:
        return "No closing @endnode found!";
    case WarningKind::PageTaken:
        return "the node of line " + number + " has the page " +
               (grouped ? std::string("of another node") : sys::ShowableText(warning.page, false)) +
               " already; this node gets none!";
    case WarningKind::CommandSkipped:
        return "'" + text + "' command skipped!";
    case WarningKind::UnclosedLink:
        return "Unclosed link command written as text!";
    case WarningKind::MacroBudgetSpent:
        return "'" + text + "' macro: the document's macros expand too far, no more are expanded!";
    case WarningKind::MacroTooDeep:
        return "'" + text + "' macro nested too deeply, dropped!";
    case WarningKind::MacroTooFar:
        return "'" + text + "' macro expands too far, dropped!";
    case WarningKind::ExpansionCut:
        return "'macro' expansion cut at its bound!";
    case WarningKind::InvalidCharacters:
        return number + " byte sequences not valid in " + text + " were written as U+FFFD!";
    }
    return {};
}

}  // namespace

std::string WarningText(const RunEvent& warning) { return Said(warning, false); }

WarningGroup WarningGroupOf(const RunEvent& warning) {
    WarningGroup group{warning.warning, {}};
    switch (warning.warning) {
    case WarningKind::CommandSkipped:
    case WarningKind::MacroBudgetSpent:
    case WarningKind::MacroTooDeep:
    case WarningKind::MacroTooFar:
        // "@{FONT}" and "@{font}" are one command to the reader, and so one group.
        group.word = sys::ShowableText(warning.text, false);
        for (char& c : group.word)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        break;
    case WarningKind::InvalidCharacters:
        group.word = sys::ShowableText(warning.text, false);
        break;
    case WarningKind::NoClosingEndNode:
    case WarningKind::PageTaken:
    case WarningKind::UnclosedLink:
    case WarningKind::ExpansionCut:
        break;
    }
    return group;
}

std::string WarningGroupLabel(const WarningGroup& group) {
    RunEvent warning;
    warning.kind = EventKind::Warning;
    warning.warning = group.kind;
    warning.text = group.word;
    return "WARNING: " + Said(warning, true);
}

}  // namespace quirlin
