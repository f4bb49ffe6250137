// The settings window on Qt (offscreen): the widgets it is built of, their first
// states, what the user's changes write, the menus, the requesters, and the ways
// the program ends.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "system/break_signal.h"
#include "system/desktop_launch.h"
#include "system/file_requester.h"
#include "system/gadgets_qt.h"
#include "system/icon_store.h"
#include "system/requester.h"
#include "tests/support/desktop_fixture.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/scratch_dir.h"
#include "workbench/settings_window.h"
#include "workbench/workbench_start.h"

namespace quirlin {
namespace {

using test::ShownMessages;

// The answer that AnswerRequest hands to the next file request. An empty optional stands for a
// cancelled requester, just as sys::FileDialogRequester gives no value on cancel. SetUp empties
// it, so a test that presses a request button sets it first.
std::optional<sys::FileChoice> nextChoice;

// Installed as the file requester hook in SetUp. It ignores what was requested and does not use
// the answer up: the same choice comes back for every request until the test assigns another one,
// as ConvertButtonRunsAConversion does between its two buttons.
std::optional<sys::FileChoice> AnswerRequest(const sys::FileRequest&) { return nextChoice; }

// Questions are answered from this list (first gadget 1, the last 0), and kept.
std::vector<int> answers;
// The bodies of the questions in the order they came. SetUp does not empty this list, so a test
// that counts its entries clears it first.
std::vector<std::string> asked;

// The body is recorded before the list of answers is looked at, so a question nobody expected
// still shows up in `asked`. With answers {0, 1} the first call returns 0, the second 1, and any
// later one 0, the last gadget, because the list is empty by then.
int AnswerQuestion(const char*, const char* body, const char*) {
    asked.emplace_back(body);
    if (answers.empty())
        return 0;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

/// A guide of many small nodes: far more than a run writes before the test acts.
std::string LongGuide(int nodes) {
    // The first line has to begin with @database, or the conversion refuses the file as no
    // AmigaGuide document. LongGuide(2) goes on with the nodes n0 and n1, three lines each.
    std::string text = "@database long\n";
    for (int i = 0; i < nodes; ++i)
        text += "@node n" + std::to_string(i) + "\nText\n@endnode\n";
    return text;
}

// Drives the real window through Qt events and reads the result from two places: the slots of
// `options` and the global SettingsWindow. Widgets are looked up by object name on every call,
// never kept here, so the helpers follow a window that is closed and opened again within one test.
// Some tests loop over cases and call SetUp themselves for a new option set; they must then close
// the window at the end of each round.
class SettingsWindowGuiTest : public test::OptionSetFixture {
protected:
    // Qt allows one application object per process, while this function runs once for each suite,
    // and SettingsWindowExitTest inherits it. The test of qApp lets the second suite go on with
    // the object the first one made, which is not deleted.
    static void SetUpTestSuite() {
        // QApplication takes argc by reference and keeps using argv, so both must live as long as
        // it does; locals that are not static would be gone when this function returns.
        static int argc = 1;
        static char name[] = "settings_window_gui_test";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }

    // The base comes first because the lines after it write into the option set it prepares. The
    // file requester hook is set anew each time, so no test opens a real file dialog by pressing a
    // request button.
    void SetUp() override {
        OptionSetFixture::SetUp();
        options.NOWARN = 1;
        SetLabelDefaults(options);
        nextChoice.reset();
        sys::SetFileRequesterHook(AnswerRequest);
    }

    // The window is closed while the option set and the state it works on are still there.
    // Assigning a new SettingsWindowState then drops everything a test may have left, such as
    // done, status, lastRun and the recent guides, which would otherwise reach the next test
    // through the global.
    void TearDown() override {
        CloseSettingsWindow();
        sys::SetFileRequesterHook(nullptr);
        SettingsWindow = SettingsWindowState{};
        OptionSetFixture::TearDown();
    }

    // Gives null before OpenSettingsWindow and after CloseSettingsWindow, and the tests use that
    // to see whether the window still exists. The other helpers call it each time, so most of them
    // need an open window.
    QMainWindow* Window() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "settings-window")
                return qobject_cast<QMainWindow*>(widget);
        return nullptr;
    }

    // Gadgets are named "gadget-" plus Index(id). findChild also filters by T, so asking for the
    // wrong widget class gives null, as does a closed window. Without a type the outermost widget
    // of the gadget is found, which for a file gadget is the one holding both the field and its
    // button.
    template <typename T = QWidget>
    T* Gadget(GadgetId id) {
        QMainWindow* window = Window();
        return window ? window->findChild<T*>(QStringLiteral("gadget-%1").arg(Index(id))) : nullptr;
    }

    // A file gadget is made of parts: the line edit "path" and the tool button "request".
    // Gadget<QLineEdit> does not find it, because the object name belongs to the outer widget.
    QLineEdit* FileField(GadgetId id) { return Gadget(id)->findChild<QLineEdit*>("path"); }

    // Compares the whole text with its ampersand, so Quit is found as "&Quit" and not as "Quit".
    // The first match wins, and null means there is none.
    QAction* MenuItem(const QString& text) {
        for (QAction* action : Window()->findChildren<QAction*>())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // sendEvent delivers at once, so the slot of the field can be read on the next line. Return
    // does two things in this window: it takes over the text of the field and it asks for a
    // conversion, which is why some tests wait for a run afterwards.
    void PressReturn(QLineEdit* field) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
    }

    /// A key as the keyboard gives it to the widget with the focus: shortcuts first.
    void PressKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
        // A line edit inserts the text of the event, not its key code. Callers therefore pass the
        // lower-case letter along with an Alt key, as a keyboard would, and a key that leaked
        // through to the field would be seen in its text.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(to, &release);
    }

    // Key code 0 matches no shortcut, so only the text counts and it goes in at the cursor. The
    // loop runs over UTF-16 units, so a character beyond U+FFFF would arrive as two events.
    void Type(QLineEdit* field, const QString& text) {
        for (QChar c : text)
            PressKey(field, 0, Qt::NoModifier, QString(c));
    }

    /// Runs the event loop until `done` holds (a button's shortcut clicks after
    /// a short animation); false if it never did.
    bool ProcessUntil(const std::function<bool()>& done) {
        // Each round handles events for at most 5 ms and then sleeps 2 ms, so giving up takes at
        // least 2000 * 2 ms = 4 s. `done` is asked before every round and once more at the end; it
        // must therefore bear being called many times.
        for (int i = 0; i < 2000 && !done(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            ::usleep(2000);
        }
        return done();
    }

    /// Shortcuts act only in the active window, which the platform makes it
    /// once the events of its opening have been handled.
    void Activate() {
        Window()->activateWindow();
        // A failed assertion marks the test as failed but returns from this helper only; the test
        // that called it goes on with its next line.
        ASSERT_TRUE(ProcessUntil([this] { return QApplication::activeWindow() == Window(); }));
    }

    // Only the event is sent; the focus itself does not move, so the field still counts as the
    // focus widget. The reason matters: a line edit ends its editing on Tab, but not when a popup
    // or another window takes the focus.
    void LeaveField(QLineEdit* field) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
    }

    // The end of a run is noticed in the event loop, so waiting without handling events would
    // never see it. If no run was started this returns at once, so tests also look at the page or
    // at lastRun.
    void WaitForTheRun() { ASSERT_TRUE(ProcessUntil([] { return !SettingsWindow.converting; })); }
};

// --- building ----------------------------------------------------------------

TEST_F(SettingsWindowGuiTest, WindowShowsTheOptionSet) {
    options.FILE = "/docs/manual.guide";
    options.TO = "/srv/www";
    // The literal is in two pieces because a \x escape takes every hex digit that follows, and the
    // c of "ck" is one. The byte FC is the ü of ISO-8859-1.
    options.PREV = "Zur\xFC" "ck";
    options.BAR = " &middot; -- ";
    options.NOMOZNAV = 1;
    // All three wrap switches are on at once, and the chooser is expected to show Smartwrap:
    // SMARTWRAP outranks the other two.
    options.NOAUTO = options.SMARTWRAP = options.WORDWRAP = 1;
    // Here too one switch outranks the other: with FOOTER and NONAVBAR both set the chooser shows
    // None, and Style is greyed because there is no bar left to style.
    options.FOOTER = options.NONAVBAR = 1;
    options.NOLINKS = 1;
    options.IMAGES = 1;
    options.SINGLEFILE = 1;
    options.LINKADD = "pre/";
    ASSERT_TRUE(OpenSettingsWindow());
    QMainWindow* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Quirlin");
    EXPECT_TRUE(window->isVisible());

    auto* tabs = Gadget<QTabWidget>(GadgetId::Tabs);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Convert");
    EXPECT_EQ(tabs->tabText(1), "Options");
    EXPECT_EQ(tabs->currentIndex(), 0);

    EXPECT_EQ(FileField(GadgetId::InputFile)->text(), "/docs/manual.guide");
    EXPECT_EQ(FileField(GadgetId::OutputPath)->text(), "/srv/www");
    EXPECT_EQ(FileField(GadgetId::HtmlHeader)->text(), "");
    EXPECT_EQ(Gadget<QLineEdit>(GadgetId::Previous)->text(), QString::fromLatin1("Zur\xFC" "ck"));
    EXPECT_EQ(Gadget<QLineEdit>(GadgetId::Bar)->text(), " &middot; -- ");
    EXPECT_EQ(Gadget<QLineEdit>(GadgetId::LinkPrefix)->text(), "pre/");
    EXPECT_EQ(Gadget<QLineEdit>(GadgetId::Retrace)->text(), "");

    EXPECT_EQ(Gadget<QComboBox>(GadgetId::WrapMode)->currentText(), "Smartwrap");
    EXPECT_EQ(Gadget<QComboBox>(GadgetId::NavBar)->currentText(), "None");
    EXPECT_EQ(Gadget<QComboBox>(GadgetId::Style)->currentText(), "Images");
    EXPECT_EQ(Gadget<QComboBox>(GadgetId::Links)->currentText(), "Email Only");
    EXPECT_EQ(Gadget<QComboBox>(GadgetId::Links)->count(), 4);
    // The box is the reverse of its switch: NOMOZNAV = 1 shows as cleared.
    EXPECT_FALSE(Gadget<QCheckBox>(GadgetId::MozNav)->isChecked());
    EXPECT_TRUE(Gadget<QCheckBox>(GadgetId::SingleFile)->isChecked());
    EXPECT_FALSE(Gadget<QCheckBox>(GadgetId::VarWidth)->isChecked());
    // What SINGLEFILE and NONAVBAR grey out starts grey; Smartwrap leaves the font.
    EXPECT_FALSE(Gadget(GadgetId::LinkPrefix)->isEnabled());
    EXPECT_FALSE(Gadget(GadgetId::Style)->isEnabled());
    EXPECT_TRUE(Gadget(GadgetId::VarWidth)->isEnabled());
    // Opening the window must not write back: the slot keeps its leading and trailing blanks
    // exactly.
    EXPECT_STREQ(options.BAR, " &middot; -- ");
    // Fails only for a window without an icon while the application has one to give; where no icon
    // could be loaded at all, the check passes.
    EXPECT_FALSE(window->windowIcon().isNull() && !QApplication::windowIcon().isNull());
}

