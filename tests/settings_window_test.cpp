// The settings window's logic without a display: initial states, gadget and
// menu actions, Convert and the saves.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "system/file_requester.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/scratch_dir.h"
#include "workbench/settings_window.h"
#include "workbench/workbench_start.h"

namespace quirlin {
namespace {

using test::ShownMessages;

// The file requester answers with what the test put here, and keeps what it was asked.
std::optional<sys::FileChoice> nextChoice;
std::vector<sys::FileRequest> requests;

std::optional<sys::FileChoice> AnswerRequest(const sys::FileRequest& request) {
    requests.push_back(request);
    return nextChoice;
}

// The front end records the pointer changes and redraws in order.
std::vector<std::string> frontEndCalls;

void RecordBusy(bool delayed) { frontEndCalls.push_back(delayed ? "busy-delayed" : "busy"); }
void RecordNormal() { frontEndCalls.push_back("normal"); }
void RecordRefresh(GadgetId id) { frontEndCalls.push_back("refresh " + std::to_string(Index(id))); }

const GadgetState& Gadget(GadgetId id) { return SettingsGadgets[Index(id)]; }

class SettingsWindowTest : public test::OptionSetFixture {
protected:
    void SetUp() override {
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
        SettingsWindow = SettingsWindowState{};
        OptionSetFixture::TearDown();
    }

    void Build() {
        BuildSettingsGadgets(options);
        SettingsWindow.frontEnd = {RecordBusy, RecordNormal, RecordRefresh};
    }
};

// --- initial states ----------------------------------------------------------

TEST_F(SettingsWindowTest, ProgramIconWithoutToolTypesShowsTheDefaults) {
    test::ScratchDir dir;
    test::WriteFile(dir / "quirlin-gui", "");
    options = OptionSet{};
    sys::WBStartup startup;
    startup.args.push_back({dir.path, "quirlin-gui"});
    PrepareWorkbenchOptions(startup);
    Build();

    struct Field { GadgetId id; const char* text; };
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
    EXPECT_EQ(Gadget(GadgetId::MozNav).selected, 1);
    for (GadgetId id : {GadgetId::VarWidth, GadgetId::ShowAll, GadgetId::MsDos, GadgetId::NoHtml, GadgetId::SingleFile})
        EXPECT_EQ(Gadget(id).selected, 0) << "gadget " << Index(id);
    EXPECT_EQ(Gadget(GadgetId::Tabs).selected, 0);
    for (const GadgetState& state : SettingsGadgets)
        EXPECT_FALSE(state.disabled);
}

struct ChooserCase {
    long OptionSet::*on[3];
    GadgetId chooser;
    long shown;
};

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
        options.WORDWRAP = options.SMARTWRAP = options.NOAUTO = 0;
        options.FOOTER = options.NONAVBAR = options.IMAGES = options.NOLINKS = options.NOEMAIL = 0;
        for (long OptionSet::*flag : c.on)
            if (flag)
                options.*flag = -1;  // the shell parser's "on"
        Build();
        EXPECT_EQ(Gadget(c.chooser).selected, c.shown) << "case " << (&c - kChooserCases);
    }
}

TEST_F(SettingsWindowTest, CheckboxesShowTheirSwitchesAndMozillaShowsTheOpposite) {
    options.NOMOZNAV = 1;
    options.SINGLEFILE = 1;
    options.NONAVBAR = 1;
    options.NOAUTO = 1;
    Build();
    EXPECT_EQ(Gadget(GadgetId::MozNav).selected, 0);
    EXPECT_EQ(Gadget(GadgetId::SingleFile).selected, 1);
    // No gadget starts disabled, whatever the switches that govern them.
    EXPECT_FALSE(Gadget(GadgetId::LinkPrefix).disabled);
    EXPECT_FALSE(Gadget(GadgetId::Style).disabled);
    EXPECT_FALSE(Gadget(GadgetId::VarWidth).disabled);
}

TEST_F(SettingsWindowTest, LongBarShowsCutButTheSlotKeepsItUntilWrittenBack) {
    const char* longBar = " &middot; -- ";
    options.BAR = longBar;
    Build();
    EXPECT_EQ(Gadget(GadgetId::Bar).text, std::string(longBar).substr(0, 9));
    EXPECT_EQ(options.BAR, longBar);
    GadgetUp(GadgetId::Bar, 0, Gadget(GadgetId::Bar).text);
    EXPECT_STREQ(options.BAR, " &middot;");
}

