#pragma once
// The settings window without the window: which gadget shows and writes which
// option slots, the state every gadget starts in, and what each gadget and menu
// item does. All of it is plain code over the OptionSet; the Qt window
// (settings_window_qt.cpp) builds its widgets from these tables and hands every
// change of the user to GadgetUp or HandleMenuPicks.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/option_set.h"
#include "engine/option_table.h"

namespace quirlin {

enum class GadgetKind {
    Button,            // Convert
    File,              // file gadget: a field and a requester for one file
    Drawer,            // file gadget in save mode, drawers only
    Text,              // text field, 99 typed characters
    Bar,               // the Bar field: 9 typed characters, empty stays the empty text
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
    bool emptyIsAbsent = false;                     // file gadgets whose empty text means "none"
    std::array<long OptionSet::*, 3> switches{};    // choosers: the switches an entry writes
    std::span<const ChooserEntry> entries{};        // choosers: the entries in order
    GadgetId dependent = GadgetId::Root;            // the gadget this one enables and disables
    long disablingCode = -1;                        // ... disabled for this code, enabled for others
};

/// Every gadget with an action, in the order of the window's layout.
std::span<const GadgetBinding> GadgetBindings();

/// The binding of a gadget ID; null for the root, the tab strip and unknown IDs.
const GadgetBinding* FindGadgetBinding(GadgetId id);

/// How many characters the user can type into a text field of that kind.
constexpr std::size_t kTextFieldChars = 99;
constexpr std::size_t kBarFieldChars = 9;
std::size_t TypedCharacters(GadgetKind kind);

/// The state of one gadget. The text is the gadget's own buffer: once the gadget
/// has been written back, its option slot refers into it, so it stays in place
/// for as long as the window exists.
struct GadgetState {
    std::string text;      // text fields and file gadgets: the bytes of the OptionSet
    long selected = 0;     // checkbox (1 selected, 0 not), chooser index, tab page
    bool disabled = false;
};

/// Every gadget of the window by its ID.
extern std::array<GadgetState, kGadgetCount> SettingsGadgets;

/// What the window does for the actions; any entry may be null (no display).
struct WindowFrontEnd {
    void (*showBusyPointer)(bool delayed) = nullptr;  // delayed: only if the work lasts
    void (*showNormalPointer)() = nullptr;
    void (*refreshGadget)(GadgetId id) = nullptr;     // its text or disabled state changed
};

struct SettingsWindowState {
    bool windowOpen = false;  // on screen: not closed, not iconified
    bool done = false;        // the event loop ends after the current event
    WindowFrontEnd frontEnd;
};

extern SettingsWindowState SettingsWindow;

/// The first index of a chooser from the OptionSet.
long WrapModeIndex(const OptionSet& set);
long NavBarIndex(const OptionSet& set);
long StyleIndex(const OptionSet& set);
long LinksIndex(const OptionSet& set);

/// Fills SettingsGadgets with the initial state of every gadget from `set`; a
/// text longer than its field shows cut, while the slot keeps the whole text. No
/// gadget starts disabled. Resets the window state (open, not done).
void BuildSettingsGadgets(const OptionSet& set);

/// The action of gadget `id` (a change made by the user): `code` is a checkbox's
/// new state or a chooser's index, `text` what a text field now holds. Writes
/// the gadget's slots in `options`; IDs without an action do nothing.
void GadgetUp(GadgetId id, long code, std::string_view text = {});

/// Convert: one run over the OptionSet as it stands, then the text labels again.
void ConvertAction();

/// The menu strip, entry by entry, as the window shows it.
enum class MenuEntryType { Title, Item, Separator };
struct MenuEntry {
    MenuEntryType type;
    const char* label;
    char key;  // Ctrl and this key; 0 for none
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
void CloseWindowAction();
void IconifyAction();
void UniconifyAction(bool reopened);
void BreakAction();

// The window itself (the desktop program's Qt library). RunSettingsWindow opens
// it from the OptionSet, handles its events until the user is done and releases
// it; the other three are its parts.

/// Builds and opens the window; false when it could not be made.
bool OpenSettingsWindow();
/// Handles the window's events until the done flag is set.
void RunSettingsEvents();
/// Releases the window and everything it made; may be called more than once.
void CloseSettingsWindow();
void RunSettingsWindow();

}  // namespace quirlin