TEST_F(SettingsWindowGuiTest, EveryGadgetHasItsLabelAndShortcut) {
    ASSERT_TRUE(OpenSettingsWindow());
    // The binding table drives the test, so a gadget added to it is covered without a change here.
    // A check box carries its label itself, the button is compared with a fixed text, and all
    // other gadgets are found through the QLabel whose buddy they are.
    for (const GadgetBinding& binding : GadgetBindings()) {
        QWidget* gadget = Gadget(binding.id);
        ASSERT_NE(gadget, nullptr) << binding.label;
        QString expected = sys::ShortcutLabel(binding.label);
        if (auto* box = qobject_cast<QCheckBox*>(gadget)) {
            EXPECT_EQ(box->text(), expected);
        } else if (auto* button = qobject_cast<QPushButton*>(gadget)) {
            EXPECT_EQ(button->text(), "&Convert");
        } else {
            // A file gadget's label leads to its field.
            QWidget* buddy = gadget->focusProxy() ? gadget->focusProxy() : gadget;
            QLabel* found = nullptr;
            for (QLabel* label : Window()->findChildren<QLabel*>())
                if (label->buddy() == buddy)
                    found = label;
            ASSERT_NE(found, nullptr) << binding.label;
            EXPECT_EQ(found->text(), expected);
        }
    }
}

/// The mnemonic letter of a label ("&Input File" gives 'I'); 0 for none.
QChar MnemonicOf(const QString& text) {
    // Stops one short of the end, so an ampersand in last place is not taken for a mark. In "Fish
    // && &Chips" the pair at 5 and 6 is skipped as a literal ampersand, and the one at 8 gives
    // 'C'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return text[i + 1].toUpper();
        // Together with the loop's own step this passes both characters of "&&"; otherwise the
        // second one would be taken for a mark in front of whatever follows.
        ++i;
    }
    return QChar();
}

TEST_F(SettingsWindowGuiTest, EveryMnemonicReachesItsGadgetAndNoneIsShared) {
    ASSERT_TRUE(OpenSettingsWindow());
    Activate();
    auto* tabs = Gadget<QTabWidget>(GadgetId::Tabs);
    // What every page shares: the menu titles, Convert and the status bar's buttons.
    QStringList everywhere;
    // These letters work on every page, so they go into the list of each page below. Two pages may
    // use the same letter between them, because only the gadgets of the page in front answer.
    for (QAction* title : Window()->menuBar()->actions())
        everywhere << MnemonicOf(title->text());
    everywhere << MnemonicOf(Gadget<QPushButton>(GadgetId::Convert)->text());
    // A button in the status bar may do without a mnemonic and is then left out. A gadget on a
    // page may not: its missing letter stays in the list and fails below.
    for (QPushButton* button : Window()->statusBar()->findChildren<QPushButton*>())
        if (const QChar letter = MnemonicOf(button->text()); !letter.isNull())
            everywhere << letter;
    for (int page = 0; page < tabs->count(); ++page) {
        // The page must be in front and its events handled before its mnemonics are tried, since
        // hidden widgets do not answer shortcuts.
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        QStringList letters = everywhere;
        std::vector<std::pair<QChar, QWidget*>> reaching;   // letter, the widget it reaches
        for (QLabel* label : tabs->widget(page)->findChildren<QLabel*>())
            if (label->buddy()) {
                letters << MnemonicOf(label->text());
                reaching.emplace_back(MnemonicOf(label->text()), label->buddy());
            }
        for (QCheckBox* box : tabs->widget(page)->findChildren<QCheckBox*>()) {
            letters << MnemonicOf(box->text());
            reaching.emplace_back(MnemonicOf(box->text()), box);
        }
        for (const QString& letter : letters) {
            // A null QChar turned into a QString is one character of value zero, not an empty
            // string, so both forms have to be tested to catch a label without a mnemonic.
            EXPECT_FALSE(letter.isEmpty() || letter == QString(QChar())) << "a gadget without a mnemonic on page " << page;
            EXPECT_EQ(letters.count(letter), 1) << letter.toStdString() << " shared on page " << page;
        }
        for (const auto& [letter, reached] : reaching) {
            QWidget* widget = reached;   // a lambda below takes it
            const bool checkbox = qobject_cast<QCheckBox*>(widget) != nullptr;
            const bool before = checkbox && static_cast<QCheckBox*>(widget)->isChecked();
            // Takes the focus away from the gadget reached last, so that a mnemonic which does
            // nothing cannot pass because the right widget already had the focus.
            Window()->setFocus();
            QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : Window();
            // A label whose letters were all taken has a digit.
            const int key = letter.isDigit() ? Qt::Key_0 + (letter.unicode() - '0') : Qt::Key_A + (letter.unicode() - 'A');
            // The key code is counted from the start of its range: 'C' gives Key_A + 2 = Key_C and
            // '3' gives Key_0 + 3 = Key_3. The letter must already be upper case for this, which
            // MnemonicOf sees to.
            PressKey(from, key, Qt::AltModifier, QString(letter).toLower());
            if (checkbox) {
                // A check box's mnemonic clicks it (after a short animation).
                EXPECT_TRUE(ProcessUntil([&] { return static_cast<QCheckBox*>(widget)->isChecked() != before; }))
                    << "Alt+" << QString(letter).toStdString();
                // Puts the box back as it was. Left checked, a box such as Single File would grey
                // other gadgets, and their mnemonics would then fail later in this loop.
                static_cast<QCheckBox*>(widget)->click();
            } else {
                // The mnemonic of a label moves the focus to its buddy at once, so there is
                // nothing to wait for here.
                EXPECT_EQ(QApplication::focusWidget(), widget) << "Alt+" << QString(letter).toStdString();
            }
        }
    }
}

TEST_F(SettingsWindowGuiTest, GadgetsSitInTheirPagesAndColumnsInOrder) {
    ASSERT_TRUE(OpenSettingsWindow());
    auto* tabs = Gadget<QTabWidget>(GadgetId::Tabs);
    using G = GadgetId;
    const std::vector<G> convertPage = {G::InputFile, G::OutputPath, G::HomeUrl, G::SearchUrl, G::CssUrl,
                                        G::LinkPrefix, G::Body, G::HtmlHeader, G::HtmlFooter};
    const std::vector<G> left = {G::WrapMode, G::NavBar, G::Style, G::Links, G::Previous,
                                 G::Next, G::Index, G::Contents, G::Help};
    const std::vector<G> right = {G::VarWidth, G::MozNav, G::ShowAll, G::MsDos, G::NoHtml,
                                  G::SingleFile, G::Retrace, G::Home, G::Search, G::Bar};
    // Selects the page first and lets Qt handle the events, because the layout of a page that has
    // not been shown yet has not placed its widgets. The positions are then compared along the
    // column.
    auto check = [&](const std::vector<G>& column, int page) {
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        // One less than the smallest position, so a first gadget at the very top still counts as
        // lower.
        int lastY = -1;
        for (G id : column) {
            QWidget* gadget = Gadget(id);
            EXPECT_TRUE(tabs->widget(page)->isAncestorOf(gadget)) << Index(id);
            // Gadgets may sit at different depths of nested layouts, so their own coordinates
            // cannot be compared; mapTo turns them into those of the tab widget.
            int y = gadget->mapTo(tabs, QPoint(0, 0)).y();
            EXPECT_GT(y, lastY) << Index(id);
            lastY = y;
        }
    };
    check(convertPage, 0);
    check(left, 1);
    check(right, 1);
    // The right edge of a gadget in the left column must come before the left edge of one in the
    // right column. Both are on page 1, which the last check left in front.
    EXPECT_LT(Gadget(G::Help)->mapTo(tabs, QPoint(0, 0)).x() + Gadget(G::Help)->width(),
              Gadget(G::Bar)->mapTo(tabs, QPoint(0, 0)).x());
    // Convert stands outside the pages, so it can be pressed from either of them.
    EXPECT_FALSE(tabs->isAncestorOf(Gadget(G::Convert)));
}

TEST_F(SettingsWindowGuiTest, MenusHaveTheirItemsAndKeys) {
    ASSERT_TRUE(OpenSettingsWindow());
    QStringList shown;
    // The menus are written out as one string, so that order, separators and keys are compared
    // together. An item without a key leaves a blank at its end, and join adds another: that is
    // why "Recent &Guides" is followed by two blanks in the expected text.
    for (QAction* title : Window()->menuBar()->actions()) {
        shown << "[" + title->text() + "]";
        for (QAction* item : title->menu()->actions())
            shown << (item->isSeparator() ? "--" : item->text() + " " + item->shortcut().toString());
    }
    EXPECT_EQ(shown.join(" "),
              "[&Project] &Save As... Ctrl+Shift+S Recent &Guides  -- &About...  -- &Quit Ctrl+Q "
              "[&Settings] Save As &Defaults Ctrl+D [&Help] &Manual F1 &About Quirlin... ");
}

// --- the user's changes ------------------------------------------------------

TEST_F(SettingsWindowGuiTest, CheckboxesAndChoosersWriteSlotsAndSwitchDependents) {
    // A prefix is set beforehand to show that greying a gadget leaves its value in the slot:
    // LINKADD is still "pre/" after Single File was switched on and off.
    options.LINKADD = "pre/";
    options.VARWIDTH = 1;
    ASSERT_TRUE(OpenSettingsWindow());
    auto* single = Gadget<QCheckBox>(GadgetId::SingleFile);
    single->click();
    EXPECT_EQ(options.SINGLEFILE, 1);
    EXPECT_FALSE(Gadget(GadgetId::LinkPrefix)->isEnabled());
    single->click();
    EXPECT_EQ(options.SINGLEFILE, 0);
    EXPECT_TRUE(Gadget(GadgetId::LinkPrefix)->isEnabled());
    EXPECT_STREQ(options.LINKADD, "pre/");

    // The first click clears the box, and since the box is inverted this sets the switch: NOMOZNAV
    // goes to 1.
    Gadget<QCheckBox>(GadgetId::MozNav)->click();
    EXPECT_EQ(options.NOMOZNAV, 1);

    auto* wrap = Gadget<QComboBox>(GadgetId::WrapMode);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is raised by hand. The entry shown in the chooser does not change with it. Entry 3
    // sets NOAUTO and greys the font box; entry 0 takes both back.
    emit wrap->activated(3);
    EXPECT_EQ(options.NOAUTO, 1);
    EXPECT_FALSE(Gadget(GadgetId::VarWidth)->isEnabled());
    emit wrap->activated(0);
    EXPECT_EQ(options.NOAUTO, 0);
    EXPECT_TRUE(Gadget(GadgetId::VarWidth)->isEnabled());
    // Greying the font box did not clear its switch, so the user's choice is back with it.
    EXPECT_EQ(options.VARWIDTH, 1);

    auto* nav = Gadget<QComboBox>(GadgetId::NavBar);
    emit nav->activated(2);
    EXPECT_EQ(options.NONAVBAR, 1);
    EXPECT_FALSE(Gadget(GadgetId::Style)->isEnabled());
    // Entry 1 puts the bar into the footer, so the style counts again and its chooser is enabled.
    emit nav->activated(1);
    EXPECT_EQ(options.FOOTER, 1);
    EXPECT_TRUE(Gadget(GadgetId::Style)->isEnabled());
}

