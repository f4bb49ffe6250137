// The tooltype format both ways: the desktop start reading its icons into the
// option set, and the settings saved into an icon.

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "system/icon_store.h"
#include "tests/support/icon_samples.h"
#include "tests/support/desktop_fixture.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/saved_tooltypes.h"
#include "tests/support/scratch_dir.h"
#include "workbench/icon_saving.h"
#include "workbench/workbench_start.h"

namespace quirlin {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::ShownMessages;
using test::WriteFile;

// Each test works on real icon files in a scratch drawer. MakeIcon writes one, Start runs the
// desktop start over the drawer, and the result is read from the global `options`. Those slots are
// plain pointers, so a text put into them must outlive its use there.
class ToolTypesTest : public test::OptionSetFixture {
protected:
    // A start leaves text copies that `options` points at, and a program icon path. Both are
    // dropped here, so that the next test begins without them.
    void TearDown() override {
        FreeToolTypeCopies();
        ProgramIconPath.clear();
        test::OptionSetFixture::TearDown();
    }

    /// Gives `name` in the scratch drawer an icon with these tooltypes.
    void MakeIcon(const std::string& name, const std::vector<std::string>& toolTypes) {
        sys::DiskObjectHandle icon = sys::DefaultProjectIcon();
        icon->toolTypes = toolTypes;
        // An ASSERT in a helper returns from the helper only. The test that called it is marked as
        // failed but goes on.
        ASSERT_TRUE(sys::PutIconTags((dir / name).c_str(), *icon));
    }

    /// A desktop start by the program's icon in the scratch drawer and the given projects.
    void Start(const std::vector<std::string>& projects = {}) {
        sys::WBStartup startup;
        // The first argument stands for the program itself and the projects follow it. The order
        // matters, since a later icon's texts override an earlier one's.
        startup.args.push_back({dir.path, "quirlin-gui"});
        for (const std::string& project : projects)
            startup.args.push_back({dir.path, project});
        PrepareWorkbenchOptions(startup);
    }

