#include "engine/run_events.h"

#include "system/dos_files.h"
#include "system/requester.h"

namespace quirlin {

std::string WarningSentence(const RunEvent& warning) {
    // The names come from the document: a control byte in one is shown written out.
    const std::string text = sys::ShowableText(warning.text, false);
    std::string line = warning.line > 0 ? sys::Format("Line %ld: WARNING: ", warning.line) : "WARNING: ";
    switch (warning.warning) {
    case WarningKind::NoClosingEndNode:
        return line + "No closing @endnode found!\n";
    case WarningKind::PageTaken:
        return line + sys::Format("the node of line %ld has the page %s already; this node gets none!\n",
                                  warning.number, sys::ShowableText(warning.page, false).c_str());
    case WarningKind::CommandSkipped:
        return line + "'" + text + "' command skipped!\n";
    case WarningKind::UnclosedLink:
        return line + "Unclosed link command written as text!\n";
    case WarningKind::MacroBudgetSpent:
        return line + "'" + text + "' macro: the document's macros expand too far, no more are expanded!\n";
    case WarningKind::MacroTooDeep:
        return line + "'" + text + "' macro nested too deeply, dropped!\n";
    case WarningKind::MacroTooFar:
        return line + "'" + text + "' macro expands too far, dropped!\n";
    case WarningKind::ExpansionCut:
        return line + "'macro' expansion cut at its bound!\n";
    case WarningKind::InvalidCharacters:
        return line + sys::Format("%ld byte sequences not valid in %s were written as U+FFFD!\n", warning.number,
                                  text.c_str());
    }
    return line + "\n";
}

}  // namespace quirlin
