#include "system/gadgets_qt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QValidator>

#include "system/break_signal.h"

namespace sys {
namespace {

/// Takes only characters that have a Latin-1 byte (and no NUL, which would end
/// the text in the OptionSet).
class Latin1Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (c.unicode() == 0 || c.unicode() > 0xFF)
                return Invalid;
        return Acceptable;
    }
};

class WindowFrame : public QMainWindow {
public:
    explicit WindowFrame(WindowEvents events) : events_(std::move(events)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // The window goes only when the program is done with it.
        event->ignore();
        if (events_.onClose)
            events_.onClose();
    }

    void changeEvent(QEvent* event) override {
        QMainWindow::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange)
            return;
        bool minimised = isMinimized();
        if (minimised != minimised_ && events_.onIconify) {
            minimised_ = minimised;
            events_.onIconify(minimised);
        }
    }

private:
    WindowEvents events_;
    bool minimised_ = false;
};

// --- the pointer -------------------------------------------------------------

constexpr int kPointerDelayMs = 300;

bool busyWanted = false;
bool busyShown = false;
int requestersOpen = 0;

void ApplyCursor() {
    if (!qApp)
        return;
    bool want = busyWanted && requestersOpen == 0;
    if (want && !busyShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busyShown = true;
    } else if (!want && busyShown) {
        QApplication::restoreOverrideCursor();
        busyShown = false;
    }
}

QTimer* PointerTimer() {
    static QTimer* timer = nullptr;
    if (!timer) {
        timer = new QTimer(qApp);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] {
            busyWanted = true;
            ApplyCursor();
        });
    }
    return timer;
}

/// A requester shows the normal pointer over a busy window.
struct RequesterOpen {
    RequesterOpen() {
        ++requestersOpen;
        ApplyCursor();
    }
    ~RequesterOpen() {
        --requestersOpen;
        ApplyCursor();
    }
};

// --- the display -------------------------------------------------------------

const char* displayFailureLine = "";
struct HeldMessage {
    QtMsgType type;
    QString text;
};
std::vector<HeldMessage> heldMessages;

// While the application is made, Qt's complaints are held back: a display
// that cannot be opened ends Qt with a fatal message, which becomes our one
// line and the status of a window library that does not open.
void HoldMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fflush(stdout);
        std::fputs(displayFailureLine, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        std::_Exit(20);
    }
    heldMessages.push_back({type, text});
}

QString BodyText(const char* body) {
    // Messages hold file names (in the file system's encoding) and document
    // text (Latin-1); show UTF-8 as such and anything else byte for byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(body));
    if (utf8.hasError())
        return QString::fromLatin1(body);
    return text;
}

/// Adds the globs that `pattern` stands for, each after `glob`: "#?" is "*",
/// "%" is nothing and "(a|b)" is either. False for what globs cannot say
/// (repetition, negation, classes, quotes) and for too many globs.
bool AddGlobs(std::string_view pattern, std::string glob, QStringList& globs) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '#' && i + 1 < pattern.size() && pattern[i + 1] == '?') {
            glob += '*';
            ++i;
        } else if (c == '(') {
            // Each alternative goes on with the rest of the pattern after the group.
            std::vector<std::size_t> bounds{i};
            int depth = 0;
            std::size_t j = i;
            for (; j < pattern.size(); ++j) {
                if (pattern[j] == '(')
                    ++depth;
                else if (pattern[j] == ')' && --depth == 0)
                    break;
                else if (pattern[j] == '|' && depth == 1)
                    bounds.push_back(j);
            }
            if (j == pattern.size())
                return false;
            bounds.push_back(j);
            for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
                std::string alternative(pattern.substr(bounds[k] + 1, bounds[k + 1] - bounds[k] - 1));
                if (!AddGlobs(alternative.append(pattern.substr(j + 1)), glob, globs))
                    return false;
            }
            return true;
        } else if (std::string_view("#~[]*'|)").find(c) != std::string_view::npos) {
            return false;
        } else if (c != '%') {
            glob += c;
        }
    }
    globs << QString::fromLatin1(glob);
    return globs.size() <= 64;
}

}  // namespace

