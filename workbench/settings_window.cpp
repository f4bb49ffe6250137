#include "workbench/settings_window.h"

#include <cstdio>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/page_head.h"
#include "system/desktop_paths.h"
#include "system/dos_files.h"
#include "system/file_requester.h"
#include "system/requester.h"
#include "workbench/icon_saving.h"
#include "workbench/script_export.h"
#include "workbench/workbench_start.h"

namespace quirlin {

std::array<GadgetState, kGadgetCount> SettingsGadgets;
SettingsWindowState SettingsWindow;

namespace {

using OS = OptionSet;
using K = GadgetKind;
using P = GadgetPlace;
using G = GadgetId;

constexpr ChooserEntry kWrapModes[] = {
    {"Auto", {0, 0, 0}}, {"Wordwrap", {1, 0, 1}}, {"Smartwrap", {0, 1, 1}}, {"None", {0, 0, 1}}};
constexpr ChooserEntry kNavBars[] = {{"Header", {0, 0, 0}}, {"Both", {1, 0, 0}}, {"None", {0, 1, 0}}};
constexpr ChooserEntry kButtonStyles[] = {{"Text", {0, 0, 0}}, {"Images", {1, 0, 0}}};
constexpr ChooserEntry kLinkModes[] = {
    {"Convert All", {0, 0, 0}}, {"Not Email", {0, 1, 0}}, {"Email Only", {1, 0, 0}}, {"None", {1, 1, 0}}};

constexpr const char* kGuidePattern = "#?.guide";
constexpr const char* kHtmlPattern = "#?.(s|%)htm(l|%)";

// In layout order: the button row, the Convert page top to bottom, then the
// Options page's left and right columns.
const GadgetBinding kLaidOutGadgets[] = {
    {.id = G::Convert, .kind = K::Button, .place = P::ButtonRow, .label = "_Convert"},

    {.id = G::InputFile, .kind = K::File, .place = P::ConvertPage, .label = "_Input File", .pattern = kGuidePattern, .patternName = "AmigaGuide documents"},
    {.id = G::OutputPath, .kind = K::Drawer, .place = P::ConvertPage, .label = "_Output Path"},
    {.id = G::HomeUrl, .kind = K::Text, .place = P::ConvertPage, .label = "_Home URL"},
    {.id = G::SearchUrl, .kind = K::Text, .place = P::ConvertPage, .label = "_Search URL"},
    {.id = G::CssUrl, .kind = K::Text, .place = P::ConvertPage, .label = "CSS _URL"},
    {.id = G::LinkPrefix, .kind = K::Text, .place = P::ConvertPage, .label = "_Link Prefix"},
    {.id = G::Body, .kind = K::Text, .place = P::ConvertPage, .label = "_Body"},
    {.id = G::HtmlHeader, .kind = K::File, .place = P::ConvertPage, .label = "HTML H_eader", .pattern = kHtmlPattern, .patternName = "HTML files", .emptyIsAbsent = true},
    {.id = G::HtmlFooter, .kind = K::File, .place = P::ConvertPage, .label = "HTML _Footer", .pattern = kHtmlPattern, .patternName = "HTML files", .emptyIsAbsent = true},

    {.id = G::WrapMode, .kind = K::Chooser, .place = P::OptionsLeft, .label = "_Wrap mode",
     .switches = {&OS::WORDWRAP, &OS::SMARTWRAP, &OS::NOAUTO}, .entries = kWrapModes,
     .dependent = G::VarWidth, .disablingCode = 3},
    {.id = G::NavBar, .kind = K::Chooser, .place = P::OptionsLeft, .label = "_Nav bar",
     .switches = {&OS::FOOTER, &OS::NONAVBAR, nullptr}, .entries = kNavBars,
     .dependent = G::Style, .disablingCode = 2},
    {.id = G::Style, .kind = K::Chooser, .place = P::OptionsLeft, .label = "_Style",
     .switches = {&OS::IMAGES, nullptr, nullptr}, .entries = kButtonStyles},
    {.id = G::Links, .kind = K::Chooser, .place = P::OptionsLeft, .label = "_Links",
     .switches = {&OS::NOLINKS, &OS::NOEMAIL, nullptr}, .entries = kLinkModes},
    {.id = G::Previous, .kind = K::Text, .place = P::OptionsLeft, .label = "_Previous"},
    {.id = G::Next, .kind = K::Text, .place = P::OptionsLeft, .label = "Nex_t"},
    {.id = G::Index, .kind = K::Text, .place = P::OptionsLeft, .label = "Inde_x"},
    {.id = G::Contents, .kind = K::Text, .place = P::OptionsLeft, .label = "C_ontents"},
    {.id = G::Help, .kind = K::Text, .place = P::OptionsLeft, .label = "H_elp"},

    {.id = G::VarWidth, .kind = K::Checkbox, .place = P::OptionsRight, .label = "_Variable Width Font"},
    {.id = G::MozNav, .kind = K::InvertedCheckbox, .place = P::OptionsRight, .label = "_Mozilla Site Navigation Bar"},
    {.id = G::ShowAll, .kind = K::Checkbox, .place = P::OptionsRight, .label = "Consistent _Across Pages"},
    {.id = G::MsDos, .kind = K::Checkbox, .place = P::OptionsRight, .label = "MS-_DOS Compatible Filenames"},
    {.id = G::NoHtml, .kind = K::Checkbox, .place = P::OptionsRight, .label = "Do Not Generate HTML _Headers"},
    {.id = G::SingleFile, .kind = K::Checkbox, .place = P::OptionsRight, .label = "S_ingle HTML File", .dependent = G::LinkPrefix, .disablingCode = 1},
    {.id = G::Retrace, .kind = K::Text, .place = P::OptionsRight, .label = "_Retrace"},
    {.id = G::Home, .kind = K::Text, .place = P::OptionsRight, .label = "H_ome"},
    {.id = G::Search, .kind = K::Text, .place = P::OptionsRight, .label = "S_earch"},
    {.id = G::Bar, .kind = K::Bar, .place = P::OptionsRight, .label = "_Bar"},
    {.id = G::FullFormat, .kind = K::Checkbox, .place = P::OptionsRight, .label = "Full Ami_gaGuide Format"},
    {.id = G::CharSet, .kind = K::Text, .place = P::OptionsRight, .label = "Character Se_t"},
};

// The slot each field or check box shows comes from the option table.
std::vector<GadgetBinding> BuildGadgetBindings() {
    std::vector<GadgetBinding> bindings(std::begin(kLaidOutGadgets), std::end(kLaidOutGadgets));
    for (GadgetBinding& binding : bindings) {
        if (binding.kind == K::Button || binding.kind == K::Chooser)
            continue;
        const OptionRow* row = OptionOfGadget(binding.id);
        binding.text = row ? row->text : nullptr;
        binding.flag = row ? row->flag : nullptr;
    }
    return bindings;
}

const std::vector<GadgetBinding>& Bindings() {
    static const std::vector<GadgetBinding> bindings = BuildGadgetBindings();
    return bindings;
}

// The keys are those a Linux desktop gives these commands; Ctrl+A stays with
// the text fields, which select all with it.
constexpr MenuEntry kSettingsMenu[] = {
    {MenuEntryType::Title, "_Project", nullptr},
    {MenuEntryType::Item, "_Save As...", "Ctrl+Shift+S"},
    {MenuEntryType::Separator, nullptr, nullptr},
    {MenuEntryType::Item, "_About...", nullptr},
    {MenuEntryType::Separator, nullptr, nullptr},
    {MenuEntryType::Item, "_Quit", "Ctrl+Q"},
    {MenuEntryType::Title, "_Settings", nullptr},
    {MenuEntryType::Item, "Save As _Defaults", "Ctrl+D"},
    {MenuEntryType::Title, "_Help", nullptr},
    {MenuEntryType::Item, "_About Quirlin...", "F1"},
};

// The longest full path a file gadget takes from its requester.
constexpr std::size_t kFullPathSize = 4096;

void ShowBusyPointer(bool delayed) {
    if (SettingsWindow.windowOpen && SettingsWindow.frontEnd.showBusyPointer)
        SettingsWindow.frontEnd.showBusyPointer(delayed);
}

void ShowNormalPointer() {
    if (SettingsWindow.windowOpen && SettingsWindow.frontEnd.showNormalPointer)
        SettingsWindow.frontEnd.showNormalPointer();
}

void RefreshGadget(GadgetId id) {
    if (SettingsWindow.windowOpen && SettingsWindow.frontEnd.refreshGadget)
        SettingsWindow.frontEnd.refreshGadget(id);
}

void RefreshStatus() {
    if (SettingsWindow.frontEnd.refreshStatus)
        SettingsWindow.frontEnd.refreshStatus();
}

void SetStatus(std::string text) {
    SettingsWindow.status = std::move(text);
    RefreshStatus();
}

void SetDependent(const GadgetBinding& binding, long code) {
    if (binding.dependent == GadgetId::Root)
        return;
    SettingsGadgets[Index(binding.dependent)].disabled = code == binding.disablingCode;
    RefreshGadget(binding.dependent);
}

/// The drawer and the file name of a full path, for the requester to start in.
void SplitPath(const std::string& path, std::string& drawer, std::string& file) {
    std::size_t cut = path.find_last_of("/:");
    if (cut == std::string::npos) {
        drawer.clear();
        file = path;
        return;
    }
    // Keep the "/" of the root and the ":" of a device in the drawer.
    std::size_t drawerLength = (path[cut] == ':' || cut == 0) ? cut + 1 : cut;
    drawer = path.substr(0, drawerLength);
    file = path.substr(cut + 1);
}

void RequestFile(const GadgetBinding& binding) {
    GadgetState& state = SettingsGadgets[Index(binding.id)];
    sys::FileRequest request;
    request.title = "Quirlin";
    if (binding.kind == GadgetKind::Drawer) {
        request.initialDrawer = state.text;
        request.saveMode = true;
        request.drawersOnly = true;
    } else {
        SplitPath(state.text, request.initialDrawer, request.initialFile);
        request.pattern = binding.pattern;
        request.patternName = binding.patternName ? binding.patternName : "";
    }
    std::optional<sys::FileChoice> choice = sys::AslRequest(request);
    if (choice) {
        if (binding.kind == GadgetKind::Drawer) {
            state.text = choice->drawer;
        } else {
            std::string full = choice->drawer;
            if (!sys::AddPart(full, choice->file, kFullPathSize))
                full = choice->drawer + "/" + choice->file;
            state.text = full;
        }
        options.*binding.text = state.text.c_str();
        RefreshGadget(binding.id);
    }
    const char*& slot = options.*binding.text;
    if (binding.emptyIsAbsent && slot && *slot == '\0')
        slot = nullptr;
}

/// A path typed into a file gadget; an emptied one means "none", so a header or
/// footer can be taken away again.
void WriteTypedPath(const GadgetBinding& binding, std::string_view text) {
    GadgetState& state = SettingsGadgets[Index(binding.id)];
    state.text.assign(text);
    options.*binding.text = state.text.empty() ? nullptr : state.text.c_str();
}

void WriteTextField(const GadgetBinding& binding, std::string_view text) {
    GadgetState& state = SettingsGadgets[Index(binding.id)];
    state.text.assign(text);
    // A field that holds nothing means "not given", except the bar: an empty bar
    // puts the buttons next to each other.
    if (state.text.empty() && binding.kind != GadgetKind::Bar)
        options.*binding.text = nullptr;
    else
        options.*binding.text = state.text.c_str();
}

void ChooseEntry(const GadgetBinding& binding, long index) {
    if (index < 0 || static_cast<std::size_t>(index) >= binding.entries.size())
        return;
    SettingsGadgets[Index(binding.id)].selected = index;
    const ChooserEntry& entry = binding.entries[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < binding.switches.size(); ++i)
        if (binding.switches[i])
            options.*binding.switches[i] = entry.values[i];
    SetDependent(binding, index);
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void ShowAbout() { sys::EasyRequest("About Quirlin", AboutText().c_str(), "OK"); }

/// The defaults go into the user's own icon: the program's folder belongs to
/// the system, and another user's defaults are not this user's.
void SaveDefaults() {
    if (UserIconPath.empty()) {
        ShowMessage("Couldn't save the defaults: there is no home folder to keep them in.");
        return;
    }
    std::string why;
    if (!sys::MakeDrawers(FolderOf(UserIconPath), &why)) {
        ShowMessage("Couldn't save the defaults!\n" + why);
        return;
    }
    if (SaveToolTypes(UserIconPath.c_str(), true))
        SetStatus("Defaults saved in " + UserIconPath + ".info");
}

void MenuAction(int menu, int item) {
    if (menu == 0 && item == 0) {
        ShowBusyPointer(true);
        std::string script;
        const bool saved = ExportScript(&script);
        ShowNormalPointer();
        if (saved) {
            SettingsWindow.project = BaseName(script);
            SetStatus("Script saved as " + script);
        }
    } else if ((menu == 0 && item == 2) || (menu == 2 && item == 0)) {
        ShowAbout();
    } else if (menu == 0 && item == 4) {
        SettingsWindow.windowOpen = false;
        SettingsWindow.done = true;
    } else if (menu == 1 && item == 0) {
        ShowBusyPointer(true);
        SaveDefaults();
        ShowNormalPointer();
    }
}

std::string RecentGuidesPath() { return UserIconPath.empty() ? "" : FolderOf(UserIconPath) + "/recent-guides"; }

void SaveRecentGuides() {
    const std::string path = RecentGuidesPath();
    if (path.empty() || !sys::MakeDrawers(FolderOf(path)))
        return;
    // The list is a convenience: a folder that cannot take it only costs the list.
    sys::FileHandle file = sys::Open(path.c_str(), sys::MODE_NEWFILE);
    if (!file)
        return;
    bool written = true;
    for (const std::string& guide : SettingsWindow.recentGuides)
        written = written && sys::FPuts(*file, guide + "\n");
    // A list that could not be written whole is not kept half.
    if (!sys::Close(file) || !written)
        std::remove(path.c_str());
}

void RememberGuide(const std::string& path) {
    std::vector<std::string>& recent = SettingsWindow.recentGuides;
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > kRecentGuides)
        recent.resize(kRecentGuides);
    SaveRecentGuides();
}

/// Console text of a window run, line by line: warnings, created pages, and the
/// progress lines for the status.
void TakeConsoleLine(WindowRunReport& report, const std::string& line) {
    constexpr std::string_view kPage = "Creating page '";
    constexpr std::string_view kPageEnd = "' (Title: '";
    if (line.starts_with("Line ") && line.find(": WARNING: ") != std::string::npos) {
        report.warnings.push_back(line);
    } else if (line.starts_with(kPage)) {
        const std::size_t end = line.find(kPageEnd, kPage.size());
        report.pages.push_back(line.substr(kPage.size(), end == std::string::npos ? std::string::npos : end - kPage.size()));
    } else if (line.starts_with("Creating image '")) {
        // the images are counted by nobody
    } else if (!line.empty()) {
        report.phase = line;
    }
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string FirstLine(std::string text) {
    if (text.starts_with("**ERROR: "))
        text.erase(0, 9);
    const std::size_t newline = text.find('\n');
    return newline == std::string::npos ? text : text.substr(0, newline);
}

void StartConversionThread(const std::shared_ptr<WindowRun>& run) {
    // The thread owns its share of the run: a run left behind after Stop keeps
    // its options, texts and report until it ends, whatever the window does.
    std::thread([run] { ExecuteWindowRun(*run); }).detach();
}

void FinishConversion(const WindowRunReport& report) {
    SettingsWindow.converting = false;
    SettingsWindow.lastRun = report;
    if (SettingsGadgets[Index(GadgetId::Convert)].disabled) {
        SettingsGadgets[Index(GadgetId::Convert)].disabled = false;
        RefreshGadget(GadgetId::Convert);
    }
    ShowNormalPointer();
    SetStatus(RunStatusText(report));
    // A stop that the user asked for is no failure to tell about.
    if (!report.stopped)
        for (const std::string& failure : report.failures)
            ShowMessage(failure);
}

/// Whether the code names an item of the menu strip (separators count as items).
bool IsMenuItem(int menu, int item) {
    int currentMenu = -1;
    int currentItem = -1;
    for (const MenuEntry& entry : kSettingsMenu) {
        if (entry.type == MenuEntryType::Title) {
            ++currentMenu;
            currentItem = -1;
        } else {
            ++currentItem;
            if (currentMenu == menu && currentItem == item)
                return true;
        }
    }
    return false;
}

}  // namespace

std::span<const GadgetBinding> GadgetBindings() { return Bindings(); }

const GadgetBinding* FindGadgetBinding(GadgetId id) {
    for (const GadgetBinding& binding : Bindings())
        if (binding.id == id)
            return &binding;
    return nullptr;
}

long WrapModeIndex(const OptionSet& set) {
    if (!set.NOAUTO)
        return 0;
    if (set.SMARTWRAP)
        return 2;
    return set.WORDWRAP ? 1 : 3;
}

long NavBarIndex(const OptionSet& set) {
    if (set.NONAVBAR)
        return 2;
    return set.FOOTER ? 1 : 0;
}

long StyleIndex(const OptionSet& set) { return set.IMAGES ? 1 : 0; }

long LinksIndex(const OptionSet& set) { return (set.NOLINKS ? 2 : 0) + (set.NOEMAIL ? 1 : 0); }

void BuildSettingsGadgets(const OptionSet& set) {
    for (GadgetState& state : SettingsGadgets)
        state = GadgetState{};
    for (const GadgetBinding& binding : Bindings()) {
        GadgetState& state = SettingsGadgets[Index(binding.id)];
        switch (binding.kind) {
        case GadgetKind::Text:
        case GadgetKind::Bar:
        case GadgetKind::File:
        case GadgetKind::Drawer:
            state.text = set.*binding.text ? set.*binding.text : "";
            break;
        case GadgetKind::Checkbox:
            state.selected = set.*binding.flag ? 1 : 0;
            break;
        case GadgetKind::InvertedCheckbox:
            state.selected = set.*binding.flag ? 0 : 1;
            break;
        case GadgetKind::Chooser:
            if (binding.id == GadgetId::WrapMode)
                state.selected = WrapModeIndex(set);
            else if (binding.id == GadgetId::NavBar)
                state.selected = NavBarIndex(set);
            else if (binding.id == GadgetId::Style)
                state.selected = StyleIndex(set);
            else
                state.selected = LinksIndex(set);
            break;
        case GadgetKind::Button:
            break;
        }
    }
    // A gadget starts greyed out when the switch that governs it is set already.
    for (const GadgetBinding& binding : Bindings())
        if (binding.dependent != GadgetId::Root)
            SettingsGadgets[Index(binding.dependent)].disabled =
                SettingsGadgets[Index(binding.id)].selected == binding.disablingCode;
    SettingsGadgets[Index(GadgetId::Tabs)].selected = 0;
    SettingsWindow.windowOpen = true;
    SettingsWindow.done = false;
    SettingsWindow.converting = false;
    SettingsWindow.run.reset();
    SettingsWindow.lastRun = WindowRunReport{};
}

void GadgetUp(GadgetId id, long code, std::string_view text) {
    const GadgetBinding* binding = FindGadgetBinding(id);
    if (!binding)
        return;
    switch (binding->kind) {
    case GadgetKind::Button:
        ConvertAction();
        break;
    case GadgetKind::File:
    case GadgetKind::Drawer:
        if (code == kTypedPath)
            WriteTypedPath(*binding, text);
        else
            RequestFile(*binding);
        break;
    case GadgetKind::Text:
    case GadgetKind::Bar:
        WriteTextField(*binding, text);
        break;
    case GadgetKind::Checkbox:
        SettingsGadgets[Index(id)].selected = code ? 1 : 0;
        options.*binding->flag = code ? 1 : 0;
        SetDependent(*binding, code);
        break;
    case GadgetKind::InvertedCheckbox:
        SettingsGadgets[Index(id)].selected = code ? 1 : 0;
        options.*binding->flag = code ? 0 : 1;
        break;
    case GadgetKind::Chooser:
        ChooseEntry(*binding, code);
        break;
    }
}

std::shared_ptr<WindowRun> PrepareWindowRun(const OptionSet& set) {
    auto run = std::make_shared<WindowRun>();
    run->options = set;
    const std::span<const OptionRow> table = OptionTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].text || !(set.*table[i].text))
            continue;
        run->texts[i] = set.*table[i].text;
        run->options.*table[i].text = run->texts[i].c_str();
    }
    // The desktop start switches warnings off for the console it does not
    // have; the window lists them itself.
    run->options.NOWARN = 0;
    run->options.VERBATIM = 1;
    run->report.drawer = sys::FullPath(set.TO && *set.TO ? set.TO : ".");
    run->report.singleFile = set.SINGLEFILE != 0;
    WindowRun* self = run.get();
    run->console.progress = true;
    run->console.stop = &run->stop;
    run->console.write = [self](std::string_view text) {
        std::lock_guard lock(self->mutex);
        self->partialLine.append(text);
        std::size_t newline;
        while ((newline = self->partialLine.find('\n')) != std::string::npos) {
            TakeConsoleLine(self->report, self->partialLine.substr(0, newline));
            self->partialLine.erase(0, newline + 1);
        }
    };
    run->console.message = [self](const std::string& text) {
        std::lock_guard lock(self->mutex);
        self->report.failures.push_back(text);
    };
    return run;
}

