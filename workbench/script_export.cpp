#include "workbench/desktop_state.h"
#include "workbench/script_export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "workbench/window_options.h"
#include "system/desktop_paths.h"
#include "system/dos_files.h"
#include "system/file_requester.h"
#include "system/program_dir.h"
#include "workbench/icon_saving.h"

namespace quirlin {
namespace {

constexpr std::size_t kScriptPathSize = 2048;
constexpr const char* kCommandName = "quirlin";

/// A command path as the shell reads it: bare when it holds only characters
/// that mean nothing to the shell, else quoted.
std::string QuoteCommandForShell(const std::string& path) {
    for (char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',';
        if (!plain)
            return QuoteForShell(path.c_str());
    }
    return path;
}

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

std::string BuildScriptLine(const OptionSet& set, const std::string& command) {
    std::string line = command + " ";
    std::vector<const WindowOptionRow*> ranked;
    for (const WindowOptionRow& row : WindowOptionTable())
        if (row.scriptRank >= 0)
            ranked.push_back(&row);
    std::sort(ranked.begin(), ranked.end(),
              [](const WindowOptionRow* a, const WindowOptionRow* b) { return a->scriptRank < b->scriptRank; });
    for (const WindowOptionRow* rank : ranked) {
        const OptionRow* item = &OptionRowOf(*rank);
        if (item->flag) {
            if (set.*item->flag)
                line += std::string(item->keyword) + " ";
        } else if (const char* value = set.*item->text; value || item->kind == OptionKind::Required) {
            // The input file goes by its keyword too: a name such as "Help" or
            // "TO=x" would otherwise be read as the keyword it looks like.
            line += std::string(item->keyword) + "=" + QuoteForShell(value ? value : "") + " ";
        }
    }
    line += '\n';
    return line;
}

std::string BuildScript(const OptionSet& set, const std::string& command) {
    return "#!/bin/sh\n" + BuildScriptLine(set, command);
}

std::string ScriptCommand() {
    // The conversion that Convert makes is the one of the command beside the
    // window's program; the script names it bare only when the search path
    // leads to that very file.
    const std::string beside = sys::ProgramDirectory() + "/" + kCommandName;
    if (!sys::IsExecutableFile(beside))
        return kCommandName;
    const std::string onPath = sys::FindOnPath(kCommandName);
    if (!onPath.empty() && sys::SameFile(onPath, beside))
        return kCommandName;
    return QuoteCommandForShell(beside);
}

std::string BuildScriptLine() { return BuildScriptLine(Desk().options, kCommandName); }

bool ExportScript(std::string* savedPath) {
    // The command needs its input file; a line without one could not run.
    if (!Desk().options.FILE) {
        ShowMessage("Choose the AmigaGuide file first: a script without it could not run, "
                    "so none was written.");
        return false;
    }
    sys::FileRequest request;
    request.title = "Save As...";
    request.saveMode = true;
    std::optional<sys::FileChoice> choice = sys::AslRequest(request);
    if (!choice)
        return false;
    std::string path = choice->drawer;
    if (choice->file.empty() || !sys::AddPart(path, choice->file, kScriptPathSize)) {
        ShowMessage(choice->file.empty() ? "No file name was chosen, so no script was written."
                                         : "The chosen file name is too long, so no script was written.");
        return false;
    }

    sys::FileHandle script = sys::Open(path.c_str(), sys::MODE_NEWFILE);
    if (!script) {
        const int error = errno;
        ShowMessage("Couldn't create the script " + path + ": " + std::strerror(error) + ".");
        return false;
    }
    bool written = sys::FPuts(*script, BuildScript(Desk().options, ScriptCommand()));
    if (!sys::Close(script))
        written = false;
    if (!written) {
        ShowMessage(sys::Format("Couldn't write the script %s!", path.c_str()));
        return false;
    }
    std::string why;
    if (!sys::MakeExecutable(path, &why))
        ShowMessage(sys::Format("Couldn't make the script %s executable!\n%s", path.c_str(), why.c_str()));
    (void)SaveToolTypes(path.c_str(), false);   // it tells its own failure; the script stands
    if (savedPath)
        *savedPath = path;
    return true;
}

}  // namespace quirlin
