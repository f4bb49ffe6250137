// The settings window's logic without a display: initial states, gadget and
// menu actions, Convert and the saves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "system/file_requester.h"
#include "system/icon_store.h"
#include "system/requester.h"
#include "tests/support/case_name.h"
#include "tests/support/desktop_fixture.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/saved_tooltypes.h"
#include "tests/support/scratch_dir.h"
#include "workbench/icon_saving.h"
#include "workbench/settings_window.h"
#include "workbench/workbench_start.h"

namespace quirlin {
namespace {

// Convert pressed with `folder` as the current directory, as a desktop start
// in that folder would run it; the test's own directory is restored.
void ConvertFrom(const std::string& folder) {
    // The current directory belongs to the whole process. The relative FILE and TO texts of the
    // options are resolved against it, so it has to point at `folder` while Convert runs.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    // This works only while runsInBackground is off, because the run must have ended before the
    // directory goes back. The test that stops a background run switches directories itself and
    // polls first.
    GadgetUp(GadgetId::Convert, 0);
    std::filesystem::current_path(cwd);
}

// The warnings of a run as the console says them.
std::vector<std::string> Sentences(const WindowRunReport& report) {
    std::vector<std::string> said;
    for (const WindowWarning& warning : report.warnings)
        said.push_back(warning.Sentence());
    return said;
}

using test::ShownMessages;

// The file requester answers with what the test put here, and keeps what it was asked.
std::optional<sys::FileChoice> nextChoice;
// SetUp empties the list, so requests[0] is the first question of the current test, requests[1]
// the second, and so on.
std::vector<sys::FileRequest> requests;

// The answer is not used up: the same choice is given to every request until the test replaces it.
// An empty optional, which is what SetUp leaves, stands for a cancelled requester.
std::optional<sys::FileChoice> AnswerRequest(const sys::FileRequest& request) {
    requests.push_back(request);
    return nextChoice;
}

// The front end records the pointer changes and redraws in order.
std::vector<std::string> frontEndCalls;

// The two words keep the kinds of wait apart in the record: a conversion is expected to give
// "busy", the saves of icons and scripts "busy-delayed", and each is followed by "normal".
void RecordBusy(bool delayed) { frontEndCalls.push_back(delayed ? "busy-delayed" : "busy"); }
void RecordNormal() { frontEndCalls.push_back("normal"); }
// The number is the gadget's index, so the tests can name the redrawn gadget exactly: choosing a
// guide is expected to give "refresh 2" and then "refresh 3", the second for the Output Path that
// follows the guide.
void RecordRefresh(GadgetId id) { frontEndCalls.push_back("refresh " + std::to_string(Index(id))); }

// The result refers into the global SettingsGadgets, so it shows the state after the latest
// action, and the address of its text can be compared with the pointer held in an option slot.
const GadgetState& Gadget(GadgetId id) { return SettingsGadgets[Index(id)]; }

// Each test puts its values into the global options, calls Build to derive the gadgets from them,
// and then plays the user through GadgetUp or HandleMenuPicks. Options set after Build are not
// seen by the gadgets until the next Build or action.
class SettingsWindowTest : public test::OptionSetFixture {
protected:
    void SetUp() override {
        // The base fixture goes first; NOWARN and the labels are laid over the options it leaves.
        OptionSetFixture::SetUp();
        // The state a Workbench start leaves for the window.
        options.NOWARN = 1;
        SetLabelDefaults(options);
        nextChoice.reset();
        requests.clear();
        frontEndCalls.clear();
        sys::SetFileRequesterHook(AnswerRequest);
    }

    void TearDown() override {
        sys::SetFileRequesterHook(nullptr);
        // A fresh state drops what a test set in the global window: the recorders,
        // runsInBackground, the status line and the last run's report. Without this, a test after
        // a background one would poll for nothing and read the wrong report.
        SettingsWindow = SettingsWindowState{};
        OptionSetFixture::TearDown();
    }