void ExecuteWindowRun(WindowRun& run) {
    const Outcome outcome = RunConversion(run.options, run.console);
    std::lock_guard lock(run.mutex);
    if (!run.partialLine.empty())
        TakeConsoleLine(run.report, run.partialLine);
    run.partialLine.clear();
    run.report.outcome = outcome;
    run.report.finished = true;
}

WindowRunReport ReadWindowRun(WindowRun& run) {
    std::lock_guard lock(run.mutex);
    WindowRunReport report = run.report;
    report.stopped = run.stop.load();
    return report;
}

std::string RunStatusText(const WindowRunReport& report) {
    const std::size_t made = report.singleFile ? (report.pages.empty() ? 0 : 1) : report.pages.size();
    std::string pages = report.singleFile && made ? "main.html with " + Plural(report.pages.size(), "node", "nodes")
                                                  : Plural(made, "page", "pages");
    const std::string warnings = report.warnings.empty() ? "no warnings" : Plural(report.warnings.size(), "warning", "warnings");
    if (!report.finished && !report.abandoned) {
        if (report.stopped)
            return "Stopping...";
        std::string phase = report.phase.empty() ? "Starting" : report.phase;
        if (!phase.empty() && (phase.back() == '!' || phase.back() == '.'))
            phase.pop_back();
        return phase + "... " + pages + " so far";
    }
    if (report.abandoned)
        return "Stopped: the input gave no more data. " + pages + " written.";
    if (report.stopped && report.outcome == Outcome::Failed)
        return "Stopped: " + pages + " written, " + warnings + ".";
    if (report.outcome == Outcome::Failed) {
        std::string why = report.failures.empty() ? "the conversion failed" : FirstLine(report.failures.front());
        return "Failed: " + why + " (" + pages + " written, " + warnings + ")";
    }
    return "Converted: " + pages + " in " + report.drawer + ", " + warnings + ".";
}

