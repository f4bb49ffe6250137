#include "workbench/workbench_start.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "engine/conversion_run.h"
#include "engine/guide_reader.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "system/desktop_paths.h"
#include "system/dos_files.h"
#include "system/icon_store.h"
#include "system/text_compare.h"

namespace quirlin {

std::string ProgramIconPath;
std::string UserIconPath;

namespace {

// One copy per string tooltype: the option's slot points into it for as long as
// the window has not replaced the value, so it lives until the process ends.
std::array<std::unique_ptr<char[]>, kOptionSlotCount> toolTypeCopies;

// Program file names are far shorter; this only keeps an absurd one from
// making a path that no file system takes.
constexpr std::size_t kProgramIconPathSize = 4096;

// The input file that a named guide gives, owned here as the tooltype copies are.
std::string guideArgument;

constexpr std::string_view kIconSuffix = ".info";

bool EndsWithIconSuffix(const std::string& name) {
    return name.size() > kIconSuffix.size() &&
           sys::Strnicmp(name.c_str() + name.size() - kIconSuffix.size(), kIconSuffix.data(), kIconSuffix.size()) == 0;
}

bool Exists(const std::string& name) { return sys::Lock(name.c_str(), sys::SHARED_LOCK) != nullptr; }

/// Whether the file begins as every AmigaGuide document does.
bool IsAmigaGuide(const std::string& name) {
    sys::FileHandle file = sys::Open(name.c_str(), sys::MODE_OLDFILE);
    if (!file)
        return false;
    char head[10] = {};
    const long got = sys::Read(*file, head, 9);
    sys::Abandon(file);
    return IsGuideStart(head, got);
}

std::string BaseName(const std::string& name) { return name.substr(name.find_last_of('/') + 1); }

}  // namespace

void ReadToolTypes(const sys::WBArg& arg) {
    if (arg.name.empty())
        return;
    sys::DiskObjectHandle icon = sys::GetIconTags(arg.name.c_str(), true);
    if (!icon)
        return;
    const std::span<const OptionRow> table = OptionTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionRow& row = table[i];
        if (!row.hasToolType)
            continue;
        const char* value = sys::FindToolType(icon->toolTypes, row.keyword);
        if (!value)
            continue;
        if (row.flag) {
            options.*row.flag = 1;
            continue;
        }
        std::size_t size = std::strlen(value) + 1;
        std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
        if (!copy)
            continue;   // the option keeps its earlier value
        std::memcpy(copy.get(), value, size);
        options.*row.text = copy.get();
        toolTypeCopies[i] = std::move(copy);
    }
    sys::FreeDiskObject(icon);
}

void FreeToolTypeCopies() {
    const std::span<const OptionRow> table = OptionTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A slot that still shows a copy must not be left pointing at freed memory.
        if (toolTypeCopies[i] && options.*table[i].text == toolTypeCopies[i].get())
            options.*table[i].text = nullptr;
        toolTypeCopies[i].reset();
    }
}

void PrepareWorkbenchOptions(const sys::WBStartup& startup) {
    options.NOWARN = 1;
    SetLabelDefaults(options);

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


DesktopStart PrepareDesktopOptions(const std::string& programDrawer, const std::string& programName,
                                   const std::string& userIcon, const std::vector<std::string>& names) {
    DesktopStart start;
    sys::WBStartup startup;
    startup.args.push_back({programDrawer, programName});
    UserIconPath = userIcon;
    if (!userIcon.empty()) {
        const std::size_t slash = userIcon.find_last_of('/');
        startup.args.push_back({slash == std::string::npos ? "" : userIcon.substr(0, slash), BaseName(userIcon)});
    }
    std::vector<std::string> guides;
    for (const std::string& given : names) {
        std::string name = given;
        // "x.info" is what a file manager shows of a project icon; its settings
        // are those of "x".
        if (EndsWithIconSuffix(name) && !Exists(name + ".info") && Exists(name))
            name.resize(name.size() - kIconSuffix.size());
        const bool hasIcon = sys::GetIconTags(name.c_str(), true) != nullptr;
        if (hasIcon)
            start.project = BaseName(name);
        if (IsAmigaGuide(name))
            guides.push_back(name);
        else if (!hasIcon)
            start.notices.push_back(given + " has no icon, so no settings were read from it.");
        startup.args.push_back({"", name});
    }
    PrepareWorkbenchOptions(startup);
    if (!guides.empty()) {
        guideArgument = sys::FullPath(guides.back());
        options.FILE = guideArgument.c_str();
    }
    return start;
}

}  // namespace quirlin