TEST_F(SettingsWindowGuiTest, TextFieldsWriteLatin1BytesOnReturn) {
    ASSERT_TRUE(OpenSettingsWindow());
    auto* body = Gadget<QLineEdit>(GadgetId::Body);
    // setText alone writes no slot; it takes the Return below. The é must arrive as the single
    // byte E9 and not as the two bytes of UTF-8.
    body->setText(QString::fromLatin1("bgcolor=\"#ff\xE9\""));
    PressReturn(body);
    ASSERT_NE(options.BODY, nullptr);
    EXPECT_STREQ(options.BODY, "bgcolor=\"#ff\xE9\"");
    body->clear();
    PressReturn(body);
    // An emptied Body is the same as none, so the slot goes to null. Compare Bar below, where an
    // empty text is a value of its own and is kept as "".
    EXPECT_EQ(options.BODY, nullptr);

    auto* bar = Gadget<QLineEdit>(GadgetId::Bar);
    bar->clear();
    PressReturn(bar);
    ASSERT_NE(options.BAR, nullptr);
    EXPECT_STREQ(options.BAR, "");
}

// An Alt+letter that no gadget of the page answers is no text: the field
// being typed in keeps its value, and the pages get what the user typed.
TEST_F(SettingsWindowGuiTest, AnAltLetterNoGadgetAnswersIsNotTypedIntoTheField) {
    options.SINGLEFILE = 1;   // Link Prefix is greyed
    ASSERT_TRUE(OpenSettingsWindow());
    Activate();
    auto* tabs = Gadget<QTabWidget>(GadgetId::Tabs);
    ASSERT_EQ(tabs->currentIndex(), 0);
    // Collects the letters a page answers at present: those of labels whose gadget is enabled, and
    // those of its buttons. A greyed label is left out, which is what makes the letter of Link
    // Prefix one of the cases.
    auto lettersOf = [](QWidget* page) {
        QString letters;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->buddy() && label->isEnabled())
                letters += MnemonicOf(label->text());
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
            letters += MnemonicOf(button->text());
        return letters;
    };
    QString answered = lettersOf(tabs->widget(0)) + MnemonicOf(Gadget<QPushButton>(GadgetId::Convert)->text());
    for (QAction* title : Window()->menuBar()->actions())
        answered += MnemonicOf(title->text());
    QString unanswered;
    // Two letters that nothing on the first page, in the menu bar or on Convert answers are
    // enough; the loop stops once it has them.
    for (char c = 'A'; c <= 'Z' && unanswered.size() < 2; ++c)
        if (!answered.contains(QChar(c)))
            unanswered += QChar(c);
    // A letter that only the second page uses. Pressed on the first page, it must neither turn the
    // page nor reach the hidden gadget.
    QChar optionsLetter;
    for (QChar c : lettersOf(tabs->widget(1)))
        if (!answered.contains(c) && optionsLetter.isNull())
            optionsLetter = c;
    QChar greyedLetter;
    for (QLabel* label : Window()->findChildren<QLabel*>())
        if (label->buddy() == Gadget(GadgetId::LinkPrefix))
            greyedLetter = MnemonicOf(label->text());
    ASSERT_EQ(unanswered.size(), 2);
    ASSERT_FALSE(optionsLetter.isNull());
    ASSERT_FALSE(greyedLetter.isNull());
    ASSERT_FALSE(Gadget(GadgetId::LinkPrefix)->isEnabled());

    auto* body = Gadget<QLineEdit>(GadgetId::Body);
    body->setFocus();
    Type(body, "bgcolor=red");
    // Four keys in all: two that nothing answers, one that belongs to the hidden page and one
    // whose gadget is greyed. Each must leave text, focus and page as they were; as the text is
    // compared after every key, a failure names the letter that leaked in.
    for (QChar letter : unanswered + optionsLetter + greyedLetter) {
        PressKey(body, Qt::Key_A + (letter.unicode() - 'A'), Qt::AltModifier, QString(letter).toLower());
        EXPECT_EQ(body->text().toStdString(), "bgcolor=red") << "Alt+" << QString(letter).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), body) << "Alt+" << QString(letter).toStdString();
        EXPECT_EQ(tabs->currentIndex(), 0);
    }
    // A character typed with AltGr (Ctrl+Alt where the platform says so) is text.
    PressKey(body, Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("@"));
    EXPECT_EQ(body->text().toStdString(), "bgcolor=red@");
    // Shows that the characters kept out of the field stay out of the slot too, and that the one
    // typed with AltGr arrives there.
    PressReturn(body);
    ASSERT_NE(options.BODY, nullptr);
    EXPECT_STREQ(options.BODY, "bgcolor=red@");
}

// Ctrl+Tab, Ctrl+PgDn and back turn the page from whatever gadget has the
// focus, a chooser too, whose entry stays as it was.
TEST_F(SettingsWindowGuiTest, PageKeysTurnThePageFromEveryGadget) {
    ASSERT_TRUE(OpenSettingsWindow());
    Activate();
    auto* tabs = Gadget<QTabWidget>(GadgetId::Tabs);
    struct Key { int key; Qt::KeyboardModifiers modifiers; int step; };
    // The last column is the number of pages to move. Qt reports Shift+Tab as Key_Backtab and not
    // as Key_Tab with Shift, so the way back needs a row with that key.
    const Key keys[] = {
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, -1},
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
    };
    for (const GadgetId id : {GadgetId::WrapMode, GadgetId::Body}) {
        // The page each gadget sits on: the wrap chooser is on the second, Body on the first. It
        // must be in front before the gadget can take the focus.
        const int page = id == GadgetId::WrapMode ? 1 : 0;
        for (const Key& k : keys) {
            tabs->setCurrentIndex(page);
            QWidget* gadget = Gadget(id);
            gadget->setFocus();
            auto* chooser = qobject_cast<QComboBox*>(gadget);
            // A chooser would itself use the page keys to change its entry, so the entry is noted
            // before the key. For the text field there is none, and -1 is never compared.
            const int entry = chooser ? chooser->currentIndex() : -1;
            PressKey(gadget, k.key, k.modifiers);
            // The pages go round. From page 0 a step of -1 gives (0 - 1 + 2) % 2 = 1, from page 1
            // a step of 1 gives (1 + 1 + 2) % 2 = 0. The count is added because % of a negative
            // number is negative in C++.
            EXPECT_EQ(tabs->currentIndex(), (page + k.step + tabs->count()) % tabs->count())
                << "gadget " << Index(id) << ", key " << k.key;
            if (chooser) {
                EXPECT_EQ(chooser->currentIndex(), entry) << "key " << k.key;
            }
        }
    }
}

TEST_F(SettingsWindowGuiTest, TextFieldsRefuseCharactersWithoutALatin1Byte) {
    ASSERT_TRUE(OpenSettingsWindow());
    auto* home = Gadget<QLineEdit>(GadgetId::Home);
    home->setFocus();
    // Puts the cursor behind the default text without selecting it, so the typed character is
    // added and does not replace the text.
    home->end(false);
    // U+20AC has no byte in ISO-8859-1 and is refused, while ä is the byte E4 and goes in. Sending
    // the good one second also shows that a refusal does not block the field.
    for (const QString& typed : {QString(QChar(0x20AC)), QString::fromLatin1("\xE4")}) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(home, &key);
    }
    EXPECT_EQ(home->text(), QString::fromLatin1("Home\xE4"));
}

TEST_F(SettingsWindowGuiTest, ConvertWithoutFileShowsTheMessage) {
    ASSERT_TRUE(OpenSettingsWindow());
    Gadget<QPushButton>(GadgetId::Convert)->click();
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"You must select an AmigaGuide\ndocument to convert!"});
    // No busy pointer may be left behind when the conversion is turned down before it starts.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SettingsWindowGuiTest, ConvertButtonRunsAConversion) {
    test::ScratchDir dir;
    test::WriteFile(dir / "tiny.guide", "@database tiny.guide\n@node Main \"Tiny\"\nHello.\n@endnode\n");
    ASSERT_TRUE(OpenSettingsWindow());
    // The hook hands this choice to the request button, and the window joins drawer and file into
    // one path.
    nextChoice = sys::FileChoice{dir.path, "tiny.guide"};
    Gadget(GadgetId::InputFile)->findChild<QToolButton*>("request")->click();
    EXPECT_EQ(FileField(GadgetId::InputFile)->text(), QString::fromStdString(dir / "tiny.guide"));
    // An empty file name with a drawer is how a requester answers when a drawer was chosen, which
    // is what the output gadget takes.
    nextChoice = sys::FileChoice{dir.path, ""};
    Gadget(GadgetId::OutputPath)->findChild<QToolButton*>("request")->click();
    Gadget<QPushButton>(GadgetId::Convert)->click();
    // The click returns while the run is still going. Its results may be looked at only after
    // WaitForTheRun.
    EXPECT_TRUE(SettingsWindow.converting);
    WaitForTheRun();
    EXPECT_TRUE(test::FileExists(dir / "main.html"));
    EXPECT_TRUE(ShownMessages().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The label itself may show a shortened text, depending on the length of the scratch path, so
    // the full text is asked for through ElidedLabelText.
    EXPECT_EQ(sys::ElidedLabelText(Window()->findChild<QLabel*>("status")),
              QString::fromStdString("Converted: 1 page in " + dir.path + ", no warnings."));
    EXPECT_TRUE(Window()->findChild<QPushButton*>("open-page")->isEnabled());
    EXPECT_FALSE(Window()->findChild<QPushButton*>("warnings")->isEnabled());
}

