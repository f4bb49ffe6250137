#include "workbench/desktop_state.h"
#include "workbench/icon_saving.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "workbench/window_options.h"
#include "system/dos_files.h"
#include "system/icon_store.h"
#include "system/program_dir.h"

namespace quirlin {
namespace {

// The default tool of a project icon: the command, found on the search path.
constexpr const char* kDefaultTool = "quirlin";

std::string ToolTypeEntry(const OptionRow& row, const OptionSet& set) {
    std::string name = row.toolType;
    if (row.flag)
        return set.*row.flag ? name : "(" + name + ")";
    const char* value = set.*row.text;
    // A value is stored whole, however long: a cut one would change the setting.
    return value ? name + "=" + value : "(" + name + "=)";
}

}  // namespace

std::vector<std::string> BuildToolTypes(const OptionSet& set, bool programIcon) {
    std::vector<const WindowOptionRow*> saved;
    for (const WindowOptionRow& row : WindowOptionTable())
        if (row.icon == IconUse::Always || (row.icon == IconUse::ProjectOnly && !programIcon))
            saved.push_back(&row);
    std::sort(saved.begin(), saved.end(),
              [](const WindowOptionRow* a, const WindowOptionRow* b) { return a->iconRank < b->iconRank; });
    std::vector<std::string> entries;
    for (const WindowOptionRow* row : saved)
        entries.push_back(ToolTypeEntry(OptionRowOf(*row), set));
    return entries;
}

bool SaveToolTypes(const char* name, bool programIcon) {
    if (!name || !*name) {
        ShowMessage("Couldn't save the settings: there is no file to give the icon to.");
        return false;
    }
    std::string shownName = sys::ExpandProgDir(name);
    // An icon made afresh for the program is a tool icon, as Workbench gives a
    // program, not the default project icon that a document without one gets.
    const bool fresh = !sys::Lock((shownName + ".info").c_str(), sys::SHARED_LOCK);
    sys::DiskObjectHandle icon = sys::GetIconTags(name, false);
    if (!icon) {
        ShowMessage(sys::Format("Couldn't save the settings: %s.info is not an icon that can be "
                                "read, so it was left as it was.", shownName.c_str()));
        return false;
    }
    icon->toolTypes = BuildToolTypes(Desk().options, programIcon);
    if (!programIcon) {
        icon->defaultTool = kDefaultTool;
        icon->type = sys::WBPROJECT;
    } else if (fresh) {
        icon->type = sys::WBTOOL;
        icon->defaultTool = shownName.substr(shownName.find_last_of('/') + 1);
    }
    std::string why;
    bool written = sys::PutIconTags(name, *icon, &why);
    if (!written)
        ShowMessage(sys::Format("Couldn't write the icon of %s!\n%s", shownName.c_str(), why.c_str()));
    sys::FreeDiskObject(icon);
    return written;
}

}  // namespace quirlin
