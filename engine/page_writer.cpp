#include "engine/page_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/body_batches.h"
#include "engine/conversion_run.h"
#include "engine/guide_scanner.h"
#include "engine/html_char.h"
#include "engine/navigation_bar.h"
#include "engine/option_set.h"
#include "engine/page_head.h"
#include "engine/text_line.h"
#include "system/break_signal.h"
#include "system/processors.h"
#include "system/text_compare.h"

namespace quirlin {

std::size_t BatchedBodyAfter = 256 * 1024;
unsigned BodyWorkerThreads = 0;

namespace {

constexpr const char* kSingleFileName = "main.html";

// A batch holds at least this much text, and a worker thread has at most two
// batches out: the pass's memory stays a few buffers, however long the node.
constexpr std::size_t kBatchBytes = 16 * 1024;
constexpr std::size_t kBatchesPerThread = 2;

/// The state of one pass. The line is looked at where it was read (ReadGuideLine),
/// so the pass holds one line of the document at a time, however long the
/// document is, and copies none that lies whole in the read buffer. It ends in
/// its line feed or, as the last line of a file without one, in a NUL; every
/// reader here stops at either.
struct PagePass {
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
    std::unique_ptr<BodyWorkers> workers;   // started at the first long body
    bool noWorkers = false;                 // none could be started, or none wanted
};

bool IsNodeLine(const char* line) { return sys::Strnicmp(line, "@node ", 6) == 0; }

bool IsCommandLine(const char* line) { return line[0] == '@' && line[1] != '{'; }

bool IsBodyEnd(const char* line) { return IsNodeLine(line) || sys::Strnicmp(line, "@endnode", 8) == 0; }

bool ReadLine(PagePass& pass) {
    ++pass.lineNumber;
    return ReadGuideLine(*pass.guide, pass.spill, pass.line);
}

void ConsoleLine(const char* text) {
    if (!StartedFromWorkbench)
        sys::PutStr(text);
}

/// Shows the message, closes the page as far as it got and ends the pass.
bool Fail(PagePass& pass, std::string message) {
    MessageBuffer = std::move(message);
    ShowMessage(MessageBuffer, "OK", 0);
    if (pass.page)
        sys::Close(pass.page);
    return false;
}

bool FailWriting(PagePass& pass) { return Fail(pass, sys::Format("Line %ld: Error writing file!\n", pass.lineNumber)); }

bool Put(PagePass& pass, std::string_view text) { return sys::FPuts(*pass.page, text) >= 0; }

/// One blank and the user's HTML, as the head and foot texts go out.
bool PutUserHtml(PagePass& pass, const std::string_view html) {
    return Put(pass, " ") && WriteMarkupText(*pass.page, html) >= 0;
}

const NodeEntry& CurrentEntry(const PagePass& pass) { return pass.entry ? *pass.entry : pass.missingEntry; }

void DetectWrapMode(PagePass& pass) {
    const char* line = pass.line.data();
    if (sys::Strnicmp(line, "@wordwrap", 9) == 0) {
        options.WORDWRAP = 1;
        pass.wrap = true;
        ConsoleLine("@wordwrap detected!\n");
    } else if (sys::Strnicmp(line, "@smartwrap", 10) == 0) {
        options.SMARTWRAP = 1;
        pass.wrap = true;
        ConsoleLine("@smartwrap detected!\n");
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
    if (!options.SINGLEFILE) {
        pass.page = sys::Open(pass.pageName.c_str(), sys::MODE_NEWFILE);
        return pass.page != nullptr;
    }
    // The first node the pass writes starts the file afresh; every later one adds
    // its section at the end, so nothing written before is lost and nothing of an
    // earlier run's file survives.
    if (pass.nodesWritten == 0) {
        pass.page = sys::Open(kSingleFileName, sys::MODE_NEWFILE);
        return pass.page != nullptr;
    }
    pass.page = sys::Open(kSingleFileName, sys::MODE_READWRITE);
    if (pass.page && sys::Seek(*pass.page, 0, sys::OFFSET_END) < 0)
        sys::Close(pass.page);
    return pass.page != nullptr;
}

bool StartNode(PagePass& pass) {
    if (sys::SetSignal(0, sys::SIGBREAKF_CTRL_C) & sys::SIGBREAKF_CTRL_C)
        return Fail(pass, sys::Format("Line %ld: <CTRL-C> pressed!\n", pass.lineNumber));

    if (!pass.entry)
        pass.missingEntry.number = static_cast<std::int32_t>(pass.nodesWritten);
    const NodeEntry& entry = CurrentEntry(pass);
    const char* rest = PageNameOf(pass.line.data(), pass.pageName);
    // Past the line feed lies the next line of the read buffer, not this one's rest.
    if (rest >= pass.line.data() + pass.line.size())
        rest = "";
    pass.title = TitleOf(rest, entry);

    // In single-file mode the page name is only an anchor, so it cannot lead anywhere.
    if (!options.SINGLEFILE && !PageNameStaysInside(pass.pageName))
        return Fail(pass, sys::Format("Line %ld: Page name %s leaves the destination drawer!\n", pass.lineNumber,
                                      pass.pageName.c_str()));
    if (!OpenPage(pass))
        return Fail(pass,
                    sys::Format("Line %ld: Couldn't open %s for writing!\n", pass.lineNumber, pass.pageName.c_str()));

    if (options.VERBATIM)
        sys::PutStr(sys::Format("Creating page '%s' (Title: '%s')\n", pass.pageName.c_str(), pass.title.c_str()));

    sys::File& page = *pass.page;
    if (!options.NOHTML && (!options.SINGLEFILE || pass.firstPage) &&
        !WritePageHead(page, pass.title, entry, pass.meta))
        return FailWriting(pass);
    if (options.SINGLEFILE) {
        if (!Put(pass, "<a name=\"") || WriteGuideMarkupText(page, pass.pageName) < 0 || !Put(pass, "\">") ||
            WriteGuideMarkupText(page, pass.title) < 0 || !Put(pass, "</a><p>"))
            return FailWriting(pass);
        pass.firstPage = false;
    }
    if (options.HTMLHEAD && !PutUserHtml(pass, options.HTMLHEAD))
        return FailWriting(pass);
    if (options.HTMLHEADF && HeadFileText && !PutUserHtml(pass, *HeadFileText))
        return FailWriting(pass);
    if (pass.bar && (!WriteNavigationBar(page, &entry) || !Put(pass, "<hr>\n")))
        return FailWriting(pass);
    if (!Put(pass, !pass.wrap ? "<pre>\n" : options.VARWIDTH ? "" : "<tt>\n"))
        return FailWriting(pass);
    ++pass.nodesWritten;
    return true;
}

bool HaveWorkers(PagePass& pass) {
    if (pass.workers)
        return true;
    if (pass.noWorkers)
        return false;
    unsigned threads = BodyWorkerThreads;
    if (threads == 0) {
        // The pass itself waits for its batches part of the time, so on two
        // processors two threads share them best.
        const unsigned processors = sys::ProcessorsAvailable();
        threads = processors > 1 ? std::min(processors, 3u) : 0;
    }
    if (threads > 0)
        pass.workers = BodyWorkers::Start(threads);
    pass.noWorkers = !pass.workers;
    return pass.workers != nullptr;
}

/// Writes a converted batch to the page as its lines would have been written one
/// by one. The lines that fit into the room left in the page's buffer go in at
/// once: no write among them could have met a flush. A line that fills the
/// buffer goes alone, cut where its warnings were given, so that a failing write
/// names the line it met and the warnings shown are those given before it.
bool WriteBatch(PagePass& pass, const BodyBatch& batch) {
    sys::File& page = *pass.page;
    const std::string_view text = batch.output;
    const std::vector<std::size_t>& ends = batch.lineEnds;
    const auto& warnings = batch.warnings;
    std::size_t written = 0, line = 0, warning = 0;
    auto put = [&](std::size_t upTo) {
        if (sys::FPuts(page, text.substr(written, upTo - written)) < 0) {
            pass.lineNumber = batch.firstLine + static_cast<long>(line);
            return false;
        }
        written = upTo;
        return true;
    };
    while (line < ends.size()) {
        // The line that holds the next warning ends the lines that may go at once.
        const auto holdingWarning =
            warning < warnings.size()
                ? std::lower_bound(ends.begin() + static_cast<long>(line), ends.end(), warnings[warning].first)
                : ends.end();
        const auto fitting = std::upper_bound(ends.begin() + static_cast<long>(line), holdingWarning,
                                              written + sys::OutputRoom(page) - 1);
        if (fitting > ends.begin() + static_cast<long>(line)) {
            if (!put(fitting[-1]))
                return FailWriting(pass);
            line = static_cast<std::size_t>(fitting - ends.begin());
            continue;
        }
        for (; warning < warnings.size() && warnings[warning].first <= ends[line]; ++warning) {
            if (!put(warnings[warning].first))
                return FailWriting(pass);
            sys::PutStr(warnings[warning].second);
        }
        if (!put(ends[line]))
            return FailWriting(pass);
        ++line;
    }
    if (batch.failed) {
        pass.lineNumber = batch.firstLine + static_cast<long>(ends.size()) - 1;
        return Fail(pass, sys::Format("Line %ld: Couldn't convert!\n", pass.lineNumber));
    }
    return true;
}

/// The rest of a long body, in batches. The pass reads as before, but looks at a
/// whole buffer of lines at once for the line that ends the node; the lines
/// before it go to the workers. A finished batch is written once the pass has
/// too many out, and every one before the node's end is dealt with.
bool WriteBodyInBatches(PagePass& pass) {
    BodyWorkers& workers = *pass.workers;
    sys::File& guide = *pass.guide;
    const std::size_t mostOut = kBatchesPerThread * workers.Threads();
    std::unique_ptr<BodyBatch> batch;
    auto freshBatch = [&] {
        batch = workers.FreshBatch();
        batch->firstLine = pass.lineNumber + 1;
        batch->input.reserve(kBatchBytes + 1024);   // and the line that fills it, as a rule
    };
    freshBatch();

    auto writeOldest = [&] {
        std::unique_ptr<BodyBatch> done = workers.TakeOldest();
        const bool written = WriteBatch(pass, *done);
        workers.Recycle(std::move(done));
        return written;
    };
    auto send = [&] {
        workers.Submit(std::move(batch));
        freshBatch();
        while (workers.Outstanding() > mostOut)
            if (!writeOldest())
                return false;
        return true;
    };
    auto finish = [&] {
        if (!batch->input.empty() && !send())
            return false;
        while (workers.Outstanding() > 0)
            if (!writeOldest())
                return false;
        return true;
    };

    for (;;) {
        const char* start = guide.buffer.get() + guide.readPos;
        const std::size_t left = guide.used - guide.readPos;
        // The whole lines in the buffer, as far as the batch takes them: up to the
        // line that fills it.
        const std::size_t room = kBatchBytes - std::min(kBatchBytes - 1, batch->input.size());
        const void* lastFeed = nullptr;
        if (left > room)
            lastFeed = std::memchr(start + room - 1, '\n', left - room + 1);
        if (!lastFeed && left > 0)
            lastFeed = ::memrchr(start, '\n', std::min(left, room));
        if (lastFeed) {
            const std::size_t whole = static_cast<std::size_t>(static_cast<const char*>(lastFeed) - start) + 1;
            std::size_t taken = 0;
            long lines = 0;
            bool atEnd = false;
            while (taken < whole) {
                long feeds = 0;
                const std::size_t at = taken + sys::FindLineStartingWith(start + taken, whole - taken, '@', feeds);
                lines += feeds;
                if (at == whole) {
                    taken = whole;
                } else if (IsBodyEnd(start + at)) {
                    taken = at;
                    atEnd = true;
                    break;
                } else {   // another command of the node: passed over in the batch
                    const void* feed = std::memchr(start + at, '\n', whole - at);
                    taken = static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1;
                    ++lines;
                }
            }
            batch->input.append(start, taken);
            guide.readPos += taken;
            pass.lineNumber += lines;
            if (atEnd) {
                if (!finish())
                    return false;
                ReadLine(pass);   // the line that ends the node, read as every line is
                return true;
            }
            if (batch->input.size() >= kBatchBytes) {
                if (!send())
                    return false;
                continue;
            }
            if (guide.readPos < guide.used && std::memchr(start + taken, '\n', guide.used - guide.readPos))
                continue;   // more whole lines than the batch took
        }
        // No whole line is left in the buffer: the next one as it is read alone.
        std::string_view line;
        ++pass.lineNumber;
        if (!sys::FGetsView(guide, pass.spill, line)) {
            const long endLine = pass.lineNumber;
            if (!finish())
                return false;
            return Fail(pass, sys::Format("Line %ld: Unexpected EOF!\n", endLine));
        }
        if (IsBodyEnd(line.data())) {
            if (!finish())
                return false;
            DropLineEndCarriageReturn(pass.spill, line);
            pass.line = line;
            return true;
        }
        batch->input.append(line);
        if (batch->input.size() >= kBatchBytes && !send())
            return false;
    }
}

/// Body lines up to the node's end (an endnode or node line, left in the buffer).
bool WriteBody(PagePass& pass) {
    std::size_t bodyBytes = 0;
    for (;;) {
        if (bodyBytes >= BatchedBodyAfter && HaveWorkers(pass))
            return WriteBodyInBatches(pass);
        if (!ReadLine(pass))
            return Fail(pass, sys::Format("Line %ld: Unexpected EOF!\n", pass.lineNumber));
        const char* line = pass.line.data();
        bodyBytes += pass.line.size();
        if (IsCommandLine(line)) {
            if (IsBodyEnd(line))
                return true;
            continue;   // other commands of a node have no place in the page
        }
        if (!ConvertTextLine(*pass.page, pass.line, pass.lineNumber)) {
            // The converter fails on a write or on a malformed link; the handle
            // knows which, and a full disk should not be blamed on the document.
            if (pass.page->failed)
                return FailWriting(pass);
            return Fail(pass, sys::Format("Line %ld: Couldn't convert!\n", pass.lineNumber));
        }
        if (options.WORDWRAP && !Put(pass, "<br>"))
            return FailWriting(pass);
    }
}

bool PutCreditFooter(PagePass& pass, bool withRule) {
    return (!withRule || Put(pass, "<hr>\n")) && Put(pass, "<address>Converted using <a href=\"") &&
           Put(pass, ProductPageAddress()) && Put(pass, "\">Quirlin 3.7</a></address>\n");
}

bool PutFootText(PagePass& pass) {
    if (options.HTMLFOOT)
        return PutUserHtml(pass, options.HTMLFOOT);
    if (options.HTMLFOOTF && FootFileText)
        return PutUserHtml(pass, *FootFileText);
    return true;
}

bool HasFootText() { return options.HTMLFOOT || (options.HTMLFOOTF && FootFileText); }

bool EndNode(PagePass& pass) {
    if (!Put(pass, !pass.wrap ? "</pre>\n" : options.VARWIDTH ? "" : "</tt>\n"))
        return FailWriting(pass);
    if (options.SINGLEFILE) {
        if (!Put(pass, "<hr>\n"))
            return FailWriting(pass);
    } else {
        if (options.FOOTER &&
            (!Put(pass, "<hr>\n") || (pass.bar && !WriteNavigationBar(*pass.page, &CurrentEntry(pass)))))
            return FailWriting(pass);
        if (HasFootText()) {
            if (!PutFootText(pass))
                return FailWriting(pass);
        } else if (pass.firstPage) {
            if (!PutCreditFooter(pass, true))
                return FailWriting(pass);
            pass.firstPage = false;
        }
        if (!options.NOHTML && !Put(pass, "</body>\n</html>\n"))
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
    pass.page = sys::Open(kSingleFileName, sys::MODE_READWRITE);
    if (pass.page && sys::Seek(*pass.page, 0, sys::OFFSET_END) < 0)
        sys::Close(pass.page);
    if (!pass.page)
        return Fail(pass, sys::Format("Line %ld: Couldn't open %s for writing!\n", pass.lineNumber, kSingleFileName));
    if (options.FOOTER && pass.bar && !WriteNavigationBar(*pass.page, nullptr))
        return FailWriting(pass);
    if (HasFootText() ? !PutFootText(pass) : !PutCreditFooter(pass, false))
        return FailWriting(pass);
    if (!options.NOHTML && !Put(pass, "</body>\n</html>\n"))
        return FailWriting(pass);
    if (!sys::Close(pass.page))
        return FailWriting(pass);
    return true;
}

}  // namespace

const char* PageNameOf(const char* nodeLine, std::string& pageName) {
    const char* p = nodeLine + 6;
    while (*p == ' ')
        ++p;
    pageName.clear();
    auto lowered = [](char c) { return static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c))); };
    if (*p == '"') {
        for (++p; *p && *p != '"' && *p != '\n'; ++p)
            pageName += (*p == ' ' || *p == ':') ? '_' : lowered(*p);
    } else {
        for (; *p && *p != ' ' && *p != '\n'; ++p)
            pageName += *p == ':' ? '/' : lowered(*p);
    }
    if (*p)
        ++p;   // the closing quote, the blank or the line feed
    pageName += options.MSDOS ? ".htm" : ".html";
    return p;
}

