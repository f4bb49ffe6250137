#include "engine/guide_scanner.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/body_tokens.h"
#include "engine/page_names.h"
#include "system/break_signal.h"
#include "system/text_compare.h"

namespace quirlin {
namespace {

// A navigation command's target, told as a link of the command's word: the
// name as written and the page (or the other file's href) it became. It is
// told when the scan ends, once the links are mended, so the page is the one
// the href leads to; a later command for the same target replaces it.
struct ToldTarget {
    long line;
    std::string_view word;
    std::string name, nodePage;
    const std::string* target;
    const std::uint8_t* resolved;
    std::uint8_t which;
};

void TellTargets(const Run& run, const std::vector<ToldTarget>& told) {
    std::unordered_map<const std::string*, std::size_t> last;
    for (std::size_t k = 0; k < told.size(); ++k)
        last[told[k].target] = k;
    for (std::size_t k = 0; k < told.size(); ++k) {
        const ToldTarget& target = told[k];
        if (last[target.target] != k)
            continue;
        RunEvent link;
        link.kind = EventKind::Link;
        link.line = target.line;
        link.word = target.word;
        link.target = target.name;
        link.page = *target.target;
        link.name = target.nodePage;
        link.resolved = (*target.resolved & target.which) != 0                        ? TargetFound::OtherFile
                        : target.target->find_first_of("/:#") == std::string::npos ? TargetFound::OwnPage
                                                                                     : TargetFound::Elsewhere;
        run.console.listener->Event(link);
    }
}

// A collection's page describes itself by about this many bytes of its
// node's first words; a few more are kept so that the cut falls at a word.
constexpr std::size_t kFirstWordsBytes = 200;
// The guess at a guide's language reads this much of its text.
constexpr std::size_t kLanguageSampleBytes = 8 * 1024;

// The words a visitor reads on a body line, commands left out and a link's
// label kept, each run of blanks one blank.
void GatherFirstWords(std::string_view line, long lineNumber, std::string& words, std::size_t most) {
    BodyScanRules rules;
    rules.email = rules.web = false;
    BodyScanner scanner(line, lineNumber, rules);
    BodyToken token;
    auto add = [&words](std::string_view text) {
        for (char c : text) {
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (blank ? !words.empty() && words.back() != ' ' : static_cast<unsigned char>(c) >= 32)
                words += blank ? ' ' : c;
        }
    };
    while (words.size() < most && scanner.Next(token)) {
        if (token.kind == TokenKind::Text || token.kind == TokenKind::Foreign)
            add(token.kind == TokenKind::Text ? token.text : line.substr(token.at, token.end - token.at));
        else if (token.kind == TokenKind::Link)
            add(token.label);
        else if (token.kind == TokenKind::Command) {
            ReadAttributeCommand(line, token);
            scanner.ResumeAt(token.end);
        }
    }
    if (!words.empty() && words.back() != ' ')
        words += ' ';
}

bool NamesMain(std::string_view name) { return name.size() == 4 && sys::HasKeywordAt(name, 0, "main", 4); }

// A link of the contents node, for the contents beside a collection's pages.
void GatherContentsLinks(std::string_view line, long lineNumber, std::vector<std::pair<std::string, std::string>>& links) {
    BodyScanRules rules;
    rules.email = rules.web = false;
    BodyScanner scanner(line, lineNumber, rules);
    BodyToken token;
    while (scanner.Next(token)) {
        if (token.kind == TokenKind::Link && token.nodeLink && !token.open)
            links.emplace_back(std::string(token.label), std::string(token.name));
        else if (token.kind == TokenKind::Command) {
            ReadAttributeCommand(line, token);
            scanner.ResumeAt(token.end);
        }
    }
}

// The line that ends a node: its endnode, the next node line, or the end of the guide.
void TellNodeEnd(const Run& run, long line) {
    RunEvent end;
    end.kind = EventKind::NodeEnd;
    end.line = line;
    TellEvent(run, end);
}

}  // namespace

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
        TellFailure(run, sys::Format("Line %ld: Error reading file!\n", 1L), FailureKind::ReadError, 1);
        return false;
    }
    if (got == 0) {
        TellFailure(run, sys::Format("Line %ld: Unexpected EOF!\n", 1L), FailureKind::EndedEarly, 1);
        return false;
    }
    if (!IsGuideStart(head, got)) {
        TellFailure(run, "This is not a valid AmigaGuide file!", FailureKind::NotAGuide);
        return false;
    }
    (void)ReadGuideLine(guide, spill, line);  // the rest of the first line, which is no command; a read error shows at the next read

    // The navigation targets with the names they were made from: once every
    // node is known, one that names no page is mended as a link would be.
    // A later command for the same target replaces the earlier one's name.
    struct NamedTarget {
        std::uint8_t* resolved;
        std::uint8_t which;
        std::string name;
    };
    std::unordered_map<std::string*, NamedTarget> targets;
    // Only a name with a letter beyond ASCII, a colon, or a blank or "_" at its
    // end can name a node otherwise than its page name does: only those are kept.
    auto noteTarget = [&](const char* text, std::string& target, std::uint8_t& resolved, std::uint8_t which) {
        const NodeName name = ReadNodeName(text);
        const std::string_view n = name.text;
        const bool mayNeedMending =
            !name.missing && !n.empty() &&
            (n.back() == ' ' || n.back() == '_' ||
             std::any_of(n.begin(), n.end(), [](char c) { return c == ':' || static_cast<unsigned char>(c) >= 0x80; }));
        if (mayNeedMending)
            targets.insert_or_assign(&target, NamedTarget{&resolved, which, std::string(n)});
        else if (!targets.empty())
            targets.erase(&target);
    };
    std::vector<ToldTarget> told;
    auto tellTarget = [&](std::string_view word, const char* argument, std::string& target, std::uint8_t& resolved,
                          std::uint8_t which, std::string_view nodePage) {
        if (run.console.listener)
            told.push_back({lineNumber, word, std::string(ReadNodeName(argument).text), std::string(nodePage), &target,
                            &resolved, which});
    };
    auto mendTargets = [&] {
        for (const auto& [target, named] : targets) {
            if (*named.resolved & named.which)
                continue;
            if (const std::string* page = MendedTargetPage(run, *target, named.name))
                *target = std::string(options.LINKADD ? options.LINKADD : "") + *page;
        }
    };
    std::unique_ptr<NodeEntry> open;
    std::int32_t nodeCount = 0;
    // The line of the first node of each page name: a later node of the same
    // name (lower-cased, blanks and colons made "_") would overwrite its page.
    // In one file the names are only anchors, and the first is where links go.
    std::unordered_map<std::string, long> pageLines;
    std::string pageName;
    const bool webPage = run.console.webPage.on;
    // Whose links are the contents: 0 none yet, 1 the first node's, 2 main's.
    int contentsFrom = 0;
    bool gatherLinks = false;
    for (;;) {
        if (BreakRequested(run)) {
            TellFailure(run, sys::Format("Line %ld: <CTRL-C> pressed!\n", lineNumber), FailureKind::Stopped, lineNumber);
            return false;
        }
        // Only lines that begin with "@" hold commands; the others are counted
        // in the read buffer, not read one by one.
        const bool gathering = webPage && open &&
                               (gatherLinks || open->firstWords.size() < kFirstWordsBytes ||
                                run.languageSample.size() < kLanguageSampleBytes);
        if (!gathering)
            lineNumber += sys::SkipLinesNotStartingWith(guide, '@');
        if (!ReadGuideLine(guide, spill, line)) {
            // A failed read is no end of the document: what follows it is unknown.
            if (guide.ReadFailed()) {
                TellFailure(run, sys::Format("Line %ld: Error reading file!\n", lineNumber + 1), FailureKind::ReadError,
                            lineNumber + 1);
                return false;
            }
            if (open) {
                TellNodeEnd(run, lineNumber + 1);
                sys::AddTail(run.nodes, std::move(open));
                RunEvent warning;
                warning.warning = WarningKind::NoClosingEndNode;
                warning.line = lineNumber + 1;
                TellWarning(run, warning);
            }
            mendTargets();
            if (run.console.listener)
                TellTargets(run, told);
            return true;
        }
        ++lineNumber;
        if (gathering && !IsCommandLine(line.data())) {
            if (open->firstWords.size() < kFirstWordsBytes)
                GatherFirstWords(line, lineNumber, open->firstWords, kFirstWordsBytes);
            if (run.languageSample.size() < kLanguageSampleBytes)
                GatherFirstWords(line, lineNumber, run.languageSample, kLanguageSampleBytes);
            if (gatherLinks)
                GatherContentsLinks(line, lineNumber, run.contentsLinks);
            continue;
        }
        const GuideLine read = ClassifyLine(line);
        if (read.kind == LineKind::Node || read.kind == LineKind::EndNode)
            gatherLinks = false;
        switch (read.kind) {
        case LineKind::Node: {
            if (open) {
                TellNodeEnd(run, lineNumber);
                sys::AddTail(run.nodes, std::move(open));
            }
            open = std::make_unique<NodeEntry>();
            open->number = nodeCount++;
            const NodeName name = ReadNodeLineName(line.data());
            StoredNameOf(name, open->name, options);
            MakeWebPageName(run, open->name, true);
            PageNameOf(name, pageName, options);
            MakeWebPageName(run, pageName, false);
            if (webPage) {
                open->page = pageName;
                open->writtenName = name.text;
                if (name.after < line.data() + line.size())
                    open->lineTitle = ValueOf(name.after);
                const int from = NamesMain(name.text) ? 2 : open->number == 0 ? 1 : 0;
                if (from > contentsFrom) {
                    contentsFrom = from;
                    run.contentsLinks.clear();
                    gatherLinks = true;
                }
            }
            // A page that would lead out of the drawer is never written: no link leads there.
            if (options.SINGLEFILE || PageNameStaysInside(pageName))
                NotePageOf(run, name, pageName);
            if (run.console.listener) {
                RunEvent start;
                start.kind = EventKind::NodeStart;
                start.line = lineNumber;
                start.name = name.text;
                start.page = pageName;
                run.console.listener->Event(start);
            }
            if (!options.SINGLEFILE) {
                const auto [first, isNew] = pageLines.try_emplace(pageName, lineNumber);
                if (!isNew) {
                    open->pageTakenAt = first->second;
                    RunEvent warning;
                    warning.warning = WarningKind::PageTaken;
                    warning.line = lineNumber;
                    warning.number = first->second;
                    warning.page = pageName;
                    TellWarning(run, warning);
                }
            }
            break;
        }
        case LineKind::Index:
            NodeFileName(read.argument, open ? open->index : run.guideIndexName, options);
            MakeWebPageName(run, open ? open->index : run.guideIndexName, true);
            ResolveOtherFileTarget(run, read.argument, lineNumber, open ? open->index : run.guideIndexName,
                                   open ? open->resolvedTargets : run.resolvedGuideTargets, kIndexTarget);
            noteTarget(read.argument, open ? open->index : run.guideIndexName,
                       open ? open->resolvedTargets : run.resolvedGuideTargets, kIndexTarget);
            tellTarget("index", read.argument, open ? open->index : run.guideIndexName,
                       open ? open->resolvedTargets : run.resolvedGuideTargets, kIndexTarget, open ? pageName : "");
            break;
        case LineKind::Prev:
            if (open) {
                NodeFileName(read.argument, open->prev, options);
                MakeWebPageName(run, open->prev, true);
                ResolveOtherFileTarget(run, read.argument, lineNumber, open->prev, open->resolvedTargets, kPrevTarget);
                noteTarget(read.argument, open->prev, open->resolvedTargets, kPrevTarget);
                tellTarget("prev", read.argument, open->prev, open->resolvedTargets, kPrevTarget, pageName);
            }
            break;
        case LineKind::Next:
            if (open) {
                NodeFileName(read.argument, open->next, options);
                MakeWebPageName(run, open->next, true);
                ResolveOtherFileTarget(run, read.argument, lineNumber, open->next, open->resolvedTargets, kNextTarget);
                noteTarget(read.argument, open->next, open->resolvedTargets, kNextTarget);
                tellTarget("next", read.argument, open->next, open->resolvedTargets, kNextTarget, pageName);
            }
            break;
        case LineKind::Toc:
            if (open) {
                NodeFileName(read.argument, open->toc, options);
                MakeWebPageName(run, open->toc, true);
                ResolveOtherFileTarget(run, read.argument, lineNumber, open->toc, open->resolvedTargets, kTocTarget);
                noteTarget(read.argument, open->toc, open->resolvedTargets, kTocTarget);
                tellTarget("toc", read.argument, open->toc, open->resolvedTargets, kTocTarget, pageName);
            }
            break;
        case LineKind::Title:
            if (open)
                open->title = ValueOf(read.argument);
            break;
        case LineKind::Help:
            NodeFileName(read.argument, open ? open->help : run.guideHelpName, options);
            MakeWebPageName(run, open ? open->help : run.guideHelpName, true);
            ResolveOtherFileTarget(run, read.argument, lineNumber, open ? open->help : run.guideHelpName,
                                   open ? open->resolvedTargets : run.resolvedGuideTargets, kHelpTarget);
            noteTarget(read.argument, open ? open->help : run.guideHelpName,
                       open ? open->resolvedTargets : run.resolvedGuideTargets, kHelpTarget);
            tellTarget("help", read.argument, open ? open->help : run.guideHelpName,
                       open ? open->resolvedTargets : run.resolvedGuideTargets, kHelpTarget, open ? pageName : "");
            break;
        case LineKind::EndNode:
            if (open) {
                TellNodeEnd(run, lineNumber);
                sys::AddTail(run.nodes, std::move(open));
            }
            break;
        default:
            break;
        }
    }
}

}  // namespace quirlin