TEST_F(SettingsWindowGuiTest, AboutMenuItemShowsTheAboutTextAndQuitEndsTheLoop) {
    ASSERT_TRUE(OpenSettingsWindow());
    // A single shot of 0 ms waits in the queue until RunSettingsEvents starts handling events,
    // which is how a test acts from inside a loop that blocks it. Something in it has to end the
    // loop, here Quit; otherwise RunSettingsEvents would not return.
    QTimer::singleShot(0, [this] {
        MenuItem("&About...")->trigger();
        MenuItem("&Quit")->trigger();
    });
    RunSettingsEvents();
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{AboutText()});
    EXPECT_TRUE(SettingsWindow.done);
    CloseSettingsWindow();
    EXPECT_EQ(Window(), nullptr);
}

TEST_F(SettingsWindowGuiTest, CloseGadgetEndsTheLoopAndTheCleanUpReleasesTheWindow) {
    ASSERT_TRUE(OpenSettingsWindow());
    // A QPointer turns null when its object is deleted. It tells a window that was really
    // destroyed from one that is only hidden and no longer found.
    QPointer<QWidget> gadget = Gadget(GadgetId::Body);
    QTimer::singleShot(0, [this] { Window()->close(); });
    RunSettingsEvents();
    EXPECT_TRUE(SettingsWindow.done);
    EXPECT_FALSE(SettingsWindow.windowOpen);
    CloseSettingsWindow();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(gadget.isNull());
}

TEST_F(SettingsWindowGuiTest, BreakSignalEndsTheLoop) {
    ASSERT_TRUE(OpenSettingsWindow());
    // The signal is raised inside the loop, since the test itself is held up in RunSettingsEvents
    // until the window is done.
    QTimer::singleShot(0, [] { std::raise(SIGINT); });
    RunSettingsEvents();
    EXPECT_TRUE(SettingsWindow.done);
}

// What SettingsWindow.done was while the requester was still open, noted by the hook for the test
// to check afterwards.
bool doneInsideRequester = false;

// Stands in for a requester during which the user presses Ctrl+C. It notes `done` before it
// returns, because the window may end only after the requester has been answered.
int RaiseBreakInsideRequester(const char*, const char*, const char*) {
    std::raise(SIGINT);
    QApplication::processEvents();  // a requester runs the event loop while it waits
    doneInsideRequester = SettingsWindow.done;
    return 0;
}

TEST_F(SettingsWindowGuiTest, BreakWhileARequesterIsOpenEndsTheLoopAfterIt) {
    ASSERT_TRUE(OpenSettingsWindow());
    sys::SetRequesterHook(RaiseBreakInsideRequester);
    // Starts as true, the opposite of what is expected, so the test also fails if the hook was
    // never called.
    doneInsideRequester = true;
    QTimer::singleShot(0, [this] { Gadget<QPushButton>(GadgetId::Convert)->click(); });  // no file: a requester
    RunSettingsEvents();
    EXPECT_FALSE(doneInsideRequester);
    EXPECT_TRUE(SettingsWindow.done);
}

TEST_F(SettingsWindowGuiTest, BreakUsedUpByARunDoesNotEndTheWindow) {
    ASSERT_TRUE(OpenSettingsWindow());
    // The break leaves two traces: the signal bit and a notification waiting in the event loop.
    // The bit is cleared before the events are handled, so the late notification finds nothing set
    // and must not end the window.
    std::raise(SIGINT);
    sys::SetSignal(0, sys::SIGBREAKF_CTRL_C);  // a run polled and cleared it
    QApplication::processEvents();             // the notification still arrives
    EXPECT_FALSE(SettingsWindow.done);
}

// --- typed text, shortcuts, long values, the status after a run ---------------

struct TypedFieldCase {
    GadgetId id;
    // A pointer to a member, so that one loop can read another slot for every row: options.*c.slot
    // is options.BODY in the row of Body.
    const char* OptionSet::*slot;
};

// The plain text fields with the slot each one writes. The names do not always match: Contents
// goes to TOC and Search to FIND. The file gadgets are not listed, as their line edit has to be
// found through FileField.
const TypedFieldCase kTypedFieldCases[] = {
    {GadgetId::HomeUrl, &OptionSet::HOMEURL}, {GadgetId::SearchUrl, &OptionSet::SEARCHURL},
    {GadgetId::CssUrl, &OptionSet::CSS},      {GadgetId::LinkPrefix, &OptionSet::LINKADD},
    {GadgetId::Body, &OptionSet::BODY},       {GadgetId::Previous, &OptionSet::PREV},
    {GadgetId::Next, &OptionSet::NEXT},       {GadgetId::Index, &OptionSet::INDEX},
    {GadgetId::Contents, &OptionSet::TOC},    {GadgetId::Help, &OptionSet::HELP},
    {GadgetId::Retrace, &OptionSet::RETRACE}, {GadgetId::Home, &OptionSet::HOME},
    {GadgetId::Search, &OptionSet::FIND},     {GadgetId::Bar, &OptionSet::BAR},
};

TEST_F(SettingsWindowGuiTest, ConvertShortcutTakesTheTextStillBeingTypedInEveryField) {
    test::ScratchDir dir;
    test::WriteFile(dir / "tiny.guide", "@database tiny.guide\n@node Main \"Tiny\"\nHello.\n@endnode\n");
    const std::string typed = "x" + std::string(140, 'y');   // longer than the fields once took, too
    for (const TypedFieldCase& c : kTypedFieldCases) {
        SetUp();   // a fresh OptionSet for each field
        options.FILE = "tiny.guide";
        ASSERT_TRUE(OpenSettingsWindow());
        auto* field = Gadget<QLineEdit>(c.id);
        // A field can take the focus only on the page in front. The page is found by asking
        // whether the first one contains the field; if not, it is on the second.
        Gadget<QTabWidget>(GadgetId::Tabs)->setCurrentWidget(Gadget<QTabWidget>(GadgetId::Tabs)->widget(
            Gadget<QTabWidget>(GadgetId::Tabs)->widget(0)->isAncestorOf(field) ? 0 : 1));
        Activate();
        field->setFocus();
        field->clear();
        Type(field, QString::fromStdString(typed));
        ASSERT_EQ(field->text().size(), static_cast<qsizetype>(typed.size()));
        // The guide is named without a path and no output is set, so both are taken from the
        // current directory. It is changed before the key is pressed, and a copy is kept to go
        // back to.
        const std::string cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
        PressKey(field, Qt::Key_C, Qt::AltModifier, "c");
        // Looking at `converting` alone would not do: the shortcut clicks the button after a short
        // animation, so it is still false right after the key. A finished lastRun tells that a run
        // has come and gone.
        const bool ran = ProcessUntil([] { return SettingsWindow.lastRun.finished && !SettingsWindow.converting; });
        // The directory is restored before the assertion, because a failure returns from the test
        // and would leave the process in a scratch directory that is about to be deleted.
        std::filesystem::current_path(cwd);
        ASSERT_TRUE(ran) << "Alt+C did not convert, field " << Index(c.id);
        ASSERT_NE(options.*c.slot, nullptr) << Index(c.id);
        EXPECT_EQ(options.*c.slot, typed) << "field " << Index(c.id);
        EXPECT_TRUE(field->hasFocus()) << "the shortcut leaves the focus where it was";
        CloseSettingsWindow();
    }
}

TEST_F(SettingsWindowGuiTest, ConvertShortcutPutsTheTypedBodyIntoThePage) {
    test::ScratchDir dir;
    test::WriteFile(dir / "tiny.guide", "@database tiny.guide\n@node Main \"Tiny\"\nHello.\n@endnode\n");
    options.FILE = "tiny.guide";
    // Without an output path the pages go into a drawer named after the guide, so tiny.guide is
    // written to tiny-html below the current directory.
    options.TO = nullptr;
    ASSERT_TRUE(OpenSettingsWindow());
    Activate();
    auto* body = Gadget<QLineEdit>(GadgetId::Body);
    body->setFocus();
    Type(body, "bgcolor=red");
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    PressKey(body, Qt::Key_C, Qt::AltModifier, "c");
    ProcessUntil([] { return SettingsWindow.lastRun.finished && !SettingsWindow.converting; });
    std::filesystem::current_path(cwd);
    EXPECT_NE(test::ReadFile(dir / "tiny-html/main.html").find("<body bgcolor=red>"), std::string::npos);
}

TEST_F(SettingsWindowGuiTest, SaveAsDefaultsKeyTakesTheTextStillBeingTyped) {
    test::ScratchDir dir;
    // Sends the saved defaults into the scratch directory instead of the user's own icon. The path
    // is given without ".info", which is added to the name of the file, and the directories above
    // it do not exist yet.
    UserIconPath = dir / "config/quirlin/quirlin-gui";
    ASSERT_TRUE(OpenSettingsWindow());
    Activate();
    auto* body = Gadget<QLineEdit>(GadgetId::Body);
    body->setFocus();
    Type(body, "bgcolor=red");
    PressKey(body, Qt::Key_D, Qt::ControlModifier);
    // Waits for the icon file itself as the sign that the key has done its work. Return was not
    // pressed, so the text in it can only come from the key taking over the field.
    ProcessUntil([&] { return test::FileExists(UserIconPath + ".info"); });
    sys::DiskObjectHandle icon = sys::GetIconTags(UserIconPath.c_str(), true);
    // Emptied before the assertion, so that a failure here does not leave later tests with a path
    // into a deleted directory.
    UserIconPath.clear();
    ASSERT_TRUE(icon);
    EXPECT_STREQ(sys::FindToolType(icon->toolTypes, "BODY"), "bgcolor=red");
}

TEST_F(SettingsWindowGuiTest, LongValueFromAnIconSurvivesClickingIntoItsFieldAndLeaving) {
    // 24 characters of address and 276 times 'c' make the 300 expected below. The field must show
    // all of them, since a shortened text would overwrite the slot as soon as the field was left.
    const std::string css = "http://www.example.test/" + std::string(276, 'c');
    options.CSS = css.c_str();
    ASSERT_TRUE(OpenSettingsWindow());
    auto* field = Gadget<QLineEdit>(GadgetId::CssUrl);
    EXPECT_EQ(field->text().size(), 300);
    field->setFocus();
    field->end(false);
    Type(field, "/x");
    // Leaving the field is enough to write the slot, without a Return.
    LeaveField(field);
    EXPECT_EQ(options.CSS, css + "/x");
}