bool PageNameStaysInside(const std::string& pageName) {
    if (!pageName.empty() && pageName.front() == '/')
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = pageName.find('/', start);
        std::size_t length = (end == std::string::npos ? pageName.size() : end) - start;
        if (length == 2 && pageName.compare(start, 2, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool WritePages(sys::File& guide) {
    ConsoleLine("Converting into HTML\n");
    PagePass pass;
    pass.guide = &guide;
    pass.entry = NodeList.head;
    pass.wrap = options.WORDWRAP || options.SMARTWRAP;
    pass.bar = !options.NONAVBAR;

    bool atNode = false;
    while (!atNode && ReadLine(pass)) {
        atNode = IsNodeLine(pass.line.data());
        if (!atNode) {
            if (!options.NOAUTO)
                DetectWrapMode(pass);
            CollectDocumentMeta(pass.line.data(), pass.meta);
        }
    }
    while (atNode) {
        if (!StartNode(pass) || !WriteBody(pass))
            return false;
        atNode = IsNodeLine(pass.line.data());
        if (!EndNode(pass))
            return false;
        // Lines between an endnode and the next node belong to no page.
        while (!atNode && ReadLine(pass))
            atNode = IsNodeLine(pass.line.data());
    }
    if (options.SINGLEFILE && pass.nodesWritten > 0)
        return FinishSingleFile(pass);
    return true;
}

}  // namespace quirlin
