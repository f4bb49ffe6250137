#pragma once
// What one conversion owns, from the options it was given to its outcome. The
// run creates the record, passes it down, and it is gone when the run returns:
// the next run (the window's next Convert, a test, another thread) starts from
// nothing of it, and two runs never share any of it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/option_set.h"
#include "engine/run_events.h"
#include "system/dos_files.h"
#include "system/exec_lists.h"

namespace quirlin {

struct CharDecoder;
class CommandWriter;

/// One node of the document, in document order. Names and targets are page
/// names as links use them (NodeFileName); the title is as written, trimmed.
/// Plain strings: no value is cut.
struct NodeEntry {
    NodeEntry* successor = nullptr;
    NodeEntry* predecessor = nullptr;
    std::int32_t number = 0;
    std::string name, prev, next, toc, help, index, title;
    /// The line of an earlier node whose page has the name this node's would
    /// have (0: none). That page stands, and links lead to it; this node gets
    /// none, or it would overwrite it.
    long pageTakenAt = 0;
    /// The first words of the node's text as the guide writes them (commands
    /// left out, a link's label kept), gathered by the scan for a collection's
    /// own page mode only: its page's description.
    std::string firstWords;
    /// The node's page as the page pass names it (a collection's page mode only).
    std::string page;
    /// ... the title its node line gives, and its name as the line writes it.
    std::string lineTitle, writtenName;
    /// The targets (kPrevTarget, ...) that the console's resolveLink turned into
    /// hrefs of another file's page: written as they are, not as page names.
    std::uint8_t resolvedTargets = 0;
};

/// The pages the run's nodes get, for the links that name a node otherwise than
/// its page name does (NotePageOf, LinkedPageOf in page_names). Pages are named
/// as the page pass names them, without the LINKADD text; the first node of a
/// name keeps it.
struct NodePages {
    std::unordered_set<std::string> pages;
    /// A node's name with every letter of the guide's set made small, and (only
    /// where it differs) the same with blanks, underscores and colons alike and
    /// trailing ones dropped; each leads to an element of `pages` (whose
    /// elements stay where they are).
    std::unordered_map<std::string, const std::string*> byName, byLooseName;
    std::string firstPage;
};

inline constexpr std::uint8_t kPrevTarget = 1, kNextTarget = 2, kTocTarget = 4, kHelpTarget = 8, kIndexTarget = 16;

/// A collection's own pages (quirlin-site unless CLASSIC): HTML of today, in
/// landmarks, with the collection's theme, favicon, key script and search
/// field, and the guide's contents beside each page. Off: the pages are what
/// quirlin writes.
struct WebPageMode {
    bool on = false;
    /// The page's language, a BCP 47 code.
    std::string lang = "en";
    /// From the guide's folder to the collection's top ("../", one more for
    /// each folder between): the theme, favicon, script and search page lie there.
    std::string top;
    /// Asked once a run, after the scan, with some tens of kB of the guide's
    /// text (commands left out) in UTF-8: the page's language, or nothing for
    /// `lang`.
    std::function<std::string(std::string_view text)> languageOf;
};

/// Where the words of a run go.
struct RunConsole {
    /// The progress lines ("Scanning AmigaGuide document", "All finished!"):
    /// a shell start shows them, the window does not.
    bool progress = true;
    /// Console text (progress lines, warnings, the VERBATIM listing); standard
    /// output when not set.
    std::function<void(std::string_view)> write;
    /// A message for the user (a failure); ShowMessage's requester when not set.
    std::function<void(const std::string&)> message;
    /// Set from another thread to end the run where it tests the break signal;
    /// null for a run that only the break signal ends.
    const std::atomic<bool>* stop = nullptr;
    /// Asked wherever the run tests for a break, in place of the process's
    /// break signal, which a test clears: runs on several threads then all see
    /// one Ctrl-C. Not set: the break signal.
    std::function<bool()> breakRequested;
    /// Offered each link whose node name holds "/" (another file's node, with
    /// the link's line); the href it returns is written in place of the run's
    /// own, through the document-address road. Not set, or no value: the run's
    /// own href.
    std::function<std::optional<std::string>(std::string_view nodeText, long line)> resolveLink;
    /// What a collection adds to every page; nothing when empty, as in quirlin
    /// and the window. HTML, written as given: lines for the end of each head
    /// (a viewport), the guide's name in each page title (after the node's
    /// title and " - ", alone where the node has none), and, given the page's
    /// name in the drawer, a line above the page's own navigation bar (the way
    /// back to the collection's index).
    std::string headLines;
    std::string titleGuide;
    std::function<std::string(std::string_view pageName)> pageTop;
    /// A collection's pages are read on web servers: page names (and the hrefs
    /// to them) take the guide's characters in UTF-8 rather than its bytes, and
    /// no part of a page name begins with "." (MakeWebPageName). Off: the bytes.
    bool webPageNames = false;
    /// A command button that cannot work in a browser (system, rx, beep ...)
    /// is shown as text in a style of its own, with a tooltip saying what it
    /// did on the Amiga, rather than underlined as a link would be.
    bool webCommandButtons = false;
    WebPageMode webPage;
    /// The destination drawer, locked by the caller already (a collection takes
    /// it beneath its own folder, through no link); TO then only names it. Not
    /// set: TO is locked by name.
    const sys::FileLock* drawer = nullptr;
    /// The guide, opened by the caller already (a collection opens it beneath
    /// its source folder, through no link, and converts the very file it
    /// looked at); FILE then only names it. Not set: FILE is opened by name.
    sys::File* guide = nullptr;
    /// The bytes the run's pages may take from a budget shared with other runs
    /// (a collection's); a page write beyond it fails as on a full disk. Null:
    /// no budget.
    sys::WriteBudget* pageBudget = nullptr;
    /// Told every event of the run (RunEvent); null: no event is made.
    RunListener* listener = nullptr;
    /// Each page is written under a unique hidden name beside its own and takes
    /// its name only when it is whole (sys::BeginReplacing), so a visitor of a
    /// collection that is being made, or whose run was killed, never reads half
    /// a page; one that fails is removed. Off: pages are written in place.
    bool replacePages = false;
};

enum class CharSetId;

/// How a run ended, and in which character set it read the guide.
struct Outcome {
    enum class Status { Ok, Failed };
    Status status = Status::Ok;
    /// The set CHARSET names (ISO-8859-1 without it), or the one AUTO found;
    /// nothing when the run ended before it was chosen.
    std::optional<CharSetId> charSet;

