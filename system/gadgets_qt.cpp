#include "system/gadgets_qt.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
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
std::function<void(const QString&)> refusedTextHook;

class Latin1Validator : public QValidator {
public:
    using QValidator::QValidator;
    // Gathers the refused characters once each, in order of appearance: "a€€" gives "€" (U+20AC),
    // while "é" (U+00E9) passes.
    State validate(QString& input, int&) const override {
        QString refused;
        for (QChar c : input)
            if ((c.unicode() == 0 || c.unicode() > 0xFF) && !refused.contains(c))
                refused += c;
        if (refused.isEmpty())
            return Acceptable;
        // Said once per refusal, not once per validation of the same text.
        if (refusedTextHook && refused != lastRefused_) {
            lastRefused_ = refused;
            refusedTextHook(refused);
        }
        // Invalid, not Intermediate, makes the line edit drop the keystroke or paste, so the field
        // keeps its former text.
        return Invalid;
    }

private:
    mutable QString lastRefused_;
};

/// An Alt+letter reaches a field only when no label of the page answers it
/// (another page's letter, a greyed gadget's, one nobody has): it is a
/// command the window does not have, never text, so it is dropped rather than
/// typed into the value (or used to pick a chooser's entry). AltGr, which
/// types characters, comes as Ctrl+Alt or without Alt and passes.
class AltLetterFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held = key->modifiers();
        if ((held & Qt::AltModifier) && !(held & (Qt::ControlModifier | Qt::MetaModifier)) && !key->text().isEmpty() &&
            key->text().front().isPrint())
            return true;
        return QObject::eventFilter(watched, event);
    }
};

void DropUnansweredAltLetters(QWidget* gadget) { gadget->installEventFilter(new AltLetterFilter(gadget)); }

/// A status text that does not fit is cut in its middle, with an ellipsis; the
/// whole text is its tooltip.
class ElidedLabel : public QLabel {
public:
    ElidedLabel() {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }
    void SetFullText(const QString& text, qsizetype keptTail) {
        full_ = text;
        keptTail_ = std::clamp<qsizetype>(keptTail, 0, text.size());
        setToolTip(text);
        Elide();
    }
    const QString& FullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    void Elide() {
        const int room = std::max(width(), 40);
        const QFontMetrics metrics = fontMetrics();
        // A tail that must be read whole (the pages of a run so far) is kept,
        // and the text before it loses its end instead, while there is room.
        const QString tail = full_.right(keptTail_);
        const int tailWidth = metrics.horizontalAdvance(tail);
        if (keptTail_ > 0 && metrics.horizontalAdvance(full_) > room && tailWidth < room - 40) {
            setText(metrics.elidedText(full_.left(full_.size() - keptTail_), Qt::ElideRight, room - tailWidth) + tail);
            return;
        }
        setText(metrics.elidedText(full_, Qt::ElideMiddle, room));
    }
    QString full_;
    qsizetype keptTail_ = 0;
};

class WindowFrame : public QMainWindow {
public:
    explicit WindowFrame(WindowEvents events) : events_(std::move(events)) {
        // Drops are accepted exactly when there is a callback for them. dropEvent calls onDropFile
        // without testing it, and RouteFileDrops reads acceptDrops() to keep to the same rule.
        setAcceptDrops(static_cast<bool>(events_.onDropFile));
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!DroppedFile(event->mimeData()).isEmpty())
            event->acceptProposedAction();
    }

    void dropEvent(QDropEvent* event) override {
        const QByteArray file = DroppedFile(event->mimeData());
        if (file.isEmpty())
            return;
        event->acceptProposedAction();
        events_.onDropFile(std::string(file.constData(), static_cast<std::size_t>(file.size())));
    }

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
        // WindowStateChange also comes for maximising and the like; comparing with the remembered
        // state reports just the changes into and out of the minimised state.
        if (minimised != minimised_ && events_.onIconify) {
            minimised_ = minimised;
            events_.onIconify(minimised);
        }
    }

public:
    /// A drop of a file on a field of the window chooses the guide as a drop
    /// beside it does; the field is left as it was.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Runs for the fields that RouteFileDrops registered. True keeps the event from the field;
        // false lets a drag without a local file, such as selected text, reach it as usual.
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. Moves
            // must be accepted as well, or the field would judge them itself and could refuse the
            // file.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (DroppedFile(drag->mimeData()).isEmpty())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (DroppedFile(drop->mimeData()).isEmpty())
                return false;
            dropEvent(drop);
            return true;
        }
        default:
            return QMainWindow::eventFilter(watched, event);
        }
    }

