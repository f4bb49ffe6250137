#include "workbench/script_export.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "system/dos_files.h"
#include "system/file_requester.h"
#include "workbench/icon_saving.h"

namespace quirlin {
namespace {

constexpr std::size_t kScriptPathSize = 2048;

}  // namespace

std::string QuoteForShell(const char* text) {
    // Inside double quotes a POSIX shell still gives these four a meaning; with a
    // backslash before each, every byte reaches the program as it is.
    std::string quoted = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' || *p == '"' || *p == '$' || *p == '`')
            quoted += '\\';
        quoted += *p;
    }
    quoted += '"';
    return quoted;
}

std::string BuildScriptLine(const OptionSet& set) {
    std::string line = "quirlin " + QuoteForShell(set.FILE ? set.FILE : "") + " ";
    std::vector<const OptionRow*> items;
    for (const OptionRow& row : OptionTable())
        if (row.scriptRank > 0)
            items.push_back(&row);
    std::sort(items.begin(), items.end(), [](const OptionRow* a, const OptionRow* b) { return a->scriptRank < b->scriptRank; });
    for (const OptionRow* item : items) {
        if (item->flag) {
            if (set.*item->flag)
                line += std::string(item->keyword) + " ";
        } else if (const char* value = set.*item->text) {
            line += std::string(item->keyword) + "=" + QuoteForShell(value) + " ";
        }
    }
    line += '\n';
    return line;
}

std::string BuildScriptLine() { return BuildScriptLine(options); }

void ExportScript() {
    // The command needs its input file; a line without one could not run.
    if (!options.FILE) {
        ShowMessage("Choose the AmigaGuide file first: a script without it could not run, "
                    "so none was written.");
        return;
    }
    sys::FileRequest request;
    request.title = "Save As...";
    request.saveMode = true;
    std::optional<sys::FileChoice> choice = sys::AslRequest(request);
    if (!choice)
        return;
    std::string path = choice->drawer;
    if (choice->file.empty() || !sys::AddPart(path, choice->file, kScriptPathSize)) {
        ShowMessage(choice->file.empty() ? "No file name was chosen, so no script was written."
                                         : "The chosen file name is too long, so no script was written.");
        return;
    }

    sys::FileHandle script = sys::Open(path.c_str(), sys::MODE_NEWFILE);
    if (!script) {
        ShowMessage(sys::Format("Couldn't create the script %s!", path.c_str()));
        return;
    }
    bool written = sys::FPuts(*script, BuildScriptLine());
    if (!sys::Close(script))
        written = false;
    if (!written) {
        ShowMessage(sys::Format("Couldn't write the script %s!", path.c_str()));
        return;
    }
    SaveToolTypes(path.c_str(), false);
}

}  // namespace quirlin
