#include "engine/page_writer.h"

#include <algorithm>

#include "engine/char_sets.h"
#include "engine/body_writer.h"
#include "engine/guide_reader.h"
#include "engine/html_char.h"
#include "engine/navigation_bar.h"
#include "engine/option_set.h"
#include "engine/page_head.h"
#include "engine/page_names.h"
#include "engine/page_words.h"
#include "engine/text_line.h"
#include "engine/version.h"
#include "engine/web_page.h"
#include "system/break_signal.h"
#include "system/file_replacing.h"
#include "system/text_compare.h"

namespace quirlin {
namespace {

constexpr const char* kSingleFileName = "main.html";

// How much body text may pass between two looks at the break signal: a node of
// megabytes must stop as soon as one of a few lines does.
constexpr std::size_t kBreakTestBytes = 64 * 1024;

/// The state of one pass. The line is looked at where it was read (ReadGuideLine),
/// so the pass holds one line of the document at a time, however long the
/// document is, and copies none that lies whole in the read buffer. It ends in
/// its line feed or, as the last line of a file without one, in a NUL; every
/// reader here stops at either.
struct PagePass {
    Run& run;
    const OptionSet& options;            // the run's: a wrap command of the document goes into them
    sys::File* guide = nullptr;
    std::string spill;
    std::string_view line;
    long lineNumber = 0;                 // lines read so far; one more once the end is met
    const NodeEntry* entry = nullptr;    // the NodeEntry of the node being written
    NodeEntry missingEntry;              // stands in should the scan have seen fewer nodes
    DocumentMeta meta;
    bool bar = false;
    bool lineHeld = false;               // the line read ahead for an open link, still to be written
    bool atEnd = false;                  // the file has ended
    bool firstPage = true;
    bool web = false;                    // a collection's own page mode
    std::vector<ContentsEntry> contents; // ... and the contents beside its pages
    std::string lang;                    // ... and their language
    std::size_t bytesSinceBreakTest = 0;
    std::string pageName, title;
    sys::FileHandle page;
    sys::Replacement replacing;          // the page's temporary, with RunConsole::replacePages
    sys::Refusal refusal = sys::Refusal::None;   // why the last page did not open
    BodyWriter& body;                    // what writes each node's body

