#include "workbench/icon_saving.h"

#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "system/dos_files.h"
#include "system/icon_store.h"
#include "system/program_dir.h"

namespace quirlin {
namespace {

// One entry of the saved tooltypes: a switch (`flag`) or a text option (`text`).
struct SavedToolType {
    const char* name;
    long OptionSet::*flag;
    const char* OptionSet::*text;
};

constexpr SavedToolType Switch(const char* name, long OptionSet::*flag) { return {name, flag, nullptr}; }
constexpr SavedToolType Text(const char* name, const char* OptionSet::*text) { return {name, nullptr, text}; }

// The order in which the entries are written. TO and FILE, the last two, belong
// to a project only: the program's own icon would otherwise pin every later
// start to one document.
constexpr SavedToolType kSavedToolTypes[] = {
    Switch("SMARTWRAP", &OptionSet::SMARTWRAP), Switch("WORDWRAP", &OptionSet::WORDWRAP),
    Switch("NOAUTO", &OptionSet::NOAUTO),       Switch("VARWIDTH", &OptionSet::VARWIDTH),
    Switch("SHOWALL", &OptionSet::SHOWALL),     Switch("NOMOZNAV", &OptionSet::NOMOZNAV),
    Switch("NONAVBAR", &OptionSet::NONAVBAR),   Switch("MSDOS", &OptionSet::MSDOS),
    Switch("NOEMAIL", &OptionSet::NOEMAIL),     Switch("NOLINKS", &OptionSet::NOLINKS),
    Switch("FOOTER", &OptionSet::FOOTER),       Switch("IMAGES", &OptionSet::IMAGES),
    Text("CSS", &OptionSet::CSS),               Text("HTMLFOOTF", &OptionSet::HTMLFOOTF),
    Text("HTMLHEADF", &OptionSet::HTMLHEADF),   Text("BODY", &OptionSet::BODY),
    Text("BAR", &OptionSet::BAR),               Text("SEARCH", &OptionSet::FIND),
    Text("HOME", &OptionSet::HOME),             Text("RETRACE", &OptionSet::RETRACE),
    Text("HELP", &OptionSet::HELP),             Text("TOC", &OptionSet::TOC),
    Text("INDEX", &OptionSet::INDEX),           Text("NEXT", &OptionSet::NEXT),
    Text("PREV", &OptionSet::PREV),             Text("SEARCHURL", &OptionSet::SEARCHURL),
    Text("HOMEURL", &OptionSet::HOMEURL),       Text("LINKADD", &OptionSet::LINKADD),
    Switch("NOHTML", &OptionSet::NOHTML),       Switch("SINGLEFILE", &OptionSet::SINGLEFILE),
    Text("TO", &OptionSet::TO),                 Text("FILE", &OptionSet::FILE),
};

constexpr std::size_t kProjectOnlyEntries = 2;

// The default tool of a project icon: the command, found on the search path.
constexpr const char* kDefaultTool = "quirlin";

std::string ToolTypeEntry(const SavedToolType& entry, const OptionSet& set) {
    std::string name = entry.name;
    if (entry.flag)
        return set.*entry.flag ? name : "(" + name + ")";
    const char* value = set.*entry.text;
    // A value is stored whole, however long: a cut one would change the setting.
    return value ? name + "=" + value : "(" + name + "=)";
}

}  // namespace

std::vector<std::string> BuildToolTypes(const OptionSet& set, bool programIcon) {
    std::vector<std::string> entries;
    std::size_t count = std::size(kSavedToolTypes) - (programIcon ? kProjectOnlyEntries : 0);
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(ToolTypeEntry(kSavedToolTypes[i], set));
    return entries;
}

bool SaveToolTypes(const char* name, bool programIcon) {
    if (!name || !*name) {
        ShowMessage("Couldn't save the settings: there is no file to give the icon to.", "OK", 0);
        return false;
    }
    std::string shownName = sys::ExpandProgDir(name);
    sys::DiskObjectHandle icon = sys::GetIconTags(name, false);
    if (!icon) {
        ShowMessage(sys::Format("Couldn't save the settings: %s.info is not an icon that can be "
                                "read, so it was left as it was.", shownName.c_str()),
                    "OK", 0);
        return false;
    }
    icon->toolTypes = BuildToolTypes(options, programIcon);
    if (!programIcon) {
        icon->defaultTool = kDefaultTool;
        icon->type = sys::WBPROJECT;
    }
    std::string why;
    bool written = sys::PutIconTags(name, *icon, &why);
    if (!written)
        ShowMessage(sys::Format("Couldn't write the icon of %s!\n%s", shownName.c_str(), why.c_str()), "OK", 0);
    sys::FreeDiskObject(icon);
    return written;
}

}  // namespace quirlin
