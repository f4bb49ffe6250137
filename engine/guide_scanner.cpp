#include "engine/guide_scanner.h"

#include <unordered_map>

#include "engine/conversion_run.h"
#include "engine/page_names.h"
#include "system/break_signal.h"
#include "system/text_compare.h"

namespace quirlin {

namespace {

bool IsLineEnd(char c) { return c == '\0' || c == '\n'; }


}  // namespace

bool ReadGuideLine(sys::File& guide, std::string& line) {
    if (!sys::FGets(guide, line))
        return false;
    std::size_t n = line.size();
    if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r')
        line.erase(n - 2, 1);
    return true;
}

void DropCarriageReturn(std::string& spill, std::string_view& line) {
    const std::size_t n = line.size();
    if (line.data() == spill.data())
        spill.resize(n - 2);
    else
        spill.assign(line.data(), n - 2);
    spill += '\n';
    line = spill;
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
    while (end > p && end[-1] == ' ')
        --end;
    if (end > p && end[-1] == '"')
        --end;
    return std::string(p, end);
}

bool ScanGuide(sys::File& guide, Run& run) {
    WriteProgress(run, "Scanning AmigaGuide document\n");
    const OptionSet& options = run.options;

    // Most lines are passed over, so they are looked at where they were read.
    std::string spill;
    std::string_view line;
    long lineNumber = 1;
    // The database word is tested before the rest of the first line is read, so a
    // file that is no guide (a binary, a device that never ends a line) is refused
    // at once instead of being read whole as one line.
    char head[10] = {};
    long got = sys::Read(guide, head, 9);
    if (got < 0 || guide.ReadFailed()) {
        TellFailure(run, sys::Format("Line %ld: Error reading file!\n", 1L));
        return false;
    }
    if (got == 0) {
        TellFailure(run, sys::Format("Line %ld: Unexpected EOF!\n", 1L));
        return false;
    }
    if (got < 9 || sys::Strnicmp(head, "@database", 9) != 0) {
        TellFailure(run, "This is not a valid AmigaGuide file!");
        return false;
    }
    ReadGuideLine(guide, spill, line);  // the rest of the first line, which is no command

    std::unique_ptr<NodeEntry> open;
    std::int32_t nodeCount = 0;
    // The line of the first node of each page name: a later node of the same
    // name (lower-cased, blanks and colons made "_") would overwrite its page.
    // In one file the names are only anchors, and the first is where links go.
    std::unordered_map<std::string, long> pageLines;
    std::string pageName;
    for (;;) {
        if (BreakRequested(run)) {
            TellFailure(run, sys::Format("Line %ld: <CTRL-C> pressed!\n", lineNumber));
            return false;
        }
        // Only lines that begin with "@" hold commands; the others are counted
        // in the read buffer, not read one by one.
        lineNumber += sys::SkipLinesNotStartingWith(guide, '@');
        if (!ReadGuideLine(guide, spill, line)) {
            // A failed read is no end of the document: what follows it is unknown.
            if (guide.ReadFailed()) {
                TellFailure(run, sys::Format("Line %ld: Error reading file!\n", lineNumber + 1));
                return false;
            }
            if (open) {
                sys::AddTail(run.nodes, std::move(open));
                if (!options.NOWARN)
                    WriteConsole(run, sys::Format("Line %ld: WARNING: No closing @endnode found!\n", lineNumber + 1));
            }
            return true;
        }
        ++lineNumber;
        const char* l = line.data();
        if (l[0] != '@' || l[1] == '{')
            continue;
        const char* command = l + 1;
        if (HasCommandWord(command, "node", 4)) {
            if (open)
                sys::AddTail(run.nodes, std::move(open));
            open = std::make_unique<NodeEntry>();
            open->number = nodeCount++;
            NodeFileName(command + 5, open->name, options);
            if (!options.SINGLEFILE) {
                PageNameOf(l, pageName, options);
                const auto [first, isNew] = pageLines.try_emplace(pageName, lineNumber);
                if (!isNew) {
                    open->pageTakenAt = first->second;
                    if (!options.NOWARN)
                        WriteConsole(run, sys::Format("Line %ld: WARNING: the node of line %ld has the page %s "
                                                      "already; this node gets none!\n",
                                                      lineNumber, first->second, ConsoleName(pageName).c_str()));
                }
            }
        } else if (HasCommandWord(command, "index", 5)) {
            NodeFileName(command + 5, open ? open->index : run.guideIndexName, options);
            ResolveOtherFileTarget(run, command + 5, lineNumber, open ? open->index : run.guideIndexName,
                                   open ? open->resolvedTargets : run.resolvedGuideTargets, kIndexTarget);
        } else if (HasCommandWord(command, "prev", 4)) {
            if (open) {
                NodeFileName(command + 5, open->prev, options);
                ResolveOtherFileTarget(run, command + 5, lineNumber, open->prev, open->resolvedTargets, kPrevTarget);
            }
        } else if (HasCommandWord(command, "next", 4)) {
            if (open) {
                NodeFileName(command + 5, open->next, options);
                ResolveOtherFileTarget(run, command + 5, lineNumber, open->next, open->resolvedTargets, kNextTarget);
            }
        } else if (HasCommandWord(command, "toc", 3)) {
            if (open) {
                NodeFileName(command + 4, open->toc, options);
                ResolveOtherFileTarget(run, command + 4, lineNumber, open->toc, open->resolvedTargets, kTocTarget);
            }
        } else if (HasCommandWord(command, "title", 5)) {
            if (open)
                open->title = ValueOf(command + 6);
        } else if (HasCommandWord(command, "help", 4)) {
            NodeFileName(command + 5, open ? open->help : run.guideHelpName, options);
            ResolveOtherFileTarget(run, command + 5, lineNumber, open ? open->help : run.guideHelpName,
                                   open ? open->resolvedTargets : run.resolvedGuideTargets, kHelpTarget);
        } else if (sys::Strnicmp(command, "endnode", 7) == 0) {
            if (open)
                sys::AddTail(run.nodes, std::move(open));
        }
    }
}

}  // namespace quirlin
