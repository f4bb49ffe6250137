/*
 * Holds the logic of the settings window and keeps its state in Desk(): a table binds gadgets to
 * members of the OptionSet, GadgetUp writes a user's change into both the gadget's state and the
 * option, and callbacks of the front end redraw what changed. BuildSettingsGadgets has to run
 * first, as it fills the states and marks the window open. ConvertAction checks the settings,
 * copies them into a WindowRun and carries it out at once or on a detached thread; in the second
 * case PollConversion must be called until it returns true. The thread reports through events
 * under the run's mutex, and the window works on copies of that report. An edited text option
 * points into its gadget's string, so the two have to be changed together.
 */
#include "workbench/settings_window.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <deque>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/guide_scanner.h"
#include "engine/page_head.h"
#include "system/desktop_paths.h"
#include "system/dos_files.h"
#include "system/file_requester.h"
#include "system/private_folders.h"
#include "system/program_dir.h"
#include "system/requester.h"
#include "workbench/desktop_state.h"
#include "workbench/icon_saving.h"
#include "workbench/script_export.h"
#include "workbench/workbench_start.h"

namespace quirlin {


namespace {

using OS = OptionSet;
using K = GadgetKind;
using P = GadgetPlace;
using G = GadgetId;

// The three values go to the binding's switches in their order, here WORDWRAP, SMARTWRAP and
// NOAUTO, so Smartwrap writes 0, 1, 1. An entry's position is the code ChooseEntry receives and
// WrapModeIndex returns; a new order has to be followed there and in the binding's disablingCode,
// where 3 means "None".
constexpr ChooserEntry kWrapModes[] = {
    {"Auto", {0, 0, 0}}, {"Wordwrap", {1, 0, 1}}, {"Smartwrap", {0, 1, 1}}, {"None", {0, 0, 1}}};
// The values stand for FOOTER and NONAVBAR; the third has no switch and is skipped. NavBarIndex
// returns these positions, and position 2 greys out the Style gadget.
constexpr ChooserEntry kNavBars[] = {{"Header", {0, 0, 0}}, {"Both", {1, 0, 0}}, {"None", {0, 1, 0}}};
constexpr ChooserEntry kButtonStyles[] = {{"Text", {0, 0, 0}}, {"Images", {1, 0, 0}}};
// The values stand for NOLINKS and NOEMAIL. The order matters to LinksIndex, which computes the
// position as twice NOLINKS plus NOEMAIL: "Email Only" is 1, 0 and so stands at 2.
constexpr ChooserEntry kLinkModes[] = {
    {"Convert All", {0, 0, 0}}, {"Not Email", {0, 1, 0}}, {"Email Only", {1, 0, 0}}, {"None", {1, 1, 0}}};

// These are AmigaDOS patterns, not shell globs: "#?" matches any run of characters.
constexpr const char* kGuidePattern = "#?.guide";
// "%" matches nothing, so the two groups make a letter optional each: .htm, .html, .shtm and
// .shtml all match.
constexpr const char* kHtmlPattern = "#?.(s|%)htm(l|%)";

// In layout order: the button row, the Convert page top to bottom, then the
// Options page's left and right columns.
const GadgetBinding kLaidOutGadgets[] = {
    {.id = G::Convert, .kind = K::Button, .place = P::ButtonRow, .label = "_Convert"},

    {.id = G::InputFile, .kind = K::File, .place = P::ConvertPage, .label = "_Input File", .pattern = kGuidePattern, .patternName = "AmigaGuide documents"},
    {.id = G::CharSet, .kind = K::Text, .place = P::ConvertPage, .label = "Character Se_t"},
    {.id = G::OutputPath, .kind = K::Drawer, .place = P::ConvertPage, .label = "_Output Path"},
    {.id = G::HomeUrl, .kind = K::Text, .place = P::ConvertPage, .label = "Ho_me URL"},
    {.id = G::SearchUrl, .kind = K::Text, .place = P::ConvertPage, .label = "Sea_rch URL"},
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
    {.id = G::Style, .kind = K::Chooser, .place = P::OptionsLeft, .label = "St_yle",
     .switches = {&OS::IMAGES, nullptr, nullptr}, .entries = kButtonStyles},
    {.id = G::Links, .kind = K::Chooser, .place = P::OptionsLeft, .label = "Lin_ks",
     .switches = {&OS::NOLINKS, &OS::NOEMAIL, nullptr}, .entries = kLinkModes},
    {.id = G::Previous, .kind = K::Text, .place = P::OptionsLeft, .label = "Pre_vious"},
    {.id = G::Next, .kind = K::Text, .place = P::OptionsLeft, .label = "Ne_xt"},
    {.id = G::Index, .kind = K::Text, .place = P::OptionsLeft, .label = "_Index"},
    {.id = G::Contents, .kind = K::Text, .place = P::OptionsLeft, .label = "C_ontents"},
    {.id = G::Help, .kind = K::Text, .place = P::OptionsLeft, .label = "He_lp"},

    {.id = G::VarWidth, .kind = K::Checkbox, .place = P::OptionsRight, .label = "Variable Width _Font"},
    {.id = G::MozNav, .kind = K::InvertedCheckbox, .place = P::OptionsRight, .label = "Mo_zilla Site Navigation Bar"},
    {.id = G::ShowAll, .kind = K::Checkbox, .place = P::OptionsRight, .label = "Consistent _Across Pages"},
    {.id = G::MsDos, .kind = K::Checkbox, .place = P::OptionsRight, .label = "MS-_DOS Compatible Filenames"},
    {.id = G::NoHtml, .kind = K::Checkbox, .place = P::OptionsRight, .label = "Do Not _Generate HTML Headers"},
    {.id = G::SingleFile, .kind = K::Checkbox, .place = P::OptionsRight, .label = "Single H_TML File", .dependent = G::LinkPrefix, .disablingCode = 1},
    {.id = G::Retrace, .kind = K::Text, .place = P::OptionsRight, .label = "_Retrace"},
    {.id = G::Home, .kind = K::Text, .place = P::OptionsRight, .label = "Ho_me"},
    {.id = G::Search, .kind = K::Text, .place = P::OptionsRight, .label = "S_earch"},
    {.id = G::Bar, .kind = K::Bar, .place = P::OptionsRight, .label = "_Bar"},
    {.id = G::FullFormat, .kind = K::Checkbox, .place = P::OptionsRight, .label = "F_ull AmigaGuide Format"},
};

// The letter a label marks with "_", in capitals; 0 for none.
char MarkedLetter(std::string_view label) {
    // A "_" at the very end marks nothing, hence the test of at + 1. The cast to unsigned char is
    // needed because toupper is undefined for a negative char, which a byte above 127 can be.
    // "Character Se_t" gives T.
    const std::size_t at = label.find('_');
    return at != std::string_view::npos && at + 1 < label.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(label[at + 1]))) : 0;
}

// The laid-out gadgets as the window binds them, with the labels they were given.
struct BoundGadgets {
    // A label that was given its letter here points into the strings of `labels`, so the bindings
    // must not outlive that member or be copied away from it.
    std::vector<GadgetBinding> bindings;
    std::deque<std::string> labels;   // the given labels; a deque keeps each in place
};