std::string FirstPagePath(const WindowRunReport& report) {
    if (report.pages.empty())
        return {};
    const std::string page = report.singleFile ? std::string("main.html") : report.pages.front();
    return report.drawer == "/" ? "/" + page : report.drawer + "/" + page;
}

void ConvertAction() {
    if (!options.FILE) {
        ShowMessage("You must select an AmigaGuide\ndocument to convert!");
        return;
    }
    if (SettingsWindow.converting)
        return;
    RememberGuide(sys::FullPath(options.FILE));
    ShowBusyPointer(false);
    std::shared_ptr<WindowRun> run = PrepareWindowRun(options);
    SettingsWindow.run = run;
    if (!SettingsWindow.runsInBackground) {
        ExecuteWindowRun(*run);
        FinishConversion(ReadWindowRun(*run));
        return;
    }
    SettingsWindow.converting = true;
    SettingsGadgets[Index(GadgetId::Convert)].disabled = true;
    RefreshGadget(GadgetId::Convert);
    SetStatus(RunStatusText(ReadWindowRun(*run)));
    StartConversionThread(run);
}

bool PollConversion() {
    if (!SettingsWindow.converting || !SettingsWindow.run)
        return true;
    WindowRun& run = *SettingsWindow.run;
    WindowRunReport report = ReadWindowRun(run);
    if (!report.finished && report.stopped && std::chrono::steady_clock::now() - run.stopPressed >= kStopGrace)
        report.abandoned = true;
    if (!report.finished && !report.abandoned) {
        const std::string text = RunStatusText(report);
        if (text != SettingsWindow.status)
            SetStatus(text);
        return false;
    }
    FinishConversion(report);
    return true;
}