TEST_F(SettingsWindowGuiTest, FileFieldsTakeTypingAndTabAndAHeaderCanBeCleared) {
    options.HTMLHEADF = "/srv/head.html";
    ASSERT_TRUE(OpenSettingsWindow());
    QLineEdit* header = FileField(GadgetId::HtmlHeader);
    EXPECT_FALSE(header->isReadOnly());
    // The field must be reachable with Tab, so that a path can be given without the mouse.
    EXPECT_NE(header->focusPolicy() & Qt::TabFocus, 0);
    header->setFocus();
    header->selectAll();
    // Backspace on the selected text empties the field. For a file gadget too an empty field means
    // no value, so the slot goes to null.
    PressKey(header, Qt::Key_Backspace, Qt::NoModifier);
    PressReturn(header);
    EXPECT_EQ(options.HTMLHEADF, nullptr);
    QLineEdit* input = FileField(GadgetId::InputFile);
    input->setFocus();
    // A name without the ending .guide is taken as typed.
    Type(input, "/docs/ReadMe");
    PressReturn(input);
    EXPECT_STREQ(options.FILE, "/docs/ReadMe");
}

TEST_F(SettingsWindowGuiTest, WarningsOfARunAreListedWithTheirLines) {
    test::ScratchDir dir;
    // The unknown command stands in the third line of the guide, counted from 1, and the list must
    // show that number.
    test::WriteFile(dir / "w.guide", "@database w\n@node Main \"W\"\nA @{\"x\" nonsense} b\n@endnode\n");
    options.FILE = "w.guide";
    ASSERT_TRUE(OpenSettingsWindow());
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    Gadget<QPushButton>(GadgetId::Convert)->click();
    WaitForTheRun();
    std::filesystem::current_path(cwd);
    auto* warnings = Window()->findChild<QPushButton*>("warnings");
    ASSERT_TRUE(warnings->isEnabled());
    EXPECT_EQ(warnings->text(), "Warnings (1)...");
    warnings->click();
    auto* view = Window()->findChild<QDialog*>("warnings-view");
    ASSERT_NE(view, nullptr);
    // The button and the list share the object name "warnings"; they are told apart by their
    // class, and by looking for the list inside the dialog only.
    auto* list = view->findChild<QTreeWidget*>("warnings");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "3");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "'nonsense' command skipped!");
}

TEST_F(SettingsWindowGuiTest, StopButtonEndsALongConversion) {
    test::ScratchDir dir;
    // Far more nodes than a run writes in the moment before Stop is pressed.
    std::string text = "@database long\n";
    for (int i = 0; i < 200000; ++i)
        text += "@node n" + std::to_string(i) + "\nText\n@endnode\n";
    // The option slots hold plain pointers, so the paths are kept in named strings. The c_str() of
    // the temporary that dir / "..." returns would be gone by the next statement.
    const std::string guide = dir / "long.guide";
    test::WriteFile(guide, text);
    std::filesystem::create_directory(dir / "out");
    const std::string out = dir / "out";
    options.FILE = guide.c_str();
    options.TO = out.c_str();
    ASSERT_TRUE(OpenSettingsWindow());
    auto* stop = Window()->findChild<QPushButton*>("stop");
    // isVisibleTo asks whether the button would be seen in a shown window, so the answer rests on
    // the button being hidden and not on the window's own state.
    EXPECT_FALSE(stop->isVisibleTo(Window()));
    Gadget<QPushButton>(GadgetId::Convert)->click();
    ASSERT_TRUE(SettingsWindow.converting);
    EXPECT_TRUE(stop->isVisibleTo(Window()));
    EXPECT_FALSE(Gadget(GadgetId::Convert)->isEnabled());
    EXPECT_TRUE(Window()->findChild<QWidget*>("progress")->isVisibleTo(Window()));
    // What the user does meanwhile waits for the run's end (a tab click);
    // Quit asks at once, and Cancel leaves the run going.
    Gadget<QTabWidget>(GadgetId::Tabs)->setCurrentIndex(1);
    // The question gets the answer 0 here, which is Cancel, so neither `done` nor `converting` may
    // change.
    MenuItem("&Quit")->trigger();
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"Stop the conversion and quit?\n\nThe pages written so far stay complete."});
    EXPECT_FALSE(SettingsWindow.done);
    EXPECT_TRUE(SettingsWindow.converting);
    stop->click();
    WaitForTheRun();
    EXPECT_FALSE(SettingsWindow.done);
    // The tab chosen during the run is in front once the run is over.
    EXPECT_EQ(Gadget<QTabWidget>(GadgetId::Tabs)->currentIndex(), 1);
    EXPECT_EQ(ShownMessages().size(), 1u) << "a stop asked for is no failure to tell";
    EXPECT_EQ(sys::ElidedLabelText(Window()->findChild<QLabel*>("status")).left(7), "Stopped");
    // Released here, while the guide, the output path and the scratch directory still exist.
    // TearDown would do it only after the locals of this test are gone.
    SettingsWindow.run.reset();
}

TEST_F(SettingsWindowGuiTest, DroppedGuideFillsInputFile) {
    ASSERT_TRUE(OpenSettingsWindow());
    QMimeData data;
    // What a file manager puts into a drag: a list of URLs. The enter event is sent first because
    // Qt gives a drop only to a target that accepted the drag.
    data.setUrls({QUrl::fromLocalFile("/docs/Dropped.guide")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &drop);
    EXPECT_STREQ(options.FILE, "/docs/Dropped.guide");
    EXPECT_EQ(FileField(GadgetId::InputFile)->text(), "/docs/Dropped.guide");
}


// --- the keyboard user, the desktop user ------------------------------------------

TEST_F(SettingsWindowGuiTest, ReturnInAFieldConverts) {
    test::ScratchDir dir;
    test::WriteFile(dir / "tiny.guide", "@database tiny.guide\n@node Main \"Tiny\"\nHello.\n@endnode\n");
    const std::string guide = dir / "tiny.guide";
    options.FILE = guide.c_str();
    options.TO = dir.path.c_str();
    ASSERT_TRUE(OpenSettingsWindow());
    for (GadgetId id : {GadgetId::Body, GadgetId::InputFile}) {
        // Takes away the page of the round before, so a page found afterwards was written by this
        // Return. In the first round there is nothing to remove, which std::filesystem::remove
        // does not treat as an error.
        std::filesystem::remove(dir / "main.html");
        // The field to press Return in is the gadget itself for Body, but the inner line edit for
        // the input file.
        QLineEdit* field = id == GadgetId::InputFile ? FileField(id) : Gadget<QLineEdit>(id);
        PressReturn(field);
        WaitForTheRun();
        EXPECT_TRUE(test::FileExists(dir / "main.html")) << "Return in field " << Index(id);
    }
    EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(SettingsWindowGuiTest, EscStopsARun) {
    test::ScratchDir dir;
    test::WriteFile(dir / "long.guide", LongGuide(200000));
    const std::string guide = dir / "long.guide", out = dir.path;
    options.FILE = guide.c_str();
    options.TO = out.c_str();
    ASSERT_TRUE(OpenSettingsWindow());
    Activate();
    Gadget<QPushButton>(GadgetId::Convert)->click();
    ASSERT_TRUE(SettingsWindow.converting);
    // Sent to a field and not to the Stop button, because the key must work from wherever the user
    // is.
    PressKey(Gadget<QLineEdit>(GadgetId::Body), Qt::Key_Escape, Qt::NoModifier);
    // The request to stop is looked at before the wait. A run that simply came to its end would
    // also leave `converting` false.
    ASSERT_TRUE(SettingsWindow.run && SettingsWindow.run->stop) << "Esc did not stop the run";
    WaitForTheRun();
    EXPECT_TRUE(SettingsWindow.lastRun.stopped);
    // The run was cut short: fewer pages than nodes were written.
    EXPECT_LT(SettingsWindow.lastRun.pages.size(), 200000u);
    EXPECT_TRUE(ShownMessages().empty());
    SettingsWindow.run.reset();
}

TEST_F(SettingsWindowGuiTest, ProgressShowsAPercentageOnceTheNodesAreCounted) {
    test::ScratchDir dir;
    test::WriteFile(dir / "long.guide", LongGuide(5000));
    const std::string guide = dir / "long.guide", out = dir.path;
    options.FILE = guide.c_str();
    options.TO = out.c_str();
    ASSERT_TRUE(OpenSettingsWindow());
    auto* progress = Window()->findChild<QProgressBar*>("progress");
    Gadget<QPushButton>(GadgetId::Convert)->click();
    // Ends on either of two events: the nodes are counted and the bar runs to 100, or the run was
    // so quick that it is over already.
    ASSERT_TRUE(ProcessUntil([&] { return !SettingsWindow.converting || progress->maximum() == 100; }));
    // On a quick machine the run may have ended first. The text of the status is then another one,
    // and only the checks on lastRun below apply.
    if (SettingsWindow.converting) {
        EXPECT_EQ(progress->maximum(), 100);
        EXPECT_NE(SettingsWindow.status.find(" of 5000 pages ("), std::string::npos) << SettingsWindow.status;
        EXPECT_NE(SettingsWindow.status.find("%)"), std::string::npos) << SettingsWindow.status;
    }
    WaitForTheRun();
    EXPECT_EQ(SettingsWindow.lastRun.nodeCount, 5000);
    EXPECT_EQ(RunPercent(SettingsWindow.lastRun), 100);
}

TEST_F(SettingsWindowGuiTest, ClosingDuringARunAsksAndEndsWithThePagesComplete) {
    for (const bool byMenu : {false, true}) {
        SetUp();
        test::ScratchDir dir;
        test::WriteFile(dir / "long.guide", LongGuide(200000));
        const std::string guide = dir / "long.guide", out = dir.path;
        options.FILE = guide.c_str();
        options.TO = out.c_str();
        sys::SetRequesterHook(AnswerQuestion);
        // Both lists are shared by the whole program and used in two rounds, so each round starts
        // them afresh.
        asked.clear();
        answers = {0, 1};   // Cancel first, then Stop and Quit
        ASSERT_TRUE(OpenSettingsWindow());
        auto quit = [&] {
            if (byMenu)
                MenuItem("&Quit")->trigger();
            else
                Window()->close();
        };
        Gadget<QPushButton>(GadgetId::Convert)->click();
        ASSERT_TRUE(SettingsWindow.converting);
        // Once pages are being written, so a stop cuts the run in the middle.
        ASSERT_TRUE(ProcessUntil([] {
            // More than ten pages make sure that the stop falls into the writing. Before that
            // there would be no page whose ending could be checked.
            return !SettingsWindow.converting || ReadWindowRun(*SettingsWindow.run).pages.size() > 10;
        }));
        ASSERT_TRUE(SettingsWindow.converting) << "the run ended before the test could close the window";
        quit();
        EXPECT_TRUE(SettingsWindow.converting) << "Cancel leaves the run going";
        EXPECT_FALSE(SettingsWindow.done);
        quit();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], "Stop the conversion and quit?\n\nThe pages written so far stay complete.");
        // After the second question the window does not end at once: it waits for the run to stop,
        // and `done` follows from that.
        EXPECT_TRUE(ProcessUntil([] { return SettingsWindow.done; })) << "the window did not end after the run";
        EXPECT_FALSE(SettingsWindow.converting);
        EXPECT_TRUE(SettingsWindow.lastRun.stopped);
        EXPECT_EQ(asked.size(), 2u) << "no box after the stop: " << asked.back();
        // Every page written is whole.
        std::size_t pages = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
            // The guide lies in the same directory as the pages and is passed over.
            if (entry.path().extension() != ".html")
                continue;
            ++pages;
            const std::string page = test::ReadFile(entry.path());
            // The closing tag is the last thing in a page, so a file that stops earlier was cut
            // off while it was being written.
            EXPECT_TRUE(page.ends_with("</html>\n")) << entry.path();
        }
        EXPECT_GT(pages, 0u);
        EXPECT_LT(pages, 200000u);
        CloseSettingsWindow();
        // TearDown runs once, after both rounds. Without this the second round would begin with
        // `done` and lastRun of the first.
        SettingsWindow = SettingsWindowState{};
    }
}

