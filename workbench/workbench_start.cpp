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
#include "system/program_dir.h"
#include "system/text_compare.h"
#include "workbench/desktop_state.h"

namespace quirlin {


namespace {


// Program file names are far shorter; this only keeps an absurd one from
// making a path that no file system takes.
constexpr std::size_t kProgramIconPathSize = 4096;


constexpr std::string_view kIconSuffix = ".info";

bool EndsWithIconSuffix(const std::string& name) {
    // The strict comparison keeps a bare ".info" from being cut to an empty name; "a.info" has 6
    // characters, so the comparison starts at offset 1.
    return name.size() > kIconSuffix.size() &&
           sys::Strnicmp(name.c_str() + name.size() - kIconSuffix.size(), kIconSuffix.data(), kIconSuffix.size()) == 0;
}

// Any reason for failing to get the lock counts as absent.
bool Exists(const std::string& name) { return sys::Lock(name.c_str(), sys::SHARED_LOCK) != nullptr; }

}  // namespace

bool IsAmigaGuideFile(const std::string& name) {
    sys::FileHandle file = sys::Open(name.c_str(), sys::MODE_OLDFILE);
    if (!file)
        return false;
    char head[kGuideStartBytes] = {};
    const long got = sys::Read(*file, head, kGuideStartBytes);
    sys::Abandon(file);
    return IsGuideStart(head, got);
}

namespace {

std::string BaseName(const std::string& name) { return name.substr(name.find_last_of('/') + 1); }

}  // namespace

void ReadToolTypes(const sys::WBArg& arg, std::array<bool, kOptionSlotCount>* set) {
    if (arg.name.empty())
        return;
    sys::DiskObjectHandle icon = sys::GetIconTags(arg.name.c_str(), true);
    if (!icon)
        return;
    const std::span<const OptionRow> table = OptionTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionRow& row = table[i];
        if (!row.toolType)
            continue;
        const char* value = sys::FindToolType(icon->toolTypes, row.toolType);
        if (!value)
            continue;
        if (set)
            (*set)[i] = true;
        // For a switch the mere presence of the tooltype counts; its value is ignored, and no icon
        // can set a switch back to 0.
        if (row.flag) {
            Desk().options.*row.flag = 1;
            continue;
        }
        // The value belongs to the icon, which is freed below, so the option needs a copy of its
        // own.
        std::size_t size = std::strlen(value) + 1;
        std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
        if (!copy)
            continue;   // the option keeps its earlier value
        std::memcpy(copy.get(), value, size);
        // The option is pointed at the new copy first, because the next assignment frees the copy
        // that an earlier icon left in this slot.
        Desk().options.*row.text = copy.get();
        Desk().toolTypeCopies[i] = std::move(copy);
    }
    sys::FreeDiskObject(icon);
}

// Only text options ever get a copy, so testing the copy first also keeps the null text member of
// a switch row from being followed. An option that has since been pointed elsewhere, as FILE is
// for a guide, keeps its value.
void FreeToolTypeCopies() {
    const std::span<const OptionRow> table = OptionTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A slot that still shows a copy must not be left pointing at freed memory.
        if (Desk().toolTypeCopies[i] && Desk().options.*table[i].text == Desk().toolTypeCopies[i].get())
            Desk().options.*table[i].text = nullptr;
        Desk().toolTypeCopies[i].reset();
    }
}

// The first argument must be the program itself, since its name alone forms the program icon path.
void PrepareWorkbenchOptions(const sys::WBStartup& startup) {
    Desk().options.NOWARN = 1;
    SetLabelDefaults(Desk().options);

    bool first = true;
    for (const sys::WBArg& arg : startup.args) {
        sys::LockHandle previous;
        bool entered = true;
        if (!arg.drawer.empty() && !arg.name.empty()) {
            // Icons are looked up by bare name, so the drawer has to be the current directory
            // while they are read. Without a drawer the lookup stays in the present one.
            sys::LockHandle drawer = sys::Lock(arg.drawer.c_str(), sys::SHARED_LOCK);
            previous = drawer ? sys::CurrentDir(*drawer) : nullptr;
            entered = previous != nullptr;
        }
        if (first) {
            Desk().programIconPath = "PROGDIR:";
            // A name "Tool" gives "PROGDIR:Tool"; an empty path means that there is no usable one.
            if (arg.name.empty() || !sys::AddPart(Desk().programIconPath, arg.name, kProgramIconPathSize))
                Desk().programIconPath.clear();
            first = false;
        }
        // A name whose drawer cannot be entered would be looked up in the wrong
        // place, so such an argument gives no tooltypes.
        if (entered)
            ReadToolTypes(arg);
        if (previous)
            (void)sys::CurrentDir(*previous);   // back where we were; the lock it returns is released
    }
}


std::string SharedDefaultsDrawer(const std::string& programDrawer) {
    const std::string etc = sys::InstalledConfigDirectory(programDrawer);
    return etc.empty() ? programDrawer : etc + "/quirlin";
}

DesktopStart PrepareDesktopOptions(const std::string& programDrawer, const std::string& programName,
                                   const std::string& userIcon, const std::vector<std::string>& names) {
    DesktopStart start;
    sys::WBStartup startup;
    startup.args.push_back({programDrawer, programName});
    Desk().userIconPath = userIcon;
    if (!userIcon.empty()) {
        const std::size_t slash = userIcon.find_last_of('/');
        startup.args.push_back({slash == std::string::npos ? "" : userIcon.substr(0, slash), BaseName(userIcon)});
    }
    std::vector<std::string> guides;
    std::vector<std::string> named;
    for (const std::string& given : names) {
        std::string name = given;
        // "x.info" is what a file manager shows of a project icon; its settings
        // are those of "x".
        if (EndsWithIconSuffix(name) && !Exists(name + ".info") && Exists(name))
            name.resize(name.size() - kIconSuffix.size());
        const bool hasIcon = sys::GetIconTags(name.c_str(), true) != nullptr;
        if (hasIcon)
            start.project = BaseName(name);
        // A file that cannot be read may well be the guide it was named for
        // (a file manager hands over the guide): it is the input file, and the
        // user is told why it cannot be converted, as if it had been typed in.
        const std::string unreadable = hasIcon || !sys::IsPlainFile(name) ? std::string() : sys::WhyNotReadable(name);
        if (IsAmigaGuideFile(name)) {
            guides.push_back(name);
        } else if (!unreadable.empty()) {
            guides.push_back(name);
            start.failures.push_back("The guide " + sys::FullPath(name) + " cannot be read: " + unreadable + ".");
        } else if (!hasIcon) {
            start.notices.push_back(given + " has no icon, so no settings were read from it.");
        }
        named.push_back(name);
    }
    PrepareWorkbenchOptions(startup);
    for (const std::string& name : named) {
        std::array<bool, kOptionSlotCount> set{};
        ReadToolTypes({"", name}, &set);
        for (std::size_t i = 0; i < set.size(); ++i)
            if (set[i]) {
                start.fromGuideIcon[i] = true;
                start.guideIcon = BaseName(name) + ".info";
            }
    }
    const std::span<const OptionRow> table = OptionTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (start.fromGuideIcon[i] && table[i].text && Desk().options.*table[i].text)
            start.guideIconValues[i] = Desk().options.*table[i].text;
    if (!guides.empty()) {
        Desk().guideArgument = sys::FullPath(guides.back());
        Desk().options.FILE = Desk().guideArgument.c_str();
    }
    return start;
}

}  // namespace quirlin