// --- gadget actions ----------------------------------------------------------

struct TextCase {
    GadgetId id;
    const char* OptionSet::*slot;
};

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
        GadgetUp(c.id, 0, "caf\xE9 <b>");
        ASSERT_NE(options.*c.slot, nullptr) << Index(c.id);
        EXPECT_STREQ(options.*c.slot, "caf\xE9 <b>");
        EXPECT_EQ(options.*c.slot, Gadget(c.id).text.c_str()) << "the slot refers into the field";
        GadgetUp(c.id, 0, "");
        EXPECT_EQ(options.*c.slot, nullptr) << Index(c.id);
    }
}

TEST_F(SettingsWindowTest, TextFieldsTakeAtMostTheirTypedCharacters) {
    Build();
    std::string longText(150, 'x');
    GadgetUp(GadgetId::Body, 0, longText);
    EXPECT_EQ(std::string(options.BODY), longText.substr(0, 99));
    GadgetUp(GadgetId::Bar, 0, longText);
    EXPECT_EQ(std::string(options.BAR), longText.substr(0, 9));
}

TEST_F(SettingsWindowTest, EmptyBarIsTheEmptyTextNotAbsent) {
    Build();
    GadgetUp(GadgetId::Bar, 0, "");
    ASSERT_NE(options.BAR, nullptr);
    EXPECT_STREQ(options.BAR, "");
    EXPECT_NE(options.BAR, kDefaultBar);
}

struct CheckboxCase {
    GadgetId id;
    long OptionSet::*slot;
    long whenSelected, whenClear;
    GadgetId dependent;
};

const CheckboxCase kCheckboxCases[] = {
    {GadgetId::MsDos, &OptionSet::MSDOS, 1, 0, GadgetId::Root},
    {GadgetId::NoHtml, &OptionSet::NOHTML, 1, 0, GadgetId::Root},
    {GadgetId::VarWidth, &OptionSet::VARWIDTH, 1, 0, GadgetId::Root},
    {GadgetId::ShowAll, &OptionSet::SHOWALL, 1, 0, GadgetId::Root},
    {GadgetId::SingleFile, &OptionSet::SINGLEFILE, 1, 0, GadgetId::LinkPrefix},
    {GadgetId::MozNav, &OptionSet::NOMOZNAV, 0, 1, GadgetId::Root},
};