    // May be called again within a test; the gadgets are then derived anew from the options as
    // they stand, which the table tests rely on for each of their cases.
    void Build() {
        BuildSettingsGadgets(options);
        // The front end is assigned whole with three functions, so a hook beyond these, such as
        // openInBrowser, has to be set after Build or it is lost.
        SettingsWindow.frontEnd = {RecordBusy, RecordNormal, RecordRefresh};
    }
};

// --- initial states ----------------------------------------------------------

TEST_F(SettingsWindowTest, ProgramIconWithoutToolTypesShowsTheDefaults) {
    test::ScratchDir dir;
    // The program file exists but has no .info beside it, so no tooltype can supply any of the
    // values checked below.
    test::WriteFile(dir / "quirlin-gui", "");
    // Takes away the NOWARN and the labels that SetUp put in, so that the texts found later can
    // only come from PrepareWorkbenchOptions.
    options = OptionSet{};
    sys::WBStartup startup;
    // The one argument is the program itself; no project follows it.
    startup.args.push_back({dir.path, "quirlin-gui"});
    PrepareWorkbenchOptions(startup);
    Build();

    struct Field { GadgetId id; const char* text; };
    // The labels hold HTML entities, and the fields show them as written: the user edits "&lt;
    // Browse", not "< Browse".
    const Field fields[] = {
        {GadgetId::InputFile, ""}, {GadgetId::OutputPath, ""}, {GadgetId::HomeUrl, ""},
        {GadgetId::SearchUrl, ""}, {GadgetId::CssUrl, ""}, {GadgetId::LinkPrefix, ""},
        {GadgetId::Body, ""}, {GadgetId::HtmlHeader, ""}, {GadgetId::HtmlFooter, ""},
        {GadgetId::Previous, "&lt; Browse"}, {GadgetId::Next, "Browse &gt;"}, {GadgetId::Index, "Index"},
        {GadgetId::Contents, "Contents"}, {GadgetId::Help, "Help"}, {GadgetId::Retrace, ""},
        {GadgetId::Home, "Home"}, {GadgetId::Search, "Search"}, {GadgetId::Bar, " | "},
    };
    for (const Field& f : fields)
        EXPECT_EQ(Gadget(f.id).text, f.text) << "gadget " << Index(f.id);

    EXPECT_EQ(Gadget(GadgetId::WrapMode).selected, 0);
    EXPECT_EQ(Gadget(GadgetId::NavBar).selected, 0);
    EXPECT_EQ(Gadget(GadgetId::Style).selected, 0);
    EXPECT_EQ(Gadget(GadgetId::Links).selected, 0);
    // This checkbox is the inverse of its slot: NOMOZNAV is 0 by default, so the box is ticked,
    // while the plain checkboxes below start clear.
    EXPECT_EQ(Gadget(GadgetId::MozNav).selected, 1);
    for (GadgetId id : {GadgetId::VarWidth, GadgetId::ShowAll, GadgetId::MsDos, GadgetId::NoHtml, GadgetId::SingleFile})
        EXPECT_EQ(Gadget(id).selected, 0) << "gadget " << Index(id);
    EXPECT_EQ(Gadget(GadgetId::Tabs).selected, 0);
    for (const GadgetState& state : SettingsGadgets)
        EXPECT_FALSE(state.disabled);
}

// `taken` holds the letters and digits already used on the page, written one after another.
// `marked` is the label with an underscore before the key that was chosen.
struct MnemonicCase {
    const char* what;
    const char* label;
    const char* taken;
    const char* marked;
};

// With "KE" taken, "Keep Titles" loses K and both e's, so p is the first free letter: "Kee_p
// Titles". With "KEP12" no letter of "Keep" is left and the digits 1 and 2 are gone, so " (_3)" is
// added after the label.
constexpr MnemonicCase kMnemonicCases[] = {
    {"its first letter when free", "Keep Titles", "", "_Keep Titles"},
    {"the next of its letters when the first is taken", "Keep Titles", "K", "K_eep Titles"},
    {"letters are taken whatever their case", "Keep Titles", "KE", "Kee_p Titles"},
    {"blanks and signs are passed over", "MS-DOS", "MS", "MS-_DOS"},
    {"a digit after the label when its letters are all taken", "Keep", "KEP", "Keep (_1)"},
    {"the first digit not taken", "Keep", "KEP12", "Keep (_3)"},
    {"the last digit", "Keep", "KEP12345678", "Keep (_9)"},
    {"nothing when nothing is free", "Keep", "KEP123456789", "Keep"},
};

class MarkMnemonicTest : public testing::TestWithParam<MnemonicCase> {};

// One test for each row of the table; the row is the parameter.
TEST_P(MarkMnemonicTest, GivesALabelTheFirstKeyItsPageLeavesFree) {
    EXPECT_EQ(MarkMnemonic(GetParam().label, GetParam().taken), GetParam().marked);
}

// The description of a row becomes part of the test's name, and GoogleTest wants these names
// distinct within a suite, so a new row needs a description of its own.
INSTANTIATE_TEST_SUITE_P(Labels, MarkMnemonicTest, testing::ValuesIn(kMnemonicCases),
                         [](const testing::TestParamInfo<MnemonicCase>& info) { return test::CaseName(info.param.what); });

// The letter that a label marks; 0 for none.
char MarkedLetterOf(const char* label) {
    // A label may be null, which counts as having no mark. Only the first underscore is looked at.
    const char* mark = label ? std::strchr(label, '_') : nullptr;
    // An underscore at the very end marks nothing and gives 0. The cast to unsigned char is needed
    // because toupper is undefined for the negative values that a plain char can hold.
    return mark && mark[1] ? static_cast<char>(std::toupper(static_cast<unsigned char>(mark[1]))) : 0;
}

// Collects the marked letters that are reachable together and wants each exactly once. It reads
// only the menu and binding tables, so it needs neither the fixture nor Build.
TEST(WindowLayout, EveryGadgetOfAPageHasAMnemonicThatNoOtherOfThePageShares) {
    // What every page shares: the menu titles and the button row.
    std::string shared;
    for (const MenuEntry& entry : SettingsMenu())
        if (entry.type == MenuEntryType::Title)
            shared += MarkedLetterOf(entry.label);
    for (const GadgetBinding& binding : GadgetBindings())
        if (binding.place == GadgetPlace::ButtonRow)
            shared += MarkedLetterOf(binding.label);
    // The shared letters are the starting point for both pages, so a letter may be used once on
    // each page but not on a page and in the menu titles or the button row as well.
    for (const bool optionsPage : {false, true}) {
        std::string letters = shared;
        for (const GadgetBinding& binding : GadgetBindings()) {
            // The button row is already in `shared`. For the rest, a binding on the Convert page
            // makes the inner comparison false and is kept when optionsPage is false; every other
            // place counts as the Options page.
            if (binding.place == GadgetPlace::ButtonRow || (binding.place != GadgetPlace::ConvertPage) != optionsPage)
                continue;
            const char letter = MarkedLetterOf(binding.label);
            EXPECT_NE(letter, 0) << binding.label;
            letters += letter;
        }
        // The count includes the letter itself, so 1 means that nobody else has it. A clash is
        // reported once for each gadget that takes part in it.
        for (const char letter : letters)
            EXPECT_EQ(std::count(letters.begin(), letters.end(), letter), 1)
                << "'" << letter << "' is shared on the " << (optionsPage ? "Options" : "Convert") << " page";
    }
}

// The switches that are on at the start, the chooser to look at, and the entry it has to show.
struct ChooserCase {
    // Rows name fewer than three switches as a rule; the remaining places are null member
    // pointers, which the test must skip before using them.
    long OptionSet::*on[3];
    GadgetId chooser;
    long shown;
};

// NOAUTO decides first: without it the wrap chooser shows 0 even if WORDWRAP or SMARTWRAP is on.
// With it, SMARTWRAP wins over WORDWRAP, and neither gives 3. NONAVBAR wins over FOOTER. For the
// links, NOEMAIL counts 1 and NOLINKS 2, so both together show 3.
const ChooserCase kChooserCases[] = {
    {{}, GadgetId::WrapMode, 0},
    {{&OptionSet::WORDWRAP}, GadgetId::WrapMode, 0},
    {{&OptionSet::SMARTWRAP}, GadgetId::WrapMode, 0},
    {{&OptionSet::NOAUTO}, GadgetId::WrapMode, 3},
    {{&OptionSet::NOAUTO, &OptionSet::WORDWRAP}, GadgetId::WrapMode, 1},
    {{&OptionSet::NOAUTO, &OptionSet::SMARTWRAP}, GadgetId::WrapMode, 2},
    {{&OptionSet::NOAUTO, &OptionSet::WORDWRAP, &OptionSet::SMARTWRAP}, GadgetId::WrapMode, 2},
    {{}, GadgetId::NavBar, 0},
    {{&OptionSet::FOOTER}, GadgetId::NavBar, 1},
    {{&OptionSet::NONAVBAR}, GadgetId::NavBar, 2},
    {{&OptionSet::FOOTER, &OptionSet::NONAVBAR}, GadgetId::NavBar, 2},
    {{&OptionSet::IMAGES}, GadgetId::Style, 1},
    {{}, GadgetId::Links, 0},
    {{&OptionSet::NOEMAIL}, GadgetId::Links, 1},
    {{&OptionSet::NOLINKS}, GadgetId::Links, 2},
    {{&OptionSet::NOLINKS, &OptionSet::NOEMAIL}, GadgetId::Links, 3},
};

TEST_F(SettingsWindowTest, ChoosersStartByTheirRules) {
    for (const ChooserCase& c : kChooserCases) {
        // The options are not reset between the rows, so each switch that a row can turn on is
        // cleared here; a switch added to the table must be added here too.
        options.WORDWRAP = options.SMARTWRAP = options.NOAUTO = 0;
        options.FOOTER = options.NONAVBAR = options.IMAGES = options.NOLINKS = options.NOEMAIL = 0;
        for (long OptionSet::*flag : c.on)
            if (flag)
                options.*flag = -1;  // the shell parser's "on"
        Build();
        // `c` is a reference into the table, so the difference of the two addresses is the number
        // of the row.
        EXPECT_EQ(Gadget(c.chooser).selected, c.shown) << "case " << (&c - kChooserCases);
    }
}

TEST_F(SettingsWindowTest, CheckboxesShowTheirSwitchesAndMozillaShowsTheOpposite) {
    // Both switches are set to 1, yet the two boxes have to differ: NOMOZNAV turns its box off,
    // SINGLEFILE turns its box on.
    options.NOMOZNAV = 1;
    options.SINGLEFILE = 1;
    Build();
    EXPECT_EQ(Gadget(GadgetId::MozNav).selected, 0);
    EXPECT_EQ(Gadget(GadgetId::SingleFile).selected, 1);
}

// `disabled` lists every gadget that must be grey after Build, in ascending order of ID, because
// the test gathers them in that order and compares the vectors as they are.
struct StartDisabledCase {
    const char* what;
    std::vector<long OptionSet::*> on;
    std::vector<GadgetId> disabled;
};

// What greys a gadget is the state its chooser shows, not the single switch: WORDWRAP alone still
// shows Auto and greys nothing, and NOAUTO alone, which shows None, greys VarWidth.
const StartDisabledCase kStartDisabledCases[] = {
    {"nothing set", {}, {}},
    {"SINGLEFILE", {&OptionSet::SINGLEFILE}, {GadgetId::LinkPrefix}},
    {"NONAVBAR", {&OptionSet::NONAVBAR}, {GadgetId::Style}},
    {"FOOTER and NONAVBAR", {&OptionSet::FOOTER, &OptionSet::NONAVBAR}, {GadgetId::Style}},
    {"wrap mode None", {&OptionSet::NOAUTO}, {GadgetId::VarWidth}},
    {"Wordwrap", {&OptionSet::NOAUTO, &OptionSet::WORDWRAP}, {}},
    {"WORDWRAP without NOAUTO is Auto", {&OptionSet::WORDWRAP}, {}},
    {"all three", {&OptionSet::SINGLEFILE, &OptionSet::NONAVBAR, &OptionSet::NOAUTO},
     {GadgetId::LinkPrefix, GadgetId::VarWidth, GadgetId::Style}},   // by ID
};

TEST_F(SettingsWindowTest, GadgetsThatTheStartsSwitchesGreyOutStartDisabled) {
    for (const StartDisabledCase& c : kStartDisabledCases) {
        // Takes the switches of the row before away, so that the greyed gadgets belong to this row
        // alone.
        test::ResetRunState();
        for (long OptionSet::*flag : c.on)
            options.*flag = 1;
        Build();
        std::vector<GadgetId> disabled;
        // All gadgets are looked at, not only the expected ones, so that one greyed by mistake
        // fails the test as well.
        for (int id = 0; id < kGadgetCount; ++id)
            if (SettingsGadgets[static_cast<std::size_t>(id)].disabled)
                disabled.push_back(static_cast<GadgetId>(id));
        EXPECT_EQ(disabled, c.disabled) << c.what;
    }
}

TEST_F(SettingsWindowTest, LongTextsShowWholeAndAreWrittenBackWhole) {
    const std::string longCss = "http://www.example.test/" + std::string(276, 'c');   // 300 characters
    const char* longBar = " &middot; -- ";
    // The option only points at the text, so longCss must stay alive until the field has written
    // its own copy back.
    options.CSS = longCss.c_str();
    options.BAR = longBar;
    Build();
    EXPECT_EQ(Gadget(GadgetId::CssUrl).text, longCss);
    EXPECT_EQ(Gadget(GadgetId::Bar).text, longBar);
    // Clicking into a field and leaving it writes back what it shows.
    GadgetUp(GadgetId::CssUrl, 0, Gadget(GadgetId::CssUrl).text);
    // What goes in is the text of the same field, so the value has to come through unchanged
    // although source and target are one string.
    GadgetUp(GadgetId::Bar, 0, Gadget(GadgetId::Bar).text);
    // CSS is a char pointer and longCss a std::string, so this compares the characters and not the
    // addresses.
    EXPECT_EQ(options.CSS, longCss);
    EXPECT_STREQ(options.BAR, longBar);
}

// --- gadget actions ----------------------------------------------------------

struct TextCase {
    GadgetId id;
    const char* OptionSet::*slot;
};

// Bar is left out because an emptied Bar does not become null; it has a test of its own. The file
// and folder fields are in kTypedPathCases.
const TextCase kTextCases[] = {
    {GadgetId::HomeUrl, &OptionSet::HOMEURL}, {GadgetId::SearchUrl, &OptionSet::SEARCHURL},
    {GadgetId::Previous, &OptionSet::PREV},   {GadgetId::Next, &OptionSet::NEXT},
    {GadgetId::Index, &OptionSet::INDEX},     {GadgetId::Contents, &OptionSet::TOC},
    {GadgetId::Help, &OptionSet::HELP},       {GadgetId::Retrace, &OptionSet::RETRACE},
    {GadgetId::Home, &OptionSet::HOME},       {GadgetId::Search, &OptionSet::FIND},
    {GadgetId::Body, &OptionSet::BODY},       {GadgetId::CssUrl, &OptionSet::CSS},
    {GadgetId::LinkPrefix, &OptionSet::LINKADD},
};

TEST_F(SettingsWindowTest, TextFieldsWriteTheirSlotIntoTheirOwnBufferAndEmptyMeansAbsent) {
    Build();
    for (const TextCase& c : kTextCases) {
        // A single byte above 127 and the characters of a tag must reach the slot as typed,
        // neither converted nor escaped. The space after E9 also ends the hexadecimal escape.
        GadgetUp(c.id, 0, "caf\xE9 <b>");
        ASSERT_NE(options.*c.slot, nullptr) << Index(c.id);
        EXPECT_STREQ(options.*c.slot, "caf\xE9 <b>");
        // Both sides are char pointers, so this compares addresses: the slot borrows the field's
        // buffer and owns nothing. Whatever replaces the text of a field must therefore set its
        // slot again.
        EXPECT_EQ(options.*c.slot, Gadget(c.id).text.c_str()) << "the slot refers into the field";
        GadgetUp(c.id, 0, "");
        // An emptied field sets the slot to null; an empty string would be a different value.
        EXPECT_EQ(options.*c.slot, nullptr) << Index(c.id);
    }
}

TEST_F(SettingsWindowTest, TypedTextsAreNeverCut) {
    Build();
    // The same fields are written again with growing texts, which can move their buffers. The
    // checks after the inner loop therefore also show that each write points the slot at the new
    // place.
    for (std::size_t length : {99u, 100u, 300u, 5000u}) {
        const std::string typed(length, 'x');
        for (GadgetId id : {GadgetId::Body, GadgetId::Bar, GadgetId::Search}) {
            GadgetUp(id, 0, typed);
            EXPECT_EQ(Gadget(id).text, typed) << Index(id) << " " << length;
        }
        EXPECT_EQ(options.BODY, typed);
        EXPECT_EQ(options.BAR, typed);
        EXPECT_EQ(options.FIND, typed);
    }
}

TEST_F(SettingsWindowTest, EmptyBarIsTheEmptyTextNotAbsent) {
    Build();
    GadgetUp(GadgetId::Bar, 0, "");
    // For the bar the empty text is a value of its own: unlike the other text fields it must not
    // become null, nor fall back to kDefaultBar.
    ASSERT_NE(options.BAR, nullptr);
    EXPECT_STREQ(options.BAR, "");
    EXPECT_NE(options.BAR, kDefaultBar);
}

// One checkbox, the slot it writes with the value for either state, and the gadget it greys when
// ticked.
struct CheckboxCase {
    GadgetId id;
    long OptionSet::*slot;
    long whenSelected, whenClear;
    // GadgetId::Root stands for no dependent, so that the table needs no optional value.
    GadgetId dependent;
};

// MozNav is the row with the values reversed: ticking it writes 0 into NOMOZNAV and clearing it
// writes 1. SingleFile is the only checkbox here that governs another gadget.
const CheckboxCase kCheckboxCases[] = {
    {GadgetId::MsDos, &OptionSet::MSDOS, 1, 0, GadgetId::Root},
    {GadgetId::NoHtml, &OptionSet::NOHTML, 1, 0, GadgetId::Root},
    {GadgetId::VarWidth, &OptionSet::VARWIDTH, 1, 0, GadgetId::Root},
    {GadgetId::ShowAll, &OptionSet::SHOWALL, 1, 0, GadgetId::Root},
    {GadgetId::SingleFile, &OptionSet::SINGLEFILE, 1, 0, GadgetId::LinkPrefix},
    {GadgetId::MozNav, &OptionSet::NOMOZNAV, 0, 1, GadgetId::Root},
};

TEST_F(SettingsWindowTest, CheckboxesWriteTheirSwitchAndGovernTheirDependent) {
    // Something to lose: the check at the end shows that greying the Link Prefix field and freeing
    // it again leaves its text alone.
    options.LINKADD = "pre/";
    Build();
    for (const CheckboxCase& c : kCheckboxCases) {
        // Clearing the box in the round before may have left a refresh in the record, so it is
        // emptied before each tick.
        frontEndCalls.clear();
        GadgetUp(c.id, 1);
        EXPECT_EQ(options.*c.slot, c.whenSelected) << Index(c.id);
        if (c.dependent != GadgetId::Root) {
            EXPECT_TRUE(Gadget(c.dependent).disabled);
            // Exactly one redraw is expected, and of the dependent, not of the checkbox that was
            // clicked.
            EXPECT_EQ(frontEndCalls, std::vector<std::string>{"refresh " + std::to_string(Index(c.dependent))});
        } else {
            // Without a dependent there is nothing to redraw, so a call here would be a needless
            // one.
            EXPECT_TRUE(frontEndCalls.empty());
        }
        GadgetUp(c.id, 0);
        EXPECT_EQ(options.*c.slot, c.whenClear) << Index(c.id);
        if (c.dependent != GadgetId::Root) {
            EXPECT_FALSE(Gadget(c.dependent).disabled);
        }
    }
    EXPECT_STREQ(options.LINKADD, "pre/");
}

TEST_F(SettingsWindowTest, MozillaDeselectedAndSelectedAgainLeavesNoMozNavOff) {
    Build();
    // Clearing the box sets NOMOZNAV to 1, and ticking it must bring back 0, not merely leave the
    // slot alone.
    GadgetUp(GadgetId::MozNav, 0);
    GadgetUp(GadgetId::MozNav, 1);
    EXPECT_EQ(options.NOMOZNAV, 0);
}

// A choice writes a group of slots together. `slots` names each member of the group with the value
// that it must have afterwards, including those that go to 0.
struct ChoiceCase {
    GadgetId id;
    long index;
    std::vector<std::pair<long OptionSet::*, long>> slots;
};

// The reverse of kChooserCases: every index writes its whole group, so no switch of the former
// choice stays on. Index 2 of the wrap chooser writes WORDWRAP 0, SMARTWRAP 1 and NOAUTO 1, which
// the start rules read as 2 again.
const ChoiceCase kChoiceCases[] = {
    {GadgetId::WrapMode, 0, {{&OptionSet::WORDWRAP, 0}, {&OptionSet::SMARTWRAP, 0}, {&OptionSet::NOAUTO, 0}}},
    {GadgetId::WrapMode, 1, {{&OptionSet::WORDWRAP, 1}, {&OptionSet::SMARTWRAP, 0}, {&OptionSet::NOAUTO, 1}}},
    {GadgetId::WrapMode, 2, {{&OptionSet::WORDWRAP, 0}, {&OptionSet::SMARTWRAP, 1}, {&OptionSet::NOAUTO, 1}}},
    {GadgetId::WrapMode, 3, {{&OptionSet::WORDWRAP, 0}, {&OptionSet::SMARTWRAP, 0}, {&OptionSet::NOAUTO, 1}}},
    {GadgetId::NavBar, 0, {{&OptionSet::FOOTER, 0}, {&OptionSet::NONAVBAR, 0}}},
    {GadgetId::NavBar, 1, {{&OptionSet::FOOTER, 1}, {&OptionSet::NONAVBAR, 0}}},
    {GadgetId::NavBar, 2, {{&OptionSet::FOOTER, 0}, {&OptionSet::NONAVBAR, 1}}},
    {GadgetId::Links, 0, {{&OptionSet::NOLINKS, 0}, {&OptionSet::NOEMAIL, 0}}},
    {GadgetId::Links, 1, {{&OptionSet::NOLINKS, 0}, {&OptionSet::NOEMAIL, 1}}},
    {GadgetId::Links, 2, {{&OptionSet::NOLINKS, 1}, {&OptionSet::NOEMAIL, 0}}},
    {GadgetId::Links, 3, {{&OptionSet::NOLINKS, 1}, {&OptionSet::NOEMAIL, 1}}},
    {GadgetId::Style, 0, {{&OptionSet::IMAGES, 0}}},
    {GadgetId::Style, 1, {{&OptionSet::IMAGES, 1}}},
};

TEST_F(SettingsWindowTest, ChoosersWriteTheirSwitchesByIndex) {
    for (const ChoiceCase& c : kChoiceCases) {
        // Start from the opposite of every expected value, so each one is written.
        for (const auto& [slot, value] : c.slots)
            options.*slot = value ? 0 : 7;
        // Build has to come after the slots are prepared, since it derives the chooser's entry
        // from them. For wrap index 0 all three slots start at 7, so the chooser goes from entry 2
        // to 0.
        Build();
        GadgetUp(c.id, c.index);
        for (const auto& [slot, value] : c.slots)
            EXPECT_EQ(options.*slot, value) << "gadget " << Index(c.id) << " index " << c.index;
    }
}

TEST_F(SettingsWindowTest, ChooserIndexOutsideItsListChangesNothing) {
    options.WORDWRAP = 1;
    options.NOAUTO = 1;
    Build();
    // The list has the entries 0 to 3, so 4 is the first index past its end; -1 lies below it and
    // 70000 does not fit into 16 bits.
    for (long index : {-1L, 4L, 70000L}) {
        GadgetUp(GadgetId::WrapMode, index);
        EXPECT_EQ(options.WORDWRAP, 1);
        EXPECT_EQ(options.NOAUTO, 1);
        EXPECT_EQ(Gadget(GadgetId::WrapMode).selected, 1);
        // The dependent is checked too: an index wrongly taken for 3 would have greyed Variable
        // Width.
        EXPECT_FALSE(Gadget(GadgetId::VarWidth).disabled);
    }
}

TEST_F(SettingsWindowTest, WrapNoneDisablesVariableWidthAndNavNoneDisablesStyleWithoutTouchingThem) {
    options.VARWIDTH = 1;
    options.IMAGES = 1;
    Build();
    struct Step { GadgetId chooser; long index; GadgetId dependent; bool disabled; };
    // The steps run one after another in the same window. Each greying is undone by a different
    // entry, so any choice but None has to free the dependent again.
    const Step steps[] = {
        {GadgetId::WrapMode, 3, GadgetId::VarWidth, true},  {GadgetId::WrapMode, 0, GadgetId::VarWidth, false},
        {GadgetId::WrapMode, 3, GadgetId::VarWidth, true},  {GadgetId::WrapMode, 2, GadgetId::VarWidth, false},
        {GadgetId::NavBar, 2, GadgetId::Style, true},       {GadgetId::NavBar, 1, GadgetId::Style, false},
        {GadgetId::NavBar, 2, GadgetId::Style, true},       {GadgetId::NavBar, 0, GadgetId::Style, false},
    };
    for (const Step& s : steps) {
        GadgetUp(s.chooser, s.index);
        EXPECT_EQ(Gadget(s.dependent).disabled, s.disabled) << Index(s.chooser) << " " << s.index;
    }
    // Greying affects only the display. The switches keep their values, so they are in force again
    // as soon as the gadget is free.
    EXPECT_EQ(options.VARWIDTH, 1);
    EXPECT_EQ(options.IMAGES, 1);
}

TEST_F(SettingsWindowTest, ChoosingAutoAgainClearsAWordWrapThatARunSet) {
    Build();
    // Written straight into the options, so that the chooser still shows 0 while the slot says
    // otherwise.
    options.WORDWRAP = 1;  // as a run over a document that asks for word wrap leaves it
    EXPECT_EQ(Gadget(GadgetId::WrapMode).selected, 0);
    // The chosen index equals the one already shown. The action must write its slots all the same;
    // skipping an unchanged index would leave WORDWRAP on.
    GadgetUp(GadgetId::WrapMode, 0);
    EXPECT_EQ(options.WORDWRAP, 0);
}

TEST_F(SettingsWindowTest, FileGadgetsAskWithTheirPatternAndTakeTheFullPath) {
    // The old path is what the requester starts from: it is split at the last slash into the
    // drawer "/docs" and the file "old.guide".
    options.FILE = "/docs/old.guide";
    Build();
    nextChoice = sys::FileChoice{"/home/ann/docs", "manual.guide"};
    frontEndCalls.clear();
    GadgetUp(GadgetId::InputFile, 0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Quirlin");
    // An AmigaDOS pattern, in which #? stands for any run of characters.
    EXPECT_EQ(requests[0].pattern, "#?.guide");
    EXPECT_EQ(requests[0].initialDrawer, "/docs");
    EXPECT_EQ(requests[0].initialFile, "old.guide");
    EXPECT_FALSE(requests[0].drawersOnly);
    EXPECT_STREQ(options.FILE, "/home/ann/docs/manual.guide");
    // An address comparison, as for the text fields: the slot points into the field's text and not
    // into the answer of the requester.
    EXPECT_EQ(options.FILE, Gadget(GadgetId::InputFile).text.c_str());
    // The empty Output Path shows the folder proposed beside the new guide.
    EXPECT_EQ(frontEndCalls, (std::vector<std::string>{"refresh 2", "refresh 3"}));
    // Build proposed a folder for old.guide already. A proposal gives way when another guide is
    // chosen, so the folder now follows manual.guide: the ending goes and "-html" is added.
    EXPECT_STREQ(options.TO, "/home/ann/docs/manual-html");

    nextChoice = sys::FileChoice{"/srv/www", ""};
    GadgetUp(GadgetId::OutputPath, 0);
    // For the folder field only drawers can be chosen. The answer has an empty file name, and the
    // path must then be the drawer alone, without a slash at its end.
    EXPECT_TRUE(requests[1].drawersOnly);
    EXPECT_TRUE(requests[1].saveMode);
    EXPECT_STREQ(options.TO, "/srv/www");

    nextChoice = sys::FileChoice{"/srv/parts", "head.shtml"};
    GadgetUp(GadgetId::HtmlFooter, 0);
    // In this pattern % matches nothing, so both bracketed parts are optional: .htm, .html, .shtm
    // and .shtml are accepted, as in the head.shtml chosen here.
    EXPECT_EQ(requests[2].pattern, "#?.(s|%)htm(l|%)");
    EXPECT_STREQ(options.HTMLFOOTF, "/srv/parts/head.shtml");
}

TEST_F(SettingsWindowTest, CancelledRequesterKeepsTheSlotButAnEmptyHeaderBecomesAbsent) {
    const char* file = "old.guide";
    const char* empty = "";
    options.FILE = file;
    options.HTMLHEADF = empty;
    options.HTMLFOOTF = "foot.html";
    // nextChoice stays empty in this test, so each of the three requesters below is cancelled.
    Build();
    GadgetUp(GadgetId::InputFile, 0);
    // Compares the pointers: a cancelled requester must leave the slot as it was and not even
    // redirect it to an equal text.
    EXPECT_EQ(options.FILE, file);
    GadgetUp(GadgetId::HtmlFooter, 0);
    EXPECT_STREQ(options.HTMLFOOTF, "foot.html");
    GadgetUp(GadgetId::HtmlHeader, 0);
    // The header was set but empty. Leaving the requester without a choice turns this into null,
    // so that no file with an empty name is asked for later.
    EXPECT_EQ(options.HTMLHEADF, nullptr);
    EXPECT_EQ(requests.size(), 3u);
}

struct TypedPathCase {
    GadgetId id;
    const char* OptionSet::*slot;
};

// The four fields that take a path either from the file requester or from typing.
const TypedPathCase kTypedPathCases[] = {
    {GadgetId::InputFile, &OptionSet::FILE},
    {GadgetId::OutputPath, &OptionSet::TO},
    {GadgetId::HtmlHeader, &OptionSet::HTMLHEADF},
    {GadgetId::HtmlFooter, &OptionSet::HTMLFOOTF},
};

TEST_F(SettingsWindowTest, FileGadgetsTakeATypedPathAndAnEmptiedOneMeansNone) {
    options.HTMLHEADF = "/srv/parts/head.html";
    Build();
    for (const TypedPathCase& c : kTypedPathCases) {
        // The code kTypedPath instead of 0 tells the action that the path comes with the call, so
        // no requester may open; the check of `requests` at the end relies on that. The byte EF
        // must pass unchanged, as in the text fields.
        GadgetUp(c.id, kTypedPath, "/typed/na\xefve path");
        ASSERT_NE(options.*c.slot, nullptr) << Index(c.id);
        EXPECT_STREQ(options.*c.slot, "/typed/na\xefve path");
        EXPECT_EQ(options.*c.slot, Gadget(c.id).text.c_str());
        GadgetUp(c.id, kTypedPath, "");
        EXPECT_EQ(options.*c.slot, nullptr) << Index(c.id);
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(SettingsWindowTest, IdsWithoutAnActionDoNothing) {
    Build();
    // The copy holds the pointers of the text slots and not their texts.
    OptionSet before = options;
    // Two IDs that exist but have no action, and two values outside the list: one past the last
    // gadget and a negative one.
    for (GadgetId id : {GadgetId::Root, GadgetId::Tabs, static_cast<GadgetId>(kGadgetCount), static_cast<GadgetId>(-1)})
        GadgetUp(id, 1, "x");
    // A comparison by bytes sees the slots as pointers, so a slot that was redirected to an equal
    // text would also count as a change.
    EXPECT_EQ(std::memcmp(&before, &options, sizeof options), 0);
    EXPECT_TRUE(ShownMessages().empty());
    EXPECT_TRUE(requests.empty());
}

// --- Convert -----------------------------------------------------------------

TEST_F(SettingsWindowTest, ConvertWithoutFileSaysSoAndShowsNoBusyPointer) {
    Build();
    GadgetUp(GadgetId::Convert, 0);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"You must select an AmigaGuide\ndocument to convert!"});
    // The missing file has to be noticed before the pointer changes; otherwise it would flicker
    // for a run that never starts.
    EXPECT_TRUE(frontEndCalls.empty());
}

// Two nodes, so two pages are expected, named after the nodes in lower case: main.html and
// second.html.
const char* const kSmallGuide =
    "@database small.guide\n"
    "@node Main \"Small\"\n"
    "The first page, see @{\"Next\" link Second}.\n"
    "@endnode\n"
    "@node Second \"Second page\"\n"
    "More.\n"
    "@endnode\n";

TEST_F(SettingsWindowTest, ConvertRunsOneConversionAndKeepsTheTextLabels) {
    test::ScratchDir dir;
    test::WriteFile(dir / "small.guide", kSmallGuide);
    // The folder has to exist before Convert, which would otherwise ask whether to make it.
    std::filesystem::create_directory(dir / "out");
    Build();
    nextChoice = sys::FileChoice{dir.path, "small.guide"};
    GadgetUp(GadgetId::InputFile, 0);
    nextChoice = sys::FileChoice{dir / "out", ""};
    GadgetUp(GadgetId::OutputPath, 0);
    GadgetUp(GadgetId::Style, 1);
    GadgetUp(GadgetId::Previous, 0, "Back");
    // Kept as pointers on purpose: the checks after the run want the very same addresses in the
    // slots, not only equal texts.
    const char* prev = options.PREV;
    const char* bar = options.BAR;
    // The gadget actions above may have recorded redraws; only the calls made by Convert are of
    // interest from here on.
    frontEndCalls.clear();

    // The console output is caught to show that a run started from the window does not print the
    // program's name and version.
    testing::internal::CaptureStdout();
    GadgetUp(GadgetId::Convert, 0);
    std::string console = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(test::FileExists(dir / "out/main.html"));
    EXPECT_TRUE(test::FileExists(dir / "out/second.html"));
    EXPECT_EQ(console.find("Quirlin 3.7"), std::string::npos) << console;
    // The streamed part is evaluated only when the check has failed, so front() is not called on
    // an empty list.
    EXPECT_TRUE(ShownMessages().empty()) << ShownMessages().front();
    // One pair means one conversion: the pointer is set once and given back once.
    EXPECT_EQ(frontEndCalls, (std::vector<std::string>{"busy", "normal"}));
    // The image run puts image elements into its own copy of the labels; the
    // window's slots keep the text labels, so a second run starts from them.
    EXPECT_EQ(options.PREV, prev);
    EXPECT_EQ(options.BAR, bar);
    EXPECT_STREQ(options.NEXT, "Browse &gt;");

    // Back to text labels for a second run into the same folder. Finding "Browse &gt;" in the
    // rewritten page shows that nothing of the image run stayed in the labels.
    GadgetUp(GadgetId::Style, 0);
    GadgetUp(GadgetId::Convert, 0);
    EXPECT_EQ(options.PREV, prev);
    EXPECT_NE(test::ReadFile(dir / "out/main.html").find("Browse &gt;"), std::string::npos);
}

// Every slot of the options as text, for comparing two states of the window.
std::string SlotsOf(const OptionSet& set) {
    std::string slots;
    // Walks the option table, so an option added there is compared without a change here. A row
    // describes either a text or a switch, and a null `text` marks the switch.
    for (const OptionRow& row : OptionTable()) {
        slots += row.keyword;
        // Null and empty must look different in the result: an empty TO gives "TO=", a missing one
        // "TO unset".
        if (row.text)
            slots += set.*row.text ? std::string("=") + set.*row.text : std::string(" unset");
        else
            slots += "=" + std::to_string(set.*row.flag);
        slots += '\n';
    }
    return slots;
}

// A guide that turns wrapping on for its own run leaves the window as it was:
// the next guide converts as the user set it, and the slots stay for Save As
// Defaults to store.
TEST_F(SettingsWindowTest, TwoConversionsInOneWindowDoNotShareAWrapMode) {
    test::ScratchDir dir;
    test::WriteFile(dir / "wrap.guide", "@database wrap.guide\n@wordwrap\n@node Main\nWrapped.\n@endnode\n");
    test::WriteFile(dir / "plain.guide", "@database plain.guide\n@node Main\nAs written.\n@endnode\n");
    std::filesystem::create_directory(dir / "wrap");
    std::filesystem::create_directory(dir / "plain");
    Build();
    // Chooses the guide and then its folder, converts, and compares the options before and after.
    // The folder comes second, so that it overrides the one proposed for the guide.
    const auto convert = [&](const char* guide, const char* drawer) {
        nextChoice = sys::FileChoice{dir.path, guide};
        GadgetUp(GadgetId::InputFile, 0);
        nextChoice = sys::FileChoice{dir / drawer, ""};
        GadgetUp(GadgetId::OutputPath, 0);
        // Taken after both choices, because these write FILE and TO; only changes made by Convert
        // itself can show up as a difference.
        const std::string before = SlotsOf(options);
        GadgetUp(GadgetId::Convert, 0);
        EXPECT_EQ(SlotsOf(options), before) << guide;
        EXPECT_TRUE(ShownMessages().empty()) << guide << ": " << ShownMessages().front();
    };
    convert("wrap.guide", "wrap");
    convert("plain.guide", "plain");
    // The first page carries the marks of wrapped text, a line break within tt; the second must
    // come out as pre, which it would not if @wordwrap had outlived the first run.
    EXPECT_NE(test::ReadFile(dir / "wrap/main.html").find("<tt>\nWrapped.\n<br></tt>"), std::string::npos);
    EXPECT_NE(test::ReadFile(dir / "plain/main.html").find("<pre>\nAs written.\n</pre>"), std::string::npos);
    EXPECT_FALSE(options.WORDWRAP);
    EXPECT_FALSE(options.SMARTWRAP);
}

// --- menus -------------------------------------------------------------------

TEST_F(SettingsWindowTest, MenuStripHasTheItemsAndKeys) {
    // The whole strip is flattened into one string: titles in brackets, separators as "--", keys
    // after a "^". One comparison then covers the order, the marks and the keys.
    std::string shown;
    for (const MenuEntry& entry : SettingsMenu()) {
        if (entry.type == MenuEntryType::Title)
            shown += std::string("[") + entry.label + "]";
        else if (entry.type == MenuEntryType::Separator)
            shown += " --";
        else
            shown += std::string(" ") + entry.label + (entry.keys ? std::string("^") + entry.keys : "");
    }
    // The order matters beyond the look, because the tests pick by position, counting separators
    // as items: in the first menu Save As is 0, About 2 and Quit 4. A new item moves the numbers
    // behind it.
    EXPECT_EQ(shown, "[_Project] _Save As...^Ctrl+Shift+S -- _About... -- _Quit^Ctrl+Q"
                     "[_Settings] Save As _Defaults^Ctrl+D[_Help] _Manual^F1 _About Quirlin...");
}

TEST_F(SettingsWindowTest, AboutThenQuitInOneMenuOperation) {
    Build();
    // Two picks in one operation, About and Quit; both have to be carried out, in this order.
    const std::uint16_t picks[] = {MenuCode(0, 2), MenuCode(0, 4)};
    HandleMenuPicks(picks);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{AboutText()});
    EXPECT_TRUE(SettingsWindow.done);
    EXPECT_FALSE(SettingsWindow.windowOpen);
}

TEST_F(SettingsWindowTest, MenuPicksStopAtAnUnknownItemOrMenuNull) {
    Build();
    // The first menu has no item 7. Handling stops there, so About has shown its box, but the Quit
    // behind it is not reached.
    const std::uint16_t unknown[] = {MenuCode(0, 2), MenuCode(0, 7), MenuCode(0, 4)};
    HandleMenuPicks(unknown);
    EXPECT_EQ(ShownMessages().size(), 1u);
    EXPECT_FALSE(SettingsWindow.done);
    // A separator does nothing and shows nothing, so the count stays at the one message from
    // before; with kMenuNull the list ends ahead of Quit.
    const std::uint16_t separator[] = {MenuCode(0, 1), kMenuNull, MenuCode(0, 4)};
    HandleMenuPicks(separator);
    EXPECT_EQ(ShownMessages().size(), 1u);
    EXPECT_FALSE(SettingsWindow.done);
}

TEST_F(SettingsWindowTest, AboutTextIsTheProductLineAndTwoCreditBlocks) {
    std::string about = AboutText();
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    ASSERT_EQ(about.rfind("Quirlin 3.7\n\n", 0), 0u) << about;
    // 13 is the length of that prefix: eleven characters of name and version and two line ends.
    std::string credits = about.substr(13);
    std::size_t gap = credits.find("\n\n");
    ASSERT_NE(gap, std::string::npos);
    // The blank line separates the blocks; its two line ends are left out by the +2. Each block
    // must then consist of two lines, years with a name and an address.
    for (std::string block : {credits.substr(0, gap), credits.substr(gap + 2)}) {
        std::size_t newline = block.find('\n');
        ASSERT_NE(newline, std::string::npos) << block;
        std::string years = block.substr(0, newline), site = block.substr(newline + 1);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(years[0]))) << years;
        if (block == credits.substr(0, gap)) {
            // The years the usage text gives.
            EXPECT_EQ(years, "1999-2026 The Quirlin developers");
        }
        EXPECT_EQ(site.rfind("http://www.orvandel.example/", 0), 0u) << site;
        EXPECT_EQ(site.find('\n'), std::string::npos);
    }
}