private:
    /// The path of the first local file of a drop, byte for byte as its
    /// address escapes it (file:///F%FC%DFe.guide is not UTF-8, and its file
    /// is found only by those bytes); empty when the drop brings none.
    static QByteArray DroppedFile(const QMimeData* data) {
        if (!data || !data->hasUrls())
            return {};
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        return {};
    }

    WindowEvents events_;
    bool minimised_ = false;
};

// A QPointer turns null when the window is destroyed, so a later requester opens without a parent
// instead of using a dead one.
QPointer<QWidget> requesterParent;

// --- the pointer -------------------------------------------------------------

constexpr int kPointerDelayMs = 300;

// What the program asks for, kept apart from what is on screen, so the wish outlives a requester
// that hides it.
bool busyWanted = false;
// True while our one entry is on Qt's override cursor stack; it keeps pushes and pops paired
// however often ApplyCursor runs.
bool busyShown = false;
// A count rather than a flag, because one requester may open while another is still up.
int requestersOpen = 0;

// Call after any change to busyWanted or requestersOpen. With the wait cursor shown, opening a
// requester makes the count 1 and pops it; closing takes the count to 0 and pushes it again.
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

// Made on first use and owned by qApp, so callers must have tested qApp before.
QTimer* PointerTimer() {
    static QTimer* timer = nullptr;
    if (!timer) {
        timer = new QTimer(qApp);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] {
            // The timer may fire inside a requester's event loop. The wish is then recorded, and
            // the pointer changes when the last requester closes.
            busyWanted = true;
            ApplyCursor();
        });
    }
    return timer;
}

/// A requester shows the normal pointer over a busy window.
struct RequesterOpen {
    // Tied to a scope, so that every return from a requester gives its count back.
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
// Holds a copy of the text, since the message is shown only after Qt's handler call has returned.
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
        // _Exit flushes no stdio buffers and runs no exit handlers, so both streams are flushed by
        // hand around the line.
        std::fflush(stdout);
        std::fputs(displayFailureLine, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        // Leaving here forestalls the abort that Qt performs once a handler returns from a fatal
        // message.
        std::_Exit(20);
    }
    heldMessages.push_back({type, text});
}

QString BodyText(const char* body) {
    // Messages hold file names (in the file system's encoding) and document
    // text (Latin-1); show UTF-8 as such and anything else byte for byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works when its result is converted to QString, so the conversion must come
    // before hasError() is asked. Stateless makes a sequence cut off at the end count as an error:
    // a lone byte FC falls back to Latin-1 "ü", while C3 BC is read as UTF-8 "ü".
    QString text = utf8(QByteArrayView(body));
    if (utf8.hasError())
        return QString::fromLatin1(body);
    return text;
}

/// Adds the globs that `pattern` stands for, each after `glob`: "#?" is "*",
/// "%" is nothing and "(a|b)" is either. False for what globs cannot say
/// (repetition, negation, classes, quotes) and for too many globs.
bool AddGlobs(std::string_view pattern, std::string glob, QStringList& globs) {
    // The glob is passed by value, so each branch extends its own copy. For "#?.(s|%)htm(l|%)" it
    // is "*." at the first group; the branches "shtm(l|%)" and "%htm(l|%)" then add *.shtml,
    // *.shtm, *.html and *.htm in that order.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '#' && i + 1 < pattern.size() && pattern[i + 1] == '?') {
            glob += '*';
            ++i;
        } else if (c == '(') {
            // Each alternative goes on with the rest of the pattern after the group.
            std::vector<std::size_t> bounds{i};
            // Only bars at depth 1 split this group; inner ones wait for the recursion.
            // "(a|(b|c))" has bounds 0, 2 and 8, hence the alternatives "a" and "(b|c)".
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
            // The group was never closed.
            if (j == pattern.size())
                return false;
            bounds.push_back(j);
            for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
                // The slice leaves out the delimiters at both ends, and an empty alternative is
                // allowed: "(|a)" yields "" and "a".
                std::string alternative(pattern.substr(bounds[k] + 1, bounds[k + 1] - bounds[k] - 1));
                if (!AddGlobs(alternative.append(pattern.substr(j + 1)), glob, globs))
                    return false;
            }
            // The recursive calls have already consumed the rest of the pattern; going on with the
            // loop would add it a second time.
            return true;
        } else if (std::string_view("#~[]*'|)").find(c) != std::string_view::npos) {
            // A "#" gets here when no "?" follows it, and a "|" or ")" when it stands outside a
            // group.
            return false;
        } else if (c != '%') {
            // A lone "?" is copied too, as it means any one character in both notations.
            glob += c;
        }
    }
    globs << QString::fromLatin1(glob);
    // Groups multiply: six pairs give 64 globs and pass, a seventh pair fails at the 65th. The
    // false travels up through the recursion and stops it, so the list stays short; the caller
    // discards what was gathered.
    return globs.size() <= 64;
}

}  // namespace