    static const Outcome Ok, Failed;
    /// Two outcomes are alike when the runs ended alike, whatever set each read.
    friend bool operator==(const Outcome& a, const Outcome& b) { return a.status == b.status; }
};

inline constexpr Outcome Outcome::Ok{Outcome::Status::Ok, std::nullopt};
inline constexpr Outcome Outcome::Failed{Outcome::Status::Failed, std::nullopt};

/// What a run changes as it goes, apart from what it was given: the passes own
/// it (they hold the Run), and the writers they call take it by reference
/// beside a const Run.
struct RunChanges {
    /// The failures told (TellFailure): a run that told one has failed.
    int messagesShown = 0;
    /// The pages the page pass began (in single-file mode: the sections).
    long pagesWritten = 0;
    /// A wrap command of the document's preamble (unless NOAUTO): it holds for
    /// every page of the run, as the switch would.
    bool wordWrapFound = false, smartWrapFound = false;
    /// Byte sequences that were no character of the guide's set, written as
    /// U+FFFD: told once at the end of the run.
    long invalidCharacters = 0;
    /// The writer of the attribute commands while pages are written, when the
    /// body writer has its own (the full format's, which keeps its state
    /// there); null for the default's.
    CommandWriter* commandWriter = nullptr;
};

/// What a run is given, and (in `changes`) what it changes. The run creates
/// it, fills in what it is given before the passes, and passes it down.
struct Run {
    /// The run's own copy of its options: what the run puts into them (image
    /// labels, the single-file link prefix) ends with it. Writers read them
    /// through a const Run.
    OptionSet options;
    const RunConsole& console;
    sys::List<NodeEntry> nodes;
    /// The targets of index and help lines outside every node (empty when none).
    std::string guideIndexName, guideHelpName;
    /// kHelpTarget and kIndexTarget when those are hrefs of another file's page.
    std::uint8_t resolvedGuideTargets = 0;
    /// Filled by the scan, read by the page pass.
    NodePages nodePages;
    /// A collection's page mode only: the links of the guide's contents node
    /// (the node named "main", else the first), label and node name as written.
    std::vector<std::pair<std::string, std::string>> contentsLinks;
    /// ... and the first of the guide's text, as the guide writes it, for
    /// the guess at its language.
    std::string languageSample;
    /// The nine labels as given, before image elements replaced them.
    TextLabelSet textLabels;
    ImageLabelSet imageLabels;
    /// The content of the HTMLHEADF and HTMLFOOTF files (at most 4,095 bytes each).
    std::optional<std::string> headText, footText;
    /// The destination drawer; null: the current directory.
    const sys::FileLock* drawer = nullptr;
    /// The guide and the head and foot files: no page may replace them.
    std::vector<sys::FileId> keptFiles;
    /// The decoder of the guide's character set; null for ISO-8859-1, whose
    /// bytes the pages have always been written from.
    const CharDecoder* charDecoder = nullptr;