TEST_F(SettingsWindowTest, SaveAsDefaultsWritesTheUsersIconAsAToolIconInAFolderItMakes) {
    test::ScratchDir dir;
    // The bin folder is never made. It must still be missing after the save, which shows that the
    // defaults go to the user's icon and not to the one beside the program.
    ProgramIconPath = dir / "bin/quirlin-gui";
    UserIconPath = dir / "config/quirlin/quirlin-gui";
    options.SMARTWRAP = 1;
    options.FILE = "a.guide";
    Build();
    const std::uint16_t pick[] = {MenuCode(1, 0)};
    HandleMenuPicks(pick);
    EXPECT_TRUE(ShownMessages().empty()) << ShownMessages()[0];
    sys::DiskObjectHandle icon = sys::GetIconTags(UserIconPath.c_str(), true);
    // ASSERT rather than EXPECT, because the lines below dereference the icon.
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->type, sys::WBTOOL);
    EXPECT_EQ(icon->defaultTool, "quirlin-gui");
    // Every tooltype but TO and FILE, which belong to a project.
    EXPECT_EQ(icon->toolTypes.size(), BuildToolTypes(options, true).size());
    EXPECT_EQ(icon->toolTypes.size(), test::SavedToolTypeCount(true));
    // A switch that is on is written as its bare keyword. One that is off stays in the list in
    // brackets, "(SMARTWRAP)", as the second save shows, so the number of tooltypes does not
    // change.
    EXPECT_EQ(icon->toolTypes[0], "SMARTWRAP");
    EXPECT_FALSE(test::FileExists(dir / "bin"));
    // The folder made for the icon must be open to its owner alone: all three owner rights and
    // none for group or others.
    EXPECT_EQ(std::filesystem::status(dir / "config/quirlin").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(SettingsWindow.status, "Defaults saved in " + UserIconPath + ".info");
    EXPECT_EQ(frontEndCalls, (std::vector<std::string>{"busy-delayed", "normal"}));

    // A second save keeps the icon's kind and changes only its tooltypes.
    icon->defaultTool = "my-own-tool";
    // Stores a changed icon as if the user had edited it, so the next save finds one that it must
    // update and not replace.
    ASSERT_TRUE(sys::PutIconTags(UserIconPath.c_str(), *icon));
    options.SMARTWRAP = 0;
    HandleMenuPicks(pick);
    icon = sys::GetIconTags(UserIconPath.c_str(), true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->defaultTool, "my-own-tool");
    EXPECT_EQ(icon->toolTypes[0], "(SMARTWRAP)");
    // The path is global state, so it is emptied here before another test runs.
    UserIconPath.clear();
}