QString ShortcutLabel(const char* label) {
    QString text;
    for (const char* p = label; *p; ++p) {
        // An underscore at the very end marks no letter and stays: "Save _As" becomes "Save &As",
        // but "Name_" is unchanged.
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
    // Sorting gives a fixed order whatever the order of the branches, and different branches may
    // yield the same glob.
    globs.sort();
    globs.removeDuplicates();
    return globs.join(QLatin1Char(' '));
}

QString FromLatin1(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Exact only for characters up to U+00FF, which the validator of NewTextField's field ensures.
std::string ToLatin1(const QString& text) {
    QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QPushButton* NewButton(const char* label, GadgetUpFn onUp) {
    auto* button = new QPushButton(ShortcutLabel(label));
    QObject::connect(button, &QPushButton::clicked, [onUp = std::move(onUp)] { onUp(0, {}); });
    return button;
}

QLineEdit* NewTextField(std::string_view text, bool narrow, GadgetUpFn onUp) {
    auto* field = new QLineEdit;
    // No limit: a value that the field cut would change the setting unseen.
    field->setMaxLength(std::numeric_limits<int>::max());
    field->setValidator(new Latin1Validator(field));
    DropUnansweredAltLetters(field);
    field->setText(FromLatin1(text));
    field->setCursorPosition(0);
    if (narrow)
        field->setMaximumWidth(field->fontMetrics().averageCharWidth() * 13 + 16);
    else
        field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 28);
    QObject::connect(field, &QLineEdit::editingFinished,
                     [field, onUp = std::move(onUp)] { onUp(0, ToLatin1(field->text())); });
    return field;
}

QString ShownFileName(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return utf8.hasError() ? FromLatin1(bytes) : text;
}

std::string FileGadgetText(QWidget* gadget) {
    auto* field = gadget->findChild<QLineEdit*>(QStringLiteral("path"));
    if (!field)
        return {};
    // The field shows a name; the file is found by its bytes. Untouched, the
    // field gives back the very bytes it was given, which need not be UTF-8
    // (a name from an ISO-8859-1 system); edited, a name shown by its Latin-1
    // bytes is taken back so, every other one in UTF-8.
    const QByteArray given = field->property("pathBytes").toByteArray();
    const QString text = field->text();
    QByteArray bytes;
    if (text == ShownFileName(std::string_view(given.constData(), static_cast<std::size_t>(given.size()))))
        bytes = given;
    else if (field->property("pathLatin1").toBool() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; }))
        bytes = text.toLatin1();
    else
        bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QWidget* NewFileGadget(const std::string& path, long typedCode, GadgetUpFn onUp) {
    auto* gadget = new QWidget;
    auto* row = new QHBoxLayout(gadget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("path"));
    DropUnansweredAltLetters(field);
    field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 36);
    auto* request = new QToolButton;
    request->setObjectName(QStringLiteral("request"));
    request->setIcon(request->style()->standardIcon(QStyle::SP_DirOpenIcon));
    request->setText(QStringLiteral("..."));
    request->setToolTip(QStringLiteral("Choose..."));
    row->addWidget(field, 1);
    row->addWidget(request);
    gadget->setFocusProxy(field);
    SetFileGadgetPath(gadget, path);
    QObject::connect(field, &QLineEdit::editingFinished, [gadget, typedCode, onUp] {
        onUp(typedCode, FileGadgetText(gadget));
    });
    QObject::connect(request, &QToolButton::clicked, [onUp] { onUp(0, {}); });
    return gadget;
}