QString ShortcutLabel(const char* label) {
    QString text;
    for (const char* p = label; *p; ++p) {
        if (*p == '_' && p[1] != '\0')
            text += QLatin1Char('&');
        else if (*p == '&')
            text += QStringLiteral("&&");
        else
            text += QLatin1Char(*p);
    }
    return text;
}

QString NameFilterFromPattern(std::string_view pattern) {
    QStringList globs;
    if (pattern.empty() || !AddGlobs(pattern, {}, globs))
        return QStringLiteral("*");
    globs.sort();
    globs.removeDuplicates();
    return globs.join(QLatin1Char(' '));
}

QString FromLatin1(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToLatin1(const QString& text) {
    QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QPushButton* NewButton(const char* label, GadgetUpFn onUp) {
    auto* button = new QPushButton(ShortcutLabel(label));
    QObject::connect(button, &QPushButton::clicked, [onUp = std::move(onUp)] { onUp(0, {}); });
    return button;
}

QLineEdit* NewTextField(std::string_view text, int maxTyped, GadgetUpFn onUp) {
    auto* field = new QLineEdit;
    field->setMaxLength(maxTyped);
    field->setValidator(new Latin1Validator(field));
    field->setText(FromLatin1(text));
    field->setCursorPosition(0);
    if (maxTyped < 20)
        field->setMaximumWidth(field->fontMetrics().averageCharWidth() * (maxTyped + 4) + 16);
    else
        field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 28);
    QObject::connect(field, &QLineEdit::editingFinished,
                     [field, onUp = std::move(onUp)] { onUp(0, ToLatin1(field->text())); });
    return field;
}

QWidget* NewFileGadget(const std::string& path, GadgetUpFn onUp) {
    auto* gadget = new QWidget;
    auto* row = new QHBoxLayout(gadget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("path"));
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 36);
    auto* request = new QToolButton;
    request->setObjectName(QStringLiteral("request"));
    request->setIcon(request->style()->standardIcon(QStyle::SP_DirOpenIcon));
    request->setText(QStringLiteral("..."));
    request->setToolTip(QStringLiteral("Choose..."));
    row->addWidget(field, 1);
    row->addWidget(request);
    gadget->setFocusProxy(request);
    SetFileGadgetPath(gadget, path);
    QObject::connect(request, &QToolButton::clicked, [onUp = std::move(onUp)] { onUp(0, {}); });
    return gadget;
}

void SetFileGadgetPath(QWidget* gadget, const std::string& path) {
    if (auto* field = gadget->findChild<QLineEdit*>(QStringLiteral("path"))) {
        field->setText(QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))));
        field->setCursorPosition(0);
    }
}

QCheckBox* NewCheckbox(const char* label, bool selected, GadgetUpFn onUp) {
    auto* box = new QCheckBox(ShortcutLabel(label));
    box->setChecked(selected);
    QObject::connect(box, &QCheckBox::clicked, [onUp = std::move(onUp)](bool checked) { onUp(checked ? 1 : 0, {}); });
    return box;
}

QComboBox* NewChooser(const std::vector<const char*>& labels, int selected, GadgetUpFn onUp) {
    auto* chooser = new QComboBox;
    for (const char* label : labels)
        chooser->addItem(QString::fromLatin1(label));
    chooser->setCurrentIndex(selected);
    chooser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QObject::connect(chooser, &QComboBox::activated, [onUp = std::move(onUp)](int index) { onUp(index, {}); });
    return chooser;
}

QLabel* NewLabel(const char* label, QWidget* gadget) {
    auto* text = new QLabel(ShortcutLabel(label));
    text->setBuddy(gadget);
    return text;
}

void SetGadgetDisabled(QWidget* gadget, bool disabled) { gadget->setEnabled(!disabled); }

QMainWindow* NewWindow(const char* title, WindowEvents events) {
    auto* window = new WindowFrame(std::move(events));
    window->setWindowTitle(QString::fromLatin1(title));
    return window;
}

