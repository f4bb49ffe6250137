#pragma once
// What a run found, as events: the nodes and pages, the links as the guide
// wrote them and where each leads, the warnings and failures by kind, with the
// line of the guide each stands on. The console's sentences are made from
// these events (WarningSentence), and whoever needs to know what a run did (a
// collection's report, the window's warning list) listens to them instead of
// reading words out of console text or pages back. An event's views point into
// the run's own buffers: they hold only while the listener is called.

#include <cstdint>
#include <string>
#include <string_view>

namespace quirlin {

enum class EventKind : std::uint8_t {
    Progress,      // `text`: a progress line, without its line feed
    CharacterSet,  // `text`: the set the guide is read in, once it is chosen
    DocumentMeta,  // `word`: a meta command before the first node ("@author"), `text`: its value
    NodeStart,     // a node line: `name` as written, `page`: the page name it makes
    NodeEnd,       // the line that ends the node (its endnode, the next node, the end of the guide)
    PageBegun,     // `page` (in single-file mode the section), `name`, `title`: the page written now
    PageEnded,     // `page`: written whole
    Link,          // `label`, `word`, `target` as written, `resolved`, `page`: where it leads;
                   // `name`: the page of the node it stands in, where the scanner tells it
                   // (a navigation command's target, when the scan ends: its page is mended then)
    Command,       // `text`: an attribute command as written, "@{" to its "}" (or the line's end)
    TitleEnded,    // the text events since PageBegun were the page's title
    Text,          // `text`: text of the page as the visitor reads it, each byte the
                   // character of its code (ASCII, or ISO-8859-1 where no set is decoded)
    Address,       // `text`: a web or e-mail address, which the page shows as text
    Character,     // `number`: a character the run's decoder read
    Warning,       // `warning`, with what its sentence names
    Failure,       // `failure`, `text`: the message as shown
};

/// Every warning a run can give; its sentence comes from WarningSentence.
enum class WarningKind : std::uint8_t {
    NoClosingEndNode,     // the guide ended inside a node
    PageTaken,            // `number`: the line of the node that has the page `page`
    CommandSkipped,       // `text`: the command as the sentence names it
    UnclosedLink,         // the line ended inside a link command, written as text
    MacroBudgetSpent,     // `text`: the macro's name
    MacroTooDeep,         // `text`: the macro's name
    MacroTooFar,          // `text`: the macro's name
    ExpansionCut,         // a line's expansion reached its bound
    InvalidCharacters,    // `number` byte sequences of the set `text`; no line
};

/// What a failure was; the message (`text`) says it in words.
enum class FailureKind : std::uint8_t {
    NotAGuide,        // the file does not begin with "@database"
    GuideUnopened,    // the guide could not be opened
    NotPlainFile,     // `name`: the guide or a head or foot file is a drawer, a device or a pipe
    DrawerUnlocked,   // the destination drawer could not be locked
    ReadError,        // the guide could not be read on, at `line`
    EndedEarly,       // the guide ended before its first line did
    UnknownCharSet,   // `name`: the set CHARSET names
    NoMemory,
    ImagesNotSaved,   // the button pictures could not be written
    Stopped,          // Ctrl-C or Stop, at `line` where a pass saw it
    Summary,          // the run's closing words after another failure
    Output,           // a page or picture could not or may not be written
};

/// Where a link's target leads.
enum class TargetFound : std::uint8_t {
    None,        // a command with a label that is no link (its label is kept)
    OwnPage,     // `page` is the page of the run's drawer that the href names
    OtherFile,   // the console's resolveLink gave the href of another file's page
    Elsewhere,   // an href that leaves the drawer (a LINKADD text, a folder in the name)
};

struct RunEvent {
    EventKind kind = EventKind::Progress;
    long line = 0;   // of the guide; 0 where a run-wide event has none
    WarningKind warning = WarningKind::NoClosingEndNode;
    FailureKind failure = FailureKind::Output;
    TargetFound resolved = TargetFound::None;
    long number = 0;
    std::string_view name, title, page, label, word, target, text;
};

/// Told every event of a run, on the run's thread, as it happens.
class RunListener {
public:
    virtual void Event(const RunEvent& event) = 0;

protected:
    ~RunListener() = default;
};

/// The console line of a warning event, with its line feed, as the console has
/// always shown it ("Line 7: WARNING: ...").
std::string WarningSentence(const RunEvent& warning);

/// What the sentence says after "WARNING: ", without its line feed: the warning
/// where its line is shown apart (the window's list).
std::string WarningText(const RunEvent& warning);

/// The group a collection's report counts a warning in: its kind, and the word
/// that tells one group of the kind from another (a command's or a macro's
/// name in small letters, the set of the invalid bytes; empty where the kind
/// has none). Its line, its numbers and the page of another node tell none.
struct WarningGroup {
    WarningKind kind = WarningKind::NoClosingEndNode;
    std::string word;
    friend bool operator==(const WarningGroup&, const WarningGroup&) = default;
};

WarningGroup WarningGroupOf(const RunEvent& warning);

/// The group's line in the report: the warning's sentence as the console says
/// it, without its line, a number it holds as "N".
std::string WarningGroupLabel(const WarningGroup& group);

}  // namespace quirlin