    RunChanges changes;

    Run(const OptionSet& given, const RunConsole& where) : options(given), console(where) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Outcome outcome() const { return changes.messagesShown == 0 ? Outcome::Ok : Outcome::Failed; }

    /// The wrap modes of the pages: the switch, or the document's command.
    bool WordWrap() const { return options.WORDWRAP || changes.wordWrapFound; }
    bool SmartWrap() const { return options.SMARTWRAP || changes.smartWrapFound; }
};

/// Console text of the run: warnings and listings, shown in every start. A
/// control byte that text from the document brought in is shown written out
/// (sys::ShowableText); the text's own line feeds stay.
void WriteConsole(const Run& run, std::string_view text);

/// Document text (a node or page name, a title, a command word) as a console
/// line or a message may hold it: every control byte, line feeds too, written
/// out as "\x" and two hex digits.
std::string ConsoleName(std::string_view text);

/// A progress line: shown only where the run's console shows progress.
void WriteProgress(const Run& run, std::string_view text);

/// Whether the run is to end now: the console's break test (else the break
/// signal, which this clears), or the console's stop flag.
bool BreakRequested(const Run& run);

/// Tells the user of a failure, once, and counts it: a run that showed a
/// message has failed. Control bytes are shown as WriteConsole shows them. The
/// listener is told it as a Failure event of `kind` at `line` (0: none), with
/// the `name` the kind says.
void TellFailure(Run& run, const std::string& text, FailureKind kind, long line = 0, std::string_view name = {});

/// Tells the run's listener of `event`; nothing when there is none, at the cost
/// of one test.
inline void TellEvent(const Run& run, const RunEvent& event) {
    if (run.console.listener)
        run.console.listener->Event(event);
}

/// Text of a page (a Text event, or an Address), and a character the decoder
/// read, for the listener, with the guide's line they stand on (0: none).
inline void TellText(const Run& run, long line, std::string_view text, EventKind kind = EventKind::Text) {
    if (run.console.listener) {
        RunEvent event;
        event.kind = kind;
        event.line = line;
        event.text = text;
        run.console.listener->Event(event);
    }
}
inline void TellCharacter(const Run& run, long line, char32_t character) {
    if (run.console.listener) {
        RunEvent event;
        event.kind = EventKind::Character;
        event.line = line;
        event.number = static_cast<long>(character);
        run.console.listener->Event(event);
    }
}

/// A warning (`warning.kind` is set here): unless NOWARN, its sentence goes to
/// the console and the event to the listener.
void TellWarning(const Run& run, RunEvent warning);

}  // namespace quirlin