void StopAction() {
    if (!SettingsWindow.converting || !SettingsWindow.run)
        return;
    SettingsWindow.run->stopPressed = std::chrono::steady_clock::now();
    SettingsWindow.run->stop = true;
    SetStatus("Stopping...");
}

void ChooseInputFile(const std::string& path) {
    GadgetState& state = SettingsGadgets[Index(GadgetId::InputFile)];
    state.text = path;
    options.FILE = state.text.empty() ? nullptr : state.text.c_str();
    RefreshGadget(GadgetId::InputFile);
}

std::string WindowTitle() { return SettingsWindow.project.empty() ? "Quirlin" : SettingsWindow.project + " - Quirlin"; }

void LoadRecentGuides() {
    SettingsWindow.recentGuides.clear();
    const std::string path = RecentGuidesPath();
    if (path.empty())
        return;
    sys::FileHandle file = sys::Open(path.c_str(), sys::MODE_OLDFILE);
    if (!file)
        return;
    std::string line;
    while (SettingsWindow.recentGuides.size() < kRecentGuides && sys::FGets(*file, line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty())
            SettingsWindow.recentGuides.push_back(line);
    }
    sys::Abandon(file);
}

std::span<const MenuEntry> SettingsMenu() { return kSettingsMenu; }

void HandleMenuPicks(std::span<const std::uint16_t> codes) {
    for (std::uint16_t code : codes) {
        if (code == kMenuNull)
            return;
        int menu = code & 0x1F;
        int item = (code >> 5) & 0x3F;
        if (!IsMenuItem(menu, item))
            return;
        MenuAction(menu, item);
    }
}

std::string AboutText() {
    std::string site = ProductPageAddress();  // "http://<host>/quirlin/"
    std::string host = site.substr(0, site.find('/', std::string_view("http://").size()) + 1);
    return std::string(kProductLine) + "\n" +
           "1998-2004 The Quirlin developers\n" + site + "\n"
           "\n"
           "2004 Orvandel Software, the Workbench front end\n" + host;
}

void CloseWindowAction() {
    SettingsWindow.windowOpen = false;
    SettingsWindow.done = true;
}

void IconifyAction() { SettingsWindow.windowOpen = false; }

void UniconifyAction(bool reopened) {
    if (reopened)
        SettingsWindow.windowOpen = true;
    else
        SettingsWindow.done = true;
}

void BreakAction() { SettingsWindow.done = true; }

}  // namespace quirlin
