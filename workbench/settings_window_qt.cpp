// The settings window on Qt: widgets built from the gadget table, every change
// handed to the window's actions, conversions on a thread of their own with a
// status bar and a Stop button, and the event loop that ends on the close
// gadget, Quit or the break signal.

#include <array>
#include <string_view>
#include <functional>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QShortcut>
#include <QKeySequence>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "system/break_signal.h"
#include "system/desktop_launch.h"
#include "system/desktop_paths.h"
#include "system/gadgets_qt.h"
#include "workbench/desktop_state.h"
#include "workbench/settings_window.h"

namespace quirlin {
namespace {

constexpr int kPollMs = 50;

struct QtSettingsWindow {
    QPointer<QMainWindow> window;
    std::array<QPointer<QWidget>, kGadgetCount> widgets{};
    std::array<QPointer<QLabel>, kGadgetCount> labels{};   // the label beside each gadget that has one
    QEventLoop* loop = nullptr;
    int actionsRunning = 0;   // > 0 while an action (and any requester it opened) runs
    bool breakWaiting = false;
    // Events made while a conversion runs: handled after it, in the order made.
    std::vector<std::function<void()>> deferred;
    QPointer<QLabel> status;
    QPointer<QProgressBar> progress;
    QPointer<QPushButton> stop, warnings, openPage;
    QPointer<QTimer> poll;
    QPointer<QDialog> warningsView;
};

QtSettingsWindow qtWindow;

void CheckBreakSignal() {
    if (sys::SetSignal(0, sys::SIGBREAKF_CTRL_C) & sys::SIGBREAKF_CTRL_C)
        BreakAction();
}

/// What the loop does once no action runs: a break that arrived meanwhile is
/// looked at now, as the loop sees signals only between events; a run that
/// polled and cleared it has used it up.
void AfterActions() {
    if (qtWindow.actionsRunning > 0 || Desk().window.converting)
        return;
    if (qtWindow.breakWaiting) {
        qtWindow.breakWaiting = false;
        CheckBreakSignal();
    }
    if (Desk().window.done && qtWindow.loop)
        qtWindow.loop->quit();
}

void StartPolling();

/// Runs one event's action, or keeps it for after the conversion that runs.
void Dispatch(std::function<void()> action) {
    if (Desk().window.converting) {
        qtWindow.deferred.push_back(std::move(action));
        return;
    }
    ++qtWindow.actionsRunning;
    action();
    --qtWindow.actionsRunning;
    if (Desk().window.converting)
        StartPolling();
    AfterActions();
}

void OnBreakNotification() {
    sys::DrainBreakNotifications();
    if (qtWindow.actionsRunning > 0 || Desk().window.converting) {
        qtWindow.breakWaiting = true;
        return;
    }
    CheckBreakSignal();
    // The break ends the loop at once; events still queued are not handled.
    if (Desk().window.done && qtWindow.loop)
        qtWindow.loop->quit();
}

/// A button's shortcut and a menu key act without taking the focus, so the
/// field being typed in has not handed over its text yet: every field whose
/// text differs from its gadget's does so now, before the action.
void CommitTypedText() {
    for (const GadgetBinding& binding : GadgetBindings()) {
        QWidget* widget = qtWindow.widgets[Index(binding.id)];
        if (!widget)
            continue;
        const std::string& held = Desk().gadgets[Index(binding.id)].text;
        if (binding.kind == GadgetKind::Text || binding.kind == GadgetKind::Bar) {
            std::string typed = sys::ToLatin1(static_cast<QLineEdit*>(widget)->text());
            if (typed != held)
                GadgetUp(binding.id, 0, typed);
        } else if (binding.kind == GadgetKind::File || binding.kind == GadgetKind::Drawer) {
            std::string typed = sys::FileGadgetText(widget);
            if (typed != held)
                GadgetUp(binding.id, kTypedPath, typed);
        }
    }
}

/// What an icon beside the guide brought is marked (its label in italics, the
/// icon named in the tooltip), so that it is not taken for the user's own
/// setting; once the user changed it, it is not.
void MarkGuideIconSetting(GadgetId id) {
    QWidget* widget = qtWindow.widgets[Index(id)];
    if (!widget)
        return;
    QLabel* label = qtWindow.labels[Index(id)];
    QWidget* shown = label ? static_cast<QWidget*>(label) : widget;
    const bool marked = IsFromGuideIcon(id);
    if (marked == shown->property("fromGuideIcon").toBool() && !shown->toolTip().isEmpty())
        return;
    const QString tip = QString::fromLatin1(GadgetToolTip(id).c_str());
    const QString from = marked ? QStringLiteral("Set by the icon %1 beside the guide.\n")
                                      .arg(sys::ShownFileName(Desk().window.guideIcon))
                                : QString();
    QFont font = shown->font();
    font.setItalic(marked);
    shown->setFont(font);
    shown->setProperty("fromGuideIcon", marked);
    shown->setToolTip(from + tip);
    widget->setToolTip(from + tip);
}

void RefreshWidget(GadgetId id) {
    QWidget* widget = qtWindow.widgets[Index(id)];
    if (!widget)
        return;
    const GadgetState& state = Desk().gadgets[Index(id)];
    sys::SetGadgetDisabled(widget, state.disabled);
    // A greyed gadget's label is greyed with it.
    if (QLabel* label = qtWindow.labels[Index(id)])
        label->setEnabled(!state.disabled);
    const GadgetBinding* binding = FindGadgetBinding(id);
    if (binding && (binding->kind == GadgetKind::File || binding->kind == GadgetKind::Drawer))
        sys::SetFileGadgetPath(widget, state.text);
    MarkGuideIconSetting(id);
}

void RefreshStatusBar() {
    if (!qtWindow.window)
        return;
    qtWindow.window->setWindowTitle(sys::ShownFileName(WindowTitle()));
    // While a run goes, its count ("5 of 150000 pages (0%)") is read whole:
    // the phase before it gives way.
    const QString status = sys::ShownFileName(Desk().window.status);
    const qsizetype count = Desk().window.converting ? status.indexOf(QStringLiteral("... ")) : -1;
    sys::SetElidedText(qtWindow.status, status, count < 0 ? 0 : status.size() - count - 4);
    const bool converting = Desk().window.converting;
    qtWindow.progress->setVisible(converting);
    if (converting && Desk().window.run) {
        const WindowRunReport report = ReadWindowRun(*Desk().window.run);
        const int percent = RunPercent(report);
        if (percent < 0) {
            qtWindow.progress->setRange(0, 0);   // busy until the nodes are counted
        } else {
            qtWindow.progress->setRange(0, 100);
            qtWindow.progress->setValue(percent);
        }
    }
    qtWindow.stop->setVisible(converting);
    qtWindow.stop->setEnabled(converting && Desk().window.run && !Desk().window.run->stop);
    const WindowRunReport& last = Desk().window.lastRun;
    qtWindow.warnings->setVisible(!converting && last.finished);
    qtWindow.warnings->setEnabled(!last.warnings.empty());
    // No mnemonics in the status bar: the letters belong to the pages' labels.
    qtWindow.warnings->setText(last.warnings.empty() ? QStringLiteral("No Warnings")
                                                     : QStringLiteral("Warnings (%1)...").arg(last.warnings.size()));
    qtWindow.openPage->setVisible(!converting && last.finished);
    qtWindow.openPage->setEnabled(!FirstPagePath(last).empty());
}

void StartPolling() {
    if (qtWindow.poll && !qtWindow.poll->isActive())
        qtWindow.poll->start(kPollMs);
    RefreshStatusBar();
}

void OnPoll() {
    if (!PollConversion()) {
        RefreshStatusBar();
        return;
    }
    qtWindow.poll->stop();
    RefreshStatusBar();
    std::vector<std::function<void()>> deferred;
    deferred.swap(qtWindow.deferred);
    // Quit was confirmed during the run: what waited for it is not done.
    if (Desk().window.done)
        deferred.clear();
    for (std::function<void()>& action : deferred)
        Dispatch(std::move(action));
    AfterActions();
}

/// The warnings of the last run, with their line numbers.
void ShowWarnings() {
    if (qtWindow.warningsView)
        delete qtWindow.warningsView.data();
    auto* view = new QDialog(qtWindow.window);
    view->setObjectName(QStringLiteral("warnings-view"));
    view->setWindowTitle(QStringLiteral("Warnings - Quirlin"));
    view->setAttribute(Qt::WA_DeleteOnClose);
    auto* list = new QTreeWidget;
    list->setObjectName(QStringLiteral("warnings"));
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Line"), QStringLiteral("Warning")});
    list->setRootIsDecorated(false);
    list->setAlternatingRowColors(true);
    for (const WindowWarning& warning : Desk().window.lastRun.warnings) {
        // One for the whole guide ("3 byte sequences not valid in UTF-8 ...") has no line.
        const QString line = warning.line > 0 ? QString::number(warning.line) : QString();
        auto* item = new QTreeWidgetItem(list, {line, sys::FromLatin1(warning.text)});
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    }
    list->resizeColumnToContents(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, view, &QDialog::close);
    auto* layout = new QVBoxLayout(view);
    auto* status = sys::NewElidedLabel();
    sys::SetElidedText(status, sys::ShownFileName(RunStatusText(Desk().window.lastRun)));
    layout->addWidget(status);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    view->resize(560, 320);
    qtWindow.warningsView = view;
    view->show();
}

void OpenInBrowser(const std::string& page) {
    // The address escapes every byte of the path, so a folder whose name is
    // not UTF-8 is opened as it is named.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(sys::FileUrl(page).c_str()), QUrl::StrictMode));
}

void OpenFirstPage() {
    const std::string page = FirstPagePath(Desk().window.lastRun);
    if (!page.empty() && Desk().window.frontEnd.openInBrowser)
        Desk().window.frontEnd.openInBrowser(page);
}

/// Return in a field converts, with what every field holds.
void ConvertFromField() {
    Dispatch([] {
        CommitTypedText();
        ConvertAction();
    });
}

/// Close and Quit are not held back while a conversion runs: they ask at once
/// whether to stop it.
void AskToQuit() {
    if (!Desk().window.converting) {
        Dispatch(CloseWindowAction);
        return;
    }
    ++qtWindow.actionsRunning;
    QuitAction();
    --qtWindow.actionsRunning;
    RefreshStatusBar();
    AfterActions();
}

QWidget* NewGadget(const GadgetBinding& binding) {
    GadgetId id = binding.id;
    const bool commits = binding.kind == GadgetKind::Button;
    sys::GadgetUpFn onUp = [id, commits](long code, const std::string& text) {
        Dispatch([id, commits, code, text] {
            if (commits)
                CommitTypedText();
            GadgetUp(id, code, text);
        });
    };
    const GadgetState& state = Desk().gadgets[Index(id)];
    switch (binding.kind) {
    case GadgetKind::Button:
        return sys::NewButton(binding.label, onUp);
    case GadgetKind::File:
    case GadgetKind::Drawer:
        return sys::NewFileGadget(state.text, kTypedPath, onUp);
    case GadgetKind::Text:
    case GadgetKind::Bar:
        return sys::NewTextField(state.text, binding.kind == GadgetKind::Bar, onUp);
    case GadgetKind::Checkbox:
    case GadgetKind::InvertedCheckbox:
        return sys::NewCheckbox(binding.label, state.selected != 0, onUp);
    case GadgetKind::Chooser: {
        std::vector<const char*> labels;
        for (const ChooserEntry& entry : binding.entries)
            labels.push_back(entry.label);
        return sys::NewChooser(labels, static_cast<int>(state.selected), onUp);
    }
    }
    return nullptr;
}

/// Adds the gadgets of one place, in table order, to a form: checkboxes carry
/// their own text, every other gadget gets a label.
void AddGadgets(QFormLayout* form, GadgetPlace place) {
    for (const GadgetBinding& binding : GadgetBindings()) {
        if (binding.place != place)
            continue;
        QWidget* widget = NewGadget(binding);
        widget->setObjectName(QStringLiteral("gadget-%1").arg(Index(binding.id)));
        qtWindow.widgets[Index(binding.id)] = widget;
        const QString tip = QString::fromLatin1(GadgetToolTip(binding.id).c_str());
        widget->setToolTip(tip);
        QLabel* label = nullptr;
        if (binding.kind == GadgetKind::Checkbox || binding.kind == GadgetKind::InvertedCheckbox) {
            form->addRow(widget);
        } else {
            label = sys::NewLabel(binding.label, widget);
            label->setToolTip(tip);
            qtWindow.labels[Index(binding.id)] = label;
            form->addRow(label, widget);
        }
        QList<QLineEdit*> fields = widget->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            fields << field;
        for (QLineEdit* field : fields)
            QObject::connect(field, &QLineEdit::returnPressed, ConvertFromField);
        RefreshWidget(binding.id);
    }
}

QFormLayout* NewForm() {
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

QWidget* NewConvertPage() {
    auto* page = new QWidget;
    auto* form = NewForm();
    AddGadgets(form, GadgetPlace::ConvertPage);
    auto* outer = new QVBoxLayout(page);
    outer->addLayout(form);
    outer->addStretch(1);
    return page;
}

QWidget* NewOptionsPage() {
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout;
    auto* left = NewForm();
    auto* right = NewForm();
    AddGadgets(left, GadgetPlace::OptionsLeft);
    AddGadgets(right, GadgetPlace::OptionsRight);
    columns->addLayout(left, 1);
    columns->addSpacing(12);
    columns->addLayout(right, 1);
    auto* outer = new QVBoxLayout(page);
    outer->addLayout(columns);
    outer->addStretch(1);
    return page;
}

/// The recently converted guides, as a submenu that is filled when it opens.
void AddRecentGuides(QMenu* project) {
    QMenu* recent = project->addMenu(sys::ShortcutLabel("Recent _Guides"));
    recent->setObjectName(QStringLiteral("recent-guides"));
    auto fill = [recent] {
        recent->clear();
        // A guide gone since is not offered; the home folder is "~", and a long
        // path loses its middle (the whole path is the item's tooltip).
        std::erase_if(Desk().window.recentGuides,
                      [](const std::string& guide) { return !sys::WhyNotReadable(guide).empty(); });
        const QFontMetrics metrics(recent->font());
        const int width = metrics.averageCharWidth() * 60;
        for (const std::string& guide : Desk().window.recentGuides) {
            QString shown = metrics.elidedText(sys::ShownFileName(HomeShortened(guide)), Qt::ElideMiddle, width);
            QAction* item = recent->addAction(shown.replace('&', QStringLiteral("&&")));
            item->setToolTip(sys::ShownFileName(guide));
            QObject::connect(item, &QAction::triggered, [guide] { Dispatch([guide] { ChooseInputFile(guide); }); });
        }
        if (Desk().window.recentGuides.empty()) {
            recent->addAction(QStringLiteral("No Guides Yet"))->setEnabled(false);
        } else {
            recent->addSeparator();
            QAction* clear = recent->addAction(sys::ShortcutLabel("_Clear"));
            clear->setObjectName(QStringLiteral("clear-recent"));
            QObject::connect(clear, &QAction::triggered, [] { Dispatch(ClearRecentGuides); });
        }
    };
    recent->setToolTipsVisible(true);
    fill();
    QObject::connect(recent, &QMenu::aboutToShow, fill);
}

void AddMenus(QMainWindow* window) {
    QMenu* menu = nullptr;
    int menuNumber = -1;
    int itemNumber = -1;
    for (const MenuEntry& entry : SettingsMenu()) {
        if (entry.type == MenuEntryType::Title) {
            menu = sys::AddMenu(window, entry.label);
            ++menuNumber;
            itemNumber = -1;
            continue;
        }
        ++itemNumber;  // separators count as items
        if (entry.type == MenuEntryType::Separator) {
            sys::AddMenuSeparator(menu);
            continue;
        }
        std::uint16_t code = MenuCode(menuNumber, itemNumber);
        const bool quits = std::string_view(entry.label) == "_Quit";
        sys::AddMenuItem(menu, entry.label, entry.keys, [code, quits] {
            if (quits) {
                CommitTypedText();
                AskToQuit();
                return;
            }
            Dispatch([code] {
                CommitTypedText();
                HandleMenuPicks(std::span<const std::uint16_t>(&code, 1));
            });
        });
        // Beside the item that saves a project, the guides the user worked on.
        if (menuNumber == 0 && itemNumber == 0)
            AddRecentGuides(menu);
    }
}

void AddStatusBar(QMainWindow* window) {
    QStatusBar* bar = window->statusBar();
    bar->setSizeGripEnabled(true);
    qtWindow.status = sys::NewElidedLabel();
    qtWindow.status->setObjectName(QStringLiteral("status"));
    bar->addWidget(qtWindow.status, 1);
    qtWindow.progress = new QProgressBar;
    qtWindow.progress->setObjectName(QStringLiteral("progress"));
    qtWindow.progress->setRange(0, 0);   // busy: how long a run takes is not known before it ends
    qtWindow.progress->setMaximumWidth(120);
    bar->addPermanentWidget(qtWindow.progress);
    qtWindow.stop = new QPushButton(QStringLiteral("Stop"));
    qtWindow.stop->setObjectName(QStringLiteral("stop"));
    qtWindow.stop->setToolTip(QStringLiteral("Ends the conversion at its next line or node (Esc)"));
    // Esc stops a run from wherever the focus is.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, [] {
        if (!Desk().window.converting)
            return;
        StopAction();
        RefreshStatusBar();
    });
    QObject::connect(qtWindow.stop, &QPushButton::clicked, [] {
        StopAction();
        RefreshStatusBar();
    });
    bar->addPermanentWidget(qtWindow.stop);
    qtWindow.warnings = new QPushButton;
    qtWindow.warnings->setObjectName(QStringLiteral("warnings"));
    QObject::connect(qtWindow.warnings, &QPushButton::clicked, [] { Dispatch(ShowWarnings); });
    bar->addPermanentWidget(qtWindow.warnings);
    qtWindow.openPage = new QPushButton(QStringLiteral("Open Page"));
    qtWindow.openPage->setObjectName(QStringLiteral("open-page"));
    qtWindow.openPage->setToolTip(QStringLiteral("Shows the first page in the web browser"));
    QObject::connect(qtWindow.openPage, &QPushButton::clicked, [] { Dispatch(OpenFirstPage); });
    bar->addPermanentWidget(qtWindow.openPage);
    qtWindow.poll = new QTimer(window);
    QObject::connect(qtWindow.poll, &QTimer::timeout, OnPoll);
}

}  // namespace