    ScratchDir dir;
};

/// The option set as a desktop start without tooltypes leaves it.
OptionSet WorkbenchDefaults() {
    // The labels come from the engine's own function, so tests that compare with this set follow a
    // changed label. SavedSettingsReadBackAsTheyWere spells the labels out instead.
    OptionSet set;
    set.NOWARN = 1;
    SetLabelDefaults(set);
    return set;
}

/// Compares every slot: texts by content (and absent against absent), switches
/// by being on or off.
void ExpectSameOptions(const OptionSet& actual, const OptionSet& expected) {
    for (std::size_t i = 0; i < OptionTable().size(); ++i) {
        const OptionRow& slot = OptionTable()[i];
        if (slot.text) {
            const char* a = actual.*slot.text;
            const char* e = expected.*slot.text;
            // An absent text and an empty one count as different: a BAR saved as "" must not pass
            // for one that was never set.
            EXPECT_EQ(a == nullptr, e == nullptr) << "slot " << i;
            if (a && e) {
                EXPECT_STREQ(a, e) << "slot " << i;
            }
        } else {
            // Switches hold any nonzero number for on, such as the -1 that a test below gives
            // NOHTML, so the raw values are not compared.
            EXPECT_EQ(actual.*slot.flag != 0, expected.*slot.flag != 0) << "slot " << i;
        }
    }
}

// The entries an empty option set saved in a program's icon before any option was
// added: icons in use hold them so.
const std::vector<std::string> kKnownDisabledEntries = {
    "(SMARTWRAP)", "(WORDWRAP)", "(NOAUTO)",    "(VARWIDTH)", "(SHOWALL)",  "(NOMOZNAV)",  "(NONAVBAR)",
    "(MSDOS)",     "(NOEMAIL)",  "(NOLINKS)",   "(FOOTER)",   "(IMAGES)",   "(CSS=)",      "(HTMLFOOTF=)",
    "(HTMLHEADF=)", "(BODY=)",   "(BAR=)",      "(SEARCH=)",  "(HOME=)",    "(RETRACE=)",  "(HELP=)",
    "(TOC=)",      "(INDEX=)",   "(NEXT=)",     "(PREV=)",    "(SEARCHURL=)", "(HOMEURL=)", "(LINKADD=)",
    "(NOHTML)",    "(SINGLEFILE)", "(FULLFORMAT)", "(CHARSET=)",
};

// What an empty option set saves in a program's icon: the known entries, then one
// for each option added since, in the place its rank gives it.
std::vector<std::string> DisabledEntries() {
    std::vector<std::string> entries = kKnownDisabledEntries;
    // Ranks count the entries of a project's icon. The 32 known entries with TO and FILE take
    // ranks 0 to 33, so the first added option has rank 34. With nothing added,
    // SavedToolTypeCount(false) is 34 as well and the loop does not run.
    const std::size_t known = kKnownDisabledEntries.size() + 2;   // and a project's TO and FILE
    // Going by rank outside and by table row inside gives the entries in icon order, whatever
    // order the table has. A text option is written as "(NAME=)", a switch as "(NAME)".
    for (std::size_t rank = known; rank < test::SavedToolTypeCount(false); ++rank)
        for (const WindowOptionRow& row : WindowOptionTable())
            if (row.iconRank == static_cast<int>(rank))
                entries.push_back("(" + std::string(OptionRowOf(row).keyword) + (row.text ? "=)" : ")"));
    return entries;
}

TEST_F(ToolTypesTest, ProgramIconWithoutToolTypesGivesTheDesktopDefaults) {
    MakeIcon("quirlin-gui", {});
    Start();
    ExpectSameOptions(options, WorkbenchDefaults());
    EXPECT_EQ(options.BAR, kDefaultBar);
    // The start names the drawer by its full path, yet the stored path is expected to begin with
    // PROGDIR: instead.
    EXPECT_EQ(ProgramIconPath, "PROGDIR:quirlin-gui");
}

TEST_F(ToolTypesTest, EmptyOptionSetIsSavedAsTheDisabledEntriesAndReadsBackAsNothing) {
    // No icon is there yet, so saving has to make one. The second argument tells a program's icon
    // (true) from a project's (false).
    ASSERT_TRUE(SaveToolTypes((dir / "quirlin-gui").c_str(), true));
    sys::DiskObjectHandle icon = sys::GetIconTags((dir / "quirlin-gui").c_str(), true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->toolTypes, DisabledEntries());

    ASSERT_TRUE(SaveToolTypes((dir / "project").c_str(), false));
    icon = sys::GetIconTags((dir / "project").c_str(), true);
    ASSERT_TRUE(icon);
    // The two that only a project carries come before the options added since.
    std::vector<std::string> projectEntries = DisabledEntries();
    // Entries ranked before TO are the same in both kinds of icon, so the rank of TO in a
    // project's icon is also the index at which the pair goes into the program's list.
    projectEntries.insert(projectEntries.begin() + static_cast<std::ptrdiff_t>(test::ToolTypePlace(&OptionSet::TO)),
                          {"(TO=)", "(FILE=)"});
    EXPECT_EQ(icon->toolTypes, projectEntries);
    EXPECT_EQ(icon->type, sys::WBPROJECT);
    EXPECT_EQ(icon->defaultTool, "quirlin");

    // The program icon saved above is read in this start too, so the disabled entries of both
    // icons have to leave the defaults standing.
    Start({"project"});
    ExpectSameOptions(options, WorkbenchDefaults());
    EXPECT_EQ(options.BAR, kDefaultBar);
    EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(ToolTypesTest, SavedSettingsReadBackAsTheyWere) {
    OptionSet saved;
    saved.FILE = "docs/My Guide.guide";
    saved.TO = "out dir";
    saved.HOMEURL = "http://a.example/?q=1&r=2";
    // An empty text is a setting of its own. It has to come back as "", not as null or, for BAR
    // below, as the default bar.
    saved.SEARCHURL = "";
    saved.FIND = "Find it";
    saved.BAR = "";
    saved.BODY = "bgcolor=\"#ffffff\" text=black";
    std::string longCss(300, 'c');   // longer than any fixed entry buffer
    // The slot keeps a pointer into longCss, which `options` and `expected` share after the
    // assignments, so the string must stay alive and unchanged until the comparison.
    saved.CSS = longCss.c_str();
    saved.LINKADD = "H\xe4user/";
    saved.RETRACE = "Back";
    saved.IMAGES = 1;
    saved.NOHTML = -1;
    saved.SMARTWRAP = 1;
    saved.NOAUTO = 1;
    options = saved;
    ASSERT_TRUE(SaveToolTypes((dir / "project").c_str(), false));

    // Emptied so that whatever the comparison finds can only have come from the icon or the
    // defaults of the start.
    options = OptionSet{};
    Start({"project"});
    OptionSet expected = saved;
    // What was not saved comes back as the desktop start sets it: NOWARN, which has no tooltype,
    // and the labels, whose disabled entries leave the defaults. FIND, BAR and RETRACE were set
    // above, so their saved texts stand.
    expected.NOWARN = 1;
    expected.PREV = "&lt; Browse";
    expected.NEXT = "Browse &gt;";
    expected.HELP = "Help";
    expected.INDEX = "Index";
    expected.TOC = "Contents";
    expected.HOME = "Home";
    ExpectSameOptions(options, expected);
}

// Saving into an icon that is there already: one made here, and a real one.
class ExistingIconTest : public ToolTypesTest, public testing::WithParamInterface<test::IconSet> {
protected:
    void SetUp() override {
        ToolTypesTest::SetUp();
        // Only the shared variant may skip. The macro returns from SetUp, which keeps the test
        // body from running, while TearDown still runs.
        if (GetParam() == test::IconSet::Shared)
            QUIRLIN_SKIP_WITHOUT_SHARED("icons");
    }

    /// The made icon, or the file of ../shared/icons.
    std::string IconBytes(std::string (*made)(), const char* shared) const {
        // Only the source that the parameter picks is touched: the made variant never reads the
        // shared folder.
        return GetParam() == test::IconSet::Made ? made() : ReadFile(test::SharedPath(std::string("icons/") + shared));
    }
};

TEST_P(ExistingIconTest, ProgramIconKeepsTypeAndDefaultToolAndGetsNoToOrFile) {
    WriteFile(dir / "tool.info", IconBytes(test::MadeClassicToolIcon, "tool_classic_tooltypes.info"));
    // TO and FILE are set on purpose. Were they empty, their absence from the saved entries would
    // not show that a program's icon leaves them out.
    options.TO = "out";
    options.FILE = "a.guide";
    options.MSDOS = 1;
    ASSERT_TRUE(SaveToolTypes((dir / "tool").c_str(), true));
    sys::DiskObjectHandle icon = sys::GetIconTags((dir / "tool").c_str(), true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->type, sys::WBTOOL);
    EXPECT_FALSE(icon->defaultTool);
    std::vector<std::string> expected = DisabledEntries();
    // The place is counted among a project's entries. It fits this shorter list only as long as
    // MSDOS ranks before TO and FILE, which are missing here.
    expected[test::ToolTypePlace(&OptionSet::MSDOS)] = "MSDOS";
    EXPECT_EQ(icon->toolTypes, expected);   // the old entries are gone
}

TEST_P(ExistingIconTest, SavingKeepsANewIconsImage) {
    const std::string original = IconBytes(test::MadeNewIcon, "newicons_project.info");
    WriteFile(dir / "pic.info", original);
    std::vector<std::string> image = sys::ParseIcon(original)->toolTypes;
    // The image entries run from NewIconsStart to the end of the list, so cutting off the ordinary
    // tooltypes before them leaves the tail that a save must keep.
    image.erase(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(sys::NewIconsStart(image)));
    // Guards the sample itself: with no image entries, the comparison at the end would hold for
    // two empty lists and prove nothing.
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(SaveToolTypes((dir / "pic").c_str(), false));
    sys::DiskObjectHandle icon = sys::GetIconTags((dir / "pic").c_str(), true);
    ASSERT_TRUE(icon);
    const std::size_t saved = test::SavedToolTypeCount(false);
    // This has to be an ASSERT, since the iterator arithmetic below would run past the end of a
    // shorter list.
    ASSERT_EQ(icon->toolTypes.size(), saved + image.size());
    EXPECT_EQ(std::vector<std::string>(icon->toolTypes.begin() + static_cast<std::ptrdiff_t>(saved), icon->toolTypes.end()), image);
}

TEST_P(ExistingIconTest, SaveOverAFileThatIsNoIconFailsAloudAndChangesNothing) {
    std::vector<std::string> files = {IconBytes(test::MadeDamagedIcon, "corrupt_bad_string_lengths.info")};
    // A plain text whose file name happens to end in .info: saving must refuse it just as it
    // refuses a damaged icon.
    if (GetParam() == test::IconSet::Made)
        files.push_back("This is make.info, produced by makeinfo version 6.8 from make.texi.\n");
    for (const std::string& bytes : files) {
        WriteFile(dir / "thing.info", bytes);
        // Clears the message of the round before. Without this the second file would find two
        // messages where one is expected.
        test::ResetRunState();
        EXPECT_FALSE(SaveToolTypes((dir / "thing").c_str(), false));
        ASSERT_EQ(ShownMessages().size(), 1u);
        EXPECT_NE(ShownMessages()[0].find(dir / "thing.info"), std::string::npos) << ShownMessages()[0];
        EXPECT_EQ(ReadFile(dir / "thing.info"), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Icons, ExistingIconTest, testing::Values(test::IconSet::Made, test::IconSet::Shared),
                         test::IconSetTestName);

TEST_F(ToolTypesTest, FailedIconWriteIsReported) {
    // A directory that is not empty takes the temporary file's name, so no file can be opened for
    // writing there. Unlike a read-only folder, this stops root as well.
    std::filesystem::create_directories(dir / "thing.info.tmp/inside");
    EXPECT_FALSE(SaveToolTypes((dir / "thing").c_str(), false));
    ASSERT_EQ(ShownMessages().size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the text after the exclamation mark
    // free.
    EXPECT_EQ(ShownMessages()[0].rfind("Couldn't write the icon of " + (dir / "thing") + "!", 0), 0u)
        << ShownMessages()[0];
    EXPECT_FALSE(test::FileExists(dir / "thing.info"));
}

struct ToolTypeCase {
    const char* what;
    std::vector<std::string> toolTypes;
    // A plain function pointer, so the lambdas in the table cannot capture. They get the option
    // set to look at as their argument.
    void (*expect)(const OptionSet& set);
};

// Each case's entries go into the program's icon and are read over the defaults. A name that is
// not known therefore shows as a default left in place: FIND=Look leaves the label at "Search".
const ToolTypeCase kToolTypeCases[] = {
    {"BAR= gives the empty bar", {"BAR="}, [](const OptionSet& s) { EXPECT_STREQ(s.BAR, ""); }},
    {"BAR alone gives the empty bar", {"BAR"}, [](const OptionSet& s) { EXPECT_STREQ(s.BAR, ""); }},
    {"a disabled BAR leaves the default", {"(BAR=)", "(BAR=x)"},
     [](const OptionSet& s) { EXPECT_EQ(s.BAR, kDefaultBar); }},
    {"NOLINKS=NO turns NOLINKS on", {"NOLINKS=NO"}, [](const OptionSet& s) { EXPECT_NE(s.NOLINKS, 0); }},
    {"FIND is no tooltype name", {"FIND=Look"}, [](const OptionSet& s) { EXPECT_STREQ(s.FIND, "Search"); }},
    {"SEARCH sets the search label", {"SEARCH=Look"}, [](const OptionSet& s) { EXPECT_STREQ(s.FIND, "Look"); }},
    {"short forms are no tooltype names", {"URL=u", "LA=x", "IMG", "NL", "SF", "FINDURL=f"},
     [](const OptionSet& s) {
         EXPECT_EQ(s.HOMEURL, nullptr);
         EXPECT_EQ(s.LINKADD, nullptr);
         EXPECT_EQ(s.SEARCHURL, nullptr);
         // The switches are joined with OR, so a single one turned on makes the sum nonzero and
         // fails the check.
         EXPECT_EQ(s.IMAGES | s.NOLINKS | s.SINGLEFILE, 0);
     }},
    {"the value is everything after the first =", {"CSS=a = b=c "},
     [](const OptionSet& s) { EXPECT_STREQ(s.CSS, "a = b=c "); }},
    {"names are matched ignoring case", {"css=x", "Smartwrap"},
     [](const OptionSet& s) {
         EXPECT_STREQ(s.CSS, "x");
         EXPECT_NE(s.SMARTWRAP, 0);
     }},
    {"a longer name is another name", {"CSSX=1", "TOC2=2"},
     [](const OptionSet& s) {
         EXPECT_EQ(s.CSS, nullptr);
         EXPECT_STREQ(s.TOC, "Contents");
     }},
    {"the first entry of a name wins", {"HOME=one", "HOME=two"}, [](const OptionSet& s) { EXPECT_STREQ(s.HOME, "one"); }},
    {"RETRACE, absent by default, can be set", {"RETRACE=Back"},
     [](const OptionSet& s) { EXPECT_STREQ(s.RETRACE, "Back"); }},
    {"NOWARN and VERBATIM have no tooltype", {"VERBATIM", "HTMLHEAD=<b>", "HTMLFOOT=</b>"},
     [](const OptionSet& s) {
         EXPECT_EQ(s.VERBATIM, 0);
         EXPECT_EQ(s.HTMLHEAD, nullptr);
         EXPECT_EQ(s.HTMLFOOT, nullptr);
     }},
    {"a relative file name is taken as it is", {"FILE=docs/a.guide", "TO=out"},
     [](const OptionSet& s) {
         // Reading takes TO and FILE from a program's icon too, although saving does not write
         // them there.
         EXPECT_STREQ(s.FILE, "docs/a.guide");
         EXPECT_STREQ(s.TO, "out");
     }},
    {"a value is ISO-8859-1 bytes as stored", {"HOME=H\xe4user"},
     [](const OptionSet& s) { EXPECT_STREQ(s.HOME, "H\xe4user"); }},
};

// GoogleTest finds this by argument-dependent lookup and prints the words with a failure, which
// matters because the test's name is only a number.
void PrintTo(const ToolTypeCase& c, std::ostream* os) { *os << c.what; }

class ToolTypeCaseTest : public ToolTypesTest, public testing::WithParamInterface<ToolTypeCase> {};

TEST_P(ToolTypeCaseTest, ProgramIconEntrySetsTheOptions) {
    MakeIcon("quirlin-gui", GetParam().toolTypes);
    Start();
    GetParam().expect(options);
}

INSTANTIATE_TEST_SUITE_P(Entries, ToolTypeCaseTest, testing::ValuesIn(kToolTypeCases),
                         [](const testing::TestParamInfo<ToolTypeCase>& info) {
                             // The words hold blanks and signs that a test name may not have, so
                             // the index serves. A case put in the middle renumbers those after
                             // it.
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(ToolTypesTest, LaterIconOverridesTextsButTurnsNoSwitchOff) {
    MakeIcon("quirlin-gui", {"TO=first", "SMARTWRAP", "CSS=style.css"});
    // For a switch, neither the disabled form nor the value NO means off: SMARTWRAP=NO would even
    // turn it on. The disabled CSS likewise leaves the first icon's text, while TO is replaced.
    MakeIcon("project", {"TO=second", "(SMARTWRAP)", "SMARTWRAP=NO", "(CSS=)"});
    Start({"project"});
    EXPECT_STREQ(options.TO, "second");
    EXPECT_NE(options.SMARTWRAP, 0);
    EXPECT_STREQ(options.CSS, "style.css");
}

TEST_F(ToolTypesTest, DrawerArgumentIsSkippedAndTheCurrentDirectoryStaysAsItWas) {
    ScratchDir other;
    std::filesystem::create_directory(other / "sub");
    MakeIcon("quirlin-gui", {"TO=program"});
    sys::DiskObjectHandle icon = sys::DefaultProjectIcon();
    icon->toolTypes = {"CSS=from the drawer's own icon"};
    // This icon lies beside the folder `sub`, as a drawer's own icon does. Its CSS must not reach
    // the options, because the drawer argument has no name.
    ASSERT_TRUE(sys::PutIconTags((other / "sub").c_str(), *icon));
    icon->toolTypes = {"HOME=relative"};
    ASSERT_TRUE(sys::PutIconTags((other / "proj").c_str(), *icon));
    // What a lookup in the wrong drawer would find.
    MakeIcon("proj", {"HOMEURL=wrong drawer"});

    const std::filesystem::path outside = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    // Asked for after the change rather than taken from dir.path, since the system may give the
    // same folder under another spelling, for instance with symbolic links resolved.
    const std::filesystem::path before = std::filesystem::current_path();
    sys::WBStartup startup;
    startup.args.push_back({dir.path, "quirlin-gui"});
    startup.args.push_back({other / "sub", ""});             // a drawer: no name
    startup.args.push_back({other.path, "proj"});            // a name in its drawer
    // If the failed change of drawer were ignored, `proj` would be looked up in the wrong folder,
    // and the HOMEURL of the icon planted in the scratch drawer could show up.
    startup.args.push_back({"/nonexistent/drawer", "proj"});   // a drawer that is gone
    PrepareWorkbenchOptions(startup);
    EXPECT_EQ(std::filesystem::current_path(), before);
    // The check above is an EXPECT, so this line is reached even when it fails, and the process
    // does not stay in a folder that is about to be removed.
    std::filesystem::current_path(outside);
    EXPECT_EQ(options.HOMEURL, nullptr);
    EXPECT_STREQ(options.TO, "program");
    EXPECT_EQ(options.CSS, nullptr);
    EXPECT_STREQ(options.HOME, "relative");
}

TEST_F(ToolTypesTest, NameWithoutDrawerIsReadInTheCurrentDirectory) {
    MakeIcon("here", {"BODY=current"});
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    sys::WBStartup startup;
    startup.args.push_back({"", "quirlin-gui"});
    startup.args.push_back({"", "here"});
    PrepareWorkbenchOptions(startup);
    // Restored before the check and before the fixture removes the scratch drawer, so later tests
    // do not start in a folder that is gone.
    std::filesystem::current_path(before);
    EXPECT_STREQ(options.BODY, "current");
}

TEST_F(ToolTypesTest, FreeingTheCopiesLeavesNoSlotPointingAtThem) {
    MakeIcon("quirlin-gui", {"CSS=x", "PREV=p"});
    Start();
    ASSERT_STREQ(options.CSS, "x");
    const char* windowText = "typed in the window";
    // PREV now points at a text that is not a tooltype copy. Freeing may clear only slots that
    // still point at a copy, so CSS becomes null and PREV keeps its pointer.
    options.PREV = windowText;
    // TearDown calls this again, so it must also cope with having no copies left.
    FreeToolTypeCopies();
    EXPECT_EQ(options.CSS, nullptr);
    EXPECT_EQ(options.PREV, windowText);
}

}  // namespace
}  // namespace quirlin