TEST_F(SettingsWindowTest, SaveAsDefaultsThatCannotWriteSaysWhy) {
    test::ScratchDir dir;
    test::WriteFile(dir / "file", "");
    // Two ways to fail: no path for the user's icon at all, and a path that leads through a plain
    // file, below which no folder can be made.
    for (const std::string& icon : {std::string(), dir / "file/quirlin/quirlin-gui"}) {
        // Gives each case a start without shown messages, so that the single message counted below
        // is its own.
        test::ResetRunState();
        UserIconPath = icon;
        Build();
        const std::uint16_t pick[] = {MenuCode(1, 0)};
        HandleMenuPicks(pick);
        ASSERT_EQ(ShownMessages().size(), 1u) << icon;
        // Only the beginning is compared, since the reason that follows differs between the two
        // cases.
        EXPECT_EQ(ShownMessages()[0].rfind("Couldn't save the defaults", 0), 0u) << ShownMessages()[0];
    }
    UserIconPath.clear();
}

TEST_F(SettingsWindowTest, SaveAsWritesTheScriptAndItsProjectIcon) {
    test::ScratchDir dir;
    options.FILE = "manual.guide";
    Build();
    nextChoice = sys::FileChoice{dir.path, "convert-manual"};
    const std::uint16_t pick[] = {MenuCode(0, 0)};
    HandleMenuPicks(pick);
    ASSERT_TRUE(test::FileExists(dir / "convert-manual")) << (ShownMessages().empty() ? "" : ShownMessages()[0]);
    EXPECT_NE(test::ReadFile(dir / "convert-manual").find("manual.guide"), std::string::npos);
    // The icon belongs to the script and has its name with .info added.
    EXPECT_TRUE(test::FileExists(dir / "convert-manual.info"));
    EXPECT_EQ(frontEndCalls, (std::vector<std::string>{"busy-delayed", "normal"}));
}

