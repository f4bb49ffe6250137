#include "workbench/settings_window.h"

#include <iterator>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/page_head.h"
#include "system/dos_files.h"
#include "system/file_requester.h"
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

    {.id = G::InputFile, .kind = K::File, .place = P::ConvertPage, .label = "_Input File", .pattern = kGuidePattern},
    {.id = G::OutputPath, .kind = K::Drawer, .place = P::ConvertPage, .label = "_Output Path"},
    {.id = G::HomeUrl, .kind = K::Text, .place = P::ConvertPage, .label = "_Home URL"},
    {.id = G::SearchUrl, .kind = K::Text, .place = P::ConvertPage, .label = "_Search URL"},
    {.id = G::CssUrl, .kind = K::Text, .place = P::ConvertPage, .label = "CSS _URL"},
    {.id = G::LinkPrefix, .kind = K::Text, .place = P::ConvertPage, .label = "_Link Prefix"},
    {.id = G::Body, .kind = K::Text, .place = P::ConvertPage, .label = "_Body"},
    {.id = G::HtmlHeader, .kind = K::File, .place = P::ConvertPage, .label = "HTML H_eader", .pattern = kHtmlPattern, .emptyIsAbsent = true},
    {.id = G::HtmlFooter, .kind = K::File, .place = P::ConvertPage, .label = "HTML _Footer", .pattern = kHtmlPattern, .emptyIsAbsent = true},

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

constexpr MenuEntry kSettingsMenu[] = {
    {MenuEntryType::Title, "Project", 0},
    {MenuEntryType::Item, "Save As...", 'S'},
    {MenuEntryType::Separator, nullptr, 0},
    {MenuEntryType::Item, "About...", 'A'},
    {MenuEntryType::Separator, nullptr, 0},
    {MenuEntryType::Item, "Quit", 'Q'},
    {MenuEntryType::Title, "Settings", 0},
    {MenuEntryType::Item, "Save As Defaults", 'D'},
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

void WriteTextField(const GadgetBinding& binding, std::string_view text) {
    GadgetState& state = SettingsGadgets[Index(binding.id)];
    state.text.assign(text.substr(0, TypedCharacters(binding.kind)));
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

void MenuAction(int menu, int item) {
    if (menu == 0 && item == 0) {
        ShowBusyPointer(true);
        ExportScript();
        ShowNormalPointer();
    } else if (menu == 0 && item == 2) {
        ShowMessage(AboutText());
    } else if (menu == 0 && item == 4) {
        SettingsWindow.windowOpen = false;
        SettingsWindow.done = true;
    } else if (menu == 1 && item == 0) {
        ShowBusyPointer(true);
        SaveToolTypes(ProgramIconPath.c_str(), true);
        ShowNormalPointer();
    }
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

std::size_t TypedCharacters(GadgetKind kind) {
    switch (kind) {
    case GadgetKind::Text:
        return kTextFieldChars;
    case GadgetKind::Bar:
        return kBarFieldChars;
    default:
        return std::string::npos;
    }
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
        case GadgetKind::Bar: {
            // The buffer has room for every text the field can take, so the slot
            // that refers into it never moves.
            state.text.reserve(TypedCharacters(binding.kind) + 1);
            std::string_view value = set.*binding.text ? set.*binding.text : "";
            state.text.assign(value.substr(0, TypedCharacters(binding.kind)));
            break;
        }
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
    SettingsGadgets[Index(GadgetId::Tabs)].selected = 0;
    SettingsWindow.windowOpen = true;
    SettingsWindow.done = false;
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

void ConvertAction() {
    if (!options.FILE) {
        ShowMessage("You must select an AmigaGuide\ndocument to convert!");
        return;
    }
    ShowBusyPointer(false);
    // The window shows no progress lines; its messages are message boxes.
    RunConsole console;
    console.progress = false;
    RunConversion(options, console);
    ShowNormalPointer();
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