// The slot each field or check box shows comes from the option table; a label
// that marks no letter gets one (MarkMnemonic) that its page leaves free.
BoundGadgets BuildGadgetBindings() {
    BoundGadgets bound;
    bound.bindings.assign(std::begin(kLaidOutGadgets), std::end(kLaidOutGadgets));
    for (GadgetBinding& binding : bound.bindings) {
        // Buttons have no option, and choosers reach theirs through `switches`, so neither takes a
        // slot from the option table.
        if (binding.kind == K::Button || binding.kind == K::Chooser)
            continue;
        const OptionRow* row = OptionOfGadget(binding.id);
        binding.text = row ? row->text : nullptr;
        binding.flag = row ? row->flag : nullptr;
    }
    // Every page shares the menu titles and the button row.
    std::string shared;
    // These letters work whichever page is in front, so both pages start with them as taken.
    for (const MenuEntry& entry : SettingsMenu())
        if (entry.type == MenuEntryType::Title)
            shared += MarkedLetter(entry.label);
    for (const GadgetBinding& binding : bound.bindings)
        if (binding.place == P::ButtonRow)
            shared += MarkedLetter(binding.label);
    // The two columns of the Options page are visible together and count as one page. The Convert
    // page is the other, which is why "Ho_me URL" there and "Ho_me" among the options may share
    // the M.
    auto pageOf = [](P place) { return place == P::ConvertPage ? 0 : 1; };
    std::string taken[2] = {shared, shared};
    // The letters marked by hand are gathered for the whole table before any is given out. In a
    // single pass a label without a mark could be given a letter that a later label claims.
    for (const GadgetBinding& binding : bound.bindings)
        if (binding.place != P::ButtonRow && MarkedLetter(binding.label))
            taken[pageOf(binding.place)] += MarkedLetter(binding.label);
    // The table's order decides who chooses first: each label given a letter here adds it to its
    // page, so the next one cannot get the same.
    for (GadgetBinding& binding : bound.bindings) {
        if (binding.place == P::ButtonRow || MarkedLetter(binding.label))
            continue;
        std::string& page = taken[pageOf(binding.place)];
        bound.labels.push_back(MarkMnemonic(binding.label, page));
        // The pointer is taken from the string in the deque, not from the temporary that
        // MarkMnemonic returned, which would be gone after the statement.
        binding.label = bound.labels.back().c_str();
        page += MarkedLetter(binding.label);
    }
    // Whether built in place or moved out, the deque's strings keep their addresses, so the label
    // pointers stay valid. A copy would leave them pointing into the destroyed original.
    return bound;
}

// The table is built at the first call and then lives until the program ends, so the pointers and
// spans handed out by FindGadgetBinding and GadgetBindings stay valid. SettingsMenu, which the
// building reads, is a constant and needs no earlier initialisation.
const std::vector<GadgetBinding>& Bindings() {
    static const BoundGadgets bound = BuildGadgetBindings();
    return bound.bindings;
}

// The keys are those a Linux desktop gives these commands; Ctrl+A stays with
// the text fields, which select all with it. The titles' letters (P, S, H) and
// Convert's (C) are given to no label.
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
    {MenuEntryType::Item, "_Manual", "F1"},
    {MenuEntryType::Item, "_About Quirlin...", nullptr},
};

// The longest full path a file gadget takes from its requester.
constexpr std::size_t kFullPathSize = 4096;

// The front end may leave a callback unset, so these helpers test it before the call. With the
// window iconified, windowOpen is false and neither pointer nor gadgets are touched.
void ShowBusyPointer(bool delayed) {
    if (Desk().window.windowOpen && Desk().window.frontEnd.showBusyPointer)
        Desk().window.frontEnd.showBusyPointer(delayed);
}

void ShowNormalPointer() {
    if (Desk().window.windowOpen && Desk().window.frontEnd.showNormalPointer)
        Desk().window.frontEnd.showNormalPointer();
}

void RefreshGadget(GadgetId id) {
    if (Desk().window.windowOpen && Desk().window.frontEnd.refreshGadget)
        Desk().window.frontEnd.refreshGadget(id);
}

// Unlike the pointer and the gadgets, the status is passed on while the window is closed too, so a
// run that goes on behind an iconified window can still be followed.
void RefreshStatus() {
    if (Desk().window.frontEnd.refreshStatus)
        Desk().window.frontEnd.refreshStatus();
}

void SetStatus(std::string text) {
    Desk().window.status = std::move(text);
    RefreshStatus();
}

// `code` is the governing gadget's new selection. Nav bar has disablingCode 2, so choosing "None"
// greys out Style and choosing 0 or 1 frees it again. A `dependent` of Root means that the gadget
// governs nothing.
void SetDependent(const GadgetBinding& binding, long code) {
    if (binding.dependent == GadgetId::Root)
        return;
    Desk().gadgets[Index(binding.dependent)].disabled = code == binding.disablingCode;
    RefreshGadget(binding.dependent);
}

/// The drawer and the file name of a full path, for the requester to start in.
void SplitPath(const std::string& path, std::string& drawer, std::string& file) {
    // Both separators count, since a path may begin with a device name. A bare name has no drawer
    // and goes into `file` whole.
    std::size_t cut = path.find_last_of("/:");
    if (cut == std::string::npos) {
        drawer.clear();
        file = path;
        return;
    }
    // Keep the "/" of the root and the ":" of a device in the drawer.
    std::size_t drawerLength = (path[cut] == ':' || cut == 0) ? cut + 1 : cut;
    // Three cases: "/docs/a.guide" splits into "/docs" and "a.guide", "/a.guide" into "/" and
    // "a.guide", and "RAM:a.guide" into "RAM:" and "a.guide". Without the extra character the last
    // two would lose their root or device and name another place.
    drawer = path.substr(0, drawerLength);
    file = path.substr(cut + 1);
}

// Opens the requester for a file or drawer gadget, starting from what the field shows now. When
// the user cancels, the text stays as it was.
void RequestFile(const GadgetBinding& binding) {
    GadgetState& state = Desk().gadgets[Index(binding.id)];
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
            // When AddPart refuses the name, the path is put together by hand from the drawer
            // again, so the user's choice is kept and any partial change to `full` is dropped.
            if (!sys::AddPart(full, choice->file, kFullPathSize))
                full = choice->drawer + "/" + choice->file;
            state.text = full;
        }
        // Assigning to the string may have moved its buffer, so the option must take the pointer
        // again after the assignment; the old one could point to freed memory.
        Desk().options.*binding.text = state.text.c_str();
        RefreshGadget(binding.id);
        if (binding.id == GadgetId::InputFile)
            ProposeDrawer();
    }
    // This runs after a cancelled requester too. For the header and footer an empty string is
    // turned into null, as a set but empty option would name a file with no name.
    const char*& slot = Desk().options.*binding.text;
    if (binding.emptyIsAbsent && slot && *slot == '\0')
        slot = nullptr;
}

/// A path typed into a file gadget; an emptied one means "none", so a header or
/// footer can be taken away again.
void WriteTypedPath(const GadgetBinding& binding, std::string_view text) {
    // The same rule holds for the file gadgets and the drawer: the text is stored first, and the
    // option then points into it or becomes null.
    GadgetState& state = Desk().gadgets[Index(binding.id)];
    state.text.assign(text);
    Desk().options.*binding.text = state.text.empty() ? nullptr : state.text.c_str();
    // With the input file emptied, FILE is null and ProposeDrawer returns at once, so the Output
    // Path keeps what it shows.
    if (binding.id == GadgetId::InputFile)
        ProposeDrawer();
}

