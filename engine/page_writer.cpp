#include "engine/page_writer.h"

#include "engine/conversion_run.h"
#include "engine/guide_scanner.h"
#include "engine/html_char.h"
#include "engine/navigation_bar.h"
#include "engine/option_set.h"
#include "engine/page_head.h"
#include "engine/page_names.h"
#include "engine/text_line.h"
#include "system/break_signal.h"
#include "system/text_compare.h"

namespace quirlin {
namespace {

constexpr const char* kSingleFileName = "main.html";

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
    bool wrap = false;
    bool bar = false;
    bool firstPage = true;
    long nodesWritten = 0;
    std::string pageName, title;
    sys::FileHandle page;

    PagePass(Run& owner, sys::File& input) : run(owner), options(owner.options), guide(&input) {}
};

bool IsNodeLine(const char* line) { return sys::Strnicmp(line, "@node ", 6) == 0; }

bool IsCommandLine(const char* line) { return line[0] == '@' && line[1] != '{'; }

bool IsBodyEnd(const char* line) { return IsNodeLine(line) || sys::Strnicmp(line, "@endnode", 8) == 0; }

bool ReadLine(PagePass& pass) {
    ++pass.lineNumber;
    return ReadGuideLine(*pass.guide, pass.spill, pass.line);
}


/// Shows the message, closes the page as far as it got and ends the pass.
bool Fail(PagePass& pass, std::string message) {
    TellFailure(pass.run, message);
    if (pass.page)
        sys::Abandon(pass.page);
    return false;
}

bool FailWriting(PagePass& pass) { return Fail(pass, sys::Format("Line %ld: Error writing file!\n", pass.lineNumber)); }

/// After a line could not be read: false with the message when it was a read
/// error, true (nothing told) when the file had ended.
bool ReadEndedCleanly(PagePass& pass) {
    if (!pass.guide->ReadFailed())
        return true;
    Fail(pass, sys::Format("Line %ld: Error reading file!\n", pass.lineNumber));
    return false;
}

bool Put(PagePass& pass, std::string_view text) { return sys::FPuts(*pass.page, text); }

/// One blank and the user's HTML, as the head and foot texts go out.
bool PutUserHtml(PagePass& pass, const std::string_view html) {
    return Put(pass, " ") && WriteMarkupText(*pass.page, html);
}

const NodeEntry& CurrentEntry(const PagePass& pass) { return pass.entry ? *pass.entry : pass.missingEntry; }

void DetectWrapMode(PagePass& pass) {
    const char* line = pass.line.data();
    if (sys::Strnicmp(line, "@wordwrap", 9) == 0) {
        pass.run.options.WORDWRAP = 1;
        pass.wrap = true;
        WriteProgress(pass.run, "@wordwrap detected!\n");
    } else if (sys::Strnicmp(line, "@smartwrap", 10) == 0) {
        pass.run.options.SMARTWRAP = 1;
        pass.wrap = true;
        WriteProgress(pass.run, "@smartwrap detected!\n");
    }
}

std::string TitleOf(const char* rest, const NodeEntry& entry) {
    const char* p = rest;
    while (*p == ' ')
        ++p;
    if (*p == '\0' || *p == '\n')
        return entry.title;
    return ValueOf(rest);
}

bool OpenPage(PagePass& pass) {
    if (!pass.options.SINGLEFILE) {
        pass.page = sys::OpenIn(pass.run.drawer, pass.pageName.c_str(), sys::MODE_NEWFILE);
        return pass.page != nullptr;
    }
    // The first node the pass writes starts the file afresh; every later one adds
    // its section at the end, so nothing written before is lost and nothing of an
    // earlier run's file survives.
    if (pass.nodesWritten == 0) {
        pass.page = sys::OpenIn(pass.run.drawer, kSingleFileName, sys::MODE_NEWFILE);
        return pass.page != nullptr;
    }
    pass.page = sys::OpenIn(pass.run.drawer, kSingleFileName, sys::MODE_READWRITE);
    if (pass.page && sys::Seek(*pass.page, 0, sys::OFFSET_END) < 0)
        sys::Abandon(pass.page);
    return pass.page != nullptr;
}

bool StartNode(PagePass& pass) {
    if (BreakRequested(pass.run))
        return Fail(pass, sys::Format("Line %ld: <CTRL-C> pressed!\n", pass.lineNumber));

    if (!pass.entry)
        pass.missingEntry.number = static_cast<std::int32_t>(pass.nodesWritten);
    const NodeEntry& entry = CurrentEntry(pass);
    const char* rest = PageNameOf(pass.line.data(), pass.pageName, pass.options);
    // Past the line feed lies the next line of the read buffer, not this one's rest.
    if (rest >= pass.line.data() + pass.line.size())
        rest = "";
    pass.title = TitleOf(rest, entry);

    // In single-file mode the page name is only an anchor, so it cannot lead anywhere.
    if (!pass.options.SINGLEFILE && !PageNameStaysInside(pass.pageName))
        return Fail(pass, sys::Format("Line %ld: Page name %s leaves the destination drawer!\n", pass.lineNumber,
                                      pass.pageName.c_str()));
    if (!OpenPage(pass))
        return Fail(pass,
                    sys::Format("Line %ld: Couldn't open %s for writing!\n", pass.lineNumber, pass.pageName.c_str()));

    if (pass.options.VERBATIM)
        WriteConsole(pass.run, sys::Format("Creating page '%s' (Title: '%s')\n", pass.pageName.c_str(), pass.title.c_str()));

    sys::File& page = *pass.page;
    if (!pass.options.NOHTML && (!pass.options.SINGLEFILE || pass.firstPage) &&
        !WritePageHead(page, pass.run, pass.title, entry, pass.meta))
        return FailWriting(pass);
    if (pass.options.SINGLEFILE) {
        if (!Put(pass, "<a name=\"") || !WriteGuideMarkupText(page, pass.pageName) || !Put(pass, "\">") ||
            !WriteGuideMarkupText(page, pass.title) || !Put(pass, "</a><p>"))
            return FailWriting(pass);
        pass.firstPage = false;
    }
    if (pass.options.HTMLHEAD && !PutUserHtml(pass, pass.options.HTMLHEAD))
        return FailWriting(pass);
    if (pass.options.HTMLHEADF && pass.run.headText && !PutUserHtml(pass, *pass.run.headText))
        return FailWriting(pass);
    if (pass.bar && (!WriteNavigationBar(page, pass.run, &entry) || !Put(pass, "<hr>\n")))
        return FailWriting(pass);
    if (!Put(pass, !pass.wrap ? "<pre>\n" : pass.options.VARWIDTH ? "" : "<tt>\n"))
        return FailWriting(pass);
    ++pass.nodesWritten;
    return true;
}

/// Body lines up to the node's end (an endnode or node line, left in the buffer).
bool WriteBody(PagePass& pass) {
    for (;;) {
        if (!ReadLine(pass))
            return ReadEndedCleanly(pass) && Fail(pass, sys::Format("Line %ld: Unexpected EOF!\n", pass.lineNumber));
        const char* line = pass.line.data();
        if (IsCommandLine(line)) {
            if (IsBodyEnd(line))
                return true;
            continue;   // other commands of a node have no place in the page
        }
        if (!ConvertTextLine(*pass.page, pass.run, pass.line, pass.lineNumber)) {
            // The converter fails on a write or on a malformed link; the handle
            // knows which, and a full disk should not be blamed on the document.
            if (pass.page->Failed())
                return FailWriting(pass);
            return Fail(pass, sys::Format("Line %ld: Couldn't convert!\n", pass.lineNumber));
        }
        if (pass.options.WORDWRAP && !Put(pass, "<br>"))
            return FailWriting(pass);
    }
}

bool PutCreditFooter(PagePass& pass, bool withRule) {
    return (!withRule || Put(pass, "<hr>\n")) && Put(pass, "<address>Converted using <a href=\"") &&
           Put(pass, ProductPageAddress()) && Put(pass, "\">Quirlin 3.7</a></address>\n");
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
    if (!Put(pass, !pass.wrap ? "</pre>\n" : pass.options.VARWIDTH ? "" : "</tt>\n"))
        return FailWriting(pass);
    if (pass.options.SINGLEFILE) {
        if (!Put(pass, "<hr>\n"))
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
    if (!sys::Close(pass.page))
        return FailWriting(pass);
    if (pass.entry)
        pass.entry = pass.entry->successor;
    return true;
}

/// The close of the single file: the closing bar, the foot and the end tags.
bool FinishSingleFile(PagePass& pass) {
    pass.page = sys::OpenIn(pass.run.drawer, kSingleFileName, sys::MODE_READWRITE);
    if (pass.page && sys::Seek(*pass.page, 0, sys::OFFSET_END) < 0)
        sys::Abandon(pass.page);
    if (!pass.page)
        return Fail(pass, sys::Format("Line %ld: Couldn't open %s for writing!\n", pass.lineNumber, kSingleFileName));
    if (pass.options.FOOTER && pass.bar && !WriteNavigationBar(*pass.page, pass.run, nullptr))
        return FailWriting(pass);
    if (HasFootText(pass) ? !PutFootText(pass) : !PutCreditFooter(pass, false))
        return FailWriting(pass);
    if (!pass.options.NOHTML && !Put(pass, "</body>\n</html>\n"))
        return FailWriting(pass);
    if (!sys::Close(pass.page))
        return FailWriting(pass);
    return true;
}

}  // namespace

bool WritePages(sys::File& guide, Run& run) {
    WriteProgress(run, "Converting into HTML\n");
    PagePass pass(run, guide);
    pass.entry = run.nodes.head;
    pass.wrap = pass.options.WORDWRAP || pass.options.SMARTWRAP;
    pass.bar = !pass.options.NONAVBAR;

    bool atNode = false;
    while (!atNode && ReadLine(pass)) {
        atNode = IsNodeLine(pass.line.data());
        if (!atNode) {
            if (!pass.options.NOAUTO)
                DetectWrapMode(pass);
            CollectDocumentMeta(pass.line.data(), pass.meta);
        }
    }
    if (!atNode && !ReadEndedCleanly(pass))
        return false;
    while (atNode) {
        if (!StartNode(pass) || !WriteBody(pass))
            return false;
        atNode = IsNodeLine(pass.line.data());
        if (!EndNode(pass))
            return false;
        // Lines between an endnode and the next node belong to no page.
        while (!atNode && ReadLine(pass))
            atNode = IsNodeLine(pass.line.data());
        if (!atNode && !ReadEndedCleanly(pass))
            return false;
    }
    if (pass.options.SINGLEFILE && pass.nodesWritten > 0)
        return FinishSingleFile(pass);
    return true;
}

}  // namespace quirlin