    PagePass(Run& owner, sys::File& input, BodyWriter& writer)
        : run(owner), options(owner.options), guide(&input), body(writer) {}
};

bool IsBodyEnd(LineKind kind) { return kind == LineKind::Node || kind == LineKind::EndNode; }

bool ReadLine(PagePass& pass) {
    ++pass.lineNumber;
    if (!ReadGuideLine(*pass.guide, pass.spill, pass.line))
        return false;
    pass.bytesSinceBreakTest += pass.line.size();
    return true;
}

bool BreakPressed(PagePass& pass) {
    pass.bytesSinceBreakTest = 0;
    return BreakRequested(pass.run);
}


/// Shows the message, closes the page as far as it got and ends the pass.
bool Fail(PagePass& pass, std::string message, FailureKind kind = FailureKind::Output) {
    TellFailure(pass.run, message, kind, pass.lineNumber);
    sys::AbandonReplacing(pass.page, pass.replacing);
    return false;
}

bool FailWriting(PagePass& pass) { return Fail(pass, sys::Format("Line %ld: Error writing file!\n", pass.lineNumber)); }

/// After a line could not be read: false with the message when it was a read
/// error, true (nothing told) when the file had ended.
bool ReadEndedCleanly(PagePass& pass) {
    if (!pass.guide->ReadFailed())
        return true;
    Fail(pass, sys::Format("Line %ld: Error reading file!\n", pass.lineNumber), FailureKind::ReadError);
    return false;
}

bool Put(PagePass& pass, std::string_view text) { return sys::FPuts(*pass.page, text); }

/// One blank and the user's HTML, as the head and foot texts go out.
bool PutUserHtml(PagePass& pass, const std::string_view html) {
    return Put(pass, " ") && WriteMarkupText(*pass.page, html);
}

const NodeEntry& CurrentEntry(const PagePass& pass) { return pass.entry ? *pass.entry : pass.missingEntry; }

void DetectWrapMode(PagePass& pass, LineKind kind) {
    if (kind == LineKind::WordWrap) {
        pass.run.changes.wordWrapFound = true;
        WriteProgress(pass.run, "@wordwrap detected!\n");
    } else if (kind == LineKind::SmartWrap) {
        pass.run.changes.smartWrapFound = true;
        WriteProgress(pass.run, "@smartwrap detected!\n");
    }
}

std::string TitleOf(const char* rest, const NodeEntry& entry) {
    const char* p = rest;
    while (IsSeparator(*p))
        ++p;
    if (*p == '\0' || *p == '\n')
        return entry.title;
    return ValueOf(rest);
}

/// Closes the page; with replaced pages it takes its name here, but the single
/// file only at its very end.
bool ClosePage(PagePass& pass, bool last) {
    if (!pass.run.console.replacePages || (pass.options.SINGLEFILE && !last))
        return sys::Close(pass.page);
    return sys::FinishReplacing(pass.page, pass.replacing, true);
}

/// Opens a page of the drawer, never through a link, never a FIFO or a device,
/// never the guide or its head or foot file; `pass.refusal` tells why not.
bool OpenPageFile(PagePass& pass, const char* name, long mode) {
    if (!pass.run.console.replacePages)
        pass.page = sys::OpenBeneath(pass.run.drawer, name, mode, pass.run.keptFiles, pass.refusal);
    else if (mode == sys::MODE_READWRITE)   // the single file, still under its temporary name
        pass.page = sys::OpenBeneath(pass.replacing.folder, pass.replacing.temporary.c_str(), mode, {},
                                     pass.refusal);
    else   // refused as the page in place is: a link, a FIFO or a device, the guide or its head or foot file
        pass.page = sys::BeginReplacingPlainFile(pass.run.drawer, name, pass.run.keptFiles, pass.replacing,
                                                 pass.refusal);
    if (pass.page && pass.run.console.pageBudget)
        sys::ChargeWrites(*pass.page, pass.run.console.pageBudget);
    if (pass.page && mode == sys::MODE_READWRITE && sys::Seek(*pass.page, 0, sys::OFFSET_END) < 0) {
        sys::Abandon(pass.page);
        pass.refusal = sys::Refusal::Failed;
    }
    return pass.page != nullptr;
}

/// A page name with a folder part ("console input/output", "Docs:Intro") has
/// its folders made in the drawer first, never through a link.
bool MakePageFolders(PagePass& pass) {
    return pass.pageName.find('/') == std::string::npos ||
           sys::MakeFoldersBeneath(pass.run.drawer, pass.pageName.c_str(), pass.refusal);
}

bool OpenPage(PagePass& pass) {
    if (!pass.options.SINGLEFILE)
        return MakePageFolders(pass) && OpenPageFile(pass, pass.pageName.c_str(), sys::MODE_NEWFILE);
    // The first node the pass writes starts the file afresh; every later one adds
    // its section at the end, so nothing written before is lost and nothing of an
    // earlier run's file survives.
    return OpenPageFile(pass, kSingleFileName,
                        pass.run.changes.pagesWritten == 0 ? sys::MODE_NEWFILE : sys::MODE_READWRITE);
}

/// The failure of the file `name` that did not open, in words that say why. An
/// open the system refused names the page `asked` for, as it always has.
bool FailOpening(PagePass& pass, const std::string& asked, const std::string& name) {
    const bool refused = pass.refusal == sys::Refusal::Link || pass.refusal == sys::Refusal::NotPlainFile ||
                         pass.refusal == sys::Refusal::Kept;
    const std::string shown = ConsoleName(refused ? name : asked);
    const long line = pass.lineNumber;
    switch (pass.refusal) {
    case sys::Refusal::Link:
        return Fail(pass, sys::Format("Line %ld: %s is a symbolic link; no page is written through it!\n", line,
                                      shown.c_str()));
    case sys::Refusal::NotPlainFile:
        return Fail(pass, sys::Format("Line %ld: %s is no plain file (a FIFO or a device); no page is written "
                                      "into it!\n",
                                      line, shown.c_str()));
    case sys::Refusal::Kept:
        return Fail(pass, sys::Format("Line %ld: %s is the guide or its head or foot file; no page replaces it!\n",
                                      line, shown.c_str()));
    default:
        return Fail(pass, sys::Format("Line %ld: Couldn't open %s for writing!\n", line, shown.c_str()));
    }
}

bool EndNode(PagePass& pass);
bool FinishSingleFile(PagePass& pass);

/// A break ends the run, but what it wrote stays whole: the page it cut short
/// gets its end (its body as far as it got), and the single file its close, so
/// a browser shows every node begun and no page without its end tags.
bool FailBreak(PagePass& pass) {
    const long line = pass.lineNumber;
    const bool ended = !pass.page || EndNode(pass);
    if (ended && pass.options.SINGLEFILE && pass.run.changes.pagesWritten > 0)
        (void)FinishSingleFile(pass);   // a write that fails there has told so itself
    return Fail(pass, sys::Format("Line %ld: <CTRL-C> pressed!\n", line), FailureKind::Stopped);
}

bool StartNode(PagePass& pass) {
    if (BreakPressed(pass))
        return FailBreak(pass);

    if (!pass.entry)
        pass.missingEntry.number = static_cast<std::int32_t>(pass.run.changes.pagesWritten);
    const NodeEntry& entry = CurrentEntry(pass);
    const NodeName name = ReadNodeLineName(pass.line.data());
    PageNameOf(name, pass.pageName, pass.options);
    MakeWebPageName(pass.run, pass.pageName, false);
    const char* rest = name.after;
    // Past the line feed lies the next line of the read buffer, not this one's rest.
    if (rest >= pass.line.data() + pass.line.size())
        rest = "";
    pass.title = TitleOf(rest, entry);
    if (pass.title.empty())
        pass.title = pass.body.TitleOfUntitled(name);

    // In single-file mode the page name is only an anchor, so it cannot lead anywhere.
    if (!pass.options.SINGLEFILE && !PageNameStaysInside(pass.pageName))
        return Fail(pass, sys::Format("Line %ld: Page name %s leaves the destination drawer!\n", pass.lineNumber,
                                      ConsoleName(pass.pageName).c_str()));
    if (!OpenPage(pass))
        return FailOpening(pass, pass.pageName, pass.options.SINGLEFILE ? kSingleFileName : pass.pageName);

    if (pass.run.console.listener) {
        RunEvent begun;
        begun.kind = EventKind::PageBegun;
        begun.line = pass.lineNumber;
        begun.page = pass.pageName;
        begun.name = name.text;
        begun.title = pass.title;
        pass.run.console.listener->Event(begun);
        // The title as the visitor reads it, character by character.
        TellPageWords(pass.run, pass.lineNumber, pass.title);
        RunEvent titled;
        titled.kind = EventKind::TitleEnded;
        titled.line = pass.lineNumber;
        pass.run.console.listener->Event(titled);
    }
    if (pass.options.VERBATIM)
        WriteConsole(pass.run, sys::Format("Creating page '%s' (Title: '%s')\n", ConsoleName(pass.pageName).c_str(),
                                           ConsoleName(pass.title).c_str()));

    sys::File& page = *pass.page;
    if (pass.web) {
        if (!pass.options.NOHTML &&
            !WriteWebPageHead(page, pass.run, pass.run.changes, pass.title, entry, pass.meta, pass.pageName,
                              pass.lang))
            return FailWriting(pass);
    } else if (!pass.options.NOHTML && (!pass.options.SINGLEFILE || pass.firstPage) &&
               !WritePageHead(page, pass.run, pass.run.changes, pass.title, entry, pass.meta,
                              pass.options.SINGLEFILE ? "" : pass.pageName)) {
        return FailWriting(pass);
    }
    if (pass.options.SINGLEFILE) {
        if (!Put(pass, "<a name=\"") || !WriteGuideMarkupText(page, pass.pageName) || !Put(pass, "\">") ||
            !WriteDecodedMarkupText(page, pass.run, pass.run.changes, pass.title) || !Put(pass, "</a><p>"))
            return FailWriting(pass);
        pass.firstPage = false;
    }
    if (pass.options.HTMLHEAD && !PutUserHtml(pass, pass.options.HTMLHEAD))
        return FailWriting(pass);
    if (pass.options.HTMLHEADF && pass.run.headText && !PutUserHtml(pass, *pass.run.headText))
        return FailWriting(pass);
    if (pass.run.console.pageTop && (!pass.options.SINGLEFILE || pass.run.changes.pagesWritten == 0) &&
        !Put(pass, pass.run.console.pageTop(pass.options.SINGLEFILE ? std::string_view(kSingleFileName)
                                                                    : std::string_view(pass.pageName))))
        return FailWriting(pass);
    if (pass.web) {
        if (!WriteWebPageStart(page, pass.run, pass.run.changes, pass.contents, pass.pageName) ||
            (pass.bar && (!Put(pass, "<nav class=\"qbar\" aria-label=\"Browse\">") ||
                          !WriteNavigationBar(page, pass.run, &entry) || !Put(pass, "</nav>\n"))))
            return FailWriting(pass);
    } else if (pass.bar && (!WriteNavigationBar(page, pass.run, &entry) || !Put(pass, "<hr>\n"))) {
        return FailWriting(pass);
    }
    if (!pass.body.StartBody(page))
        return FailWriting(pass);
    ++pass.run.changes.pagesWritten;
    return true;
}

/// The link command `open` (from its "@{" to the end of its line, number
/// `openLine`) with the lines that follow it in the node, until it is complete:
/// the line feed between them stands for a blank. Authors wrap a long link over
/// two lines, and the Amiga's viewer shows it whole. When the next line cannot
/// complete it (or is a command line, or there is none) the command goes out as
/// text and that line is held for the body to convert as its own.
bool JoinOpenLink(PagePass& pass, std::string open, long openLine) {
    for (;;) {
        if (!ReadLine(pass)) {
            if (!ReadEndedCleanly(pass))
                return false;
            pass.atEnd = true;
        } else if (!IsCommandLine(pass.line.data())) {
            std::string joined = open;
            if (!joined.empty() && joined.back() == '\n')
                joined.back() = ' ';
            else
                joined += ' ';
            joined.append(pass.line);
            OpenLink still;
            if (!pass.body.WriteLine(*pass.page, joined, openLine, true, still))
                return FailWriting(pass);
            if (still.at == std::string::npos)
                return true;
            if (still.at > 0) {
                // Complete now; a later link of the line just read is open in its turn.
                open.assign(still.text);
                openLine = pass.lineNumber;
                continue;
            }
        }
        pass.lineHeld = !pass.atEnd;
        return WriteUnclosedLink(*pass.page, pass.run, pass.run.changes, open, openLine) || FailWriting(pass);
    }
}

/// Body lines up to the node's end: an endnode or node line (left in the
/// buffer), or the end of the file, which ends the node as an endnode would.
bool WriteBody(PagePass& pass) {
    for (;;) {
        if (pass.atEnd)
            return true;
        if (pass.bytesSinceBreakTest >= kBreakTestBytes && BreakPressed(pass))
            return FailBreak(pass);
        if (pass.lineHeld) {
            pass.lineHeld = false;
        } else if (!ReadLine(pass)) {
            if (!ReadEndedCleanly(pass))
                return false;
            pass.atEnd = true;
            return true;
        }
        const char* line = pass.line.data();
        if (IsCommandLine(line)) {
            const GuideLine read = ClassifyLine(line);
            if (IsBodyEnd(read.kind))
                return true;
            pass.body.NoteNodeLine(read, pass.line);
            continue;   // other commands of a node have no place in the page
        }
        OpenLink open;
        if (!pass.body.WriteLine(*pass.page, pass.line, pass.lineNumber, false, open))
            return FailWriting(pass);
        if (open.at != std::string::npos && !JoinOpenLink(pass, std::string(open.text), pass.lineNumber))
            return false;
        if (!pass.body.EndLine(*pass.page))
            return FailWriting(pass);
    }
}

bool PutCreditFooter(PagePass& pass, bool withRule) {
    if (pass.web)
        return Put(pass, "<footer class=\"qfoot\"><address>Converted using <a href=\"") &&
               Put(pass, ProductPageAddress()) && Put(pass, "\">") && Put(pass, kProductName) &&
               Put(pass, "</a></address></footer>\n");
    return (!withRule || Put(pass, "<hr>\n")) && Put(pass, "<address>Converted using <a href=\"") &&
           Put(pass, ProductPageAddress()) && Put(pass, "\">") && Put(pass, kProductName) &&
           Put(pass, "</a></address>\n");
}

bool PutFootText(PagePass& pass) {
    if (pass.options.HTMLFOOT)
        return PutUserHtml(pass, pass.options.HTMLFOOT);
    if (pass.options.HTMLFOOTF && pass.run.footText)
        return PutUserHtml(pass, *pass.run.footText);
    return true;
}

bool HasFootText(const PagePass& pass) {
    return pass.options.HTMLFOOT || (pass.options.HTMLFOOTF && pass.run.footText);
}

bool EndNode(PagePass& pass) {
    if (!pass.body.EndBody(*pass.page))
        return FailWriting(pass);
    if (pass.options.SINGLEFILE) {
        if (!Put(pass, "<hr>\n"))
            return FailWriting(pass);
    } else if (pass.web) {
        if (pass.options.FOOTER && pass.bar &&
            (!Put(pass, "<nav class=\"qbar\" aria-label=\"Browse at the end\">") ||
             !WriteNavigationBar(*pass.page, pass.run, &CurrentEntry(pass)) || !Put(pass, "</nav>\n")))
            return FailWriting(pass);
        if (!Put(pass, "</main>\n</div>\n"))
            return FailWriting(pass);
        if (HasFootText(pass) ? !PutFootText(pass) : pass.firstPage && !PutCreditFooter(pass, true))
            return FailWriting(pass);
        pass.firstPage = false;
        if (!pass.options.NOHTML && !Put(pass, "</body>\n</html>\n"))
            return FailWriting(pass);
    } else {
        if (pass.options.FOOTER &&
            (!Put(pass, "<hr>\n") || (pass.bar && !WriteNavigationBar(*pass.page, pass.run, &CurrentEntry(pass)))))
            return FailWriting(pass);
        if (HasFootText(pass)) {
            if (!PutFootText(pass))
                return FailWriting(pass);
        } else if (pass.firstPage) {
            if (!PutCreditFooter(pass, true))
                return FailWriting(pass);
            pass.firstPage = false;
        }
        if (!pass.options.NOHTML && !Put(pass, "</body>\n</html>\n"))
            return FailWriting(pass);
    }
    // A full disk may show only now, when the buffered rest of the page goes out.
    if (!ClosePage(pass, false))
        return FailWriting(pass);
    if (pass.run.console.listener) {
        RunEvent ended;
        ended.kind = EventKind::PageEnded;
        ended.line = pass.lineNumber;
        ended.page = pass.pageName;
        pass.run.console.listener->Event(ended);
    }
    if (pass.entry)
        pass.entry = pass.entry->successor;
    return true;
}

/// A node whose page an earlier node has already written: its body is read,
/// and nothing is written.
bool PassOverNode(PagePass& pass) {
    for (;;) {
        if (pass.bytesSinceBreakTest >= kBreakTestBytes && BreakPressed(pass))
            return FailBreak(pass);
        if (!ReadLine(pass)) {
            // The file ends inside the node, which ends with it.
            if (!ReadEndedCleanly(pass))
                return false;
            pass.atEnd = true;
            return true;
        }
        if (IsCommandLine(pass.line.data()) && IsBodyEnd(ClassifyLine(pass.line).kind)) {
            pass.entry = pass.entry->successor;
            return true;
        }
    }
}

/// The close of the single file: the closing bar, the foot and the end tags.
bool FinishSingleFile(PagePass& pass) {
    if (!OpenPageFile(pass, kSingleFileName, sys::MODE_READWRITE))
        return FailOpening(pass, kSingleFileName, kSingleFileName);
    if (pass.options.FOOTER && pass.bar && !WriteNavigationBar(*pass.page, pass.run, nullptr))
        return FailWriting(pass);
    if (HasFootText(pass) ? !PutFootText(pass) : !PutCreditFooter(pass, false))
        return FailWriting(pass);
    if (!pass.options.NOHTML && !Put(pass, "</body>\n</html>\n"))
        return FailWriting(pass);
    if (!ClosePage(pass, true))
        return FailWriting(pass);
    return true;
}

}  // namespace

bool WritePages(sys::File& guide, Run& run) {
    const std::unique_ptr<BodyWriter> body = MakeBodyWriter(run, run.changes);
    return WritePages(guide, run, *body);
}

namespace {

bool WritePass(PagePass& pass) {
    Run& run = pass.run;
    BodyWriter& body = pass.body;
    pass.entry = run.nodes.head;
    pass.bar = !pass.options.NONAVBAR;
    pass.web = run.console.webPage.on && !pass.options.SINGLEFILE;
    if (pass.web) {
        pass.contents = GuideContents(run);
        pass.lang = PageLanguage(run);
    }

    bool atNode = false;
    while (!atNode && ReadLine(pass)) {
        const GuideLine read = ClassifyLine(pass.line);
        atNode = read.kind == LineKind::Node;
        if (!atNode) {
            if (!pass.options.NOAUTO)
                DetectWrapMode(pass, read.kind);
            CollectDocumentMeta(read, pass.meta);
            if (run.console.listener && read.kind >= LineKind::Copyright && read.kind <= LineKind::Description) {
                const std::string value = ValueOf(read.argument);
                RunEvent meta;
                meta.kind = EventKind::DocumentMeta;
                meta.line = pass.lineNumber;
                meta.word = pass.line.substr(0, static_cast<std::size_t>(read.argument - pass.line.data()));
                meta.text = value;
                run.console.listener->Event(meta);
            }
            body.NoteDocumentLine(read, pass.line);
        }
    }
    if (!atNode && !ReadEndedCleanly(pass))
        return false;
    while (atNode) {
        if (pass.entry && pass.entry->pageTakenAt != 0 && !pass.options.SINGLEFILE) {
            if (BreakPressed(pass))
                return FailBreak(pass);
            if (!PassOverNode(pass))
                return false;
        } else {
            if (!StartNode(pass) || !WriteBody(pass) || !EndNode(pass))
                return false;
        }
        atNode = !pass.atEnd && IsNodeLine(pass.line.data());
        if (pass.atEnd)
            break;
        // Lines between an endnode and the next node belong to no page.
        while (!atNode && ReadLine(pass)) {
            const GuideLine read = ClassifyLine(pass.line);
            atNode = read.kind == LineKind::Node;
            if (!atNode)
                body.NoteDocumentLine(read, pass.line);
        }
        if (!atNode && !ReadEndedCleanly(pass))
            return false;
    }
    if (pass.options.SINGLEFILE && pass.run.changes.pagesWritten > 0)
        return FinishSingleFile(pass);
    return true;
}

}  // namespace

bool WritePages(sys::File& guide, Run& run, BodyWriter& body) {
    WriteProgress(run, "Converting into HTML\n");
    PagePass pass(run, guide, body);
    const bool written = WritePass(pass);
    // No way out of the pass leaves a temporary behind; a failure has closed the page already.
    if (!pass.replacing.temporary.empty())
        sys::AbandonReplacing(pass.page, pass.replacing);
    return written;
}

}  // namespace quirlin
