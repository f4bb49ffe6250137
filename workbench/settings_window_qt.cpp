// The settings window on Qt: widgets built from the gadget table, every change
// handed to the window's actions, conversions on a thread of their own with a
// status bar and a Stop button, and the event loop that ends on the close
// gadget, Quit or the break signal.

#include <array>
#include <functional>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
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
#include "system/gadgets_qt.h"
#include "workbench/settings_window.h"

namespace quirlin {
namespace {

constexpr int kPollMs = 50;

struct QtSettingsWindow {
    QPointer<QMainWindow> window;
    std::array<QPointer<QWidget>, kGadgetCount> widgets{};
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
    if (qtWindow.actionsRunning > 0 || SettingsWindow.converting)
        return;
    if (qtWindow.breakWaiting) {
        qtWindow.breakWaiting = false;
        CheckBreakSignal();
    }
    if (SettingsWindow.done && qtWindow.loop)
        qtWindow.loop->quit();
}

void StartPolling();

/// Runs one event's action, or keeps it for after the conversion that runs.
void Dispatch(std::function<void()> action) {
    if (SettingsWindow.converting) {
        qtWindow.deferred.push_back(std::move(action));
        return;
    }
    ++qtWindow.actionsRunning;
    action();
    --qtWindow.actionsRunning;
    if (SettingsWindow.converting)
        StartPolling();
    AfterActions();
}

void OnBreakNotification() {
    sys::DrainBreakNotifications();
    if (qtWindow.actionsRunning > 0 || SettingsWindow.converting) {
        qtWindow.breakWaiting = true;
        return;
    }
    CheckBreakSignal();
    // The break ends the loop at once; events still queued are not handled.
    if (SettingsWindow.done && qtWindow.loop)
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
        const std::string& held = SettingsGadgets[Index(binding.id)].text;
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

void RefreshWidget(GadgetId id) {
    QWidget* widget = qtWindow.widgets[Index(id)];
    if (!widget)
        return;
    const GadgetState& state = SettingsGadgets[Index(id)];
    sys::SetGadgetDisabled(widget, state.disabled);
    const GadgetBinding* binding = FindGadgetBinding(id);
    if (binding && (binding->kind == GadgetKind::File || binding->kind == GadgetKind::Drawer))
        sys::SetFileGadgetPath(widget, state.text);
}

void RefreshStatusBar() {
    if (!qtWindow.window)
        return;
    qtWindow.window->setWindowTitle(QString::fromLocal8Bit(WindowTitle().c_str()));
    qtWindow.status->setText(QString::fromLocal8Bit(SettingsWindow.status.c_str()));
    const bool converting = SettingsWindow.converting;
    qtWindow.progress->setVisible(converting);
    qtWindow.stop->setVisible(converting);
    qtWindow.stop->setEnabled(converting && SettingsWindow.run && !SettingsWindow.run->stop);
    const WindowRunReport& last = SettingsWindow.lastRun;
    qtWindow.warnings->setVisible(!converting && last.finished);
    qtWindow.warnings->setEnabled(!last.warnings.empty());
    qtWindow.warnings->setText(last.warnings.empty() ? QStringLiteral("No Warnings")
                                                     : QStringLiteral("&Warnings (%1)...").arg(last.warnings.size()));
    qtWindow.openPage->setVisible(!converting && last.finished);
    qtWindow.openPage->setEnabled(!FirstPagePath(last).empty());
}

void StartPolling() {
    if (qtWindow.poll && !qtWindow.poll->isActive())
        qtWindow.poll->start(kPollMs);
    RefreshStatusBar();
}

void OnPoll() {
    if (!PollConversion())
        return;
    qtWindow.poll->stop();
    RefreshStatusBar();
    std::vector<std::function<void()>> deferred;
    deferred.swap(qtWindow.deferred);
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
    for (const std::string& warning : SettingsWindow.lastRun.warnings) {
        // "Line 12: WARNING: 'x' command skipped!"
        const std::size_t colon = warning.find(": WARNING: ");
        QString line = QString::fromLatin1(warning.substr(5, colon - 5));
        QString text = sys::FromLatin1(warning.substr(colon + 11));
        auto* item = new QTreeWidgetItem(list, {line, text});
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    }
    list->resizeColumnToContents(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, view, &QDialog::close);
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(QString::fromLocal8Bit(SettingsWindow.status.c_str())));
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    view->resize(560, 320);
    qtWindow.warningsView = view;
    view->show();
}

void OpenFirstPage() {
    const std::string page = FirstPagePath(SettingsWindow.lastRun);
    if (!page.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(page.c_str())));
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
    const GadgetState& state = SettingsGadgets[Index(id)];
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
        if (binding.kind == GadgetKind::Checkbox || binding.kind == GadgetKind::InvertedCheckbox)
            form->addRow(widget);
        else
            form->addRow(sys::NewLabel(binding.label, widget), widget);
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
        for (const std::string& guide : SettingsWindow.recentGuides) {
            QString shown = QFile::decodeName(guide.c_str());
            QAction* item = recent->addAction(shown.replace('&', QStringLiteral("&&")));
            QObject::connect(item, &QAction::triggered, [guide] { Dispatch([guide] { ChooseInputFile(guide); }); });
        }
        if (SettingsWindow.recentGuides.empty())
            recent->addAction(QStringLiteral("No Guides Yet"))->setEnabled(false);
    };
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
        sys::AddMenuItem(menu, entry.label, entry.keys, [code] {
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
    qtWindow.status = new QLabel;
    qtWindow.status->setObjectName(QStringLiteral("status"));
    qtWindow.status->setTextFormat(Qt::PlainText);
    bar->addWidget(qtWindow.status, 1);
    qtWindow.progress = new QProgressBar;
    qtWindow.progress->setObjectName(QStringLiteral("progress"));
    qtWindow.progress->setRange(0, 0);   // busy: how long a run takes is not known before it ends
    qtWindow.progress->setMaximumWidth(120);
    bar->addPermanentWidget(qtWindow.progress);
    qtWindow.stop = new QPushButton(QStringLiteral("Stop"));
    qtWindow.stop->setObjectName(QStringLiteral("stop"));
    QObject::connect(qtWindow.stop, &QPushButton::clicked, [] {
        StopAction();
        RefreshStatusBar();
    });
    bar->addPermanentWidget(qtWindow.stop);
    qtWindow.warnings = new QPushButton;
    qtWindow.warnings->setObjectName(QStringLiteral("warnings"));
    QObject::connect(qtWindow.warnings, &QPushButton::clicked, [] { Dispatch(ShowWarnings); });
    bar->addPermanentWidget(qtWindow.warnings);
    qtWindow.openPage = new QPushButton(QStringLiteral("O&pen Page"));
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
    BuildSettingsGadgets(options);
    LoadRecentGuides();
    SettingsWindow.runsInBackground = true;
    SettingsWindow.frontEnd.showBusyPointer = sys::ShowWaitCursor;
    SettingsWindow.frontEnd.showNormalPointer = sys::ShowNormalCursor;
    SettingsWindow.frontEnd.refreshGadget = RefreshWidget;
    SettingsWindow.frontEnd.refreshStatus = RefreshStatusBar;
    qtWindow = QtSettingsWindow{};

    sys::WindowEvents events;
    events.onClose = [] { Dispatch(CloseWindowAction); };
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
    tabs->setCurrentIndex(static_cast<int>(SettingsGadgets[Index(GadgetId::Tabs)].selected));
    QObject::connect(tabs, &QTabWidget::currentChanged,
                     [](int page) { SettingsGadgets[Index(GadgetId::Tabs)].selected = page; });
    rootLayout->addWidget(tabs, 1);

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
    sys::SetRequesterParent(window);

    sys::InstallBreakHandler();
    sys::WatchBreakSignal(window, OnBreakNotification);

    sys::OpenWindowAtPointer(window);
    SettingsWindow.windowOpen = true;
    return true;
}

void RunSettingsEvents() {
    if (!qtWindow.window || SettingsWindow.done)
        return;
    // A break that came before the loop started is still waiting in the
    // descriptor and ends the loop as soon as it runs.
    QEventLoop loop;
    qtWindow.loop = &loop;
    loop.exec();
    qtWindow.loop = nullptr;
}

void CloseSettingsWindow() {
    sys::ShowNormalCursor();
    sys::SetRequesterParent(nullptr);
    SettingsWindow.windowOpen = false;
    SettingsWindow.frontEnd = WindowFrontEnd{};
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