// A Save As that wrote nothing does not leave the last outcome in the status.
TEST_F(SettingsWindowTest, SaveAsThatFailsOrIsCancelledSaysSoInTheStatus) {
    test::ScratchDir dir;
    test::WriteFile(dir / "plain", "");
    options.FILE = "manual.guide";
    Build();
    // The first choice leads through the plain file "plain", so creating the script fails; the
    // second is a cancelled requester.
    for (const std::optional<sys::FileChoice>& choice :
         {std::optional<sys::FileChoice>(sys::FileChoice{dir / "plain", "convert"}), std::optional<sys::FileChoice>()}) {
        // An earlier outcome is planted before each case, so the check shows that the status was
        // replaced and not merely left empty.
        SettingsWindow.status = "Converted: 2 pages in /earlier, no warnings.";
        nextChoice = choice;
        const std::uint16_t pick[] = {MenuCode(0, 0)};
        HandleMenuPicks(pick);
        EXPECT_EQ(SettingsWindow.status, "No script was saved.");
    }
    // One message for the two cases together: the failure is explained in a box, whereas a
    // cancelled requester needs none.
    EXPECT_EQ(ShownMessages(),
              std::vector<std::string>{"Couldn't create the script " + dir / "plain/convert" + ": Not a directory."});
}

// The folder beside a guide in a folder the user may not write into: the box
// names it once, with the system's reason and a full stop.
TEST_F(SettingsWindowTest, AnOutputFolderThatCannotBeMadeIsToldWithThePlainReason) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "docs");
    test::WriteFile(dir / "docs/a.guide", "@database a\n@node Main\nText\n@endnode\n");
    // Opens the scratch folder to others, because the child may run as another user and has to
    // pass through it to reach the guide.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    // Reading and entering stay allowed but writing does not: the guide can be opened, and only
    // making a-html beside it fails.
    ASSERT_EQ(::chmod((dir / "docs").c_str(), 0555), 0);
    const std::string guide = dir / "docs/a.guide";
    // Root may write anywhere: the window runs as another user then.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after giving up user 0 the process may no longer change its
        // group. The child ends with 3 if it cannot drop its rights, so that this is not taken for
        // a wrong message.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(3);
        options.FILE = guide.c_str();
        Build();
        GadgetUp(GadgetId::Convert, 0);
        const std::string box =
            "The output folder " + dir / "docs/a-html" + " could not be created: Permission denied.";
        // Failed checks in a child do not reach the parent's test, so the result travels in the
        // exit status, one bit for each check: 12 means that both the box and the status were
        // wrong.
        int wrong = 0;
        if (ShownMessages() != std::vector<std::string>{box})
            wrong |= 4;
        if (SettingsWindow.status != "Not converted: " + box)
            wrong |= 8;
        // _Exit runs no destructors or exit handlers, so the child does not clean up the scratch
        // folder or the test run that the parent still uses.
        std::_Exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself; a child killed by a signal
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: rights not dropped, 4: the box, 8: the status";
    // Gives back the right to write, without which the files in the folder could not be removed.
    ASSERT_EQ(::chmod((dir / "docs").c_str(), 0755), 0);
}

TEST_F(SettingsWindowTest, PointerChangesOnlyWhileTheWindowIsOpen) {
    // A file is named, so Convert gets past the check for a missing name and fails only when it
    // looks for the guide.
    options.FILE = "/nonexistent/x.guide";
    Build();
    // After this the window counts as closed, and the failing Convert below must leave the pointer
    // alone.
    IconifyAction();
    GadgetUp(GadgetId::Convert, 0);
    EXPECT_TRUE(frontEndCalls.empty());
    // The argument decides how it goes on: with true the window counts as open again, with false
    // the loop ends.
    UniconifyAction(true);
    EXPECT_TRUE(SettingsWindow.windowOpen);
    UniconifyAction(false);
    EXPECT_TRUE(SettingsWindow.done);
}

TEST_F(SettingsWindowTest, CloseGadgetAndBreakEndTheLoop) {
    Build();
    CloseWindowAction();
    EXPECT_TRUE(SettingsWindow.done);
    EXPECT_FALSE(SettingsWindow.windowOpen);
    Build();
    BreakAction();
    EXPECT_TRUE(SettingsWindow.done);
}


// --- conversions off the window's thread, their report, the script ------------