TEST_F(SettingsWindowTest, CheckboxesWriteTheirSwitchAndGovernTheirDependent) {
    options.LINKADD = "pre/";
    Build();
    for (const CheckboxCase& c : kCheckboxCases) {
        frontEndCalls.clear();
        GadgetUp(c.id, 1);
        EXPECT_EQ(options.*c.slot, c.whenSelected) << Index(c.id);
        if (c.dependent != GadgetId::Root) {
            EXPECT_TRUE(Gadget(c.dependent).disabled);
            EXPECT_EQ(frontEndCalls, std::vector<std::string>{"refresh " + std::to_string(Index(c.dependent))});
        } else {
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
    GadgetUp(GadgetId::MozNav, 0);
    GadgetUp(GadgetId::MozNav, 1);
    EXPECT_EQ(options.NOMOZNAV, 0);
}

struct ChoiceCase {
    GadgetId id;
    long index;
    std::vector<std::pair<long OptionSet::*, long>> slots;
};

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
    for (long index : {-1L, 4L, 70000L}) {
        GadgetUp(GadgetId::WrapMode, index);
        EXPECT_EQ(options.WORDWRAP, 1);
        EXPECT_EQ(options.NOAUTO, 1);
        EXPECT_EQ(Gadget(GadgetId::WrapMode).selected, 1);
        EXPECT_FALSE(Gadget(GadgetId::VarWidth).disabled);
    }
}

TEST_F(SettingsWindowTest, WrapNoneDisablesVariableWidthAndNavNoneDisablesStyleWithoutTouchingThem) {
    options.VARWIDTH = 1;
    options.IMAGES = 1;
    Build();
    struct Step { GadgetId chooser; long index; GadgetId dependent; bool disabled; };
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
    EXPECT_EQ(options.VARWIDTH, 1);
    EXPECT_EQ(options.IMAGES, 1);
}

TEST_F(SettingsWindowTest, ChoosingAutoAgainClearsAWordWrapThatARunSet) {
    Build();
    options.WORDWRAP = 1;  // as a run over a document that asks for word wrap leaves it
    EXPECT_EQ(Gadget(GadgetId::WrapMode).selected, 0);
    GadgetUp(GadgetId::WrapMode, 0);
    EXPECT_EQ(options.WORDWRAP, 0);
}

TEST_F(SettingsWindowTest, FileGadgetsAskWithTheirPatternAndTakeTheFullPath) {
    options.FILE = "/docs/old.guide";
    Build();
    nextChoice = sys::FileChoice{"/home/ann/docs", "manual.guide"};
    frontEndCalls.clear();
    GadgetUp(GadgetId::InputFile, 0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Quirlin");
    EXPECT_EQ(requests[0].pattern, "#?.guide");
    EXPECT_EQ(requests[0].initialDrawer, "/docs");
    EXPECT_EQ(requests[0].initialFile, "old.guide");
    EXPECT_FALSE(requests[0].drawersOnly);
    EXPECT_STREQ(options.FILE, "/home/ann/docs/manual.guide");
    EXPECT_EQ(options.FILE, Gadget(GadgetId::InputFile).text.c_str());
    EXPECT_EQ(frontEndCalls, std::vector<std::string>{"refresh 2"});

    nextChoice = sys::FileChoice{"/srv/www", ""};
    GadgetUp(GadgetId::OutputPath, 0);
    EXPECT_TRUE(requests[1].drawersOnly);
    EXPECT_TRUE(requests[1].saveMode);
    EXPECT_STREQ(options.TO, "/srv/www");

    nextChoice = sys::FileChoice{"/srv/parts", "head.shtml"};
    GadgetUp(GadgetId::HtmlFooter, 0);
    EXPECT_EQ(requests[2].pattern, "#?.(s|%)htm(l|%)");
    EXPECT_STREQ(options.HTMLFOOTF, "/srv/parts/head.shtml");
}

TEST_F(SettingsWindowTest, CancelledRequesterKeepsTheSlotButAnEmptyHeaderBecomesAbsent) {
    const char* file = "old.guide";
    const char* empty = "";
    options.FILE = file;
    options.HTMLHEADF = empty;
    options.HTMLFOOTF = "foot.html";
    Build();
    GadgetUp(GadgetId::InputFile, 0);
    EXPECT_EQ(options.FILE, file);
    GadgetUp(GadgetId::HtmlFooter, 0);
    EXPECT_STREQ(options.HTMLFOOTF, "foot.html");
    GadgetUp(GadgetId::HtmlHeader, 0);
    EXPECT_EQ(options.HTMLHEADF, nullptr);
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(SettingsWindowTest, IdsWithoutAnActionDoNothing) {
    Build();
    OptionSet before = options;
    for (GadgetId id : {GadgetId::Root, GadgetId::Tabs, static_cast<GadgetId>(kGadgetCount), static_cast<GadgetId>(-1)})
        GadgetUp(id, 1, "x");
    EXPECT_EQ(std::memcmp(&before, &options, sizeof options), 0);
    EXPECT_TRUE(ShownMessages().empty());
    EXPECT_TRUE(requests.empty());
}

// --- Convert -----------------------------------------------------------------

TEST_F(SettingsWindowTest, ConvertWithoutFileSaysSoAndShowsNoBusyPointer) {
    Build();
    GadgetUp(GadgetId::Convert, 0);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"You must select an AmigaGuide\ndocument to convert!"});
    EXPECT_TRUE(frontEndCalls.empty());
}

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
    std::filesystem::create_directory(dir / "out");
    Build();
    nextChoice = sys::FileChoice{dir.path, "small.guide"};
    GadgetUp(GadgetId::InputFile, 0);
    nextChoice = sys::FileChoice{dir / "out", ""};
    GadgetUp(GadgetId::OutputPath, 0);
    GadgetUp(GadgetId::Style, 1);
    GadgetUp(GadgetId::Previous, 0, "Back");
    const char* prev = options.PREV;
    const char* bar = options.BAR;
    frontEndCalls.clear();

    testing::internal::CaptureStdout();
    GadgetUp(GadgetId::Convert, 0);
    std::string console = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(test::FileExists(dir / "out/main.html"));
    EXPECT_TRUE(test::FileExists(dir / "out/second.html"));
    EXPECT_EQ(console.find("Quirlin 3.7"), std::string::npos) << console;
    EXPECT_TRUE(ShownMessages().empty()) << ShownMessages().front();
    EXPECT_EQ(frontEndCalls, (std::vector<std::string>{"busy", "normal"}));
    // The image run puts image elements into its own copy of the labels; the
    // window's slots keep the text labels, so a second run starts from them.
    EXPECT_EQ(options.PREV, prev);
    EXPECT_EQ(options.BAR, bar);
    EXPECT_STREQ(options.NEXT, "Browse &gt;");

    GadgetUp(GadgetId::Style, 0);
    GadgetUp(GadgetId::Convert, 0);
    EXPECT_EQ(options.PREV, prev);
    EXPECT_NE(test::ReadFile(dir / "out/main.html").find("Browse &gt;"), std::string::npos);
}