void WriteTextField(const GadgetBinding& binding, std::string_view text) {
    GadgetState& state = Desk().gadgets[Index(binding.id)];
    state.text.assign(text);
    // A field that holds nothing means "not given", except the bar: an empty bar
    // puts the buttons next to each other.
    if (state.text.empty() && binding.kind != GadgetKind::Bar)
        Desk().options.*binding.text = nullptr;
    else
        Desk().options.*binding.text = state.text.c_str();
}

// An index outside the entries is ignored before anything is changed, so the state, the switches
// and the dependent gadget stay in step.
void ChooseEntry(const GadgetBinding& binding, long index) {
    if (index < 0 || static_cast<std::size_t>(index) >= binding.entries.size())
        return;
    Desk().gadgets[Index(binding.id)].selected = index;
    const ChooserEntry& entry = binding.entries[static_cast<std::size_t>(index)];
    // All the chooser's switches are written, not just the one that differs, so no switch of the
    // earlier choice is left on. Going from "Email Only" to "Not Email" sets NOLINKS to 0 and
    // NOEMAIL to 1.
    for (std::size_t i = 0; i < binding.switches.size(); ++i)
        if (binding.switches[i])
            Desk().options.*binding.switches[i] = entry.values[i];
    SetDependent(binding, index);
}

// Without a slash find_last_of returns npos, and npos + 1 wraps round to 0, so a bare name comes
// back whole. A path that ends in a slash gives an empty name.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Cuts the first failure down to one line for a message box: the 9 characters of "**ERROR: " go,
// and so does whatever follows the first line feed.
std::string FirstLineOf(const std::vector<std::string>& failures) {
    if (failures.empty())
        return "it failed.";
    std::string text = failures.front();
    if (text.starts_with("**ERROR: "))
        text.erase(0, 9);
    return text.substr(0, text.find('\n'));
}

// "/docs/a.guide" gives "/docs", "/a.guide" gives "/", and a bare "a.guide" gives ".", so the
// result is never empty for these and can be used as a folder as it is.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void ShowAbout() { sys::EasyRequest("About Quirlin", AboutText().c_str(), "OK"); }

/// Help, Manual: the manual guide converted into the user's cache (full format,
/// as it is meant to be read) and its first page opened in the browser.
void ShowManual() {
    const std::string guide = ManualGuide(sys::ProgramDirectory());
    const std::string cache = sys::UserCacheDirectory("quirlin");
    if (guide.empty()) {
        ShowMessage("The manual was not found: quirlin.guide is neither in share/quirlin beside the program nor beside it.");
        return;
    }
    const std::string folder = cache + "/manual";
    // The cache the viewer keeps, held as it holds it: folders of the user's
    // own, no link followed, the pages written through the folder's lock.
    std::string why;
    // A null handle is passed down the chain: no cache path or a folder that was not opened leaves
    // `drawer` null as well. One test below then covers all the cases, with `why` holding the
    // reason of the step that failed.
    const sys::LockHandle cacheFolder = cache.empty() ? nullptr : sys::OpenPrivateFolder(cache, why);
    const sys::LockHandle drawer = cacheFolder ? sys::OpenPrivateFolderIn(*cacheFolder, "manual", why) : nullptr;
    if (!drawer) {
        ShowMessage("The manual could not be made: " + (cache.empty() ? std::string("there is no home folder.") : why));
        return;
    }
    // The manual is made with an OptionSet of its own, so the user's settings in the window
    // neither shape it nor are changed by it. `guide` and `folder` have to stay alive until the
    // run is over, as the set only points at their characters.
    OptionSet set;
    SetLabelDefaults(set);
    set.FILE = guide.c_str();
    set.TO = folder.c_str();
    set.FULLFORMAT = 1;
    std::vector<std::string> failures;
    RunConsole console;
    console.progress = false;
    // The console gets a plain pointer, so the handle `drawer` must live until RunConversion has
    // returned.
    console.drawer = drawer.get();
    console.write = [](std::string_view) {};
    console.message = [&failures](const std::string& text) { failures.push_back(text); };
    ShowBusyPointer(false);
    // This run is not put on a thread: the call returns when the pages are done, which is why the
    // busy pointer is set around it.
    const Outcome outcome = RunConversion(set, console);
    ShowNormalPointer();
    if (outcome != Outcome::Ok) {
        ShowMessage("The manual could not be made in " + folder + ": " + FirstLineOf(failures));
        return;
    }
    if (Desk().window.frontEnd.openInBrowser)
        Desk().window.frontEnd.openInBrowser(folder + "/main.html");
}

/// The defaults go into the user's own icon: the program's folder belongs to
/// the system, and another user's defaults are not this user's.
void SaveDefaults() {
    if (Desk().userIconPath.empty()) {
        ShowMessage("Couldn't save the defaults: there is no home folder to keep them in.");
        return;
    }
    std::string why;
    // The folder may not exist yet for a user who never saved defaults, so it is made before the
    // icon is written into it.
    if (!sys::MakeDrawers(FolderOf(Desk().userIconPath), &why)) {
        ShowMessage("Couldn't save the defaults!\n" + why);
        return;
    }
    // The icon counts as the program's own, so TO and FILE are not saved as defaults.
    // SaveToolTypes shows its own message when it fails; the status is therefore set only on
    // success. It wants the name without ".info".
    if (SaveToolTypes(Desk().userIconPath.c_str(), true))
        SetStatus("Defaults saved in " + Desk().userIconPath + ".info");
}

// The numbers are positions in kSettingsMenu, counted from 0 within each menu with separators
// included: in the Project menu Save As is 0, About 2 and Quit 4. An entry added or moved there
// has to be followed here.
void MenuAction(int menu, int item) {
    if (menu == 0 && item == 0) {
        ShowBusyPointer(true);
        std::string script;
        const bool saved = ExportScript(&script);
        ShowNormalPointer();
        if (saved) {
            // The script's name without its folder becomes the project that WindowTitle shows
            // before the program's name.
            Desk().window.project = BaseName(script);
            SetStatus("Script saved as " + script);
        } else {
            // A cancelled requester and a failed write both end here; for a failure ExportScript
            // has shown its own message already.
            SetStatus("No script was saved.");
        }
    } else if ((menu == 0 && item == 2) || (menu == 2 && item == 1)) {
        ShowAbout();
    } else if (menu == 2 && item == 0) {
        ShowManual();
    } else if (menu == 0 && item == 4) {
        QuitAction();
    } else if (menu == 1 && item == 0) {
        ShowBusyPointer(true);
        SaveDefaults();
        ShowNormalPointer();
    }
}

// The list lies in the same folder as the user's icon. Without a home folder the path is empty,
// which its callers take as "keep no list".
std::string RecentGuidesPath() { return Desk().userIconPath.empty() ? "" : FolderOf(Desk().userIconPath) + "/recent-guides"; }