TEST_F(SettingsWindowGuiTest, DropOnAFieldChoosesTheGuideAndLeavesTheField) {
    options.BODY = "bgcolor=white";
    options.FILE = "/docs/old.guide";
    ASSERT_TRUE(OpenSettingsWindow());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/docs/Dropped.guide")});
    for (QLineEdit* field : {Gadget<QLineEdit>(GadgetId::Body), FileField(GadgetId::InputFile), FileField(GadgetId::HtmlHeader)}) {
        // Sets the old guide again, so that the new name found after the drop comes from this
        // round and not from the one before.
        ChooseInputFile("/docs/old.guide");
        const QString before = field->text();
        // The events go to the field and not to the window. A line edit takes dropped text by
        // itself and would insert the URL, so the test makes sure the drop is used as a choice of
        // guide instead.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
        EXPECT_STREQ(options.FILE, "/docs/Dropped.guide") << field->objectName().toStdString();
        EXPECT_EQ(FileField(GadgetId::InputFile)->text(), "/docs/Dropped.guide");
        // The input field is the one whose text has to change; for it the check above applies.
        if (field != FileField(GadgetId::InputFile)) {
            EXPECT_EQ(field->text(), before) << "a drop pasted into the field";
        }
    }
    EXPECT_STREQ(options.BODY, "bgcolor=white");
}

TEST_F(SettingsWindowGuiTest, StatusLineIsElidedInTheMiddleWithTheWholeTextAsTooltip) {
    ASSERT_TRUE(OpenSettingsWindow());
    // Narrow enough that 200 times 'x' cannot fit. The events are handled so that the label has
    // its new width before the text is shortened to it.
    Window()->resize(320, Window()->height());
    QApplication::processEvents();
    const std::string whole = "Converted: 12 pages in /home/ann/" + std::string(200, 'x') + "/the-end, 3 warnings.";
    SettingsWindow.status = whole;
    // The label is not tied to the string; the window draws SettingsWindow.status only when it is
    // told to.
    SettingsWindow.frontEnd.refreshStatus();
    auto* status = Window()->findChild<QLabel*>("status");
    const QString shown = status->text();
    EXPECT_LT(shown.size(), static_cast<qsizetype>(whole.size()));
    EXPECT_TRUE(shown.startsWith("Converted: 12")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("3 warnings.")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "no ellipsis: " << shown.toStdString();
    EXPECT_EQ(status->toolTip(), QString::fromStdString(whole));
}

// During a run the count is read whole: the phase before it gives way.
TEST_F(SettingsWindowGuiTest, TheCountOfARunIsNeverCutByTheEllipsis) {
    ASSERT_TRUE(OpenSettingsWindow());
    auto* status = Window()->findChild<QLabel*>("status");
    const std::string count = "5 of 150000 pages (0%)";
    const std::string whole = "Converting into HTML with a phase that is long enough to be cut... " + count;
    // No run is started; the flag alone makes the status count as that of a run, where the end of
    // the text is kept whole. It is taken back at the end, before TearDown closes the window.
    SettingsWindow.converting = true;
    SettingsWindow.status = whole;
    const int count_width = status->fontMetrics().horizontalAdvance(QString::fromStdString(count));
    // From hardly more room than the count needs up to a width where the whole text fits. At each
    // the count must be complete, and some of the phase must still be readable.
    for (const int width : {count_width + 60, count_width * 3 / 2, count_width * 2, 4000}) {
        // Limits the label itself, so the width does not depend on how the window lays out its
        // status bar.
        status->setMaximumWidth(width);
        QApplication::processEvents();
        SettingsWindow.frontEnd.refreshStatus();
        const QString shown = status->text();
        EXPECT_TRUE(shown.endsWith(QString::fromStdString(count))) << width << ": " << shown.toStdString();
        EXPECT_TRUE(shown.startsWith("Conv")) << width << ": " << shown.toStdString();
        EXPECT_EQ(status->toolTip(), QString::fromStdString(whole));
    }
    SettingsWindow.converting = false;
}

// A box checked when its switch is off: the tooltip says what clearing it does.
TEST_F(SettingsWindowGuiTest, AnInvertedBoxsTooltipSaysWhatClearingItDoes) {
    ASSERT_TRUE(OpenSettingsWindow());
    auto* box = Gadget<QCheckBox>(GadgetId::MozNav);
    // The mnemonic mark can stand in the middle of a word and is taken out before the text is
    // searched.
    EXPECT_TRUE(box->text().remove(QChar('&')).contains("Mozilla Site Navigation Bar"));
    EXPECT_EQ(box->toolTip().toStdString(), "Cleared: Do not create Mozilla-compatible Site Navigation Bar (NOMOZNAV)");
    // rfind with position 0 looks only at the very start, so npos means the text does not begin
    // with "Cleared". Single File is checked when its switch is on and needs no such word.
    EXPECT_EQ(Gadget(GadgetId::SingleFile)->toolTip().toStdString().rfind("Cleared", 0), std::string::npos);
}

TEST_F(SettingsWindowGuiTest, RecentGuidesShowHomeAsTildeElideLongPathsAndCanBeCleared) {
    test::ScratchDir dir;
    const char* oldHome = std::getenv("HOME");
    // Copied, because the pointer from getenv may no longer hold the old value once setenv has
    // changed the variable.
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", dir.path.c_str(), 1);
    // The list of recent guides is kept beside the user icon: with this path it is
    // config/recent-guides in the scratch directory, the file looked for further down.
    UserIconPath = dir / "config/quirlin-gui";
    const std::string deep = dir / (std::string(150, 'd') + "/" + std::string(150, 'e'));
    std::filesystem::create_directories(deep);
    test::WriteFile(dir / "a.guide", "@database a\n");
    test::WriteFile(deep + "/long.guide", "@database b\n");
    ASSERT_TRUE(OpenSettingsWindow());
    // Three entries: one short, one that was never created, and one with over 300 characters. The
    // second must vanish from the menu and from the list itself.
    SettingsWindow.recentGuides = {dir / "a.guide", dir / "gone.guide", deep + "/long.guide"};
    auto* recent = Window()->findChild<QMenu*>("recent-guides");
    ASSERT_NE(recent, nullptr);
    // The menu is filled each time it is about to be shown, so raising the signal builds the
    // entries without opening it on the screen.
    emit recent->aboutToShow();
    QStringList items;
    for (QAction* action : recent->actions())
        if (!action->isSeparator())
            items << action->text();
    ASSERT_EQ(items.size(), 3) << items.join(" | ").toStdString();
    EXPECT_EQ(items[0], "~/a.guide");
    // The home directory is shortened to a tilde first and the rest is cut in the middle, so both
    // the start of the path and the name of the guide can still be read.
    EXPECT_TRUE(items[1].startsWith("~/ddd") && items[1].endsWith("eee/long.guide") && items[1].contains(QChar(0x2026)))
        << items[1].toStdString();
    EXPECT_LT(QFontMetrics(recent->font()).horizontalAdvance(items[1]), 600);
    EXPECT_EQ(items[2], "&Clear");
    EXPECT_EQ(SettingsWindow.recentGuides.size(), 2u) << "a guide that is gone is not offered";
    Window()->findChild<QAction*>("clear-recent")->trigger();
    EXPECT_TRUE(SettingsWindow.recentGuides.empty());
    EXPECT_FALSE(test::FileExists(dir / "config/recent-guides"));
    emit recent->aboutToShow();
    // An emptied menu still holds one entry instead of opening with nothing in it.
    EXPECT_EQ(recent->actions().size(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
    UserIconPath.clear();
}

TEST_F(SettingsWindowGuiTest, FileNamesAreShownAsTheLocaleWritesThem) {
    test::ScratchDir dir;
    // UTF-8 bytes for ü, an arrow and Cyrillic letters, of which only the ü exists in ISO-8859-1.
    // File names are thus not held to the character set of the text fields. The literal is split
    // before "ck" because c would count as a hex digit of the escape.
    const std::string name = dir / "Zur\xC3\xBC" "ck \xE2\x86\x92 \xD0\x96\xD1\x83\xD0\xBA.guide";
    test::WriteFile(name, "no database line\n");
    options.FILE = name.c_str();
    options.TO = dir.path.c_str();
    ASSERT_TRUE(OpenSettingsWindow());
    Gadget<QPushButton>(GadgetId::Convert)->click();
    // The guide is refused because of its first line, before a run begins, so the message is there
    // as soon as the click returns.
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0], name + " is not an AmigaGuide document: its first line does not begin with @database.");
    const QString status = sys::ElidedLabelText(Window()->findChild<QLabel*>("status"));
    EXPECT_TRUE(status.contains(QString::fromUtf8("Zur\xC3\xBC" "ck \xE2\x86\x92 \xD0\x96\xD1\x83\xD0\xBA.guide")))
        << status.toStdString();
    EXPECT_EQ(FileField(GadgetId::InputFile)->text(), QString::fromUtf8(name.c_str()));
}

// A name from an ISO-8859-1 system ("Füße.guide" in Latin-1 bytes) is no
// UTF-8: the window shows it by its Latin-1 characters and converts the file
// of those very bytes, given at the start or dropped from a file manager.
TEST_F(SettingsWindowGuiTest, AGuideWhoseNameIsNotUtf8Converts) {
    for (const bool dropped : {true, false}) {
        SetUp();
        test::ScratchDir dir;
        // FC and DF are ü and ß as single bytes, which is not valid UTF-8. The literal is split
        // because the e would be read as part of the second escape.
        const std::string guide = dir / "F\xFC\xDF" "e.guide";
        test::WriteFile(guide, "@database x\n@node Main \"M\"\nText\n@endnode\n");
        options.TO = dir.path.c_str();
        if (!dropped)
            options.FILE = guide.c_str();
        ASSERT_TRUE(OpenSettingsWindow());
        if (dropped) {
            QMimeData data;
            // The URL is built from the text sys::FileUrl gives for the bytes. QUrl::fromLocalFile
            // takes a QString, and that cannot carry a name that is not valid UTF-8.
            data.setUrls({QUrl(QString::fromLatin1(sys::FileUrl(guide).c_str()))});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Window(), &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Window(), &drop);
            ASSERT_NE(options.FILE, nullptr);
            EXPECT_EQ(std::string(options.FILE), guide);
        }
        // The field shows the name by its Latin-1 characters, but that text is for display: the
        // slot must keep the original bytes, or the file would not be found.
        EXPECT_EQ(FileField(GadgetId::InputFile)->text().toStdString(),
                  QString::fromLatin1(guide.c_str()).toStdString());
        Gadget<QPushButton>(GadgetId::Convert)->click();
        WaitForTheRun();
        EXPECT_EQ(ShownMessages(), std::vector<std::string>{}) << (dropped ? "dropped" : "given at the start");
        EXPECT_EQ(SettingsWindow.lastRun.outcome, Outcome::Ok);
        EXPECT_TRUE(test::FileExists(dir / "main.html"));
        EXPECT_EQ(std::string(options.FILE), guide);
        CloseSettingsWindow();
        SettingsWindow = SettingsWindowState{};
    }
}