void OpenWindowAtPointer(QMainWindow* window) {
    window->adjustSize();
    QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(pointer);
    if (screen) {
        QRect area = screen->availableGeometry();
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1)));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1)));
    }
    window->move(frame.topLeft());
    window->show();
    window->raise();
    window->activateWindow();
}

QMenu* AddMenu(QMainWindow* window, const char* title) {
    return window->menuBar()->addMenu(QString::fromLatin1(title));
}

QAction* AddMenuItem(QMenu* menu, const char* label, char key, std::function<void()> onPick) {
    QAction* action = menu->addAction(QString::fromLatin1(label));
    if (key)
        action->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, static_cast<Qt::Key>(key))));
    QObject::connect(action, &QAction::triggered, [onPick = std::move(onPick)] { onPick(); });
    return action;
}

void AddMenuSeparator(QMenu* menu) { menu->addSeparator(); }

void ShowWaitCursor(bool delayed) {
    if (!qApp)
        return;
    if (delayed) {
        PointerTimer()->start(kPointerDelayMs);
        return;
    }
    busyWanted = true;
    ApplyCursor();
    // The run that follows keeps the event loop from running; hand the new
    // pointer to the display now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ShowNormalCursor() {
    if (!qApp)
        return;
    PointerTimer()->stop();
    busyWanted = false;
    ApplyCursor();
}

int MessageBoxRequester(const char* title, const char* body, const char* gadget) {
    if (!qApp) {
        std::fputs(body, stderr);
        std::fputc('\n', stderr);
        return 0;
    }
    QMessageBox box;
    box.setWindowTitle(BodyText(title));
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(BodyText(body));
    QPushButton* answer = box.addButton(BodyText(gadget), QMessageBox::AcceptRole);
    box.setDefaultButton(answer);
    box.setEscapeButton(answer);
    RequesterOpen open;
    box.exec();
    return 0;
}

std::optional<FileChoice> FileDialogRequester(const FileRequest& request) {
    if (!qApp)
        return std::nullopt;
    auto decode = [](const std::string& bytes) {
        return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    };
    auto encode = [](const QString& name) {
        QByteArray bytes = QFile::encodeName(name);
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    QFileDialog dialog(nullptr, BodyText(request.title.c_str()));
    if (request.drawersOnly) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(request.saveMode ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setAcceptMode(request.saveMode ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setNameFilter(NameFilterFromPattern(request.pattern));
    }
    if (!request.initialDrawer.empty() && QFileInfo(decode(request.initialDrawer)).isDir())
        dialog.setDirectory(decode(request.initialDrawer));
    if (!request.initialFile.empty())
        dialog.selectFile(decode(request.initialFile));
    RequesterOpen open;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString chosen = dialog.selectedFiles().first();
    FileChoice choice;
    if (request.drawersOnly) {
        choice.drawer = encode(chosen);
    } else {
        QFileInfo info(chosen);
        choice.drawer = encode(info.absolutePath());
        choice.file = encode(info.fileName());
    }
    return choice;
}

QSocketNotifier* WatchBreakSignal(QWidget* parent, std::function<void()> onBreak) {
    int fd = BreakNotificationFd();
    if (fd < 0)
        return nullptr;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, [onBreak = std::move(onBreak)] { onBreak(); });
    return notifier;
}

bool OpenDisplay(const char* failureLine) {
    if (qApp)
        return true;
    // Qt takes options such as "-style" from its arguments; the program's own
    // arguments are files, so Qt is given none of them.
    static int argc = 1;
    static char name[] = "quirlin-gui";
    static char* argv[] = {name, nullptr};
    displayFailureLine = failureLine;
    QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    static QApplication* application = new QApplication(argc, argv);
    qInstallMessageHandler(previous);
    for (const HeldMessage& message : heldMessages)
        if (message.type != QtDebugMsg && message.type != QtInfoMsg)
            qWarning("%s", qPrintable(message.text));
    heldMessages.clear();
    application->setQuitOnLastWindowClosed(false);
    return true;
}

}  // namespace sys
