#include "workbench/workbench_start.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "system/dos_files.h"
#include "system/icon_store.h"

namespace quirlin {

std::string ProgramIconPath;
SettingsWindowFn RunSettingsWindowHook = nullptr;

namespace {

// The tooltypes in the order in which they are read. FIND and the template's
// other short forms are no tooltype names: icons are written with the long ones.
struct StringToolType {
    const char* name;
    const char* OptionSet::*slot;
};

constexpr StringToolType kStringToolTypes[] = {
    {"FILE", &OptionSet::FILE},         {"TO", &OptionSet::TO},
    {"HOMEURL", &OptionSet::HOMEURL},   {"SEARCHURL", &OptionSet::SEARCHURL},
    {"PREV", &OptionSet::PREV},         {"NEXT", &OptionSet::NEXT},
    {"INDEX", &OptionSet::INDEX},       {"TOC", &OptionSet::TOC},
    {"HELP", &OptionSet::HELP},         {"RETRACE", &OptionSet::RETRACE},
    {"HOME", &OptionSet::HOME},         {"SEARCH", &OptionSet::FIND},
    {"BAR", &OptionSet::BAR},           {"BODY", &OptionSet::BODY},
    {"HTMLHEADF", &OptionSet::HTMLHEADF}, {"HTMLFOOTF", &OptionSet::HTMLFOOTF},
    {"LINKADD", &OptionSet::LINKADD},   {"CSS", &OptionSet::CSS},
};

struct SwitchToolType {
    const char* name;
    long OptionSet::*slot;
};

constexpr SwitchToolType kSwitchToolTypes[] = {
    {"SINGLEFILE", &OptionSet::SINGLEFILE}, {"NOHTML", &OptionSet::NOHTML},
    {"IMAGES", &OptionSet::IMAGES},         {"FOOTER", &OptionSet::FOOTER},
    {"NOLINKS", &OptionSet::NOLINKS},       {"NOEMAIL", &OptionSet::NOEMAIL},
    {"MSDOS", &OptionSet::MSDOS},           {"NONAVBAR", &OptionSet::NONAVBAR},
    {"NOMOZNAV", &OptionSet::NOMOZNAV},     {"SHOWALL", &OptionSet::SHOWALL},
    {"VARWIDTH", &OptionSet::VARWIDTH},     {"NOAUTO", &OptionSet::NOAUTO},
    {"WORDWRAP", &OptionSet::WORDWRAP},     {"SMARTWRAP", &OptionSet::SMARTWRAP},
};

constexpr std::size_t kStringToolTypeCount = std::size(kStringToolTypes);

// One copy per string tooltype: the option's slot points into it for as long as
// the window has not replaced the value, so it lives until the process ends.
std::array<std::unique_ptr<char[]>, kStringToolTypeCount> toolTypeCopies;

// Program file names are far shorter; this only keeps an absurd one from
// making a path that no file system takes.
constexpr std::size_t kProgramIconPathSize = 4096;

}  // namespace

void ReadToolTypes(const sys::WBArg& arg) {
    if (arg.name.empty())
        return;
    sys::DiskObjectHandle icon = sys::GetIconTags(arg.name.c_str(), true);
    if (!icon)
        return;
    for (std::size_t i = 0; i < kStringToolTypeCount; ++i) {
        const char* value = sys::FindToolType(icon->toolTypes, kStringToolTypes[i].name);
        if (!value)
            continue;
        std::size_t size = std::strlen(value) + 1;
        std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
        if (!copy)
            continue;   // the option keeps its earlier value
        std::memcpy(copy.get(), value, size);
        options.*kStringToolTypes[i].slot = copy.get();
        toolTypeCopies[i] = std::move(copy);
    }
    for (const SwitchToolType& toolType : kSwitchToolTypes)
        if (sys::FindToolType(icon->toolTypes, toolType.name))
            options.*toolType.slot = 1;
    sys::FreeDiskObject(icon);
}

void FreeToolTypeCopies() {
    for (std::size_t i = 0; i < kStringToolTypeCount; ++i) {
        // A slot that still shows a copy must not be left pointing at freed memory.
        if (toolTypeCopies[i] && options.*kStringToolTypes[i].slot == toolTypeCopies[i].get())
            options.*kStringToolTypes[i].slot = nullptr;
        toolTypeCopies[i].reset();
    }
}

void PrepareWorkbenchOptions(const sys::WBStartup& startup) {
    options.NOWARN = 1;
    SetLabelDefaults(options);
    StartedFromWorkbench = true;
    ArgumentsReady = true;
    ExitCleanupHook = FreeToolTypeCopies;

    bool first = true;
    for (const sys::WBArg& arg : startup.args) {
        sys::LockHandle previous;
        bool entered = true;
        if (!arg.drawer.empty() && !arg.name.empty()) {
            sys::LockHandle drawer = sys::Lock(arg.drawer.c_str(), sys::SHARED_LOCK);
            previous = drawer ? sys::CurrentDir(*drawer) : nullptr;
            entered = previous != nullptr;
        }
        if (first) {
            ProgramIconPath = "PROGDIR:";
            if (arg.name.empty() || !sys::AddPart(ProgramIconPath, arg.name, kProgramIconPathSize))
                ProgramIconPath.clear();
            first = false;
        }
        // A name whose drawer cannot be entered would be looked up in the wrong
        // place, so such an argument gives no tooltypes.
        if (entered)
            ReadToolTypes(arg);
        if (previous)
            sys::CurrentDir(*previous);
    }
}

void WorkbenchStart(const sys::WBStartup& startup) {
    PrepareWorkbenchOptions(startup);
    if (RunSettingsWindowHook)
        RunSettingsWindowHook();
}

}  // namespace quirlin