// What the start could not use is a box over the open window, and the status.
TEST_F(SettingsWindowGuiTest, AFailureOfTheStartIsABoxOnceTheWindowIsOpen) {
    // Set before the window is opened, as the start of the program does with the files it could
    // not use.
    SettingsWindow.startFailures = {"The guide /docs/Secret.guide cannot be read: Permission denied."};
    ASSERT_TRUE(OpenSettingsWindow());
    EXPECT_TRUE(ShownMessages().empty()) << "the box comes over the window, not before it";
    ASSERT_TRUE(ProcessUntil([] { return !ShownMessages().empty(); }));
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"The guide /docs/Secret.guide cannot be read: Permission denied."});
    EXPECT_EQ(sys::ElidedLabelText(Window()->findChild<QLabel*>("status")).toStdString(),
              "The guide /docs/Secret.guide cannot be read: Permission denied.");
    // One more turn of the event loop shows that the box does not come a second time.
    QApplication::processEvents();
    EXPECT_EQ(ShownMessages().size(), 1u);
}

TEST_F(SettingsWindowGuiTest, ACharacterOutsideTheSetIsRefusedWithAMessageNamingIt) {
    ASSERT_TRUE(OpenSettingsWindow());
    auto* next = Gadget<QLineEdit>(GadgetId::Next);
    next->setFocus();
    next->clear();
    Type(next, QString::fromUtf8("Weiter \xE2\x86\x92"));
    EXPECT_EQ(next->text(), "Weiter ");
    // The message gives the character, its code point and the reference that can be typed in its
    // place, written in decimal: 0x2192 is 8594.
    EXPECT_NE(SettingsWindow.status.find("\"\xE2\x86\x92\" (U+2192, &#8594;)"), std::string::npos) << SettingsWindow.status;
    EXPECT_NE(SettingsWindow.status.find("ISO-8859-1"), std::string::npos);
    // A paste of several names each once.
    next->insert(QString::fromUtf8("\xD0\x96\xD1\x83\xD0\x96"));
    EXPECT_EQ(next->text(), "Weiter ");
    // Ж came twice in the inserted text and у once, yet each is named a single time, in the order
    // of first appearance. Nothing of the text was taken.
    EXPECT_NE(SettingsWindow.status.find("\"\xD0\x96\" (U+0416, &#1046;) and \"\xD1\x83\" (U+0443, &#1091;) are"),
              std::string::npos) << SettingsWindow.status;
}

TEST_F(SettingsWindowGuiTest, TooltipsComeFromTheOptionTable) {
    ASSERT_TRUE(OpenSettingsWindow());
    EXPECT_EQ(Gadget(GadgetId::Body)->toolTip(), "Addition to the body tag of every page (BODY)");
    // A chooser that stands for several switches lists the help of each on a line of its own.
    EXPECT_EQ(Gadget(GadgetId::Links)->toolTip(), "Ignore internet links (NOLINKS)\nIgnore e-mail addresses (NOEMAIL)");
    // The button belongs to no option, so it is the one kind of gadget that may have no tooltip
    // from the table.
    for (const GadgetBinding& binding : GadgetBindings())
        if (binding.kind != GadgetKind::Button) {
            EXPECT_FALSE(Gadget(binding.id)->toolTip().isEmpty()) << binding.label;
        }
}

TEST_F(SettingsWindowGuiTest, GreyedGadgetsGreyTheirLabels) {
    ASSERT_TRUE(OpenSettingsWindow());
    auto labelOf = [this](GadgetId id) {
        for (QLabel* label : Window()->findChildren<QLabel*>())
            if (label->buddy() == Gadget(id))
                return label;
        // The cast gives both returns of the lambda the same type, which the deduction of its
        // return type demands; a bare nullptr would be of another.
        return static_cast<QLabel*>(nullptr);
    };
    ASSERT_NE(labelOf(GadgetId::LinkPrefix), nullptr);
    EXPECT_TRUE(labelOf(GadgetId::LinkPrefix)->isEnabled());
    Gadget<QCheckBox>(GadgetId::SingleFile)->click();
    EXPECT_FALSE(labelOf(GadgetId::LinkPrefix)->isEnabled());
    emit Gadget<QComboBox>(GadgetId::NavBar)->activated(2);
    EXPECT_FALSE(labelOf(GadgetId::Style)->isEnabled());
    // Switching Single File off again enables the label, so label and gadget change together in
    // both directions.
    Gadget<QCheckBox>(GadgetId::SingleFile)->click();
    EXPECT_TRUE(labelOf(GadgetId::LinkPrefix)->isEnabled());
}

// Filled by RecordOpenedPage, which takes the place of the browser. The list outlives a test, so
// it is emptied before use.
std::vector<std::string> openedPages;
void RecordOpenedPage(const std::string& page) { openedPages.push_back(page); }

