#include "engine/conversion_run.h"

#include <cstdio>
#include <memory>
#include <vector>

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

constexpr long kMaxHeadFootBytes = 4095;

/// Loads a head or foot file. A file that does not open is passed over silently,
/// and the matching HTML text option then stays in force.
void LoadTextFile(Run& run, const char* name, std::optional<std::string>& text, const char*& htmlOption) {
    if (!name)
        return;
    sys::FileHandle file = sys::Open(name, sys::MODE_OLDFILE);
    if (!file)
        return;
    std::string buffer(kMaxHeadFootBytes, '\0');
    long n = sys::Read(*file, buffer.data(), kMaxHeadFootBytes);
    buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // The page text ends at the first NUL, as it did in the 4,096-byte buffer.
    std::size_t nul = buffer.find('\0');
    if (nul != std::string::npos)
        buffer.resize(nul);
    text = std::move(buffer);
    htmlOption = nullptr;
    WriteProgress(run, sys::Format("%s loaded ok\n", name));
    sys::Abandon(file);
}

/// The destination drawer, locked; null (after the message) when it cannot be
/// entered. Pages are opened inside it by its lock, so the process's current
/// directory is never changed and runs on other threads are not disturbed.
sys::LockHandle LockDrawer(Run& run) {
    sys::LockHandle drawer = sys::Lock(run.options.TO, sys::SHARED_LOCK);
    if (!drawer || !sys::CanEnter(*drawer)) {
        TellFailure(run, "**ERROR: Couldn't lock destination drawer.");
        return nullptr;
    }
    return drawer;
}

/// The input, the drawer and the two passes, each failure told; true when the
/// images and the closing line may follow. `drawer` keeps the drawer's lock.
bool ConvertGuide(Run& run, sys::LockHandle& drawer) {
    sys::FileHandle guide = run.options.FILE ? sys::Open(run.options.FILE, sys::MODE_OLDFILE) : nullptr;
    if (!guide) {
        TellFailure(run, sys::Format("**ERROR: couldn't open file %s!\n", run.options.FILE ? run.options.FILE : ""));
        return true;
    }
    if (run.options.TO) {
        drawer = LockDrawer(run);
        if (!drawer) {
            sys::Abandon(guide);
            return false;
        }
        run.drawer = drawer.get();
    }
    bool converted = false;
    if (!ScanGuide(*guide, run))
        TellFailure(run, "**ERROR: Scanning failed.");
    else if (sys::Seek(*guide, 0, sys::OFFSET_BEGINNING) < 0 || !WritePages(*guide, run))
        TellFailure(run, "**ERROR: Conversion failed.");
    else
        converted = true;
    sys::Abandon(guide);
    return converted;
}

}  // namespace

void WriteConsole(const Run& run, std::string_view text) {
    if (run.console.write)
        run.console.write(text);
    else
        sys::PutStr(text);
}

void WriteProgress(const Run& run, std::string_view text) {
    if (run.console.progress)
        WriteConsole(run, text);
}

bool BreakRequested(const Run& run) {
    if (run.console.breakRequested)
        return run.console.breakRequested();
    return (sys::SetSignal(0, sys::SIGBREAKF_CTRL_C) & sys::SIGBREAKF_CTRL_C) != 0;
}

void TellFailure(Run& run, const std::string& text) {
    ++run.messagesShown;
    if (run.console.message)
        run.console.message(text);
    else
        ShowMessage(text);
}

int ShowMessage(const std::string& text, const char* gadget) {
    return sys::EasyRequest("Quirlin", text.c_str(), gadget);
}

Outcome RunConversion(const OptionSet& options, const RunConsole& console) {
    Run run(options, console);

    WriteProgress(run, kProductLine);
    CopyTextLabels(run.options, run.textLabels);
    if (run.options.IMAGES)
        SubstituteImageLabels(run.options, run.imageLabels);
    // Single-file links point at anchors.
    if (run.options.SINGLEFILE)
        run.options.LINKADD = "#";
    LoadTextFile(run, run.options.HTMLHEADF, run.headText, run.options.HTMLHEAD);
    LoadTextFile(run, run.options.HTMLFOOTF, run.footText, run.options.HTMLFOOT);

    sys::LockHandle drawer;
    if (ConvertGuide(run, drawer)) {
        if (run.options.IMAGES) {
            WriteProgress(run, "Saving images\n");
            if (!SaveImages(run))
                TellFailure(run, "**ERROR: couldn't save image files");
        }
        WriteProgress(run, "All finished!\n");
    }
    std::fflush(stdout);
    return run.outcome();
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