/// Polls the conversion as the window's timer does, until it has ended or
/// `limit` has passed; the time it took.
std::chrono::milliseconds PollUntilEnded(std::chrono::milliseconds limit) {
    // The steady clock is used because it does not jump when the system's time is set.
    const auto start = std::chrono::steady_clock::now();
    // The conversion is polled at least once, whatever the limit. The loop also ends at the limit
    // with the run still going, so callers have to check `converting` afterwards.
    while (!PollConversion() && std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Name and content of each file directly in the folder. The map sorts by name, which makes two
// folders comparable although a directory is listed in no fixed order.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
    return files;
}

const char* const kWarningGuide =
    "@database warn.guide\n"
    "@node Main \"Main\"\n"
    "A @{fg shine}bright@{fg text} word and @{\"a label\" nonsense here}.\n"
    "See @{\"Second\" link Second}.\n"
    "@endnode\n"
    "@node Second \"Second\"\n"
    "@{\"another\" alsowrong}\n"
    "@endnode\n";

TEST_F(SettingsWindowTest, ExportedScriptRunThroughShGivesThePagesThatConvertWrites) {
    test::ScratchDir dir;
    test::WriteFile(dir / "manual.guide", kWarningGuide);
    std::filesystem::create_directory(dir / "out");
    // Guide and folder are relative, so the same names work for Convert and for the script, each
    // of which runs with the scratch folder as its current directory.
    options.FILE = "manual.guide";
    options.TO = "out";
    options.SEARCHURL = "http://search.example/";
    options.HOMEURL = "http://home.example/";
    options.FIND = "Find it";
    options.BODY = "bgcolor=\"#ffffff\"";
    options.IMAGES = 1;
    options.FOOTER = 1;
    Build();
    ConvertFrom(dir.path);
    ASSERT_TRUE(ShownMessages().empty()) << ShownMessages()[0];
    // The pages of Convert are moved aside and an empty folder takes their place, so the script
    // writes to the same path and each file it should have made but did not shows up in the
    // comparison.
    std::filesystem::rename(dir / "out", dir / "by-convert");
    std::filesystem::create_directory(dir / "out");

    nextChoice = sys::FileChoice{dir.path, "convert-manual"};
    const std::uint16_t pick[] = {MenuCode(0, 0)};
    HandleMenuPicks(pick);
    ASSERT_TRUE(ShownMessages().empty()) << ShownMessages()[0];
    test::CommandResult run = test::RunProgram(dir / "convert-manual", {}, dir.path);   // by its run bit and #!
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::map<std::string, std::string> byConvert = FilesIn(dir / "by-convert"), byScript = FilesIn(dir / "out");
    ASSERT_GT(byConvert.size(), 8u);   // two pages and eight images
    // Names and contents must both agree, the images included; a setting that the script did not
    // pass on would change a page.
    EXPECT_EQ(byScript, byConvert);
    EXPECT_NE(byConvert.at("main.html").find("http://search.example/"), std::string::npos);
    // Saving the script also names the project, which then stands before the program's name in the
    // window's title.
    EXPECT_EQ(SettingsWindow.project, "convert-manual");
    EXPECT_EQ(WindowTitle(), "convert-manual - Quirlin");
}

TEST_F(SettingsWindowTest, RunReportListsWarningsWithTheirLinesAndThePagesWritten) {
    test::ScratchDir dir;
    test::WriteFile(dir / "warn.guide", kWarningGuide);
    options.FILE = "warn.guide";
    Build();
    ConvertFrom(dir.path);
    // Convert has ended when ConvertFrom returns, so the report is complete here without polling.
    const WindowRunReport& report = SettingsWindow.lastRun;
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(report.outcome, Outcome::Ok);
    EXPECT_EQ(Sentences(report), (std::vector<std::string>{"Line 3: WARNING: 'nonsense' command skipped!",
                                                          "Line 7: WARNING: 'alsowrong' command skipped!"}));
    ASSERT_EQ(report.warnings.size(), 2u);
    EXPECT_EQ(report.warnings[0].line, 3);
    EXPECT_EQ(report.warnings[0].text, "'nonsense' command skipped!");
    // The page names are listed without their folder, in the order of the nodes.
    EXPECT_EQ(report.pages, (std::vector<std::string>{"main.html", "second.html"}));
    // No Output Path: a new folder beside the guide, never the current one.
    EXPECT_EQ(FirstPagePath(report), dir.path + "/warn-html/main.html");
    EXPECT_EQ(SettingsWindow.status, "Converted: 2 pages in " + dir.path + "/warn-html, 2 warnings.");
    // The guide was named without a folder. The field nevertheless gets a full path, which stays
    // right after ConvertFrom has gone back to the former directory.
    EXPECT_EQ(Gadget(GadgetId::OutputPath).text, dir.path + "/warn-html");
    // The window's NOWARN and the listing it asks for stay in the run's copy.
    EXPECT_EQ(options.NOWARN, 1);
    EXPECT_EQ(options.VERBATIM, 0);
    EXPECT_TRUE(ShownMessages().empty());
}

// The warning list comes from the run's warnings, not from console text that
// looks like one: a node title, listed with VERBATIM, holds the word.
TEST_F(SettingsWindowTest, ATitleThatSaysWarningIsNoWarningOfTheRun) {
    test::ScratchDir dir;
    test::WriteFile(dir / "titled.guide", "@database T\n@node Main \"A WARNING sign\"\nText\n@endnode\n"
                                          "@node Two \"Line 1: WARNING: none\"\n@{\"x\" nonsense}\n@endnode\n");
    options.FILE = "titled.guide";
    // Lists the node titles during the run, so that the misleading words do turn up in its output.
    options.VERBATIM = 1;
    Build();
    ConvertFrom(dir.path);
    const WindowRunReport& report = SettingsWindow.lastRun;
    EXPECT_EQ(report.outcome, Outcome::Ok);
    EXPECT_EQ(Sentences(report), (std::vector<std::string>{"Line 6: WARNING: 'nonsense' command skipped!"}));
    EXPECT_EQ(report.pages, (std::vector<std::string>{"main.html", "two.html"}));
}

TEST_F(SettingsWindowTest, FailedRunShowsItsMessagesAndWritesNoImages) {
    test::ScratchDir dir;
    options.FILE = "missing.guide";
    // With images wanted, the run would have files to write before any page; the guide has to be
    // opened first, so that a missing one leaves the folder empty.
    options.IMAGES = 1;
    Build();
    ConvertFrom(dir.path);
    EXPECT_EQ(ShownMessages(),
              std::vector<std::string>{"The guide missing.guide cannot be read: No such file or directory."});
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "images written for a run that had no input";
    EXPECT_EQ(SettingsWindow.status, "Not converted: The guide missing.guide cannot be read: No such file or directory.");
    // Without a page written there is no path to open, and the empty text says so.
    EXPECT_TRUE(FirstPagePath(SettingsWindow.lastRun).empty());
}

// A pipe can never be converted (the second pass rewinds); given as the input
// it is refused at once, so a writer that stalls cannot hold the window. A
// long conversion is stopped by the Stop button (the test after this one).
TEST_F(SettingsWindowTest, StalledPipeAsTheInputIsRefusedAtOnce) {
    test::ScratchDir dir;
    const std::string fifo = dir / "stalled.guide";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer holds the pipe open and gives one node, then nothing more.
    const int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const std::string start = "@database stalled\n@node Main \"Main\"\nText\n";
    ASSERT_EQ(::write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    options.FILE = fifo.c_str();
    options.TO = dir.path.c_str();
    Build();
    // Convert now returns at once, and the run is followed by polling, as in the real window.
    SettingsWindow.runsInBackground = true;
    GadgetUp(GadgetId::Convert, 0);
    const std::chrono::milliseconds took = PollUntilEnded(std::chrono::seconds(10));
    EXPECT_FALSE(SettingsWindow.converting);
    // Far below the ten seconds of the polling limit, so a run that merely hit the limit cannot
    // pass.
    EXPECT_LT(took, std::chrono::seconds(1)) << "the run took " << took.count() << " ms";
    // The gadget must be usable again after the refusal, or no further guide could be converted.
    EXPECT_FALSE(Gadget(GadgetId::Convert).disabled);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"The guide " + fifo +
                                                        " cannot be read: it is a device or a pipe, not a file."});
    ::close(writer);
}

TEST_F(SettingsWindowTest, StopBetweenNodesEndsTheRunAtTheNextNode) {
    test::ScratchDir dir;
    std::string guide = "@database many\n";
    // Enough nodes that the run is still busy when Stop arrives right after its start; the check
    // on the number of pages depends on that.
    for (int i = 0; i < 20000; ++i)
        guide += "@node n" + std::to_string(i) + " \"Node\"\nText @{b}bold@{ub}\n@endnode\n";
    test::WriteFile(dir / "many.guide", guide);
    options.FILE = "many.guide";
    Build();
    SettingsWindow.runsInBackground = true;
    // ConvertFrom cannot be used here: the run goes on after GadgetUp has returned, so the
    // directory may go back only when polling has seen its end.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    GadgetUp(GadgetId::Convert, 0);
    // Asks the run to stop but does not wait for it; the end is seen by the polling below.
    StopAction();
    PollUntilEnded(std::chrono::seconds(30));
    std::filesystem::current_path(cwd);
    ASSERT_FALSE(SettingsWindow.converting);
    const WindowRunReport& report = SettingsWindow.lastRun;
    EXPECT_TRUE(report.finished) << "a run over a plain file ends by itself after Stop";
    EXPECT_EQ(report.outcome, Outcome::Failed);
    // Fewer pages than nodes shows that the run really was cut short.
    EXPECT_LT(report.pages.size(), 20000u);
    // The report keeps both entries about the stop, yet no box is shown, since the user asked for
    // it.
    EXPECT_EQ(report.failures.size(), 2u);
    EXPECT_TRUE(ShownMessages().empty());
}

// --- the desktop start ----------------------------------------------------------

void WriteIcon(const std::string& name, std::vector<std::string> toolTypes) {
    // The name is given without .info. The icon starts as the default project icon, and only its
    // tooltypes are replaced, even where it serves as the program's.
    sys::DiskObjectHandle icon = sys::DefaultProjectIcon();
    icon->toolTypes = std::move(toolTypes);
    // In a helper function ASSERT leaves only the helper; the calling test is marked as failed but
    // goes on.
    ASSERT_TRUE(sys::PutIconTags(name.c_str(), *icon));
}

// An installed window takes its shared defaults from the etc folder of its
// prefix; one run where it was built, from beside itself, as it always has.
TEST(SharedDefaults, AreInTheEtcFolderOfAnInstalledProgramElseBesideIt) {
    // The last part "bin" is replaced by etc/quirlin, except that /usr/bin leads to /etc and not
    // to /usr/etc. A folder that does not end in bin is returned as it is.
    EXPECT_EQ(SharedDefaultsDrawer("/usr/bin"), "/etc/quirlin");
    EXPECT_EQ(SharedDefaultsDrawer("/usr/local/bin"), "/usr/local/etc/quirlin");
    EXPECT_EQ(SharedDefaultsDrawer("/home/ann/quirlin/build"), "/home/ann/quirlin/build");
}

TEST_F(SettingsWindowTest, DesktopStartReadsProgramThenUserThenNamedIcons) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "config");
    test::WriteFile(dir / "bin/quirlin-gui", "");
    // Each layer sets fewer options than the one before: HOME comes from the program's icon alone,
    // CSS is replaced by the user's, and BODY is set by all three, so the last one read must win.
    WriteIcon(dir / "bin/quirlin-gui", {"CSS=program.css", "BODY=program", "HOME=Start"});
    WriteIcon(dir / "config/quirlin-gui", {"CSS=user.css", "BODY=user"});
    test::WriteFile(dir / "project", "");
    WriteIcon(dir / "project", {"BODY=project"});
    test::WriteFile(dir / "ReadMe", "@DataBase ReadMe\n@node Main\n@endnode\n");
    test::WriteFile(dir / "plain.txt", "no icon, no guide");
    options = OptionSet{};

    // The three named files take different ways: the first has an icon, the second is recognised
    // as a guide by its first line, and the third is neither and leads to a notice.
    DesktopStart start = PrepareDesktopOptions(dir / "bin", "quirlin-gui", dir / "config/quirlin-gui",
                                               {dir / "project.info", dir / "ReadMe", dir / "plain.txt"});
    EXPECT_STREQ(options.HOME, "Start");
    EXPECT_STREQ(options.CSS, "user.css");
    EXPECT_STREQ(options.BODY, "project");    // "project.info" names the icon of "project"
    EXPECT_STREQ(options.FILE, (dir / "ReadMe").c_str());   // a guide, whatever its name
    EXPECT_EQ(options.NOWARN, 1);
    EXPECT_EQ(start.project, "project");
    EXPECT_EQ(start.notices, std::vector<std::string>{dir / "plain.txt" + " has no icon, so no settings were read from it."});
    EXPECT_EQ(ProgramIconPath, "PROGDIR:quirlin-gui");
    EXPECT_EQ(UserIconPath, dir / "config/quirlin-gui");
    // Called last, after the checks that read the text slots.
    FreeToolTypeCopies();
    UserIconPath.clear();
}