bool OpenSettingsWindow() {
    if (!qApp)
        return false;
    BuildSettingsGadgets(Desk().options);
    LoadRecentGuides();
    Desk().window.runsInBackground = true;
    Desk().window.frontEnd.showBusyPointer = sys::ShowWaitCursor;
    Desk().window.frontEnd.showNormalPointer = sys::ShowNormalCursor;
    Desk().window.frontEnd.refreshGadget = RefreshWidget;
    Desk().window.frontEnd.refreshStatus = RefreshStatusBar;
    Desk().window.frontEnd.openInBrowser = OpenInBrowser;
    qtWindow = QtSettingsWindow{};

    sys::WindowEvents events;
    events.onClose = AskToQuit;
    events.onIconify = [](bool minimised) {
        Dispatch([minimised] {
            if (minimised)
                IconifyAction();
            else
                UniconifyAction(true);
        });
    };
    events.onDropFile = [](const std::string& path) { Dispatch([path] { ChooseInputFile(path); }); };
    QMainWindow* window = sys::NewWindow("Quirlin", std::move(events));
    window->setObjectName(QStringLiteral("settings-window"));
    qtWindow.window = window;

    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("gadget-0"));
    qtWindow.widgets[Index(GadgetId::Root)] = root;
    auto* rootLayout = new QVBoxLayout(root);

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("gadget-30"));
    qtWindow.widgets[Index(GadgetId::Tabs)] = tabs;
    tabs->addTab(NewConvertPage(), QStringLiteral("Convert"));
    tabs->addTab(NewOptionsPage(), QStringLiteral("Options"));
    tabs->setCurrentIndex(static_cast<int>(Desk().gadgets[Index(GadgetId::Tabs)].selected));
    QObject::connect(tabs, &QTabWidget::currentChanged,
                     [](int page) { Desk().gadgets[Index(GadgetId::Tabs)].selected = page; });
    rootLayout->addWidget(tabs, 1);
    // The page keys act from every gadget: a chooser with the focus would take
    // Ctrl+PgDn for its own entries, and Ctrl+Tab went nowhere from it.
    const std::pair<const char*, int> pageKeys[] = {
        {"Ctrl+Tab", 1}, {"Ctrl+PgDown", 1}, {"Ctrl+Shift+Tab", -1}, {"Ctrl+Backtab", -1}, {"Ctrl+PgUp", -1}};
    for (const auto& pageKey : pageKeys) {
        const int step = pageKey.second;
        auto* key = new QShortcut(QKeySequence(QString::fromLatin1(pageKey.first), QKeySequence::PortableText), window);
        QObject::connect(key, &QShortcut::activated, tabs, [tabs, step] {
            tabs->setCurrentIndex((tabs->currentIndex() + step + tabs->count()) % tabs->count());
        });
    }

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    for (const GadgetBinding& binding : GadgetBindings()) {
        if (binding.place != GadgetPlace::ButtonRow)
            continue;
        QWidget* button = NewGadget(binding);
        button->setObjectName(QStringLiteral("gadget-%1").arg(Index(binding.id)));
        qtWindow.widgets[Index(binding.id)] = button;
        buttonRow->addWidget(button);
    }
    buttonRow->addStretch(1);
    rootLayout->addLayout(buttonRow, 0);

    window->setCentralWidget(root);
    AddMenus(window);
    AddStatusBar(window);
    RefreshStatusBar();
    sys::RouteFileDrops(window);
    sys::SetRefusedTextHook([](const QString& refused) {
        const std::u32string characters = refused.toStdU32String();
        Desk().window.status = RefusedCharactersText(characters);
        RefreshStatusBar();
    });
    sys::SetRequesterParent(window);

    sys::InstallBreakHandler();
    sys::WatchBreakSignal(window, OnBreakNotification);

    sys::OpenWindowAtPointer(window);
    Desk().window.windowOpen = true;
    // Over the open window, so that the box is seen with what it is about.
    if (!Desk().window.startFailures.empty())
        QTimer::singleShot(0, window, [] { Dispatch(ShowStartFailures); });
    return true;
}

void RunSettingsEvents() {
    if (!qtWindow.window || Desk().window.done)
        return;
    // A break that came before the loop started is still waiting in the
    // descriptor and ends the loop as soon as it runs.
    QEventLoop loop;
    qtWindow.loop = &loop;
    loop.exec();
    qtWindow.loop = nullptr;
}

void CloseSettingsWindow() {
    sys::SetRefusedTextHook(nullptr);
    sys::ShowNormalCursor();
    sys::SetRequesterParent(nullptr);
    Desk().window.windowOpen = false;
    Desk().window.frontEnd = WindowFrontEnd{};
    // The window owns every widget, layout, the timer and the break notifier.
    delete qtWindow.window.data();
    qtWindow = QtSettingsWindow{};
}

void RunSettingsWindow() {
    if (OpenSettingsWindow())
        RunSettingsEvents();
    CloseSettingsWindow();
}

}  // namespace quirlin