void SaveRecentGuides() {
    const std::string path = RecentGuidesPath();
    if (path.empty() || !sys::MakeDrawers(FolderOf(path)))
        return;
    // The list is a convenience: a folder that cannot take it only costs the list.
    sys::FileHandle file = sys::Open(path.c_str(), sys::MODE_NEWFILE);
    if (!file)
        return;
    // Output may be buffered, so a full disk can show itself as late as the close. Success
    // therefore needs the writes and the close together.
    bool written = true;
    for (const std::string& guide : Desk().window.recentGuides)
        written = written && sys::FPuts(*file, guide + "\n");
    // A list that could not be written whole is not kept half.
    if (!sys::Close(file) || !written)
        std::remove(path.c_str());
}

void RememberGuide(const std::string& path) {
    // Erasing before inserting keeps a guide in the list once and moves it to the front: A, B, C
    // becomes B, A, C when B is converted again. `path` must not refer to an element of this list,
    // as the erase would overwrite or destroy it.
    std::vector<std::string>& recent = Desk().window.recentGuides;
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    // The cut comes after the insertion, so the oldest guide is the one dropped.
    if (recent.size() > kRecentGuides)
        recent.resize(kRecentGuides);
    SaveRecentGuides();
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}


void StartConversionThread(const std::shared_ptr<WindowRun>& run) {
    // The thread owns its share of the run: a run left behind after Stop keeps
    // its options, texts and report until it ends, whatever the window does.
    std::thread([run] { ExecuteWindowRun(*run); }).detach();
}

// Ends a run for the window, called with the report of a finished run or of one given up after a
// stop. `converting` is cleared first, so that a question about quitting that is still open finds
// the run over.
void FinishConversion(const WindowRunReport& report) {
    Desk().window.converting = false;
    Desk().window.lastRun = report;
    // Convert is greyed out only for a run in the background; after a direct run there is nothing
    // to free.
    if (Desk().gadgets[Index(GadgetId::Convert)].disabled) {
        Desk().gadgets[Index(GadgetId::Convert)].disabled = false;
        RefreshGadget(GadgetId::Convert);
    }
    ShowNormalPointer();
    SetStatus(RunStatusText(report));
    // The user already agreed to quit, so the window ends here without keeping the guide in the
    // list and without a box about the run.
    if (Desk().window.quitWhenStopped) {
        Desk().window.windowOpen = false;
        Desk().window.done = true;
        return;
    }
    // Only a guide that converted is worth offering again.
    if (report.finished && report.outcome == Outcome::Ok && !report.stopped)
        RememberGuide(report.guide);
    // A stop that the user asked for is no failure to tell about; the rest is
    // one box in the window's own words.
    if (!report.stopped && report.outcome == Outcome::Failed)
        ShowMessage(FailureWords(report));
}

/// Asks before a quit that would cut a conversion short; true when the window
/// may end now (no run).
bool MayQuitNow() {
    // False means "not yet" as well as "no": after the user agrees to stop, the window stays until
    // FinishConversion sees quitWhenStopped and closes it.
    if (!Desk().window.converting)
        return true;
    // A second attempt to close while the run is stopping does not ask the same question again.
    if (Desk().window.quitWhenStopped)
        return false;
    if (sys::EasyRequest("Quirlin", "Stop the conversion and quit?\n\nThe pages written so far stay complete.",
                         "Stop and Quit|Cancel") != 1)
        return false;
    // The run may have ended while the question was open.
    if (!Desk().window.converting)
        return true;
    // The flag is set before the stop is asked for, so whenever the run's end is noticed,
    // FinishConversion knows that it has to close the window.
    Desk().window.quitWhenStopped = true;
    StopAction();
    return false;
}

/// The guide's folder, for what may come from beside it.
std::string GuideFolder() { return Desk().options.FILE ? FolderOf(sys::FullPath(Desk().options.FILE)) : std::string("."); }

/// A head or foot file that an icon named at the start brought, lying outside
/// the guide's folder, is read into the pages only after the user says so once.
/// Left out, the field is emptied and the run goes on without it.
void ConfirmIconFile(const char* OptionSet::*slot, const char* role) {
    // The distance from the table's start is the option's row number, by which fromGuideIcon and
    // guideIconValues are indexed as well.
    const std::size_t index = static_cast<std::size_t>(OptionOfMember(slot) - OptionTable().data());
    const char* value = Desk().options.*slot;
    // The question is only for a value that is still the one the icon brought. A path the user has
    // typed or chosen since then differs from guideIconValues and passes without a box.
    if (!value || !*value || !Desk().window.fromGuideIcon[index] || Desk().window.guideIconValues[index] != value)
        return;
    // An accepted path is remembered by its text, so later runs do not ask again; another path
    // from an icon would be asked about anew.
    std::vector<std::string>& confirmed = Desk().window.confirmedFiles;
    if (std::find(confirmed.begin(), confirmed.end(), value) != confirmed.end())
        return;
    const std::string folder = GuideFolder();
    if (sys::LiesInside(value, folder))
        return;
    const std::string question = "The icon " + Desk().window.guideIcon + " names\n" + value + "\nas the " + role +
                                 " file of every page. It lies outside the guide's folder " + folder +
                                 ", and its content would be put into the pages.\n\nUse this file?";
    if (sys::EasyRequest("Quirlin", question.c_str(), "Use It|Leave It Out") == 1) {
        confirmed.emplace_back(value);
        return;
    }
    // The field and the option have to be emptied together: with the field alone the run would
    // still read the file, and with the option alone the window would show a file that is not
    // used.
    for (const GadgetBinding& binding : Bindings())
        if (binding.text == slot) {
            Desk().gadgets[Index(binding.id)].text.clear();
            RefreshGadget(binding.id);
        }
    Desk().options.*slot = nullptr;
}

/// A run that does not start: one box, and the status says why.
bool Refuse(const std::string& words) {
    // Returns false so that ReadyToConvert can refuse and leave in one statement.
    ShowMessage(words);
    SetStatus("Not converted: " + words);
    return false;
}

