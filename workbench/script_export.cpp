#include "workbench/script_export.h"

#include <optional>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "system/dos_files.h"
#include "system/file_requester.h"
#include "workbench/icon_saving.h"

namespace quirlin {
namespace {

// One item of the command line, written only when its option is set.
struct ScriptItem {
    const char* keyword;
    long OptionSet::*flag;
    const char* OptionSet::*text;
};

constexpr ScriptItem Switch(const char* keyword, long OptionSet::*flag) { return {keyword, flag, nullptr}; }
constexpr ScriptItem Text(const char* keyword, const char* OptionSet::*text) { return {keyword, nullptr, text}; }

// SEARCHURL and SEARCH are left to the icon, which carries them; VERBATIM,
// NOWARN, HTMLHEAD and HTMLFOOT belong to a single run and are not saved.
constexpr ScriptItem kScriptItems[] = {
    Text("TO=", &OptionSet::TO),
    Text("HOMEURL=", &OptionSet::HOMEURL),
    Text("PREV=", &OptionSet::PREV),
    Text("NEXT=", &OptionSet::NEXT),
    Text("INDEX=", &OptionSet::INDEX),
    Text("TOC=", &OptionSet::TOC),
    Text("HELP=", &OptionSet::HELP),
    Text("RETRACE=", &OptionSet::RETRACE),
    Text("HOME=", &OptionSet::HOME),
    Text("BAR=", &OptionSet::BAR),
    Text("BODY=", &OptionSet::BODY),
    Text("HTMLHEADF=", &OptionSet::HTMLHEADF),
    Text("HTMLFOOTF=", &OptionSet::HTMLFOOTF),
    Text("CSS=", &OptionSet::CSS),
    Switch("NOHTML", &OptionSet::NOHTML),
    Switch("IMAGES", &OptionSet::IMAGES),
    Switch("FOOTER", &OptionSet::FOOTER),
    Text("LINKADD=", &OptionSet::LINKADD),
    Switch("NOLINKS", &OptionSet::NOLINKS),
    Switch("NOEMAIL", &OptionSet::NOEMAIL),
    Switch("MSDOS", &OptionSet::MSDOS),
    Switch("SINGLEFILE", &OptionSet::SINGLEFILE),
    Switch("NONAVBAR", &OptionSet::NONAVBAR),
    Switch("NOMOZNAV", &OptionSet::NOMOZNAV),
    Switch("SHOWALL", &OptionSet::SHOWALL),
    Switch("WORDWRAP", &OptionSet::WORDWRAP),
    Switch("SMARTWRAP", &OptionSet::SMARTWRAP),
    Switch("VARWIDTH", &OptionSet::VARWIDTH),
    Switch("NOAUTO", &OptionSet::NOAUTO),
};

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
    for (const ScriptItem& item : kScriptItems) {
        if (item.flag) {
            if (set.*item.flag)
                line += std::string(item.keyword) + " ";
        } else if (const char* value = set.*item.text) {
            line += item.keyword + QuoteForShell(value) + " ";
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
                    "so none was written.", "OK", 0);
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
                                         : "The chosen file name is too long, so no script was written.",
                    "OK", 0);
        return;
    }

    sys::FileHandle script = sys::Open(path.c_str(), sys::MODE_NEWFILE);
    if (!script) {
        ShowMessage(sys::Format("Couldn't create the script %s!", path.c_str()), "OK", 0);
        return;
    }
    bool written = sys::FPuts(*script, BuildScriptLine()) != -1;
    if (!sys::Close(script))
        written = false;
    if (!written) {
        ShowMessage(sys::Format("Couldn't write the script %s!", path.c_str()), "OK", 0);
        return;
    }
    SaveToolTypes(path.c_str(), false);
}

}  // namespace quirlin
