#include "system/gadgets_qt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

bool CanConnect(const std::string& path, bool abstract) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
}

/// Whether an X server answers under DISPLAY. Only a local server is tried; a
/// remote one is left to Qt.
bool XServerReachable() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    std::string name = display;
    std::size_t colon = name.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = name.substr(0, colon);
    if (!host.empty() && host != "unix")
        return true;
    std::string number = name.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::string socket = "/tmp/.X11-unix/X" + number;
    return CanConnect(socket, false) || CanConnect(socket, true);
}

bool WaylandReachable() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display)
        return false;
    std::string path = display;
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + "/" + path;
    }
    return CanConnect(path, false);
}

bool DisplayAvailable() {
    const char* platforms = std::getenv("QT_QPA_PLATFORM");
    if (!platforms || !*platforms)
        return XServerReachable() || WaylandReachable();
    std::string list = platforms;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        std::string name = entry.substr(0, entry.find(':'));
        if (name == "xcb") {
            if (XServerReachable())
                return true;
        } else if (name.rfind("wayland", 0) == 0) {
            if (WaylandReachable())
                return true;
        } else if (!name.empty()) {
            return true;  // offscreen, vnc, framebuffers: no server to ask
        }
        start = end + 1;
    }
    return false;
}

const char* displayFailureLine = "";
struct HeldMessage {
    QtMsgType type;
    QString text;
};
std::vector<HeldMessage> heldMessages;

// While the application is made, Qt's complaints are held back: a display that
// fails then ends in one line of ours instead of an abort.
void HoldMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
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

/// Expands one AmigaDOS pattern into the globs it stands for.
std::vector<std::string> ExpandPattern(std::string_view pattern, bool& expressible) {
    std::vector<std::string> results{""};
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        std::vector<std::string> pieces;
        if (c == '#' && i + 1 < pattern.size() && pattern[i + 1] == '?') {
            pieces = {"*"};
            i += 2;
        } else if (c == '%') {
            pieces = {""};
            ++i;
        } else if (c == '(') {
            int depth = 0;
            std::size_t j = i;
            std::size_t altStart = i + 1;
            std::vector<std::string_view> alternatives;
            for (; j < pattern.size(); ++j) {
                if (pattern[j] == '(') {
                    ++depth;
                } else if (pattern[j] == ')') {
                    if (--depth == 0)
                        break;
                } else if (pattern[j] == '|' && depth == 1) {
                    alternatives.push_back(pattern.substr(altStart, j - altStart));
                    altStart = j + 1;
                }
            }
            if (j >= pattern.size()) {
                expressible = false;
                return {};
            }
            alternatives.push_back(pattern.substr(altStart, j - altStart));
            for (std::string_view alternative : alternatives)
                for (std::string& expanded : ExpandPattern(alternative, expressible))
                    pieces.push_back(std::move(expanded));
            i = j + 1;
        } else if (c == '?') {
            pieces = {"?"};
            ++i;
        } else if (c == '#' || c == '~' || c == '[' || c == ']' || c == '*' || c == '\'' || c == ')' || c == '|') {
            // Repetition, negation, classes and quotes have no glob form here.
            expressible = false;
            return {};
        } else {
            pieces = {std::string(1, c)};
            ++i;
        }
        std::vector<std::string> next;
        for (const std::string& head : results)
            for (const std::string& piece : pieces)
                next.push_back(head + piece);
        results = std::move(next);
        if (results.size() > 64) {
            expressible = false;
            return {};
        }
    }
    return results;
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
    bool expressible = true;
    std::vector<std::string> globs = pattern.empty() ? std::vector<std::string>{} : ExpandPattern(pattern, expressible);
    if (!expressible || globs.empty())
        return QStringLiteral("*");
    std::sort(globs.begin(), globs.end());
    globs.erase(std::unique(globs.begin(), globs.end()), globs.end());
    QStringList list;
    for (const std::string& glob : globs)
        list << QString::fromLatin1(glob);
    return list.join(QLatin1Char(' '));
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
    if (!DisplayAvailable()) {
        std::fputs(failureLine, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        return false;
    }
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
