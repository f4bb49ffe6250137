#pragma once
// The window gadgets over Qt 6 Widgets: the few kinds of gadget the settings
// window is made of, its frame with the menu strip, the requesters and the
// pointer. Each gadget is created with its first state and reports the user's
// changes as a code and a text, the way a window's gadget events do.
//
// Texts cross this boundary as bytes. Typed text is Latin-1 (one byte per
// character, as the pages are written), file names are in the file system's
// encoding.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "system/file_requester.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QSocketNotifier;
class QWidget;

namespace sys {

/// A change made by the user: a checkbox's new state (1 selected, 0 not), a
/// chooser's index, 0 for the others; `text` is what a text field now holds.
using GadgetUpFn = std::function<void(long code, const std::string& text)>;

/// A label with the Amiga shortcut mark ("_Input File") as Qt writes it
/// ("&Input File"); a "&" of the text stays a "&".
QString ShortcutLabel(const char* label);

/// The Qt name filter for an AmigaDOS pattern: "#?.guide" gives "*.guide",
/// "#?.(s|%)htm(l|%)" gives "*.htm *.html *.shtm *.shtml". An empty pattern or
/// one with no glob counterpart gives "*".
QString NameFilterFromPattern(std::string_view pattern);

QString FromLatin1(std::string_view bytes);
std::string ToLatin1(const QString& text);

/// The text buttons.
QPushButton* NewButton(const char* label, GadgetUpFn onUp);

/// A one-line field of Latin-1 characters, as long as the user likes, that
/// reports its text when the user presses Return or leaves it. A narrow field is
/// drawn for a few characters, but takes as many.
QLineEdit* NewTextField(std::string_view text, bool narrow, GadgetUpFn onUp);

/// A file name (or a text holding one) as the window shows it: UTF-8 as such,
/// other bytes (a name from an ISO-8859-1 system) each as its Latin-1 character.
QString ShownFileName(std::string_view bytes);

/// The path that a file gadget's field holds (in the file system's encoding).
std::string FileGadgetText(QWidget* gadget);

/// A file gadget: the path in a field that can be typed into (reported with
/// code `typedCode` and the path when the user presses Return or leaves it) and
/// a button that reports a request with code 0 (the caller opens the requester).
QWidget* NewFileGadget(const std::string& path, long typedCode, GadgetUpFn onUp);
void SetFileGadgetPath(QWidget* gadget, const std::string& path);

QCheckBox* NewCheckbox(const char* label, bool selected, GadgetUpFn onUp);

/// A pop-up chooser; it reports every choice, also that of the entry it shows.
QComboBox* NewChooser(const std::vector<const char*>& labels, int selected, GadgetUpFn onUp);

/// The label of a gadget; its shortcut moves the focus to the gadget.
QLabel* NewLabel(const char* label, QWidget* gadget);

void SetGadgetDisabled(QWidget* gadget, bool disabled);

/// Called with the characters a text field refused (those without a Latin-1
/// byte), so the window can say which; null for none.
void SetRefusedTextHook(std::function<void(const QString& refused)> hook);

/// A one-line label for a status: a text too long for it is cut in the middle
/// with an ellipsis, and the whole text is its tooltip. Its last `keptTail`
/// characters, given, are kept whole while there is room: the text before
/// them loses its end instead.
QLabel* NewElidedLabel();
void SetElidedText(QLabel* label, const QString& text, qsizetype keptTail = 0);
/// The whole text of such a label.
QString ElidedLabelText(QLabel* label);

/// Makes a local file dropped on any text field of the window a drop on the
/// window itself (its onDropFile), never text pasted into the field. Call once
/// the window's fields are made.
void RouteFileDrops(QMainWindow* window);

/// What the window frame reports.
struct WindowEvents {
    std::function<void()> onClose;                  // the close gadget
    std::function<void(bool minimised)> onIconify;  // minimised, or restored
    std::function<void(const std::string& path)> onDropFile;  // a local file dropped on the window
};

/// A main window with the title; closing it only reports the close gadget: the
/// caller decides when the window goes.
QMainWindow* NewWindow(const char* title, WindowEvents events);

/// Shows the window centred on the mouse pointer, kept on its screen.
void OpenWindowAtPointer(QMainWindow* window);

/// A menu; "_" in the title marks its mnemonic letter.
QMenu* AddMenu(QMainWindow* window, const char* title);
/// An item ("_" marks the mnemonic) with the shortcut `keys` in portable form
/// ("Ctrl+Shift+S"; none for null).
QAction* AddMenuItem(QMenu* menu, const char* label, const char* keys, std::function<void()> onPick);
void AddMenuSeparator(QMenu* menu);

/// The wait cursor: at once, or only when the work lasts beyond a short delay
/// (the event loop must run for that, as it does while a file requester is open).
/// Requesters show the normal pointer over it.
void ShowWaitCursor(bool delayed);
void ShowNormalCursor();

/// The window that requesters belong to and centre on (null: none).
void SetRequesterParent(QWidget* window);

/// The requester hook: a modal message box titled `title` with one button
/// `gadget`, over the requester parent; the body is shown as plain text. A
/// title that begins with "About" gives an information box, every other a
/// warning: the program's messages tell what went wrong.
int MessageBoxRequester(const char* title, const char* body, const char* gadget);

/// The file requester hook: a file dialog titled as requested, over the
/// requester parent; a pattern is offered with its name, and all files beside it.
[[nodiscard]] std::optional<FileChoice> FileDialogRequester(const FileRequest& request);

/// The icon of every window: `name` from the icon theme, else the PNG and SVG
/// files of a hicolor tree in one of `folders` (a build or an installed tree).
void UseApplicationIcon(const char* name, const std::vector<std::string>& folders);

/// Calls `onBreak` when the break signal's notification descriptor becomes
/// readable; the notifier belongs to `parent`.
QSocketNotifier* WatchBreakSignal(QWidget* parent, std::function<void()> onBreak);

/// Creates the application for the display and returns true. When Qt cannot
/// open a display it writes `failureLine` and a newline to standard error and
/// ends the process with code 20: Qt gives up on a display only by aborting.
[[nodiscard]] bool OpenDisplay(const char* failureLine);

}  // namespace sys
