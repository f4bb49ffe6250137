#include "engine/conversion_run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/guide_scanner.h"
#include "engine/navigation_images.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "engine/page_writer.h"
#include "system/dos_files.h"
#include "system/read_args.h"
#include "system/requester.h"

namespace quirlin {

bool StartedFromWorkbench = false;
bool ArgumentsReady = false;
std::string MessageBuffer;
std::string* HeadFileText = nullptr;
std::string* FootFileText = nullptr;
int MessagesShown = 0;
bool UsagePrinted = false;
WorkbenchStartFn WorkbenchStartHook = nullptr;
ExitCleanupFn ExitCleanupHook = nullptr;

namespace {

constexpr long kMaxHeadFootBytes = 4095;

void ConsoleLine(const std::string& text) {
    if (!StartedFromWorkbench)
        sys::PutStr(text);
}

void ShowError(const std::string& text) { ShowMessage(text, "OK", 0); }

/// Loads a head or foot file. A file that does not open is passed over silently,
/// and the matching HTML text option then stays in force.
void LoadTextFile(const char* name, std::unique_ptr<std::string>& buffer, std::string*& reference,
                  const char*& htmlOption) {
    if (!name)
        return;
    sys::FileHandle file = sys::Open(name, sys::MODE_OLDFILE);
    if (!file)
        return;
    buffer = std::make_unique<std::string>(kMaxHeadFootBytes, '\0');
    long n = sys::Read(*file, buffer->data(), kMaxHeadFootBytes);
    buffer->resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // The page text ends at the first NUL, as it did in the 4,096-byte buffer.
    std::size_t nul = buffer->find('\0');
    if (nul != std::string::npos)
        buffer->resize(nul);
    reference = buffer.get();
    htmlOption = nullptr;
    ConsoleLine(sys::Format("%s loaded ok\n", name));
    sys::Close(file);
}

std::unique_ptr<sys::RDArgs> ParseCommandLine(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc && argv; ++i)
        args.emplace_back(argv[i]);
    return ParseArguments(options, args);
}

}  // namespace

int ShowMessage(const std::string& text, const char* gadget, int exitCode) {
    ++MessagesShown;
    int answer = sys::EasyRequest("Quirlin", text.c_str(), gadget);
    if (exitCode != 0)
        FatalExit(exitCode);
    return answer;
}

void FatalExit(int exitCode) {
    if (ExitCleanupHook)
        ExitCleanupHook();
    std::fflush(stdout);
    std::exit(exitCode);
}

int RunConversion(int argc, char** argv, const sys::WBStartup* startup) {
    if (argc == 0) {
        if (WorkbenchStartHook && startup)
            WorkbenchStartHook(*startup);
        return 0;
    }

    // 1. An empty node list; the document-wide targets start afresh too, so a
    //    second document never inherits the first one's.
    sys::NewList(NodeList);
    GuideIndexName.clear();
    GuideHelpName.clear();

    // 2. The command line (shell start only).
    std::unique_ptr<sys::RDArgs> parsed;
    if (!StartedFromWorkbench) {
        // A shell start runs once in its process, so it begins with the option
        // set of a new process.
        UsagePrinted = false;
        options = OptionSet{};
        SetLabelDefaults(options);
        parsed = ParseCommandLine(argc, argv);
        if (parsed)
            ArgumentsReady = true;
    }

    // 3.
    if (!ArgumentsReady) {
        WriteUsage();
        UsagePrinted = true;
        return 0;
    }

    // 4.-5.
    ConsoleLine(kProductLine);
    CopyTextLabels(options, TextLabels);

    // 6. Image labels (their strings live until the end of the run).
    ImageLabelSet imageLabels;
    if (options.IMAGES)
        SubstituteImageLabels(options, imageLabels);

    // 7. Single-file links point at anchors.
    const char* savedLinkAdd = options.LINKADD;
    if (options.SINGLEFILE)
        options.LINKADD = "#";

    // 8.-9. Head and foot files.
    std::unique_ptr<std::string> headText, footText;
    LoadTextFile(options.HTMLHEADF, headText, HeadFileText, options.HTMLHEAD);
    LoadTextFile(options.HTMLFOOTF, footText, FootFileText, options.HTMLFOOT);

    sys::LockHandle drawer, previousDir;
    bool imagesWanted = false;

    // 10. The input.
    sys::FileHandle guide = options.FILE ? sys::Open(options.FILE, sys::MODE_OLDFILE) : nullptr;
    if (!guide) {
        MessageBuffer = sys::Format("**ERROR: couldn't open file %s!\n", options.FILE ? options.FILE : "");
        ShowError(MessageBuffer);
        imagesWanted = true;
    } else {
        // 11. The destination drawer.
        bool entered = true;
        if (options.TO) {
            drawer = sys::Lock(options.TO, sys::SHARED_LOCK);
            if (drawer)
                previousDir = sys::CurrentDir(*drawer);
            if (!drawer || !previousDir) {
                ShowError("**ERROR: Couldn't lock destination drawer.");
                sys::UnLock(drawer);
                entered = false;
            }
        }
        if (entered) {
            // 12.-14. The two passes.
            if (!ScanGuide(*guide)) {
                ShowError("**ERROR: Scanning failed.");
            } else if (sys::Seek(*guide, 0, sys::OFFSET_BEGINNING) < 0 || !WritePages(*guide)) {
                ShowError("**ERROR: Conversion failed.");
            } else {
                imagesWanted = true;
            }
        }
        sys::Close(guide);
    }

    if (imagesWanted) {
        // 15.-16.
        if (options.IMAGES) {
            ConsoleLine("Saving images\n");
            if (!SaveImages())
                ShowError("**ERROR: couldn't save image files");
        }
        ConsoleLine("All finished!\n");
    }

    // 17. Clean-up.
    if (options.SINGLEFILE)
        options.LINKADD = savedLinkAdd;
    sys::NewList(NodeList);
    HeadFileText = nullptr;
    FootFileText = nullptr;
    if (previousDir) {
        sys::CurrentDir(*previousDir);
        sys::UnLock(previousDir);
        sys::UnLock(drawer);
    }
    if (!StartedFromWorkbench) {
        // The text slots refer into the parse record and the image labels, both
        // gone now: clear them rather than leave them stale.
        sys::FreeArgs(parsed);
        for (const OptionRow& row : OptionTable())
            if (row.text)
                options.*row.text = nullptr;
        TextLabels = {};
        ArgumentsReady = false;
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace quirlin