void SetFileGadgetPath(QWidget* gadget, const std::string& path) {
    if (auto* field = gadget->findChild<QLineEdit*>(QStringLiteral("path"))) {
        const QString shown = ShownFileName(path);
        field->setProperty("pathBytes", QByteArray(path.data(), static_cast<qsizetype>(path.size())));
        field->setProperty("pathLatin1", shown != QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
        field->setText(shown);
        field->setCursorPosition(0);
    }
}

QCheckBox* NewCheckbox(const char* label, bool selected, GadgetUpFn onUp) {
    auto* box = new QCheckBox(ShortcutLabel(label));
    box->setChecked(selected);
    // The clicked signal comes from the user, whereas toggled would also answer a setChecked()
    // made by the program.
    QObject::connect(box, &QCheckBox::clicked, [onUp = std::move(onUp)](bool checked) { onUp(checked ? 1 : 0, {}); });
    return box;
}

QComboBox* NewChooser(const std::vector<const char*>& labels, int selected, GadgetUpFn onUp) {
    auto* chooser = new QComboBox;
    for (const char* label : labels)
        chooser->addItem(QString::fromLatin1(label));
    chooser->setCurrentIndex(selected);
    chooser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    DropUnansweredAltLetters(chooser);
    QObject::connect(chooser, &QComboBox::activated, [onUp = std::move(onUp)](int index) { onUp(index, {}); });
    return chooser;
}

QLabel* NewLabel(const char* label, QWidget* gadget) {
    auto* text = new QLabel(ShortcutLabel(label));
    // A file gadget is a row of a field and a button: its field takes the focus.
    text->setBuddy(gadget->focusProxy() ? gadget->focusProxy() : gadget);
    return text;
}

void SetRefusedTextHook(std::function<void(const QString& refused)> hook) { refusedTextHook = std::move(hook); }

QLabel* NewElidedLabel() { return new ElidedLabel; }

void SetElidedText(QLabel* label, const QString& text, qsizetype keptTail) {
    if (auto* elided = dynamic_cast<ElidedLabel*>(label))
        elided->SetFullText(text, keptTail);
    else
        label->setText(text);
}

QString ElidedLabelText(QLabel* label) {
    auto* elided = dynamic_cast<ElidedLabel*>(label);
    return elided ? elided->FullText() : label->text();
}

void RouteFileDrops(QMainWindow* window) {
    auto* frame = dynamic_cast<WindowFrame*>(window);
    if (!frame || !frame->acceptDrops())
        return;
    // The search covers nested widgets, so the fields inside file gadgets are included; fields
    // made later keep their own drop handling.
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        field->installEventFilter(frame);
}

void SetGadgetDisabled(QWidget* gadget, bool disabled) { gadget->setEnabled(!disabled); }

QMainWindow* NewWindow(const char* title, WindowEvents events) {
    auto* window = new WindowFrame(std::move(events));
    window->setWindowTitle(QString::fromLatin1(title));
    return window;
}

void OpenWindowAtPointer(QMainWindow* window) {
    // The size must be settled before the window is centred, and it has not been shown yet.
    window->adjustSize();
    QPoint pointer = QCursor::pos();
    // Null when the pointer is on no screen; the primary one then serves.
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(pointer);
    if (screen) {
        QRect area = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919 a window
        // 600 wide may start at 1320 at most. The outer max wins when the window is larger than
        // the area, so its top left corner stays in view.
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1)));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1)));
    }
    window->move(frame.topLeft());
    window->show();
    window->raise();
    window->activateWindow();
}

QMenu* AddMenu(QMainWindow* window, const char* title) {
    return window->menuBar()->addMenu(ShortcutLabel(title));
}

QAction* AddMenuItem(QMenu* menu, const char* label, const char* keys, std::function<void()> onPick) {
    QAction* action = menu->addAction(ShortcutLabel(label));
    // Portable text reads "Ctrl+S" alike under every locale; null leaves the item without a
    // shortcut.
    if (keys)
        action->setShortcut(QKeySequence(QString::fromLatin1(keys), QKeySequence::PortableText));
    QObject::connect(action, &QAction::triggered, [onPick = std::move(onPick)] { onPick(); });
    return action;
}

void AddMenuSeparator(QMenu* menu) { menu->addSeparator(); }