/// What the window looks at before a run, each problem in one box of its own
/// words; false when the run is not to start.
bool ReadyToConvert() {
    // FILE must not be null here, as a std::string cannot be made from a null pointer;
    // ConvertAction tests it before the call.
    const std::string guide = Desk().options.FILE;
    // Whether the guide can be read is settled before its first line is judged; otherwise an
    // unreadable file would be reported as not being a guide.
    if (const std::string why = sys::WhyNotReadable(guide); !why.empty()) {
        return Refuse("The guide " + guide + " cannot be read: " + why + ".");
    }
    if (!IsAmigaGuideFile(guide)) {
        return Refuse(guide + " is not an AmigaGuide document: its first line does not begin with @database.");
    }
    GadgetState& output = Desk().gadgets[Index(GadgetId::OutputPath)];
    // The comparison is by text, so an Output Path that reads the same as the window's proposal
    // counts as proposed, even if the user typed it.
    const bool proposed = !Desk().window.proposedDrawer.empty() && Desk().options.TO &&
                          Desk().window.proposedDrawer == Desk().options.TO;
    if (!Desk().options.TO || !*Desk().options.TO || proposed) {
        // Never the folder the program happened to start in: a new one beside
        // the guide, shown in the field before anything is written. A folder
        // the window proposed before follows the guide as it is found now.
        Desk().window.proposedDrawer = ProposedDrawer(sys::FullPath(guide));
        output.text = Desk().window.proposedDrawer;
        Desk().options.TO = output.text.c_str();
        RefreshGadget(GadgetId::OutputPath);
    }
    const std::string drawer = Desk().options.TO;
    std::string why;
    switch (sys::LookAtFolder(drawer, &why)) {
    case sys::FolderState::Folder:
        break;
    case sys::FolderState::Missing:
        // The folder that the window itself proposed is created without asking, since the user has
        // not named it. Any other missing folder may be a typing error and needs a yes first.
        if (drawer != Desk().window.proposedDrawer &&
            sys::EasyRequest("Quirlin", ("The output folder " + drawer + " does not exist.\n\nCreate it?").c_str(),
                             "Create|Cancel") != 1) {
            SetStatus("Not converted: the output folder " + drawer + " does not exist.");
            return false;
        }
        if (!sys::MakeDrawers(drawer, &why, 0777)) {
            // The system's reason alone: the words name the folder already.
            const int error = errno;
            std::string reason = why.starts_with("Couldn't create the folder ") ? std::strerror(error) : why;
            // Refuse's sentence ends in a full stop of its own, so one at the end of the reason
            // would be doubled.
            if (reason.ends_with("."))
                reason.pop_back();
            return Refuse("The output folder " + drawer + " could not be created: " + reason + ".");
        }
        break;
    case sys::FolderState::NotAFolder:
    case sys::FolderState::NotEntered:
        return Refuse("The pages cannot be written into " + drawer + ": " + why + ".");
    }
    // These questions come last, when the guide and the folder have passed, so the user is not
    // asked about a run that would then be refused. Neither answer stops the run.
    ConfirmIconFile(&OptionSet::HTMLHEADF, "head");
    ConfirmIconFile(&OptionSet::HTMLFOOTF, "foot");
    return true;
}

/// Whether the code names an item of the menu strip (separators count as items).
bool IsMenuItem(int menu, int item) {
    // Both counters start at -1, so the first title makes menu 0 and the first entry after a title
    // makes item 0. The count must agree with the one MenuAction uses.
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

// Puts "_" before the first letter of the label that is not in `taken`, which must hold capitals:
// "Body" with B taken becomes "B_ody". Letters are compared without regard to case.
std::string MarkMnemonic(std::string_view label, std::string_view taken) {
    auto isFree = [&](char c) {
        return taken.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) == std::string_view::npos;
    };
    for (std::size_t i = 0; i < label.size(); ++i)
        if (std::isalpha(static_cast<unsigned char>(label[i])) && isFree(label[i]))
            return std::string(label.substr(0, i)) + "_" + std::string(label.substr(i));
    // With every letter of the label taken, a digit is added behind it, as in "Body (_1)". When
    // the digits are used up too, the label comes back unmarked.
    for (char digit : std::string_view("123456789"))
        if (isFree(digit))
            return std::string(label) + " (_" + digit + ")";
    return std::string(label);
}

std::span<const GadgetBinding> GadgetBindings() { return Bindings(); }

// Null for a gadget that has no row in the table, such as Tabs, so callers have to test the
// result.
const GadgetBinding* FindGadgetBinding(GadgetId id) {
    for (const GadgetBinding& binding : Bindings())
        if (binding.id == id)
            return &binding;
    return nullptr;
}

// Turns the switches back into a position in kWrapModes. NOAUTO is looked at first, so WORDWRAP or
// SMARTWRAP without it still shows "Auto"; with both of them on, Smartwrap wins. NOAUTO alone
// gives 3, "None".
long WrapModeIndex(const OptionSet& set) {
    if (!set.NOAUTO)
        return 0;
    if (set.SMARTWRAP)
        return 2;
    return set.WORDWRAP ? 1 : 3;
}

// NONAVBAR outranks FOOTER, so a set with both on, which the chooser itself cannot produce, is
// shown as "None".
long NavBarIndex(const OptionSet& set) {
    if (set.NONAVBAR)
        return 2;
    return set.FOOTER ? 1 : 0;
}

long StyleIndex(const OptionSet& set) { return set.IMAGES ? 1 : 0; }

// Reads the switches as a two-digit binary number that matches the order of kLinkModes: NOLINKS on
// and NOEMAIL off gives 2, "Email Only".
long LinksIndex(const OptionSet& set) { return (set.NOLINKS ? 2 : 0) + (set.NOEMAIL ? 1 : 0); }

// Fills the gadgets from `set` and resets the window's run state. The texts of `set` must not lie
// in the gadgets' own strings, because the first loop empties those before they are read. Apart
// from a proposed TO, the options are not written here and keep the pointers they came with.
void BuildSettingsGadgets(const OptionSet& set) {
    for (GadgetState& state : Desk().gadgets)
        state = GadgetState{};
    for (const GadgetBinding& binding : Bindings()) {
        GadgetState& state = Desk().gadgets[Index(binding.id)];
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
        // A chooser that is not named here is taken for Links, so a new one needs a branch of its
        // own.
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
            Desk().gadgets[Index(binding.dependent)].disabled =
                Desk().gadgets[Index(binding.id)].selected == binding.disablingCode;
    Desk().gadgets[Index(GadgetId::Tabs)].selected = 0;
    Desk().window.windowOpen = true;
    Desk().window.done = false;
    Desk().window.converting = false;
    // Only the window's share is given up; a thread still at work holds another and keeps its run
    // alive.
    Desk().window.run.reset();
    Desk().window.lastRun = WindowRunReport{};
    // A guide given at the start shows where its pages go, as a chosen one does.
    ProposeDrawer();
}

namespace {

/// A setting that an icon beside the guide brought and the user has changed is
/// the user's own from then on: no longer marked, no longer asked about.
void ForgetGuideIconSetting(GadgetId id) {
    const std::span<const OptionRow> table = OptionTable();
    bool changed = false;
    // The loop does not end at the first match, because one gadget can stand for several options,
    // as the choosers do with their switches.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const WindowOptionRow* own = WindowRowOf(table[i]);
        if (!own || own->gadget != id || !Desk().window.fromGuideIcon[i])
            continue;
        // A field left as it was (entered and left again) keeps its mark.
        const char* value = table[i].text ? Desk().options.*table[i].text : nullptr;
        // This concerns texts only. A switch has no stored text to compare, so using its gadget
        // removes the mark even when the setting ends up the same.
        if (table[i].text && value && Desk().window.guideIconValues[i] == value)
            continue;
        Desk().window.fromGuideIcon[i] = false;
        changed = true;
    }
    if (changed)
        RefreshGadget(id);
}

}  // namespace

void GadgetUp(GadgetId id, long code, std::string_view text) {
    const GadgetBinding* binding = FindGadgetBinding(id);
    if (!binding)
        return;
    // The destructor runs when GadgetUp returns, so the new value is in place in whichever branch
    // was taken before ForgetGuideIconSetting compares it with the icon's.
    struct AfterTheChange {
        GadgetId id;
        ~AfterTheChange() { ForgetGuideIconSetting(id); }
    } after{id};
    switch (binding->kind) {
    case GadgetKind::Button:
        ConvertAction();
        break;
    case GadgetKind::File:
    case GadgetKind::Drawer:
        // The code tells the two ways into a file gadget apart: kTypedPath comes with the path in
        // `text`, anything else opens the requester.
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
        Desk().gadgets[Index(id)].selected = code ? 1 : 0;
        Desk().options.*binding->flag = code ? 1 : 0;
        // The code is compared as it came, not as the 0 or 1 stored above, so a checked box has to
        // arrive as 1 for its dependent gadget to be greyed out.
        SetDependent(*binding, code);
        break;
    case GadgetKind::InvertedCheckbox:
        Desk().gadgets[Index(id)].selected = code ? 1 : 0;
        // The box shows the opposite of the switch: checking it stores 0 in the flag.
        // BuildSettingsGadgets turns it round the same way.
        Desk().options.*binding->flag = code ? 0 : 1;
        break;
    case GadgetKind::Chooser:
        ChooseEntry(*binding, code);
        break;
    }
}

