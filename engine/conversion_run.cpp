#include "engine/conversion_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "engine/char_sets.h"
#include "engine/guide_scanner.h"
#include "engine/navigation_images.h"
#include "engine/option_table.h"
#include "engine/page_writer.h"
#include "system/break_signal.h"
#include "system/dos_files.h"
#include "system/read_args.h"
#include "system/requester.h"

namespace quirlin {
namespace {

/// The message for a file named by the user that is no plain file: a FIFO or a
/// device would hold the run, and neither can be read twice.
std::string NoPlainFileMessage(const char* name) {
    return sys::Format("**ERROR: %s is no plain file (a drawer, a device or a pipe)!\n", name);
}

/// Loads a head or foot file. A file that does not open is passed over silently,
/// and the matching HTML text option then stays in force; one that is no plain
/// file is refused (false, after the message).
bool LoadTextFile(Run& run, const char* name, std::optional<std::string>& text, const char*& htmlOption) {
    if (!name)
        return true;
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(name, why);
    if (why == sys::Refusal::NotPlainFile) {
        TellFailure(run, NoPlainFileMessage(name), FailureKind::NotPlainFile, 0, name);
        return false;
    }
    if (!file)
        return true;
    sys::FileId id;
    if (sys::IdentityOf(*file, id))
        run.keptFiles.push_back(id);
    // One byte more than is used tells a file that is cut.
    std::string buffer(kMaxHeadFootBytes + 1, '\0');
    long n = sys::Read(*file, buffer.data(), kMaxHeadFootBytes + 1);
    const bool cut = n > kMaxHeadFootBytes;
    buffer.resize(n > 0 ? static_cast<std::size_t>(std::min(n, kMaxHeadFootBytes)) : 0);
    // The page text ends at the first NUL, as it did in the 4,096-byte buffer.
    std::size_t nul = buffer.find('\0');
    if (nul != std::string::npos)
        buffer.resize(nul);
    text = std::move(buffer);
    htmlOption = nullptr;
    // A cut file may end inside a tag or a comment, which then takes in the
    // rest of every page: the user must hear of it.
    if (cut)
        WriteConsole(run, sys::Format("%s: only the first %ld bytes are used\n", name, kMaxHeadFootBytes));
    else
        WriteProgress(run, sys::Format("%s loaded ok\n", name));
    sys::Abandon(file);
    return true;
}

/// The destination drawer, locked; null (after the message) when it cannot be
/// entered. Pages are opened inside it by its lock, so the process's current
/// directory is never changed and runs on other threads are not disturbed.
sys::LockHandle LockDrawer(Run& run) {
    // Without a drawer the pages go into the current directory, opened inside it
    // as inside any other.
    sys::LockHandle drawer = run.console.drawer ? sys::LockIn(run.console.drawer, ".", sys::SHARED_LOCK)
                                                : sys::Lock(run.options.TO ? run.options.TO : ".", sys::SHARED_LOCK);
    if (!drawer || !sys::CanEnter(*drawer)) {
        TellFailure(run, "**ERROR: Couldn't lock destination drawer.", FailureKind::DrawerUnlocked);
        return nullptr;
    }
    return drawer;
}

/// The decoder of the set CHARSET names (AUTO: the set the guide is found in);
/// none for ISO-8859-1. False after the message when the set is unknown or the
/// guide could not be read through.
/// The set chosen goes into `chosen`; with VERBATIM, when CHARSET is given, the
/// listing names it.
/// A guide that begins with a byte-order mark says it is UTF-8 (`marked`).
bool ChooseDecoder(Run& run, sys::File& guide, bool marked, std::optional<CharDecoder>& decoder,
                   std::optional<CharSetId>& chosen) {
    std::optional<CharSetId> set = CharSetNamed(run.options.CHARSET);
    if (set == CharSetId::Auto && marked) {
        set = CharSetId::Utf8;
    } else if (set == CharSetId::Auto) {
        set = DetectCharSet(guide);
        if (!set) {
            TellFailure(run, sys::Format("Line %ld: Error reading file!\n", 1L), FailureKind::ReadError, 1);
            return false;
        }
    }
    if (set && *set != CharSetId::Latin1)
        decoder = MakeCharDecoder(*set);
    if (!set || (*set != CharSetId::Latin1 && !decoder)) {
        TellFailure(run, sys::Format("**ERROR: Unknown character set %s!\n", run.options.CHARSET),
                    FailureKind::UnknownCharSet, 0, run.options.CHARSET);
        return false;
    }
    chosen = set;
    RunEvent chose;
    chose.kind = EventKind::CharacterSet;
    chose.text = CharSetName(*set);
    TellEvent(run, chose);
    if (run.options.VERBATIM && run.options.CHARSET)
        WriteConsole(run, sys::Format("Character set: %s\n", CharSetName(*set)));
    return true;
}

/// One warning for the run's byte sequences that were no characters of its set.
void TellInvalidCharacters(const Run& run) {
    if (!run.charDecoder || run.changes.invalidCharacters == 0 || run.options.NOWARN)
        return;
    RunEvent warning;
    warning.warning = WarningKind::InvalidCharacters;
    warning.number = run.changes.invalidCharacters;
    warning.text = CharSetName(run.charDecoder->id);
    TellWarning(run, warning);
}

/// The input, the drawer and the two passes, each failure told; true when the
/// images and the closing line may follow. `drawer` keeps the drawer's lock,
/// `charSet` the set the guide is read in.
bool ConvertGuide(Run& run, sys::LockHandle& drawer, std::optional<CharSetId>& charSet) {
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle opened;
    if (!run.console.guide && run.options.FILE)
        opened = sys::OpenPlainFile(run.options.FILE, why);
    sys::File* guide = run.console.guide ? run.console.guide : opened.get();
    if (!guide || (run.console.guide && sys::Seek(*guide, 0, sys::OFFSET_BEGINNING) < 0)) {
        const char* name = run.options.FILE ? run.options.FILE : "";
        if (why == sys::Refusal::NotPlainFile)
            TellFailure(run, NoPlainFileMessage(name), FailureKind::NotPlainFile, 0, name);
        else
            TellFailure(run, sys::Format("**ERROR: couldn't open file %s!\n", name), FailureKind::GuideUnopened, 0, name);
        return true;
    }
    sys::FileId id;
    if (sys::IdentityOf(*guide, id))
        run.keptFiles.push_back(id);
    drawer = LockDrawer(run);
    if (!drawer) {
        sys::Abandon(opened);
        return false;
    }
    run.drawer = drawer.get();
    // Both passes begin after a byte-order mark, so neither sees it as text. A
    // guide that cannot be read is told so by the pass that reads it first.
    const long start = std::max(SkipByteOrderMark(*guide), 0L);
    std::optional<CharDecoder> decoder;
    bool ready = ChooseDecoder(run, *guide, start > 0, decoder, charSet);
    if (ready && sys::Seek(*guide, start, sys::OFFSET_BEGINNING) < 0) {
        TellFailure(run, sys::Format("Line %ld: Error reading file!\n", 1L), FailureKind::ReadError, 1);
        ready = false;
    }
    if (!ready) {
        sys::Abandon(opened);
        return false;
    }
    run.charDecoder = decoder ? &*decoder : nullptr;
    bool converted = false;
    if (!ScanGuide(*guide, run))
        TellFailure(run, "**ERROR: Scanning failed.", FailureKind::Summary);
    else if (sys::Seek(*guide, start, sys::OFFSET_BEGINNING) < 0 || !WritePages(*guide, run))
        TellFailure(run, "**ERROR: Conversion failed.", FailureKind::Summary);
    else
        converted = true;
    TellInvalidCharacters(run);
    run.charDecoder = nullptr;
    sys::Abandon(opened);
    return converted;
}

}  // namespace

void WriteConsole(const Run& run, std::string_view text) {
    // What the writers give is shown so already (ConsoleName); this holds for
    // any text that might come without.
    std::string shown;
    if (sys::HasControlBytes(text, true)) {
        shown = sys::ShowableText(text, true);
        text = shown;
    }
    if (run.console.write)
        run.console.write(text);
    else
        sys::PutStr(text);
}

std::string ConsoleName(std::string_view text) { return sys::ShowableText(text, false); }

void WriteProgress(const Run& run, std::string_view text) {
    if (run.console.listener) {
        RunEvent progress;
        progress.kind = EventKind::Progress;
        progress.text = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
        run.console.listener->Event(progress);
    }
    if (run.console.progress)
        WriteConsole(run, text);
}

void TellWarning(const Run& run, RunEvent warning) {
    if (run.options.NOWARN)
        return;
    warning.kind = EventKind::Warning;
    WriteConsole(run, WarningSentence(warning));
    TellEvent(run, warning);
}

bool BreakRequested(const Run& run) {
    if (run.console.stop && run.console.stop->load(std::memory_order_relaxed))
        return true;
    if (run.console.breakRequested)
        return run.console.breakRequested();
    return (sys::SetSignal(0, sys::SIGBREAKF_CTRL_C) & sys::SIGBREAKF_CTRL_C) != 0;
}

void TellFailure(Run& run, const std::string& text, FailureKind kind, long line, std::string_view name) {
    ++run.changes.messagesShown;
    const std::string& shown = sys::HasControlBytes(text, true) ? sys::ShowableText(text, true) : text;
    if (run.console.listener) {
        RunEvent failure;
        failure.kind = EventKind::Failure;
        failure.failure = kind;
        failure.line = line;
        failure.name = name;
        failure.text = shown;
        run.console.listener->Event(failure);
    }
    if (run.console.message)
        run.console.message(shown);
    else
        ShowMessage(shown);
}

int ShowMessage(const std::string& text, const char* gadget) {
    return sys::EasyRequest("Quirlin", text.c_str(), gadget);
}

namespace {

Outcome ConvertWithRun(const OptionSet& options, const RunConsole& console) {
    Run run(options, console);

    WriteProgress(run, kProductLine);
    CopyTextLabels(run.options, run.textLabels);
    if (run.options.IMAGES)
        SubstituteImageLabels(run.options, run.imageLabels);
    // Single-file links point at anchors.
    if (run.options.SINGLEFILE)
        run.options.LINKADD = "#";
    sys::LockHandle drawer;
    std::optional<CharSetId> charSet;
    if (LoadTextFile(run, run.options.HTMLHEADF, run.headText, run.options.HTMLHEAD) &&
        LoadTextFile(run, run.options.HTMLFOOTF, run.footText, run.options.HTMLFOOT) &&
        ConvertGuide(run, drawer, charSet)) {
        // A run that failed before its pages (the input did not open) leaves
        // no images behind in a folder nobody asked for.
        if (run.options.IMAGES && run.changes.messagesShown == 0) {
            WriteProgress(run, "Saving images\n");
            if (!SaveImages(run))
                TellFailure(run, "**ERROR: couldn't save image files", FailureKind::ImagesNotSaved);
        }
        // A break that came after the passes last looked still ends the run as
        // a failure: the user asked to stop.
        if (BreakRequested(run))
            TellFailure(run, "**ERROR: <CTRL-C> pressed!\n", FailureKind::Stopped);
        else
            WriteProgress(run, "All finished!\n");
    }
    std::fflush(stdout);
    Outcome outcome = run.outcome();
    outcome.charSet = charSet;
    return outcome;
}

}  // namespace

Outcome RunConversion(const OptionSet& options, const RunConsole& console) {
    try {
        return ConvertWithRun(options, console);
    } catch (const std::bad_alloc&) {
        // The run's record is gone by now, and with it what the run held, so
        // there is room for the message. Pages closed before stay complete.
        TellNoMemory(console);
        return Outcome::Failed;
    }
}

void TellNoMemory(const RunConsole& console) {
    if (console.listener) {
        RunEvent failure;
        failure.kind = EventKind::Failure;
        failure.failure = FailureKind::NoMemory;
        failure.text = kNoMemoryMessage;
        console.listener->Event(failure);
    }
    if (console.message)
        console.message(kNoMemoryMessage);
    else
        sys::EasyRequest("Quirlin", kNoMemoryMessage, "OK");
    std::fflush(stdout);
}

int RunShellCommand(int argc, char** argv) {
    // A shell start begins with the label defaults and what the command line gives.
    OptionSet given;
    SetLabelDefaults(given);
    std::vector<std::string> args;
    for (int i = 1; i < argc && argv; ++i)
        args.emplace_back(argv[i]);
    std::unique_ptr<sys::RDArgs> parsed = ParseArguments(given, args);
    if (!parsed) {
        WriteUsage();
        return 10;
    }
    const RunConsole console;
    return RunConversion(given, console) == Outcome::Ok ? 0 : 10;
}

}  // namespace quirlin
