#pragma once
// The settings window without the window: which gadget shows and writes which
// option slots, the state every gadget starts in, and what each gadget and menu
// item does. All of it is plain code over the OptionSet; the Qt window
// (settings_window_qt.cpp) builds its widgets from these tables and hands every
// change of the user to GadgetUp or HandleMenuPicks.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/option_set.h"
#include "engine/option_table.h"
#include "workbench/window_options.h"
#include "engine/run.h"

namespace quirlin {

enum class GadgetKind {
    Button,            // Convert
    File,              // file gadget: a field and a requester for one file
    Drawer,            // file gadget in save mode, drawers only
    Text,              // text field; no value is cut, however long
    Bar,               // the Bar field: a narrow text field, empty stays the empty text
    Checkbox,          // selected when the switch is on
    InvertedCheckbox,  // selected when the switch is off
    Chooser,
};

/// Where a gadget sits; within a place the gadgets follow the table's order.
enum class GadgetPlace { ButtonRow, ConvertPage, OptionsLeft, OptionsRight };

/// One entry of a chooser: its text and what it writes into the chooser's switches.
struct ChooserEntry {
    const char* label;
    std::array<long, 3> values;
};

/// Which gadget shows and writes which option slots.
struct GadgetBinding {
    GadgetId id;
    GadgetKind kind;
    GadgetPlace place;
    const char* label;                              // "_" marks the shortcut letter
    const char* OptionSet::*text = nullptr;         // text fields and file gadgets: from the option table
    long OptionSet::*flag = nullptr;                // checkboxes: from the option table
    const char* pattern = nullptr;                  // file gadgets for a file (AmigaDOS pattern)
    const char* patternName = nullptr;              // ... and what the files it matches are
    bool emptyIsAbsent = false;                     // file gadgets whose empty text means "none"
    std::array<long OptionSet::*, 3> switches{};    // choosers: the switches an entry writes
    std::span<const ChooserEntry> entries{};        // choosers: the entries in order
    GadgetId dependent = GadgetId::Root;            // the gadget this one enables and disables
    long disablingCode = -1;                        // ... disabled for this code, enabled for others
};

/// Every gadget with an action, in the order of the window's layout. A label of
/// the layout that marks no letter is given one by MarkMnemonic, against the
/// letters of its page, the menu titles and the button row.
std::span<const GadgetBinding> GadgetBindings();

/// `label` with a mnemonic marked: before the first of its letters that `taken`
/// (capitals and digits) lacks, or, when it has them all, the first digit it lacks,
/// after the label in brackets ("Keep Titles (_1)", as a desktop shows a label
/// whose own letters cannot serve); the label as it is when nothing is free.
std::string MarkMnemonic(std::string_view label, std::string_view taken);

/// The binding of a gadget ID; null for the root, the tab strip and unknown IDs.
const GadgetBinding* FindGadgetBinding(GadgetId id);

/// The code of a file gadget's event when the user typed its path (the text)
/// rather than asking for the requester (code 0).
constexpr long kTypedPath = 1;

/// The state of one gadget. The text is the gadget's own buffer: once the gadget
/// has been written back, its option slot refers into it, so it stays in place
/// for as long as the window exists.
struct GadgetState {
    std::string text;      // text fields and file gadgets: the bytes of the OptionSet
    long selected = 0;     // checkbox (1 selected, 0 not), chooser index, tab page
    bool disabled = false;
};


/// A warning of a window run: its line (0: one for the whole guide) and what
/// it says after "WARNING: ".
struct WindowWarning {
    long line = 0;
    std::string text;
    /// As the console says it: "Line 3: WARNING: ...".
    std::string Sentence() const;
};

/// A failure of a window run, as the run's event told it.
struct WindowFailure {
    FailureKind kind = FailureKind::Output;
    long line = 0;        // the guide's line it names (0: none)
    std::string name;     // the file or the set the kind names
    std::string text;     // the message as the run shows it
};

/// What one conversion started from the window tells, gathered from its events
/// while it runs.
struct WindowRunReport {
    bool finished = false;    // the run has returned
    bool stopped = false;     // Stop was pressed
    bool abandoned = false;   // it had not ended soon after Stop (its input gave no data) and was left behind
    Outcome outcome = Outcome::Ok;
    std::string guide;        // the full path of the guide converted
    long nodeCount = -1;      // the guide's nodes, once a first look has counted them (-1: not yet)
    std::string phase;        // the last progress line, without its line feed
    std::string drawer;       // the full path of the folder of the pages
    bool singleFile = false;
    std::vector<std::string> pages;     // each page as created; in single-file mode each node's section
    std::vector<WindowWarning> warnings;
    std::vector<WindowFailure> failures;  // the run's failures, in order
};

/// Where a conversion stands: 0 to 100 once the node count is known, else -1.
int RunPercent(const WindowRunReport& report);

struct WindowRun;

/// What the window takes from a run's events into its report: the warnings as
/// the console says them, each page begun, the last progress line.
class WindowRunEvents final : public RunListener {
public:
    explicit WindowRunEvents(WindowRun& run) : run_(run) {}
    void Event(const RunEvent& event) override;

private:
    WindowRun& run_;
};

/// One conversion of the window: its own copy of the options and their texts,
/// so nothing the window does meanwhile reaches it, its console and its report.
/// Shared by the window and the thread that runs it.
struct WindowRun {
    OptionSet options;
    std::array<std::string, kOptionSlotCount> texts;  // what the text slots of `options` point into
    RunConsole console;
    std::atomic<bool> stop{false};
    std::chrono::steady_clock::time_point stopPressed;
    WindowRunEvents events{*this};
    std::mutex mutex;          // guards what follows
    WindowRunReport report;
};

/// A run of `set` as the window makes it: warnings not switched off (they are
/// shown in the window, never on a console); its events give the warnings, the
/// pages, which the window counts, and the progress lines for its status.
std::shared_ptr<WindowRun> PrepareWindowRun(const OptionSet& set);
/// Runs the conversion (on whatever thread calls it) and marks the report finished.
void ExecuteWindowRun(WindowRun& run);
/// A copy of the report as it stands.
WindowRunReport ReadWindowRun(WindowRun& run);
/// The status line for a report: progress while it runs, then the outcome with
/// the pages written and the warnings.
std::string RunStatusText(const WindowRunReport& report);
/// The full path of the first page of a finished run; empty when none was written.
std::string FirstPagePath(const WindowRunReport& report);

/// What the window does for the actions; any entry may be null (no display).
struct WindowFrontEnd {
    void (*showBusyPointer)(bool delayed) = nullptr;  // delayed: only if the work lasts
    void (*showNormalPointer)() = nullptr;
    void (*refreshGadget)(GadgetId id) = nullptr;     // its text or disabled state changed
    void (*refreshStatus)() = nullptr;                // the status, the run's state or the title changed
    void (*openInBrowser)(const std::string& page) = nullptr;  // shows a page in the desktop's browser
};

struct SettingsWindowState {
    bool windowOpen = false;  // on screen: not closed, not iconified
    bool done = false;        // the event loop ends after the current event
    WindowFrontEnd frontEnd;
    bool runsInBackground = false;  // Convert runs on a thread of its own (a window with an event loop)
    bool converting = false;        // a conversion started from the window has not ended yet
    std::shared_ptr<WindowRun> run; // that conversion, or the last one
    WindowRunReport lastRun;        // the report of the conversion that ended last
    std::string status;             // the status line
    std::string project;            // the project the window shows (its title), empty for none
    std::vector<std::string> recentGuides;  // most recent first
    bool quitWhenStopped = false;   // Quit was confirmed during a run: the window ends with it
    std::string proposedDrawer;     // the Output Path the window proposed (empty: the user's own)
    // The settings that the icons of the files named at the start brought (an
    // icon beside a guide, perhaps from an archive), not the user's defaults.
    std::string guideIcon;          // the last such icon's file name, for the words
    std::array<bool, kOptionSlotCount> fromGuideIcon{};
    std::array<std::string, kOptionSlotCount> guideIconValues{};
    std::vector<std::string> confirmedFiles;  // head and foot files the user allowed once
    std::vector<std::string> startFailures;   // what the start could not use, told once the window is open
};


/// The first index of a chooser from the OptionSet.
long WrapModeIndex(const OptionSet& set);
long NavBarIndex(const OptionSet& set);
long StyleIndex(const OptionSet& set);
long LinksIndex(const OptionSet& set);

/// Fills the desktop state's gadgets with the initial state of every gadget from `set`, each
/// text whole. The gadgets that a switch of `set` greys out (Link Prefix for
/// SINGLEFILE, Style for NONAVBAR, Variable Width Font for wrap mode None)
/// start disabled. Resets the window state (open, not done, no run). An
/// Input File without an Output Path gets the folder proposed beside it.
void BuildSettingsGadgets(const OptionSet& set);

/// The action of gadget `id` (a change made by the user): `code` is a checkbox's
/// new state, a chooser's index, or kTypedPath for a path typed into a file
/// gadget; `text` what a text field now holds. Writes the gadget's slots in
/// `options`; IDs without an action do nothing.
void GadgetUp(GadgetId id, long code, std::string_view text = {});

/// Convert: one run over the OptionSet as it stands. With runsInBackground the
/// run goes to a thread of its own and PollConversion takes its end; otherwise
/// it ends before this returns.
void ConvertAction();

/// Looks at the conversion that runs: updates the status and, once it has ended
/// (or was left behind after Stop), shows its messages and its outcome. True
/// when no conversion runs any more.
bool PollConversion();

/// Stop: asks the conversion that runs to end at its next line or node.
void StopAction();

/// How long a stopped conversion may take to end before the window leaves it
/// behind: a read from a stalled input never returns to look at the flag.
constexpr std::chrono::milliseconds kStopGrace{400};

/// The Input File as chosen by other means than its requester (a dropped file,
/// a recent guide).
void ChooseInputFile(const std::string& path);

/// Tells what the start could not use (a named guide the user may not read),
/// each in its box, once; the status keeps the last.
void ShowStartFailures();

/// Fills an empty Output Path (or one the window proposed before) with the
/// folder proposed for the Input File.
void ProposeDrawer();

/// The folder proposed for the pages of `guide` when Output Path is empty: a
/// new folder beside it, named after it ("manual.guide" gives "manual-html").
std::string ProposedDrawer(const std::string& guide);

/// A path as a menu shows it: the home folder as "~".
std::string HomeShortened(const std::string& path);

/// The tooltip of a gadget: the usage line of each option it sets, with its keyword.
std::string GadgetToolTip(GadgetId id);

/// Whether the gadget shows a setting that an icon named at the start brought.
bool IsFromGuideIcon(GadgetId id);

/// Forgets the recent guides, on disk too.
void ClearRecentGuides();

/// The words the window shows for the failures of a run, one text: the
/// console's summaries left out, each failure naming its file or folder and the
/// system's reason where one is known.
std::string FailureWords(const WindowRunReport& report);

/// The words for characters a text field cannot take (each by itself and by its
/// code point, with the character reference that gives it in a page).
std::string RefusedCharactersText(const std::u32string& refused);

/// The window's title: the project and the program's name.
std::string WindowTitle();

/// The recently converted guides: read from and kept beside the user's icon.
void LoadRecentGuides();
constexpr std::size_t kRecentGuides = 8;

/// The menu strip, entry by entry, as the window shows it.
enum class MenuEntryType { Title, Item, Separator };
struct MenuEntry {
    MenuEntryType type;
    const char* label;   // "_" marks the mnemonic letter
    const char* keys;    // the shortcut in portable form ("Ctrl+Shift+S"); null for none
};
std::span<const MenuEntry> SettingsMenu();

/// A menu pick: the menu number in bits 0-4, the item in bits 5-10 (no sub-item).
constexpr std::uint16_t kMenuNull = 0xFFFF;
constexpr std::uint16_t MenuCode(int menu, int item) {
    return static_cast<std::uint16_t>((menu & 0x1F) | ((item & 0x3F) << 5) | (0x1F << 11));
}

/// Carries out the items picked in one menu operation, in order; stops at
/// kMenuNull or at a code that names no item.
void HandleMenuPicks(std::span<const std::uint16_t> codes);

/// The text of "About...".
std::string AboutText();

/// The window's close gadget, the iconify and uniconify requests, the break signal.
/// Closing (and Quit) while a conversion runs asks "Stop the conversion and
/// quit?"; confirmed, the run is stopped and the window ends when it has.
void CloseWindowAction();
/// Quit from the menu; asks as closing does.
void QuitAction();
void IconifyAction();
void UniconifyAction(bool reopened);
void BreakAction();

// The window itself (the desktop program's Qt library). RunSettingsWindow opens
// it from the OptionSet, handles its events until the user is done and releases
// it; the other three are its parts.

/// Builds and opens the window; false when it could not be made.
[[nodiscard]] bool OpenSettingsWindow();
/// Handles the window's events until the done flag is set.
void RunSettingsEvents();
/// The manual guide that Help, Manual converts, for the program in
/// `programDir`: PREFIX/share/quirlin/quirlin.guide of a program installed in
/// PREFIX/bin, else the copy the build puts beside the program; empty when
/// neither can be read.
std::string ManualGuide(const std::string& programDir);
/// Releases the window and everything it made; may be called more than once.
void CloseSettingsWindow();
void RunSettingsWindow();

}  // namespace quirlin