// Makes a run that shares no text with the window, so fields edited during the conversion do not
// reach it. The result points into itself, the options at `texts` and the console at `stop` and
// `events`, so it must not be copied or moved; it is handed round by shared pointer.
std::shared_ptr<WindowRun> PrepareWindowRun(const OptionSet& set) {
    auto run = std::make_shared<WindowRun>();
    // This copies pointers only; the loop below replaces each text that is set by the run's own
    // copy, and unset ones stay null.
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
    // The report keeps full paths, so its messages name the same place whatever the options hold
    // later. An unset or empty TO stands for the current folder.
    run->report.drawer = sys::FullPath(set.TO && *set.TO ? set.TO : ".");
    run->report.guide = set.FILE ? sys::FullPath(set.FILE) : std::string();
    run->report.singleFile = set.SINGLEFILE != 0;
    run->console.progress = true;
    run->console.stop = &run->stop;
    // Everything the window shows of a run comes from its events.
    run->console.write = [](std::string_view) {};
    run->console.listener = &run->events;
    // The failures come from the events too, with their kinds.
    run->console.message = [](const std::string&) {};
    return run;
}

std::string WindowWarning::Sentence() const {
    return (line > 0 ? "Line " + std::to_string(line) + ": WARNING: " : std::string("WARNING: ")) + text;
}