TEST_F(SettingsWindowTest, ConvertedGuidesAreRememberedBesideTheUsersIcon) {
    test::ScratchDir dir;
    UserIconPath = dir / "config/quirlin/quirlin-gui";
    Build();
    for (int i = 0; i < 9; ++i)
        test::WriteFile(dir / ("g" + std::to_string(i) + ".guide"), "@database g\n@node Main\n@endnode\n");
    // A guide that did not convert is not offered again.
    test::WriteFile(dir / "broken.guide", "no database line\n");
    // Ten rounds over nine guides, so g0 is converted first and again last. It must move to the
    // front and not appear twice; behind it follow g8, g7 and so on, which puts g2 at index 7.
    for (int i = 0; i < 10; ++i) {
        ChooseInputFile(dir / ("g" + std::to_string(i % 9) + ".guide"));
        GadgetUp(GadgetId::Convert, 0);
        // A guide that fails and one that does not exist come after every good one, so either
        // would be at the front of the list if failures were remembered.
        ChooseInputFile(dir / "broken.guide");
        GadgetUp(GadgetId::Convert, 0);
        ChooseInputFile(dir / "missing.guide");
        GadgetUp(GadgetId::Convert, 0);
    }
    // Empties the list in memory, so that what is checked can only have come from the stored one.
    SettingsWindow.recentGuides.clear();
    LoadRecentGuides();
    ASSERT_EQ(SettingsWindow.recentGuides.size(), kRecentGuides);
    EXPECT_EQ(SettingsWindow.recentGuides[0], dir / "g0.guide");
    EXPECT_EQ(SettingsWindow.recentGuides[1], dir / "g8.guide");
    EXPECT_EQ(SettingsWindow.recentGuides[7], dir / "g2.guide");
    UserIconPath.clear();
}


// --- the window's own words ---------------------------------------------------------

std::vector<int> answers;
// The bodies of the questions in the order they were asked. The list is global, so a test that
// uses it has to clear it first.
std::vector<std::string> asked;

// Stands in for the requester once a test installs it. Answers are used up from the front, unlike
// those of the file requester, and when none are left it returns 0, the refusing choice in these
// tests; 1 agrees.
int AnswerQuestion(const char*, const char* body, const char*) {
    asked.emplace_back(body);
    if (answers.empty())
        return 0;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

// The failures as a run reports them, and the one text that the window makes of them.
struct FailureCase {
    const char* name;
    std::vector<WindowFailure> failures;   // as the run's events told them
    const char* words;                     // what the window shows
};

constexpr FailureKind kSummary = FailureKind::Summary;

// A summary is dropped when a more exact failure is there and used only if it stands alone. Two
// stops become one sentence, two failed pages are joined by a blank line without their own line
// ends, and a line is named only if its number is not 0.
const FailureCase kFailureCases[] = {
    {"not a guide", {{FailureKind::NotAGuide, 0, "", "This is not a valid AmigaGuide file!"},
                     {kSummary, 0, "", "**ERROR: Scanning failed."}},
     "/g/x.guide is not an AmigaGuide document: its first line does not begin with @database."},
    {"read error", {{FailureKind::ReadError, 12, "", "Line 12: Error reading file!\n"},
                    {kSummary, 0, "", "**ERROR: Conversion failed."}},
     "The guide /g/x.guide could not be read (line 12)."},
    {"cut short", {{FailureKind::EndedEarly, 1, "", "Line 1: Unexpected EOF!\n"}, {kSummary, 0, "", "**ERROR: Scanning failed."}},
     "The guide /g/x.guide could not be read (line 1): it ends too early."},
    {"unknown set", {{FailureKind::UnknownCharSet, 0, "KLINGON", "**ERROR: Unknown character set KLINGON!\n"}},
     "The character set KLINGON is not known; ISO-8859-1, UTF-8, AUTO, ISO-8859-2, AmigaPL, Windows-1250, "
     "Windows-1251, ISO-8859-5 and KOI8-R are."},
    {"no plain file", {{FailureKind::NotPlainFile, 0, "/g/head", "**ERROR: /g/head is no plain file (a drawer, a device or a pipe)!\n"}},
     "/g/head is a folder, a device or a pipe, not a file."},
    {"memory", {{FailureKind::NoMemory, 0, "", "Not enough memory!"}}, "There was not enough memory to convert /g/x.guide."},
    {"pictures", {{FailureKind::ImagesNotSaved, 0, "", "**ERROR: couldn't save image files"}},
     "The button pictures could not be written into /out."},
    {"stopped twice", {{FailureKind::Stopped, 7, "", "Line 7: <CTRL-C> pressed!\n"}, {FailureKind::Stopped, 0, "", "**ERROR: <CTRL-C> pressed!\n"}},
     "The conversion was stopped."},
    {"two pages", {{FailureKind::Output, 2, "", "Line 2: main.html is a symbolic link; no page is written through it!\n"},
                   {FailureKind::Output, 9, "", "Line 9: b.html is a symbolic link; no page is written through it!\n"},
                   {kSummary, 0, "", "**ERROR: Conversion failed."}},
     "Line 2: main.html is a symbolic link; no page is written through it!\n\n"
     "Line 9: b.html is a symbolic link; no page is written through it!"},
    {"summary only", {{kSummary, 0, "", "**ERROR: Conversion failed."}}, "The conversion of /g/x.guide failed."},
};

TEST_F(SettingsWindowTest, FailuresAreToldInOneTextOfTheWindowsOwnWords) {
    for (const FailureCase& c : kFailureCases) {
        // The report is filled by hand, so the wording is tested without a run. Guide and drawer
        // are given because some sentences name them.
        WindowRunReport report;
        report.guide = "/g/x.guide";
        report.drawer = "/out";
        report.outcome = Outcome::Failed;
        report.failures = c.failures;
        EXPECT_EQ(FailureWords(report), c.words) << c.name;
    }
}

TEST_F(SettingsWindowTest, AFailedRunShowsOneBoxAndTheStatusTellsIt) {
    test::ScratchDir dir;
    test::WriteFile(dir / "a.guide", "@database a\n@node Main\nText\n@endnode\n");
    const std::string guide = dir / "a.guide";
    options.FILE = guide.c_str();
    // An existing folder, so no question about the output comes before the failure that is tested.
    options.TO = dir.path.c_str();
    options.CHARSET = "KLINGON";
    Build();
    GadgetUp(GadgetId::Convert, 0);
    ASSERT_EQ(ShownMessages().size(), 1u) << ShownMessages().back();
    EXPECT_TRUE(ShownMessages()[0].starts_with("The character set KLINGON is not known;")) << ShownMessages()[0];
    EXPECT_TRUE(SettingsWindow.status.starts_with("Failed: The character set KLINGON is not known;")) << SettingsWindow.status;
    // The console's form of the message must not reach the status, which has its own word
    // "Failed:".
    EXPECT_EQ(SettingsWindow.status.find("**ERROR"), std::string::npos);
}

TEST_F(SettingsWindowTest, AMissingOutputFolderIsOfferedForCreation) {
    test::ScratchDir dir;
    test::WriteFile(dir / "a.guide", "@database a\n@node Main\nText\n@endnode\n");
    test::WriteFile(dir / "file", "");
    const std::string guide = dir / "a.guide", wanted = dir / "new/pages", notFolder = dir / "file";
    options.FILE = guide.c_str();
    options.TO = wanted.c_str();
    Build();
    // Replaces the way boxes are shown, so from here on questions and plain messages alike end up
    // in `asked`.
    sys::SetRequesterHook(AnswerQuestion);
    asked.clear();
    answers = {0};   // Cancel
    SettingsWindow.status = "Converted: 2 pages in /earlier, no warnings.";
    GadgetUp(GadgetId::Convert, 0);
    ASSERT_EQ(asked, std::vector<std::string>{"The output folder " + wanted + " does not exist.\n\nCreate it?"});
    // Neither level of the path may have been made: the folder is created only after the user
    // agrees, not on trial.
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
    // Refusing the folder means that no run has taken place, so there is no finished report
    // either.
    EXPECT_FALSE(SettingsWindow.lastRun.finished);
    EXPECT_EQ(SettingsWindow.status, "Not converted: the output folder " + wanted + " does not exist.");
    answers = {1};   // Create
    GadgetUp(GadgetId::Convert, 0);
    EXPECT_TRUE(test::FileExists(wanted + "/main.html"));
    // One question for each press of Convert; agreeing must make both missing levels without
    // asking again.
    EXPECT_EQ(asked.size(), 2u);

    // The target exists but is a plain file, so there is nothing to create. The message explains
    // this, and the answer to it does not matter.
    options.TO = notFolder.c_str();
    GadgetUp(GadgetId::Convert, 0);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2], "The pages cannot be written into " + notFolder + ": it is a file, not a folder.");
}