void ShowWaitCursor(bool delayed) {
    if (!qApp)
        return;
    if (delayed) {
        // Starting a timer that is already running begins the delay anew.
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
    // A pending delayed request must be stopped too, or it would bring the wait cursor up after
    // the work has ended.
    PointerTimer()->stop();
    busyWanted = false;
    ApplyCursor();
}

int MessageBoxRequester(const char* title, const char* body, const char* gadget) {
    // Without an application the text goes to standard error and the answer is 0, as if the last
    // gadget had been chosen.
    if (!qApp) {
        std::fputs(body, stderr);
        std::fputc('\n', stderr);
        return 0;
    }
    QMessageBox box(requesterParent.data());
    box.setWindowTitle(BodyText(title));
    box.setIcon(std::string_view(title).starts_with("About") ? QMessageBox::Information : QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(BodyText(body));
    // Splitting always yields at least one part, so front() and back() below are valid. A single
    // gadget is both the default and the escape button.
    const QStringList gadgets = BodyText(gadget).split(QLatin1Char('|'));
    std::vector<QPushButton*> answers;
    for (qsizetype i = 0; i < gadgets.size(); ++i)
        answers.push_back(box.addButton(gadgets[i], i + 1 == gadgets.size() ? QMessageBox::RejectRole
                                                                             : QMessageBox::AcceptRole));
    // The last gadget is the one that changes nothing: Esc gives it.
    box.setDefaultButton(answers.front());
    box.setEscapeButton(answers.back());
    RequesterOpen open;
    box.exec();
    // Answers count from 1 and the last is 0: "Save|Discard|Cancel" returns 1, 2 and 0. Closing
    // the box also gives 0.
    for (std::size_t i = 0; i + 1 < answers.size(); ++i)
        if (box.clickedButton() == answers[i])
            return static_cast<int>(i + 1);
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
    QFileDialog dialog(requesterParent.data(), BodyText(request.title.c_str()));
    if (request.drawersOnly) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(request.saveMode ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setAcceptMode(request.saveMode ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // A guide need not end in ".guide" ("ReadMe"), so all files are offered too.
        QStringList filters;
        const QString globs = NameFilterFromPattern(request.pattern);
        // A "*" would only repeat the entry for all files. Pattern "#?.guide" named "Guides" gives
        // "Guides (*.guide)"; without a name the glob itself is the label.
        if (globs != QStringLiteral("*"))
            filters << (request.patternName.empty() ? globs : BodyText(request.patternName.c_str())) + " (" + globs + ")";
        filters << QStringLiteral("All files (*)");
        dialog.setNameFilters(filters);
    }
    // A drawer that does not exist is passed over, and the dialog keeps its own starting place.
    if (!request.initialDrawer.empty() && QFileInfo(decode(request.initialDrawer)).isDir())
        dialog.setDirectory(decode(request.initialDrawer));
    // Comes after the directory is set, since a bare file name is looked for in the directory the
    // dialog is showing.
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
        // "/docs/a.guide" is split into the drawer "/docs" and the file "a.guide"; a drawer
        // request leaves the file part empty.
        choice.drawer = encode(info.absolutePath());
        choice.file = encode(info.fileName());
    }
    return choice;
}

void SetRequesterParent(QWidget* window) { requesterParent = window; }

void UseApplicationIcon(const char* name, const std::vector<std::string>& folders) {
    if (!qApp)
        return;
    const QString iconName = QString::fromLatin1(name);
    QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull()) {
        for (const std::string& folder : folders) {
            QDir tree(QFile::decodeName(QByteArray(folder.data(), static_cast<qsizetype>(folder.size()))));
            // The PNG sizes only: an SVG would need Qt's SVG plug-in.
            for (const QString& size : tree.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString file = tree.filePath(size + "/apps/" + iconName + ".png");
                if (QFileInfo::exists(file))
                    icon.addFile(file);
            }
            // The first folder that supplies an icon ends the search, so sizes from two trees are
            // not mixed.
            if (!icon.isNull())
                break;
        }
    }
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

QSocketNotifier* WatchBreakSignal(QWidget* parent, std::function<void()> onBreak) {
    // A negative descriptor means there is nothing to watch, so callers must be ready for null.
    int fd = BreakNotificationFd();
    if (fd < 0)
        return nullptr;
    // The notifier goes on firing while the descriptor stays readable, and nothing here reads it;
    // that is left to onBreak.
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
    // QApplication keeps references to argc and argv for its whole life, so they are static, and
    // the name is a writable array.
    static char name[] = "quirlin-gui";
    static char* argv[] = {name, nullptr};
    // Only the pointer is kept, and it must be set before the handler is installed, because
    // HoldMessage prints it if construction fails.
    displayFailureLine = failureLine;
    QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    static QApplication* application = new QApplication(argc, argv);
    qInstallMessageHandler(previous);
    // Replayed after the previous handler is back, so held complaints take the usual way out, all
    // as warnings; debug and info messages are dropped. The "%s" keeps a percent sign in a message
    // from being read as a format.
    for (const HeldMessage& message : heldMessages)
        if (message.type != QtDebugMsg && message.type != QtInfoMsg)
            qWarning("%s", qPrintable(message.text));
    heldMessages.clear();
    // Hiding the last window must not end the event loop; as with closeEvent, the program decides
    // when it is done.
    application->setQuitOnLastWindowClosed(false);
    return true;
}

}  // namespace sys
