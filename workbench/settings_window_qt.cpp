// The settings window on Qt: widgets built from the gadget table, every change
// handed to the window's actions, and the event loop that ends on the close
// gadget, Quit or the break signal.

#include <array>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "system/break_signal.h"
#include "system/gadgets_qt.h"
#include "workbench/settings_window.h"

namespace quirlin {
namespace {

struct QtSettingsWindow {
    QPointer<QMainWindow> window;
    std::array<QPointer<QWidget>, kGadgetCount> widgets{};
    QEventLoop* loop = nullptr;
    int actionsRunning = 0;   // > 0 while an action (and any requester it opened) runs
    bool breakWaiting = false;
};

QtSettingsWindow qtWindow;

void CheckBreakSignal() {
    if (sys::SetSignal(0, sys::SIGBREAKF_CTRL_C) & sys::SIGBREAKF_CTRL_C)
        BreakAction();
}

/// Runs one event's action. A break that arrives meanwhile is looked at once the
/// action is over, as the loop sees signals only between events; a run that
/// polled and cleared it has used it up.
template <typename Action>
void Dispatch(Action action) {
    ++qtWindow.actionsRunning;
    action();
    --qtWindow.actionsRunning;
    if (qtWindow.actionsRunning > 0)
        return;
    if (qtWindow.breakWaiting) {
        qtWindow.breakWaiting = false;
        CheckBreakSignal();
    }
    if (SettingsWindow.done && qtWindow.loop)
        qtWindow.loop->quit();
}

void OnBreakNotification() {
    sys::DrainBreakNotifications();
    if (qtWindow.actionsRunning > 0) {
        qtWindow.breakWaiting = true;
        return;
    }
    CheckBreakSignal();
    // The break ends the loop at once; events still queued are not handled.
    if (SettingsWindow.done && qtWindow.loop)
        qtWindow.loop->quit();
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

QWidget* NewGadget(const GadgetBinding& binding) {
    GadgetId id = binding.id;
    sys::GadgetUpFn onUp = [id](long code, const std::string& text) {
        Dispatch([&] { GadgetUp(id, code, text); });
    };
    const GadgetState& state = SettingsGadgets[Index(id)];
    switch (binding.kind) {
    case GadgetKind::Button:
        return sys::NewButton(binding.label, onUp);
    case GadgetKind::File:
    case GadgetKind::Drawer:
        return sys::NewFileGadget(state.text, onUp);
    case GadgetKind::Text:
    case GadgetKind::Bar:
        return sys::NewTextField(state.text, static_cast<int>(TypedCharacters(binding.kind)), onUp);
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
        sys::AddMenuItem(menu, entry.label, entry.key, [code] {
            Dispatch([code] { HandleMenuPicks(std::span<const std::uint16_t>(&code, 1)); });
        });
    }
}

}  // namespace

bool OpenSettingsWindow() {
    if (!qApp)
        return false;
    BuildSettingsGadgets(options);
    SettingsWindow.frontEnd.showBusyPointer = sys::ShowWaitCursor;
    SettingsWindow.frontEnd.showNormalPointer = sys::ShowNormalCursor;
    SettingsWindow.frontEnd.refreshGadget = RefreshWidget;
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
    SettingsWindow.windowOpen = false;
    SettingsWindow.frontEnd = WindowFrontEnd{};
    // The window owns every widget, layout and the break notifier.
    delete qtWindow.window.data();
    qtWindow = QtSettingsWindow{};
}

void RunSettingsWindow() {
    if (OpenSettingsWindow())
        RunSettingsEvents();
    CloseSettingsWindow();
}

}  // namespace quirlin