TEST_F(SettingsWindowTest, AnEmptyOutputPathProposesAFolderBesideTheGuide) {
    // Only one ending is taken off, so "b.guide.guide" gives "b.guide-html"; a name without the
    // ending keeps all of it, as ReadMe does. A guide in the root folder must not get a second
    // slash.
    struct { const char* guide; const char* folder; } cases[] = {
        {"/docs/manual.guide", "/docs/manual-html"},
        {"/docs/ReadMe", "/docs/ReadMe-html"},
        {"/top.guide", "/top-html"},
        {"/a/b.guide.guide", "/a/b.guide-html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposedDrawer(c.guide), c.folder) << c.guide;
    // Shown in the field as soon as the guide is chosen; a path the user gave stays.
    Build();
    // Two guides in a row: the folder proposed for the first must not be mistaken for the user's
    // own and has to change with the second.
    ChooseInputFile("/docs/manual.guide");
    EXPECT_EQ(Gadget(GadgetId::OutputPath).text, "/docs/manual-html");
    ChooseInputFile("/docs/other.guide");
    EXPECT_EQ(Gadget(GadgetId::OutputPath).text, "/docs/other-html");
    // From here the path is the user's, and the third guide may no longer replace it.
    GadgetUp(GadgetId::OutputPath, kTypedPath, "/srv/www");
    ChooseInputFile("/docs/third.guide");
    EXPECT_STREQ(options.TO, "/srv/www");
}

// A guide given at the start (a file manager's, the command line's) shows the
// folder of its pages at once, as a chosen or dropped one does.
TEST_F(SettingsWindowTest, AGuideGivenAtTheStartShowsTheProposedOutputPath) {
    options.FILE = "/docs/manual.guide";
    Build();
    EXPECT_EQ(Gadget(GadgetId::OutputPath).text, "/docs/manual-html");
    EXPECT_STREQ(options.TO, "/docs/manual-html");
    // The user's own folder, from the defaults or an icon, stays.
    options.TO = "/srv/www";
    Build();
    EXPECT_EQ(Gadget(GadgetId::OutputPath).text, "/srv/www");
    EXPECT_STREQ(options.TO, "/srv/www");
    // Without a guide there is nothing to derive a folder from, so the field stays empty and the
    // slot null.
    options.FILE = nullptr;
    options.TO = nullptr;
    Build();
    EXPECT_EQ(Gadget(GadgetId::OutputPath).text, "");
    EXPECT_EQ(options.TO, nullptr);
}

// A file named at the start that the user may not read is taken for the guide
// it was named as, and the reason is told, in the words Convert uses; a file
// that can be read and is no guide only gave no settings.
TEST(DesktopStartTest, AGuideNamedAtTheStartThatCannotBeReadIsToldWhy) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "bin");
    test::WriteFile(dir / "bin/quirlin-gui", "");
    test::WriteFile(dir / "Secret.guide", "@database s\n@node Main\n@endnode\n");
    test::WriteFile(dir / "plain.txt", "no guide");
    // Lets the other user pass through the folder, so that the refusal comes from the guide's own
    // rights.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    // Takes away all rights, so that even the owner cannot read the guide.
    ASSERT_EQ(::chmod((dir / "Secret.guide").c_str(), 0), 0);
    // Root reads every file: the start runs as another user then.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(3);
        options = OptionSet{};
        // Both files are named in one start, and each has to end up in its own list: the
        // unreadable guide as a failure, the plain text as a notice.
        const DesktopStart start =
            PrepareDesktopOptions(dir / "bin", "quirlin-gui", "", {dir / "Secret.guide", dir / "plain.txt"});
        const std::vector<std::string> failures = {"The guide " + dir / "Secret.guide" +
                                                   " cannot be read: Permission denied."};
        const std::vector<std::string> notices = {dir / "plain.txt" + " has no icon, so no settings were read from it."};
        // As in the test of the output folder, the child reports by bits: 4, 8 and 16 can add up,
        // for instance to 20 for a wrong failure text and a wrong input file.
        int wrong = 0;
        if (start.failures != failures)
            wrong |= 4;
        if (start.notices != notices)
            wrong |= 8;
        // The null test has to come first, since the comparison after it reads the text.
        if (!options.FILE || options.FILE != dir / "Secret.guide")
            wrong |= 16;
        FreeToolTypeCopies();
        std::_Exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: rights not dropped, 4: failures, 8: notices, 16: the input file";
}

TEST_F(SettingsWindowTest, TheInvalidCharacterWarningIsCountedAndListed) {
    test::ScratchDir dir;
    // The byte FF cannot occur in valid UTF-8, so exactly one sequence is counted; the space after
    // it also ends the escape.
    test::WriteFile(dir / "u.guide", "@database u\n@node Main\nbad \xFF byte\n@endnode\n");
    const std::string guide = dir / "u.guide";
    options.FILE = guide.c_str();
    options.TO = dir.path.c_str();
    options.CHARSET = "UTF-8";
    Build();
    GadgetUp(GadgetId::Convert, 0);
    ASSERT_EQ(SettingsWindow.lastRun.warnings.size(), 1u);
    // This warning sums up the whole guide, so it carries 0 in place of a line number.
    EXPECT_EQ(SettingsWindow.lastRun.warnings[0].line, 0);
    EXPECT_TRUE(SettingsWindow.lastRun.warnings[0].text.starts_with("1 byte sequences not valid in UTF-8"))
        << SettingsWindow.lastRun.warnings[0].text;
    EXPECT_TRUE(SettingsWindow.status.ends_with(", 1 warning.")) << SettingsWindow.status;
}

TEST_F(SettingsWindowTest, AFinishedScanGivesThePercentageOfTheRun) {
    WindowRunReport report;
    report.phase = "Converting into HTML";
    report.pages.assign(50, "page.html");
    // As long as the scan has not given the number of nodes, there is nothing to divide by; -1
    // says so, and the status then gives only the count of pages.
    EXPECT_EQ(RunPercent(report), -1);
    EXPECT_EQ(RunStatusText(report), "Converting into HTML... 50 pages so far");
    report.nodeCount = 200;
    // 50 of 200 pages make 25 percent.
    EXPECT_EQ(RunPercent(report), 25);
    EXPECT_EQ(RunStatusText(report), "Converting into HTML... 50 of 200 pages (25%)");
    report.pages.assign(201, "page.html");   // never beyond the whole
    EXPECT_EQ(RunPercent(report), 100);
}

TEST_F(SettingsWindowTest, HomeFolderIsShownAsTilde) {
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    ::setenv("HOME", "/home/ann/", 1);
    // HOME is set with a slash at its end here, which must neither double the slash after the
    // tilde nor prevent the match.
    EXPECT_EQ(HomeShortened("/home/ann/docs/a.guide"), "~/docs/a.guide");
    // The folder of another user that merely begins with the same letters: the match has to end at
    // a slash.
    EXPECT_EQ(HomeShortened("/home/anna/a.guide"), "/home/anna/a.guide");
    EXPECT_EQ(HomeShortened("/srv/a.guide"), "/srv/a.guide");
    ::setenv("HOME", saved.c_str(), 1);
}

// An icon beside a guide (from an archive, say) may name any file as the head
// of every page; one outside the guide's folder is read only once the user says so.
TEST_F(SettingsWindowTest, AHeadFileOutsideTheGuidesFolderThatItsIconNamesIsConfirmedOnce) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "archive");
    std::filesystem::create_directories(dir / "private");
    test::WriteFile(dir / "bin/quirlin-gui", "");
    test::WriteFile(dir / "private/secret", "SECRET-CONTENT");
    test::WriteFile(dir / "archive/foot.html", "FOOT-BESIDE");
    test::WriteFile(dir / "archive/ReadMe", "@database ReadMe\n@node Main\nText\n@endnode\n");
    const std::string secret = dir / "private/secret", foot = dir / "archive/foot.html";
    // Three settings from the guide's icon: a head file in another folder, a foot file beside the
    // guide, and a style sheet that is not read as a file here.
    WriteIcon(dir / "archive/ReadMe", {"HTMLHEADF=" + secret, "HTMLFOOTF=" + foot, "CSS=x.css"});
    options = OptionSet{};
    DesktopStart start = PrepareDesktopOptions(dir / "bin", "quirlin-gui", "", {dir / "archive/ReadMe"});
    EXPECT_EQ(start.guideIcon, "ReadMe.info");
    // The flags are indexed by option; 27 is HTMLHEADF, as its use with guideIconValues below
    // shows. They record which values came from the guide's own icon, and only such values lead to
    // a question.
    EXPECT_TRUE(start.fromGuideIcon[27] && start.fromGuideIcon[29] && start.fromGuideIcon[31]);
    EXPECT_FALSE(start.fromGuideIcon[4]) << "PREV came from the defaults";
    Build();
    // What the start found out is handed to the window by the test. Convert needs all three: the
    // icon's name for the question, the flags, and the values to compare with what is in the slots
    // now.
    SettingsWindow.guideIcon = start.guideIcon;
    SettingsWindow.fromGuideIcon = start.fromGuideIcon;
    SettingsWindow.guideIconValues = start.guideIconValues;
    EXPECT_TRUE(IsFromGuideIcon(GadgetId::HtmlHeader));
    EXPECT_FALSE(IsFromGuideIcon(GadgetId::Body));
    const std::string out = dir / "out";
    std::filesystem::create_directories(out);
    // An existing folder, so the question about the head file is the only one to be counted.
    options.TO = out.c_str();
    sys::SetRequesterHook(AnswerQuestion);
    asked.clear();

    answers = {0};   // Leave It Out
    GadgetUp(GadgetId::Convert, 0);
    ASSERT_EQ(asked.size(), 1u) << "the foot file beside the guide needs no question";
    EXPECT_NE(asked[0].find("The icon ReadMe.info names\n" + secret + "\nas the head file"), std::string::npos) << asked[0];
    std::string page = test::ReadFile(out + "/main.html");
    EXPECT_EQ(page.find("SECRET-CONTENT"), std::string::npos);
    // Leaving out the head file must not affect the foot file, which comes from the same icon but
    // lies in the guide's folder.
    EXPECT_NE(page.find("FOOT-BESIDE"), std::string::npos);
    // Refusing clears the slot and the field, so the window shows what was really used and the
    // next Convert does not ask again.
    EXPECT_EQ(options.HTMLHEADF, nullptr);
    EXPECT_EQ(Gadget(GadgetId::HtmlHeader).text, "");

    // Named again (the user typed it, or the icon read anew), and allowed once.
    options.HTMLHEADF = SettingsWindow.guideIconValues[27].c_str();
    answers = {1};   // Use It
    GadgetUp(GadgetId::Convert, 0);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_NE(test::ReadFile(out + "/main.html").find("SECRET-CONTENT"), std::string::npos);
    // The path is unchanged, so the consent given a moment ago still holds and the count stays at
    // two.
    GadgetUp(GadgetId::Convert, 0);
    EXPECT_EQ(asked.size(), 2u) << "asked once only";
    FreeToolTypeCopies();
}


// Keeps the pages that would have been opened, so that no browser is started.
std::vector<std::string> pagesOpened;
void RecordPageOpened(const std::string& page) { pagesOpened.push_back(page); }

// Help, Manual writes into the cache the viewer keeps, and as the viewer does:
// a link planted under the manual's folder is removed, never written through.
TEST_F(SettingsWindowTest, ManualIsNeverWrittenThroughALinkInTheCache) {
    namespace fs = std::filesystem;
    test::ScratchDir dir;
    fs::create_directories(dir / "cache/quirlin");
    fs::permissions(dir / "cache/quirlin", fs::perms::owner_all);
    fs::create_directories(dir / "victim");
    // The manual's place in the cache is a link to another folder, which has to stay empty.
    fs::create_directory_symlink(dir / "victim", dir / "cache/quirlin/manual");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Copied, because the text that getenv returns may change with the next setenv. The pointer
    // itself is still used later to tell an unset variable from an empty one.
    const std::string saved = cache ? cache : "";
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    Build();
    pagesOpened.clear();
    // Must come after Build, which assigns the front end anew.
    SettingsWindow.frontEnd.openInBrowser = RecordPageOpened;
    const std::uint16_t pick[] = {MenuCode(2, 0)};
    HandleMenuPicks(pick);
    // The variable is restored before the first check, so that a failing ASSERT cannot leave it
    // pointing into the scratch folder for later tests.
    if (cache)
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    EXPECT_TRUE(ShownMessages().empty()) << ShownMessages()[0];
    EXPECT_TRUE(fs::is_empty(dir / "victim"));
    // The link itself has to be gone: the page opened below lies at the same path, now in a real
    // folder.
    EXPECT_FALSE(fs::is_symlink(dir / "cache/quirlin/manual"));
    ASSERT_EQ(pagesOpened, std::vector<std::string>{dir / "cache/quirlin/manual/main.html"});
    EXPECT_NE(test::ReadFile(pagesOpened[0]).find("<title>"), std::string::npos);
}

}  // namespace
}  // namespace quirlin
