#include "engine/run_events.h"

#include "system/dos_files.h"
#include "system/requester.h"

namespace quirlin {

std::string WarningSentence(const RunEvent& warning) {
    return (warning.line > 0 ? sys::Format("Line %ld: WARNING: ", warning.line) : std::string("WARNING: ")) +
           WarningText(warning) + "\n";
}

std::string WarningText(const RunEvent& warning) {
    // The names come from the document: a control byte in one is shown written out.
    const std::string text = sys::ShowableText(warning.text, false);
    switch (warning.warning) {
    case WarningKind::NoClosingEndNode:
        return "No closing @endnode found!";
    case WarningKind::PageTaken:
        return sys::Format("the node of line %ld has the page %s already; this node gets none!", warning.number,
                           sys::ShowableText(warning.page, false).c_str());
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
        return sys::Format("%ld byte sequences not valid in %s were written as U+FFFD!", warning.number, text.c_str());
    }
    return {};
}

}  // namespace quirlin