TEST_F(SettingsWindowGuiTest, F1OpensTheManual) {
    test::ScratchDir dir;
    ::setenv("XDG_CACHE_HOME", dir.path.c_str(), 1);
    ASSERT_TRUE(OpenSettingsWindow());
    Activate();
    openedPages.clear();
    // Replaces the call that would start a browser, so the test learns which page was asked for
    // and nothing appears on the desktop.
    SettingsWindow.frontEnd.openInBrowser = RecordOpenedPage;
    PressKey(Gadget<QLineEdit>(GadgetId::Body), Qt::Key_F1, Qt::NoModifier);
    ::unsetenv("XDG_CACHE_HOME");
    // The manual is written below the cache directory, which the variable above moved into the
    // scratch directory, and its first page is opened from there.
    ASSERT_EQ(openedPages, std::vector<std::string>{dir / "quirlin/manual/main.html"});
    EXPECT_NE(test::ReadFile(openedPages[0]).find("<title>"), std::string::npos);
    EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(SettingsWindowGuiTest, FieldsAnIconBesideTheGuideFilledAreMarked) {
    options.CSS = "from-icon.css";
    options.BODY = "mine";
    SettingsWindow.guideIcon = "ReadMe.info";
    // The marks are kept by the number of the option in the table, so this must follow if the
    // order of the options changes. BODY is set as well but not marked, which makes it the
    // counter-example.
    SettingsWindow.fromGuideIcon[31] = true;   // CSS
    ASSERT_TRUE(OpenSettingsWindow());
    QLabel* css = nullptr;
    QLabel* body = nullptr;
    for (QLabel* label : Window()->findChildren<QLabel*>()) {
        if (label->buddy() == Gadget(GadgetId::CssUrl))
            css = label;
        if (label->buddy() == Gadget(GadgetId::Body))
            body = label;
    }
    ASSERT_TRUE(css && body);
    // The label carries the mark: it turns italic and its tooltip names the icon.
    EXPECT_TRUE(css->font().italic());
    EXPECT_TRUE(css->toolTip().startsWith("Set by the icon ReadMe.info beside the guide.")) << css->toolTip().toStdString();
    EXPECT_FALSE(body->font().italic());
}

// Once the user has typed a value of their own, the icon no longer set it.
TEST_F(SettingsWindowGuiTest, AFieldTheUserChangedIsNoLongerMarkedAsTheIcons) {
    options.CSS = "from-icon.css";
    SettingsWindow.guideIcon = "ReadMe.info";
    SettingsWindow.fromGuideIcon[31] = true;   // CSS
    // The value the icon gave is kept beside the mark, so a field that was only entered and left
    // can be told from one with a new value.
    SettingsWindow.guideIconValues[31] = "from-icon.css";
    ASSERT_TRUE(OpenSettingsWindow());
    QLabel* css = nullptr;
    for (QLabel* label : Window()->findChildren<QLabel*>())
        if (label->buddy() == Gadget(GadgetId::CssUrl))
            css = label;
    ASSERT_TRUE(css);
    auto* field = Gadget<QLineEdit>(GadgetId::CssUrl);
    field->setFocus();
    LeaveField(field);   // entered and left as it was
    EXPECT_TRUE(css->font().italic());
    field->setFocus();
    field->end(false);
    Type(field, "x");
    PressReturn(field);
    EXPECT_STREQ(options.CSS, "from-icon.cssx");
    // The new text differs from the icon's value, so the mark goes from the label, from both
    // tooltips and from what IsFromGuideIcon reports.
    EXPECT_FALSE(css->font().italic());
    EXPECT_FALSE(css->toolTip().contains("Set by the icon")) << css->toolTip().toStdString();
    EXPECT_FALSE(field->toolTip().contains("Set by the icon")) << field->toolTip().toStdString();
    EXPECT_TRUE(css->toolTip().startsWith(QString::fromLatin1(GadgetToolTip(GadgetId::CssUrl).c_str())));
    EXPECT_FALSE(IsFromGuideIcon(GadgetId::CssUrl));
}

// --- the whole window, to the end of the process ------------------------------

class SettingsWindowExitTest : public SettingsWindowGuiTest {};

// The window returns to the program's main, which ends with 0 (the start
// tests below run the real program).
TEST_F(SettingsWindowExitTest, QuitEndsTheWindow) {
    // Queued before the window exists. It runs only once RunSettingsWindow has opened the window
    // and handles events, so the menu item can be found by then.
    QTimer::singleShot(0, [this] { MenuItem("&Quit")->trigger(); });
    RunSettingsWindow();
    EXPECT_TRUE(SettingsWindow.done);
    EXPECT_FALSE(SettingsWindow.windowOpen);
}

TEST_F(SettingsWindowExitTest, CloseGadgetEndsTheWindow) {
    QTimer::singleShot(0, [this] { Window()->close(); });
    RunSettingsWindow();
    EXPECT_TRUE(SettingsWindow.done);
    EXPECT_FALSE(SettingsWindow.windowOpen);
}

// The desktop program lies beside the shell program, so only the last part of the path is
// exchanged: /b/quirlin gives /b/quirlin-gui. The path needs a slash for this.
std::string GuiProgram() {
    std::string shell = QUIRLIN_BINARY;
    return shell.substr(0, shell.rfind('/')) + "/quirlin-gui";
}

// A started program and the file its error output goes to. WaitForExit reaps the process and
// closes the descriptor, so it is called once for each child.
struct Child {
    pid_t pid = -1;
    int errFd = -1;
};

/// Starts the desktop program with the environment changed as given ("NAME=" alone unsets NAME).
Child StartGui(const std::string& cwd, const std::vector<std::string>& environment) {
    char errName[] = "/tmp/quirlin-gui-err-XXXXXX";
    // The error output goes to a file and not to a pipe, so the child cannot be held up by a full
    // pipe while nobody reads. The name is removed at once; the file lives on until the last
    // descriptor is closed.
    int errFd = ::mkstemp(errName);
    ::unlink(errName);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Changes the environment in the child only, after the fork, so the test process keeps its
        // own.
        for (const std::string& entry : environment) {
            std::size_t eq = entry.find('=');
            std::string name = entry.substr(0, eq), value = entry.substr(eq + 1);
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(errFd, 2);
        ::close(errFd);
        ::close(devNull);
        // The child leaves with _exit and not exit, since the handlers and buffers it inherited
        // belong to the test. As in a shell, 126 and 127 tell a failed start from a result of the
        // program.
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        std::string program = GuiProgram();
        char* argv[] = {program.data(), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    return {pid, errFd};
}

// Blocks until the child has ended and then reads what it wrote. Reading has to start from the
// beginning: the child shares the file position with this descriptor, so it stands behind the last
// byte written.
int WaitForExit(Child& child, std::string* err = nullptr) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    if (err) {
        ::lseek(child.errFd, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(child.errFd, buffer, sizeof buffer)) > 0)
            err->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(child.errFd);
    // A death by signal is reported as a shell does it: SIGINT, number 2, gives 130. It cannot be
    // confused with the 0 or 20 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Whether the desktop program runs in the process (not the forked test any
/// more, whose handlers the child has until it execs) and has its SIGINT
/// handler in place.
bool CatchesBreak(pid_t pid) {
    char exe[4096];
    // readlink does not end its result with a zero byte, so the length it returns is used to build
    // the string. It returns -1 when the process is gone, which counts as not ready.
    ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0 || std::string(exe, static_cast<std::size_t>(n)).find("/quirlin-gui") == std::string::npos)
        return false;
    std::string status = test::ReadFile("/proc/" + std::to_string(pid) + "/status");
    std::size_t at = status.find("SigCgt:");
    if (at == std::string::npos)
        return false;
    // Seven characters on from the start of "SigCgt:" the mask follows in hex; strtoull skips the
    // blank before it.
    unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    // Signal n is bit n - 1 of the mask, so SIGINT, number 2, is tested with the value 2.
    return (mask & (1ull << (SIGINT - 1))) != 0;
}

TEST(DesktopProgramTest, BreakSignalEndsTheProgramWithZero) {
    test::ScratchDir dir;
    Child child = StartGui(dir.path, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_GT(child.pid, 0);
    // A SIGINT sent before the handler is in place would kill the program by default and give 130
    // instead of 0, so the test asks until the program is ready.
    while (!CatchesBreak(child.pid)) {
        int status;
        // With WNOHANG the result 0 means that the child still runs. Anything else ends the loop,
        // which would otherwise wait forever for a program that has gone.
        ASSERT_EQ(::waitpid(child.pid, &status, WNOHANG), 0) << "the program ended before the break";
        ::usleep(10000);
    }
    ::kill(child.pid, SIGINT);
    std::string err;
    EXPECT_EQ(WaitForExit(child, &err), 0) << err;
}

TEST(DesktopProgramTest, HelpAndVersionNeedNoDisplay) {
    for (const char* option : {"--help", "--version"}) {
        test::CommandResult r = test::RunProgram(GuiProgram(), {option});
        EXPECT_EQ(r.status, 0) << option << r.err;
        EXPECT_EQ(r.err, "") << option;
        const std::string expected = std::string(option) == "--version" ? "Quirlin 3.7\n" : "Usage: quirlin-gui [FILE]...\n";
        // Only the beginning is compared, so the rest of the help text can change without touching
        // this test.
        EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    }
}

TEST(DesktopProgramTest, WithoutADisplayItSaysSoAndEndsWith20) {
    test::ScratchDir dir;
    // Four ways to have no display: none named, one named where no server listens, a platform
    // forced without a display, and a list of platforms that all fail. Each must end with the same
    // message and 20, not with an abort inside Qt.
    const std::vector<std::vector<std::string>> environments = {
        {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="},
        {"QT_QPA_PLATFORM=", "DISPLAY=:4711", "WAYLAND_DISPLAY="},
        {"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="},
        {"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:4711", "WAYLAND_DISPLAY=quirlin-no-compositor"},
    };
    for (const auto& environment : environments) {
        Child child = StartGui(dir.path, environment);
        std::string err;
        EXPECT_EQ(WaitForExit(child, &err), 20) << environment[0] << " " << environment[1];
        EXPECT_EQ(err, "quirlin-gui: cannot open a display (is DISPLAY set?)\n");
    }
}

// --- the requesters and the Qt translations -----------------------------------

/// Runs `inspect` on the modal dialog as soon as it is up.
void WhenModalOpens(std::function<void(QWidget*)> inspect) {
    // A modal dialog blocks its caller in a loop of its own, so the look at it has to be arranged
    // before it is opened. The timer fires inside that loop. `inspect` must close the dialog, or
    // the call that opened it would not return.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before `inspect` runs, so no second look can start while the dialog handles
            // events. The timer is in the middle of its own signal and is therefore deleted later,
            // not here.
            poll->stop();
            poll->deleteLater();
            inspect(modal);
        }
    });
    poll->start(5);
}

TEST_F(SettingsWindowGuiTest, MessageBoxRequesterIsTitledAndHasOneButton) {
    ASSERT_TRUE(OpenSettingsWindow());
    QString title, text;
    QStringList buttons;
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Begins with a value other than the expected PlainText, so the check cannot pass unless the
    // box was looked at.
    Qt::TextFormat format = Qt::AutoText;
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        parent = box->parentWidget();
        icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        // Ends the dialog; the values were copied out before, as the box does not outlive the call
        // that opened it.
        box->buttons().first()->click();
    });
    EXPECT_EQ(sys::MessageBoxRequester("Quirlin", "Line 3: <b>100%</b> done", "OK"), 0);
    EXPECT_EQ(title, "Quirlin");
    EXPECT_EQ(text, "Line 3: <b>100%</b> done");
    // As plain text the tags in the message are shown as they stand. Under AutoText Qt could take
    // the <b> for markup and print the number in bold.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(parent, Window()) << "a message belongs to the window and centres on it";
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QStringList{"OK"});
}

TEST_F(SettingsWindowGuiTest, FileDialogRequesterAnswersWithDrawerAndFile) {
    test::ScratchDir dir;
    test::WriteFile(dir / "a.guide", "@database\n");
    QString title;
    QStringList filters;
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        // The full path is selected and must come back in two parts, the drawer and the name of
        // the file.
        dialog->selectFile(QString::fromStdString(dir / "a.guide"));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, through the public slot
    });
    sys::FileRequest request;
    request.title = "Quirlin";
    request.pattern = "#?.guide";
    request.patternName = "AmigaGuide documents";
    request.initialDrawer = dir.path;
    std::optional<sys::FileChoice> choice = sys::FileDialogRequester(request);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->drawer, dir.path);
    EXPECT_EQ(choice->file, "a.guide");
    EXPECT_EQ(title, "Quirlin");
    // A guide named "ReadMe" must be found too.
    EXPECT_EQ(filters, (QStringList{"AmigaGuide documents (*.guide)", "All files (*)"}));
}

TEST_F(SettingsWindowGuiTest, FileDialogRequesterCancelledGivesNothing) {
    WhenModalOpens([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    sys::FileRequest request;
    request.title = "Quirlin";
    request.drawersOnly = true;
    request.saveMode = true;
    // A cancelled dialog is told from a choice by the empty optional, not by empty names, since an
    // empty file name is a valid answer when a drawer was chosen.
    EXPECT_FALSE(sys::FileDialogRequester(request).has_value());
}

struct PatternCase {
    const char* amiga;
    const char* filter;
};

// "#?" stands for any text and becomes *, "?" stays, and % is the empty alternative. Groups are
// multiplied out: (s|%) and (l|%) give 2 * 2 = 4 globs. Seven groups of two would give 128, which
// is too many, so the filter falls back to *. The same fallback serves whatever a glob cannot
// express, so that files are shown too freely rather than hidden.
const PatternCase kPatternCases[] = {
    {"#?.guide", "*.guide"},
    {"#?.(s|%)htm(l|%)", "*.htm *.html *.shtm *.shtml"},
    {"#?", "*"},
    {"", "*"},
    {"(a|b)?.txt", "a?.txt b?.txt"},
    {"~(#?.info)", "*"},   // negation has no glob counterpart
    {"#x.txt", "*"},       // nor has the repetition of one character
    {"((a|b)|c).x", "a.x b.x c.x"},
    {"(a|b", "*"},          // a group left open
    {"a|b", "*"},           // alternatives outside a group
    {"(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)", "*"},  // more globs than a filter should hold
};

TEST(NameFilterTest, AmigaPatternsBecomeQtFilters) {
    for (const PatternCase& c : kPatternCases)
        EXPECT_EQ(sys::NameFilterFromPattern(c.amiga), c.filter) << c.amiga;
}

TEST(ShortcutLabelTest, UnderscoreMarksTheShortcutAndAmpersandStays) {
    EXPECT_EQ(sys::ShortcutLabel("_Input File"), "&Input File");
    // The mark may stand inside a word; the letter after it becomes the shortcut.
    EXPECT_EQ(sys::ShortcutLabel("HTML H_eader"), "HTML H&eader");
    // An ampersand of the text is doubled, or Qt would take it for a mark.
    EXPECT_EQ(sys::ShortcutLabel("Fish & Chips"), "Fish && Chips");
    // An underscore at the end has no letter to mark and stays as it is.
    EXPECT_EQ(sys::ShortcutLabel("trailing_"), "trailing_");
}

}  // namespace
}  // namespace quirlin