// Called while the run is at work, in the background on the run's own thread, so the report is
// changed only under the mutex. The lock is taken as late as each case allows, and the event's
// texts are copied into the report.
void WindowRunEvents::Event(const RunEvent& event) {
    switch (event.kind) {
    case EventKind::Warning: {
        std::string text = sys::ShowableText(WarningText(event), true);
        std::lock_guard lock(run_.mutex);
        run_.report.warnings.push_back({event.line, std::move(text)});
        break;
    }
    case EventKind::PageBegun: {
        std::lock_guard lock(run_.mutex);
        run_.report.pages.emplace_back(event.page);
        break;
    }
    case EventKind::Progress: {
        // The last line of it, as the status shows one line.
        std::string_view text = event.text;
        // The closing line feeds go first; otherwise the search for the last line would find an
        // empty one. "Reading\nWriting\n" leaves "Writing".
        while (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        if (text.empty())
            break;
        const std::size_t newline = text.rfind('\n');
        std::lock_guard lock(run_.mutex);
        run_.report.phase = newline == std::string_view::npos ? text : text.substr(newline + 1);
        break;
    }
    case EventKind::Failure: {
        std::lock_guard lock(run_.mutex);
        run_.report.failures.push_back({event.failure, event.line, std::string(event.name), std::string(event.text)});
        break;
    }
    default:
        break;
    }
}

// Does the whole work of a run, on the detached thread or directly from ConvertAction.
void ExecuteWindowRun(WindowRun& run) {
    // A first look counts the nodes, so the window can tell how far the run is;
    // it reads the guide as the run's own scan does, and says nothing.
    if (run.options.FILE) {
        sys::Refusal why = sys::Refusal::None;
        // When the guide cannot be opened the count is simply not made, and it is left to the
        // conversion below to report the failure.
        if (sys::FileHandle guide = sys::OpenPlainFile(run.options.FILE, why)) {
            RunConsole quiet;
            quiet.progress = false;
            quiet.write = [](std::string_view) {};
            quiet.message = [](const std::string&) {};
            // The first look obeys the same stop flag as the conversion, so a stop also reaches a
            // long scan.
            quiet.stop = &run.stop;
            long count = 0;
            try {
                Run look(run.options, quiet);
                if (ScanGuide(*guide, look))
                    for (NodeEntry* node = look.nodes.head; node; node = node->successor)
                        ++count;
                else
                    count = -1;
            } catch (const std::bad_alloc&) {
                count = -1;   // the run itself will say so
            }
            sys::Abandon(guide);
            std::lock_guard lock(run.mutex);
            // A count of -1, after a failed scan or for want of memory, makes RunPercent answer
            // "unknown", and the status then shows no percentage.
            run.report.nodeCount = count;
        }
    }
    // The mutex must not be held during this call, because the run's events lock it themselves.
    // The outcome is stored below together with `finished` in one lock, so a reader that sees a
    // finished run sees its result as well.
    const Outcome outcome = RunConversion(run.options, run.console);
    std::lock_guard lock(run.mutex);
    run.report.outcome = outcome;
    run.report.finished = true;
}

// Returns a copy, so the caller can use it without the lock while the run goes on. `stopped` is
// taken from the flag itself, as the events do not record it in the report.
WindowRunReport ReadWindowRun(WindowRun& run) {
    std::lock_guard lock(run.mutex);
    WindowRunReport report = run.report;
    report.stopped = run.stop.load();
    return report;
}

std::string RunStatusText(const WindowRunReport& report) {
    // With a single file the page events count nodes, not files: five of them give "main.html with
    // 5 nodes", while otherwise they give "5 pages".
    const std::size_t made = report.singleFile ? (report.pages.empty() ? 0 : 1) : report.pages.size();
    std::string pages = report.singleFile && made ? "main.html with " + Plural(report.pages.size(), "node", "nodes")
                                                  : Plural(made, "page", "pages");
    const std::string warnings = report.warnings.empty() ? "no warnings" : Plural(report.warnings.size(), "warning", "warnings");
    if (!report.finished && !report.abandoned) {
        if (report.stopped)
            return "Stopping...";
        std::string phase = report.phase.empty() ? "Starting" : report.phase;
        // The mark at the phase's end is dropped because "..." is put behind it.
        if (!phase.empty() && (phase.back() == '!' || phase.back() == '.'))
            phase.pop_back();
        // With the phase "Writing", 12 pages and 40 nodes this reads "Writing... 12 of 40 pages
        // (30%)". Without a usable node count the line below gives just the pages so far.
        if (const int percent = RunPercent(report); percent >= 0)
            return phase + "... " + std::to_string(report.pages.size()) + " of " +
                   Plural(static_cast<std::size_t>(report.nodeCount), "page", "pages") + " (" +
                   std::to_string(percent) + "%)";
        return phase + "... " + pages + " so far";
    }
    // An abandoned run has not finished, so its outcome says nothing yet; this has to be tested
    // before the outcome is.
    if (report.abandoned)
        return "Stopped: the input gave no more data. " + pages + " written.";
    // A stop that came too late to matter leaves the outcome Ok and falls through to "Converted".
    if (report.stopped && report.outcome == Outcome::Failed)
        return "Stopped: " + pages + " written, " + warnings + ".";
    if (report.outcome == Outcome::Failed) {
        // The status has one line, so only the first line of the first failure is used, without
        // its full stop because the sentence goes on in parentheses.
        std::string why = FailureWords(report);
        why = why.substr(0, why.find('\n'));
        if (!why.empty() && why.back() == '.')
            why.pop_back();
        return "Failed: " + why + " (" + pages + " written, " + warnings + ")";
    }
    return "Converted: " + pages + " in " + report.drawer + ", " + warnings + ".";
}

std::string FirstPagePath(const WindowRunReport& report) {
    if (report.pages.empty())
        return {};
    const std::string page = report.singleFile ? std::string("main.html") : report.pages.front();
    // The root already ends in a slash; joining it like the others would give "//main.html".
    return report.drawer == "/" ? "/" + page : report.drawer + "/" + page;
}

void ConvertAction() {
    if (!Desk().options.FILE) {
        ShowMessage("You must select an AmigaGuide\ndocument to convert!");
        return;
    }
    // A run in progress is tested first, since ReadyToConvert may ask questions and create a
    // folder, which a second press of Convert must not cause.
    if (Desk().window.converting || !ReadyToConvert())
        return;
    ShowBusyPointer(false);
    // The settings are copied only after ReadyToConvert, which may have filled in the output
    // folder or taken out a head or foot file.
    std::shared_ptr<WindowRun> run = PrepareWindowRun(Desk().options);
    Desk().window.run = run;
    // Without a background the call returns when the conversion is over: `converting` is never set
    // and nobody has to poll.
    if (!Desk().window.runsInBackground) {
        ExecuteWindowRun(*run);
        FinishConversion(ReadWindowRun(*run));
        return;
    }
    // The window's state is set before the thread starts, so the first poll already finds a run in
    // progress.
    Desk().window.converting = true;
    Desk().gadgets[Index(GadgetId::Convert)].disabled = true;
    RefreshGadget(GadgetId::Convert);
    SetStatus(RunStatusText(ReadWindowRun(*run)));
    StartConversionThread(run);
}

// To be called repeatedly while a run is in the background; true means that there is nothing left
// to wait for.
bool PollConversion() {
    if (!Desk().window.converting || !Desk().window.run)
        return true;
    WindowRun& run = *Desk().window.run;
    WindowRunReport report = ReadWindowRun(run);
    // A thread that is blocked reading cannot see the stop flag. Once kStopGrace has passed the
    // window gives the run up, in this copy of the report only; the thread keeps its own share and
    // may still end later.
    if (!report.finished && report.stopped && std::chrono::steady_clock::now() - run.stopPressed >= kStopGrace)
        report.abandoned = true;
    if (!report.finished && !report.abandoned) {
        const std::string text = RunStatusText(report);
        // An unchanged text is not set again, which spares the front end a redraw at every poll.
        if (text != Desk().window.status)
            SetStatus(text);
        return false;
    }
    FinishConversion(report);
    return true;
}

void StopAction() {
    if (!Desk().window.converting || !Desk().window.run)
        return;
    // The time is noted before the flag is raised, so a run seen as stopped has a valid time to
    // measure the grace from. Pressing Stop again starts the grace anew.
    Desk().window.run->stopPressed = std::chrono::steady_clock::now();
    Desk().window.run->stop = true;
    SetStatus("Stopping...");
}

void ChooseInputFile(const std::string& path) {
    GadgetState& state = Desk().gadgets[Index(GadgetId::InputFile)];
    state.text = path;
    Desk().options.FILE = state.text.empty() ? nullptr : state.text.c_str();
    RefreshGadget(GadgetId::InputFile);
    ProposeDrawer();
}

void ShowStartFailures() {
    std::vector<std::string> failures;
    // The list is taken out before the first box opens, so each failure is told once even if this
    // is called again meanwhile. The last one stays in the status.
    failures.swap(Desk().window.startFailures);
    for (const std::string& failure : failures) {
        ShowMessage(failure);
        SetStatus(failure);
    }
}

void ProposeDrawer() {
    // An Output Path the user gave stays; an empty one, or the window's own
    // earlier proposal, becomes the folder beside the new guide.
    GadgetState& output = Desk().gadgets[Index(GadgetId::OutputPath)];
    // With "/docs/a-html" proposed and still in the field, choosing /docs/b.guide changes it to
    // "/docs/b-html". A folder the user typed differs from the proposal and is left alone.
    const bool ours = !output.text.empty() && output.text == Desk().window.proposedDrawer;
    if (!Desk().options.FILE || (!output.text.empty() && !ours))
        return;
    Desk().window.proposedDrawer = ProposedDrawer(sys::FullPath(Desk().options.FILE));
    output.text = Desk().window.proposedDrawer;
    Desk().options.TO = output.text.c_str();
    RefreshGadget(GadgetId::OutputPath);
}

std::string ProposedDrawer(const std::string& guide) {
    std::string name = BaseName(guide);
    // The 6 is the length of ".guide". The name has to be longer than that, so a file called just
    // ".guide" keeps its name and gives ".guide-html" instead of "-html".
    if (name.size() > 6 && std::string_view(name).substr(name.size() - 6) == ".guide")
        name.resize(name.size() - 6);
    const std::string folder = FolderOf(guide);
    // The root is left out before the slash to avoid "//": /a.guide gives "/a-html", and
    // /docs/a.guide gives "/docs/a-html".
    return (folder == "/" ? "" : folder) + "/" + name + "-html";
}

std::string HomeShortened(const std::string& path) {
    std::string home = sys::HomeDirectory();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // The character after the home folder must be a slash or the end: with the home /home/me, the
    // path /home/meg/a stays as it is. A home of "/" is not shortened, as it would fit any full
    // path.
    if (home.size() > 1 && path.starts_with(home) && (path.size() == home.size() || path[home.size()] == '/'))
        return "~" + path.substr(home.size());
    return path;
}

// Gives one line for each option that the gadget stands for, with the option's keyword in
// parentheses, and an empty text when there is none.
std::string GadgetToolTip(GadgetId id) {
    std::string tip;
    for (const WindowOptionRow& own : WindowOptionTable()) {
        if (own.gadget != id)
            continue;
        const OptionRow& row = OptionRowOf(own);
        // A box checked when its switch is off does what the switch's line
        // says when it is cleared.
        const GadgetBinding* binding = FindGadgetBinding(id);
        const char* when = binding && binding->kind == GadgetKind::InvertedCheckbox ? "Cleared: " : "";
        tip += (tip.empty() ? "" : "\n") + std::string(when) + row.usage + " (" + row.keyword + ")";
    }
    return tip;
}

bool IsFromGuideIcon(GadgetId id) {
    const std::span<const OptionRow> table = OptionTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (const WindowOptionRow* own = WindowRowOf(table[i]); own && own->gadget == id && Desk().window.fromGuideIcon[i])
            return true;
    return false;
}

void ClearRecentGuides() {
    Desk().window.recentGuides.clear();
    // The file goes as well; otherwise the next LoadRecentGuides would bring the list back.
    if (const std::string path = RecentGuidesPath(); !path.empty())
        std::remove(path.c_str());
}

int RunPercent(const WindowRunReport& report) {
    if (report.nodeCount <= 0)
        return -1;
    // The pages are capped at the count, so the result stays at 100 if more are written than the
    // first look found. The division rounds down: 7 of 12 gives 58.
    const std::size_t done = std::min(report.pages.size(), static_cast<std::size_t>(report.nodeCount));
    return static_cast<int>(done * 100 / static_cast<std::size_t>(report.nodeCount));
}

// Turns the recorded failures into sentences for a message box, in the order they happened.
// RunStatusText uses the first line, so the most telling sentence has to come first and without a
// heading.
std::string FailureWords(const WindowRunReport& report) {
    const std::string guide = report.guide;
    const std::string drawer = report.drawer;
    std::vector<std::string> words;
    // The same sentence is added once, however many events lead to it.
    auto add = [&words](std::string text) {
        if (std::find(words.begin(), words.end(), text) == words.end())
            words.push_back(std::move(text));
    };
    for (const WindowFailure& failure : report.failures) {
        const std::string line = failure.line > 0 ? " (line " + std::to_string(failure.line) + ")" : "";
        switch (failure.kind) {
        case FailureKind::Summary:   // the console's closing words say only that something before failed
            break;
        case FailureKind::Stopped:
            add("The conversion was stopped.");
            break;
        case FailureKind::NotAGuide:
            add(guide + " is not an AmigaGuide document: its first line does not begin with @database.");
            break;
        case FailureKind::GuideUnopened: {
            // The reason is looked up now, not taken from the run. The guide may be readable again
            // by this time; the sentence then ends without a reason.
            const std::string why = sys::WhyNotReadable(guide);
            add("The guide " + guide + " cannot be read" + (why.empty() ? "." : ": " + why + "."));
            break;
        }
        case FailureKind::NotPlainFile:
            add(failure.name + " is a folder, a device or a pipe, not a file.");
            break;
        case FailureKind::DrawerUnlocked: {
            std::string why;
            (void)sys::LookAtFolder(drawer, &why);   // only the reason is wanted here
            add("The pages cannot be written into " + drawer + (why.empty() ? "." : ": " + why + "."));
            break;
        }
        case FailureKind::ReadError:
            add("The guide " + guide + " could not be read" + line + ".");
            break;
        case FailureKind::EndedEarly:
            add("The guide " + guide + " could not be read" + line + ": it ends too early.");
            break;
        case FailureKind::UnknownCharSet:
            add("The character set " + failure.name +
                " is not known; ISO-8859-1, UTF-8, AUTO, ISO-8859-2, AmigaPL, Windows-1250, Windows-1251, "
                "ISO-8859-5 and KOI8-R are.");
            break;
        case FailureKind::NoMemory:
            add("There was not enough memory to convert " + guide + ".");
            break;
        case FailureKind::ImagesNotSaved:
            add("The button pictures could not be written into " + drawer + ".");
            break;
        case FailureKind::Output: {
            std::string text = failure.text;
            if (text.starts_with("**ERROR: "))
                text.erase(0, 9);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            add(text);
            break;
        }
        }
    }
    // This is reached when no failure was recorded or only the console's summary was.
    if (words.empty())
        return "The conversion of " + guide + " failed.";
    std::string joined;
    for (const std::string& text : words)
        joined += (joined.empty() ? "" : "\n\n") + text;
    return joined;
}

std::string RefusedCharactersText(const std::u32string& refused) {
    std::string named;
    for (std::size_t i = 0; i < refused.size(); ++i) {
        const char32_t c = refused[i];
        std::string utf8;
        // Encodes the character as UTF-8 in one to four bytes, by its size. U+20AC, the euro sign,
        // falls in the third range and becomes the bytes E2 82 AC.
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        // Sixteen bytes are enough: "U+" with at most eight hexadecimal digits and the closing
        // zero takes eleven.
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        // Three characters are joined as "a, b and c". The first is tested before the last, so a
        // single one gets no "and" in front. The decimal number is the reference the user can
        // type, 8364 for U+20AC.
        named += (i == 0 ? "" : i + 1 == refused.size() ? " and " : ", ") + ("\"" + utf8 + "\" (" + code + ", &#" +
                 std::to_string(static_cast<unsigned long>(c)) + ";)");
    }
    return "Not taken: " + named + (refused.size() == 1 ? " is" : " are") +
           " not in ISO-8859-1; type the reference to get it in a page.";
}

std::string WindowTitle() { return Desk().window.project.empty() ? "Quirlin" : Desk().window.project + " - Quirlin"; }

void LoadRecentGuides() {
    // Emptied before the file is looked for, so a missing file means an empty list and not the old
    // one.
    Desk().window.recentGuides.clear();
    const std::string path = RecentGuidesPath();
    if (path.empty())
        return;
    sys::FileHandle file = sys::Open(path.c_str(), sys::MODE_OLDFILE);
    if (!file)
        return;
    std::string line;
    // The size is tested before the read, so a longer file is read no further than needed. Empty
    // lines do not count towards the limit.
    while (Desk().window.recentGuides.size() < kRecentGuides && sys::FGets(*file, line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty())
            Desk().window.recentGuides.push_back(line);
    }
    sys::Abandon(file);
}

std::span<const MenuEntry> SettingsMenu() { return kSettingsMenu; }

void HandleMenuPicks(std::span<const std::uint16_t> codes) {
    for (std::uint16_t code : codes) {
        if (code == kMenuNull)
            return;
        // A code packs the menu into its lowest 5 bits and the item into the next 6, as
        // Intuition's menu numbers do. Code 34 is menu 2, item 1: About in the Help menu.
        int menu = code & 0x1F;
        int item = (code >> 5) & 0x3F;
        // An unknown code ends the handling, so the picks after it are not carried out either.
        if (!IsMenuItem(menu, item))
            return;
        MenuAction(menu, item);
    }
}

std::string AboutText() {
    std::string site = ProductPageAddress();  // "http://<host>/quirlin/"
    std::string host = site.substr(0, site.find('/', std::string_view("http://").size()) + 1);
    return std::string(kProductLine) + "\n" +
           QUIRLIN_YEARS " The Quirlin developers\n" + site + "\n"
           "\n"
           "2004 Orvandel Software, the Workbench front end\n" + host;
}

void CloseWindowAction() {
    if (!MayQuitNow())
        return;
    // A closed window alone would be the iconified state; `done` is what tells that the program is
    // to end.
    Desk().window.windowOpen = false;
    Desk().window.done = true;
}

void QuitAction() { CloseWindowAction(); }

// `done` stays false, so the program goes on, and a conversion in the background with it.
void IconifyAction() { Desk().window.windowOpen = false; }

// When the window could not be opened again, there would be nothing left to control the program
// with, so it ends.
void UniconifyAction(bool reopened) {
    if (reopened)
        Desk().window.windowOpen = true;
    else
        Desk().window.done = true;
}

// Ends without the question that CloseWindowAction asks, even during a conversion.
void BreakAction() { Desk().window.done = true; }

// A package may not need its documentation folder, which a system can leave
// out, so the manual is program data. No build path is compiled in, so a
// packaged program holds none.
std::string ManualGuide(const std::string& programDir) {
    // For a program in /usr/bin the prefix is /usr, so /usr/share/quirlin/quirlin.guide is tried
    // before /usr/bin/quirlin.guide. The first that can be read wins, and an empty result lets
    // ShowManual say that there is none.
    const std::string prefix = FolderOf(programDir);
    for (const std::string& guide : {prefix + "/share/quirlin/quirlin.guide", programDir + "/quirlin.guide"})
        if (sys::WhyNotReadable(guide).empty())
            return sys::FullPath(guide);
    return {};
}

}  // namespace quirlin