// --- menus -------------------------------------------------------------------

TEST_F(SettingsWindowTest, MenuStripHasTheItemsAndKeys) {
    std::string shown;
    for (const MenuEntry& entry : SettingsMenu()) {
        if (entry.type == MenuEntryType::Title)
            shown += std::string("[") + entry.label + "]";
        else if (entry.type == MenuEntryType::Separator)
            shown += " --";
        else
            shown += std::string(" ") + entry.label + "^" + entry.key;
    }
    EXPECT_EQ(shown, "[Project] Save As...^S -- About...^A -- Quit^Q[Settings] Save As Defaults^D");
}

TEST_F(SettingsWindowTest, AboutThenQuitInOneMenuOperation) {
    Build();
    const std::uint16_t picks[] = {MenuCode(0, 2), MenuCode(0, 4)};
    HandleMenuPicks(picks);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{AboutText()});
    EXPECT_TRUE(SettingsWindow.done);
    EXPECT_FALSE(SettingsWindow.windowOpen);
}

TEST_F(SettingsWindowTest, MenuPicksStopAtAnUnknownItemOrMenuNull) {
    Build();
    const std::uint16_t unknown[] = {MenuCode(0, 2), MenuCode(0, 7), MenuCode(0, 4)};
    HandleMenuPicks(unknown);
    EXPECT_EQ(ShownMessages().size(), 1u);
    EXPECT_FALSE(SettingsWindow.done);
    const std::uint16_t separator[] = {MenuCode(0, 1), kMenuNull, MenuCode(0, 4)};
    HandleMenuPicks(separator);
    EXPECT_EQ(ShownMessages().size(), 1u);
    EXPECT_FALSE(SettingsWindow.done);
}

TEST_F(SettingsWindowTest, AboutTextIsTheProductLineAndTwoCreditBlocks) {
    std::string about = AboutText();
    ASSERT_EQ(about.rfind("Quirlin 3.7\n\n", 0), 0u) << about;
    std::string credits = about.substr(13);
    std::size_t gap = credits.find("\n\n");
    ASSERT_NE(gap, std::string::npos);
    for (std::string block : {credits.substr(0, gap), credits.substr(gap + 2)}) {
        std::size_t newline = block.find('\n');
        ASSERT_NE(newline, std::string::npos) << block;
        std::string years = block.substr(0, newline), site = block.substr(newline + 1);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(years[0]))) << years;
        EXPECT_EQ(site.rfind("http://www.orvandel.example/", 0), 0u) << site;
        EXPECT_EQ(site.find('\n'), std::string::npos);
    }
}

TEST_F(SettingsWindowTest, SaveAsDefaultsWritesTheProgramIcon) {
    test::ScratchDir dir;
    ProgramIconPath = dir / "quirlin-gui";
    options.SMARTWRAP = 1;
    Build();
    const std::uint16_t pick[] = {MenuCode(1, 0)};
    HandleMenuPicks(pick);
    EXPECT_TRUE(test::FileExists(dir / "quirlin-gui.info")) << (ShownMessages().empty() ? "" : ShownMessages()[0]);
    EXPECT_EQ(frontEndCalls, (std::vector<std::string>{"busy-delayed", "normal"}));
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
    EXPECT_TRUE(test::FileExists(dir / "convert-manual.info"));
    EXPECT_EQ(frontEndCalls, (std::vector<std::string>{"busy-delayed", "normal"}));
}

TEST_F(SettingsWindowTest, PointerChangesOnlyWhileTheWindowIsOpen) {
    options.FILE = "/nonexistent/x.guide";
    Build();
    IconifyAction();
    GadgetUp(GadgetId::Convert, 0);
    EXPECT_TRUE(frontEndCalls.empty());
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

}  // namespace
}  // namespace quirlin
