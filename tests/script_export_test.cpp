// The command script: its one line, exact to the byte; what a POSIX shell makes
// of it (the very values, parsed by the program's own argument parser); and the
// export with its requester, its project icon and its failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "system/file_requester.h"
#include "system/icon_store.h"
#include "system/program_dir.h"
#include "system/read_args.h"
#include "tests/support/icon_samples.h"
#include "tests/support/desktop_fixture.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/saved_tooltypes.h"
#include "tests/support/scratch_dir.h"
#include "workbench/script_export.h"
#include "workbench/workbench_start.h"

namespace quirlin {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::ShownMessages;
using test::WriteFile;

struct LineCase {
    const char* what;
    // Works on the fixture's options in place, so what a case does not mention keeps the state the
    // fixture gave it.
    void (*set)(OptionSet& s);
    std::string_view line;
};

const LineCase kLineCases[] = {
    {"FILE alone", [](OptionSet& s) { s.FILE = "a.guide"; }, "quirlin FILE=\"a.guide\" \n"},
    {"FILE that looks like a keyword", [](OptionSet& s) { s.FILE = "TO=x"; }, "quirlin FILE=\"TO=x\" \n"},
    {"the desktop defaults",
     [](OptionSet& s) {
         // Set here although the expected line does not show it: NOWARN is among the options the
         // line leaves out.
         s.NOWARN = 1;
         SetLabelDefaults(s);
         s.FILE = "Work:Docs/x.guide";
     },
     "quirlin FILE=\"Work:Docs/x.guide\" PREV=\"&lt; Browse\" NEXT=\"Browse &gt;\" INDEX=\"Index\" TOC=\"Contents\" "
     "HELP=\"Help\" HOME=\"Home\" SEARCH=\"Search\" BAR=\" | \" \n"},
    {"NOHTML stands before LINKADD",
     [](OptionSet& s) {
         s.FILE = "a";
         s.LINKADD = "docs/";
         // Set after LINKADD and still printed before it, since the order of the line does not
         // follow the order of assignment.
         s.NOHTML = 1;
     },
     "quirlin FILE=\"a\" NOHTML LINKADD=\"docs/\" \n"},
    {"an empty BAR", [](OptionSet& s) { s.FILE = "a"; s.BAR = ""; }, "quirlin FILE=\"a\" BAR=\"\" \n"},
    {"the Search button's address and label, which every page of the run shows",
     [](OptionSet& s) {
         s.FILE = "a";
         s.SEARCHURL = "http://s.example/";
         // The field is FIND, but the line spells its keyword SEARCH.
         s.FIND = "Look";
     },
     "quirlin FILE=\"a\" SEARCHURL=\"http://s.example/\" SEARCH=\"Look\" \n"},
    {"options the line leaves out",
     [](OptionSet& s) {
         s.FILE = "a";
         s.HTMLHEAD = "<b>";
         s.HTMLFOOT = "</b>";
         s.VERBATIM = 1;
         s.NOWARN = 1;
     },
     "quirlin FILE=\"a\" \n"},
    {"every item, in its order",
     [](OptionSet& s) {
         s.FILE = "f";
         // Pointers to members let one loop fill every text the line can show except FILE, which
         // is set above. An option added to the line belongs in this list and in the expected
         // text.
         const char* OptionSet::*texts[] = {&OptionSet::TO,      &OptionSet::HOMEURL,   &OptionSet::SEARCHURL,
                                            &OptionSet::FIND,    &OptionSet::PREV,
                                            &OptionSet::NEXT,    &OptionSet::INDEX,     &OptionSet::TOC,
                                            &OptionSet::HELP,    &OptionSet::RETRACE,   &OptionSet::HOME,
                                            &OptionSet::BAR,     &OptionSet::BODY,      &OptionSet::HTMLHEADF,
                                            &OptionSet::HTMLFOOTF, &OptionSet::CSS,     &OptionSet::LINKADD,
                                            &OptionSet::CHARSET};
         for (auto slot : texts)
             s.*slot = "v";
         // The flags get -1 where other cases use 1, so that any value but zero has to count as
         // set.
         long OptionSet::*flags[] = {&OptionSet::NOHTML,   &OptionSet::IMAGES,   &OptionSet::FOOTER,
                                     &OptionSet::NOLINKS,  &OptionSet::NOEMAIL,  &OptionSet::MSDOS,
                                     &OptionSet::SINGLEFILE, &OptionSet::NONAVBAR, &OptionSet::NOMOZNAV,
                                     &OptionSet::SHOWALL,  &OptionSet::WORDWRAP, &OptionSet::SMARTWRAP,
                                     &OptionSet::VARWIDTH, &OptionSet::NOAUTO, &OptionSet::FULLFORMAT};
         for (auto slot : flags)
             s.*slot = -1;
     },
     "quirlin FILE=\"f\" TO=\"v\" HOMEURL=\"v\" SEARCHURL=\"v\" PREV=\"v\" NEXT=\"v\" INDEX=\"v\" TOC=\"v\" HELP=\"v\" "
     "RETRACE=\"v\" HOME=\"v\" SEARCH=\"v\" BAR=\"v\" BODY=\"v\" HTMLHEADF=\"v\" HTMLFOOTF=\"v\" CSS=\"v\" NOHTML IMAGES FOOTER LINKADD=\"v\" "
     "NOLINKS NOEMAIL MSDOS SINGLEFILE NONAVBAR NOMOZNAV SHOWALL WORDWRAP SMARTWRAP VARWIDTH NOAUTO FULLFORMAT "
     "CHARSET=\"v\" \n"},
    {"the shell's four characters get a backslash, nothing else does",
     [](OptionSet& s) {
         // Inside double quotes the shell still acts on the double quote, the dollar sign, the
         // backquote and the backslash. The star, single quote, semicolon, newline and exclamation
         // mark pass unchanged.
         s.FILE = "a\"b$c`d\\e*f'g;h\ni!j";
         // Two characters, a backslash and a quote, become four, since each gets its own
         // backslash.
         s.BODY = "\\\"";
     },
     "quirlin FILE=\"a\\\"b\\$c\\`d\\\\e*f'g;h\ni!j\" BODY=\"\\\\\\\"\" \n"},
    {"ISO-8859-1 bytes as they are", [](OptionSet& s) { s.FILE = "H\xe4user \xa9.guide"; },
     "quirlin FILE=\"H\xe4user \xa9.guide\" \n"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in that base a second time.
class ScriptLineTest : public test::OptionSetFixture, public testing::WithParamInterface<LineCase> {};

TEST_P(ScriptLineTest, IsTheCommandThatRepeatsTheSettings) {
    GetParam().set(options);
    EXPECT_EQ(BuildScriptLine(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScriptLineTest, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             // Test names may hold letters, digits and underscores, which the
                             // descriptions with their blanks and apostrophes do not keep to, so
                             // the index serves as the name.
                             return "Case" + std::to_string(info.index);
                         });

// Each part ends at a NUL, a byte no program argument can contain, so newlines and empty arguments
// survive: "a", NUL, NUL, "b", NUL gives "a", "" and "b". Whatever follows the last NUL is
// dropped, and an empty text gives no parts.
std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    return parts;
}

/// Runs the script through sh with the stand-in command first on the search
/// path, and parses what it was handed as the shell command does.
struct HandedOver {
    test::CommandResult run;
    OptionSet parsed;
    // Kept beside the parsed options so that it lives as long as they do. The tests assert that it
    // is not null before they read parsed.
    std::unique_ptr<sys::RDArgs> args;
};

HandedOver RunThroughShell(const ScratchDir& dir, const std::string& script) {
    WriteFile(dir / "convert", script);
    HandedOver handed;
    // The folder is handed over as $1, with "sh" filling $0, so its path is never read as shell
    // text. The exec puts the script's shell in place of the outer one, and the status is then the
    // script's own.
    handed.run = test::RunProgram(
        "/bin/sh",
        {"-c", "PATH=\"$1/bin:$PATH\" ARGS_OUT=\"$1/args\" exec sh \"$1/convert\"", "sh", dir.path}, dir.path);
    handed.args = ParseArguments(handed.parsed, SplitAtNul(ReadFile(dir / "args")));
    return handed;
}

void MakeStandIn(const ScratchDir& dir) {
    // A stand-in for the command, first on the search path: it passes on the
    // arguments it was given, each ended by a NUL.
    std::filesystem::create_directory(dir / "bin");
    // printf repeats its format for each argument, and the quoted "$@" keeps blanks and empty
    // arguments whole. The run bit set below is needed for the shell to start the file from the
    // search path.
    WriteFile(dir / "bin/quirlin", "#!/bin/sh\nprintf '%s\\000' \"$@\" > \"$ARGS_OUT\"\n");
    ::chmod((dir / "bin/quirlin").c_str(), 0755);
}

TEST(ScriptRoundTrip, InputFileNamedLikeAKeywordStaysTheInputFile) {
    ScratchDir dir;
    MakeStandIn(dir);
    // The shell removes the quotes, so the parser receives FILE=Help or FILE=TO=x as a single
    // argument. The text up to the first equals sign is the keyword, and the rest must stay the
    // file name even if it reads like another option.
    for (const char* file : {"Help", "IMAGES", "TO=x", "FILE", "to", "?", "FILE=y"}) {
        OptionSet set;
        set.FILE = file;
        set.TO = "out";
        HandedOver handed = RunThroughShell(dir, BuildScript(set, "quirlin"));
        ASSERT_EQ(handed.run.status, 0) << handed.run.err;
        ASSERT_TRUE(handed.args) << file;
        EXPECT_STREQ(handed.parsed.FILE, file);
        EXPECT_STREQ(handed.parsed.TO, "out") << file;
        EXPECT_EQ(handed.parsed.IMAGES, 0) << file;
        EXPECT_EQ(handed.parsed.HELP, nullptr) << file;
    }
}

TEST(ScriptRoundTrip, ShellHandsTheProgramExactlyTheValues) {
    ScratchDir dir;
    MakeStandIn(dir);

    OptionSet set;
    set.FILE = "my \"guide\" $HOME.guide";
    set.TO = "drawer with  blanks";
    set.HOMEURL = "http://h.example/?a=1&b=2;c";
    set.SEARCHURL = "http://s.example/find?q=$1&x=`y`";
    set.FIND = "Look \"here\"";
    // If the shell ran this or one of the similar values below, a file named pwned would appear in
    // the scratch folder, which is the working folder of the run.
    set.PREV = "$(touch pwned)";
    set.NEXT = "`touch pwned`";
    // Ends in a backslash, which would escape the closing quote of its own value if it were not
    // doubled.
    set.INDEX = "back\\slash\\";
    // The star is the escape character of AmigaDOS strings, where *N stands for a newline. The
    // values must arrive with their stars as they are.
    set.TOC = "*star* ** *\" *N";
    set.HELP = "semi;colon; touch pwned";
    set.RETRACE = "'single' quotes";
    set.HOME = "two\nlines";
    // Empty but not null, a difference that has to survive the trip and that the comparison below
    // makes.
    set.BAR = "";
    set.BODY = "bgcolor=\"#ffffff\" onload=\"f('x')\"";
    set.HTMLHEADF = "~/head file";
    set.HTMLFOOTF = "!bang !! ${HOME}";
    set.CSS = "\\$literal\\\\ \\`";
    set.LINKADD = "H\xe4user/";
    set.NOHTML = 1;
    set.SINGLEFILE = 1;
    set.WORDWRAP = 1;
    HandedOver handed = RunThroughShell(dir, BuildScript(set, "quirlin"));
    ASSERT_EQ(handed.run.status, 0) << handed.run.err;
    EXPECT_FALSE(test::FileExists(dir / "pwned"));
    ASSERT_TRUE(handed.args);
    const OptionSet& parsed = handed.parsed;
    // Going through the whole table also checks that options left alone come back unset. It works
    // because this set uses none of those the line omits, such as HTMLHEAD or NOWARN.
    for (std::size_t i = 0; i < OptionTable().size(); ++i) {
        const OptionRow& slot = OptionTable()[i];
        if (slot.text) {
            const char* expected = set.*slot.text;
            const char* actual = parsed.*slot.text;
            // Null is compared first, which tells an option that was not given from an empty one
            // and keeps EXPECT_STREQ to real strings.
            ASSERT_EQ(actual == nullptr, expected == nullptr) << "slot " << i;
            if (expected) {
                EXPECT_STREQ(actual, expected) << "slot " << i;
            }
        } else {
            // Compared as true or false, since any value other than zero means set.
            EXPECT_EQ(parsed.*slot.flag != 0, set.*slot.flag != 0) << "slot " << i;
        }
    }
}

/// PATH for the time of a test.
struct PathForTest {
    std::string saved;
    // The old value is copied before the body changes the variable, as setenv may invalidate what
    // getenv returned. An unset PATH counts as empty and is restored as such.
    explicit PathForTest(const std::string& path) : saved(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathForTest() { ::setenv("PATH", saved.c_str(), 1); }
};

TEST(ScriptCommand, IsTheCommandBesideTheProgramBareOnlyWhenThePathLeadsToIt) {
    // The tests run from the build folder, where the command is too.
    const std::string beside = sys::ProgramDirectory() + "/quirlin";
    ASSERT_TRUE(test::FileExists(beside));
    ScratchDir dir;
    MakeStandIn(dir);
    const struct {
        std::string path;
        std::string command;
    } cases[] = {
        {"/nonexistent", beside},
        {dir / "bin", beside},   // another quirlin comes first on the path
        {dir / "bin" + ":" + sys::ProgramDirectory(), beside},
        {dir.path + ":" + sys::ProgramDirectory(), "quirlin"},   // a folder without one comes first
        {sys::ProgramDirectory() + ":" + dir / "bin", "quirlin"},
    };
    for (const auto& c : cases) {
        // Needs a name: a temporary would restore PATH at the end of this statement, before
        // ScriptCommand looks at it.
        PathForTest path(c.path);
        EXPECT_EQ(ScriptCommand(), c.command) << c.path;
    }
}

// The requester's answer for the next export, and what it was asked.
std::optional<sys::FileChoice> requesterAnswer;
// Stays empty when no requester was opened, which the test without an input file relies on.
std::optional<sys::FileRequest> requestAsked;

std::optional<sys::FileChoice> AnswerRequest(const sys::FileRequest& request) {
    requestAsked = request;
    return requesterAnswer;
}

class ExportScriptTest : public test::OptionSetFixture {
protected:
    void SetUp() override {
        test::OptionSetFixture::SetUp();
        // An answer left by an earlier test would turn the cancel case into a real export.
        requesterAnswer.reset();
        requestAsked.reset();
        sys::SetFileRequesterHook(AnswerRequest);
    }
    void TearDown() override {
        // Taken out again so that later tests in the same program do not get their answers from
        // here.
        sys::SetFileRequesterHook(nullptr);
        test::OptionSetFixture::TearDown();
    }
    ScratchDir dir;
};

TEST_F(ExportScriptTest, WritesTheLineAndAProjectIconWithTheSettings) {
    options.FILE = "a.guide";
    options.TO = "out";
    options.FIND = "Look";
    options.IMAGES = 1;
    requesterAnswer = sys::FileChoice{dir.path, "convert"};
    EXPECT_TRUE(ExportScript());
    ASSERT_TRUE(requestAsked);
    EXPECT_EQ(requestAsked->title, "Save As...");
    EXPECT_TRUE(requestAsked->saveMode);
    const std::string script = ReadFile(dir / "convert");
    // The expected text asks ScriptCommand as well, because the command is bare or a full path
    // depending on the PATH the tests run with.
    EXPECT_EQ(script, "#!/bin/sh\n" + ScriptCommand() + " FILE=\"a.guide\" TO=\"out\" SEARCH=\"Look\" IMAGES \n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "convert").c_str(), &st), 0);
    // Shifting the read bits right by two lands them on the run bits: mode 0755 gives 0444 >> 2 =
    // 0111, and 0750 gives 0110. The check therefore holds under different umasks.
    EXPECT_EQ(st.st_mode & 0111, (st.st_mode & 0444) >> 2) << "the run bit goes with every read bit";
    // Rules out the case in which both sides above are zero.
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);

    sys::DiskObjectHandle icon = sys::GetIconTags((dir / "convert").c_str(), true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->type, sys::WBPROJECT);
    // The icon names the bare command even where the script needs the full path.
    EXPECT_EQ(icon->defaultTool, "quirlin");
    ASSERT_EQ(icon->toolTypes.size(), test::SavedToolTypeCount(false));
    EXPECT_EQ(icon->toolTypes[test::ToolTypePlace(&OptionSet::IMAGES)], "IMAGES");
    EXPECT_EQ(icon->toolTypes[test::ToolTypePlace(&OptionSet::FIND)], "SEARCH=Look");
    EXPECT_EQ(icon->toolTypes[test::ToolTypePlace(&OptionSet::TO)], "TO=out");
    EXPECT_EQ(icon->toolTypes[test::ToolTypePlace(&OptionSet::FILE)], "FILE=a.guide");
    EXPECT_TRUE(ShownMessages().empty());
}

// Over a script whose icon carries colour images: one made here, and a real one.
class ExportOverIconTest : public ExportScriptTest, public testing::WithParamInterface<test::IconSet> {
protected:
    // The base comes first because both cases need the hook. The icon made in the test needs no
    // shared files, so only the other case can be skipped.
    void SetUp() override {
        ExportScriptTest::SetUp();
        if (GetParam() == test::IconSet::Shared)
            QUIRLIN_SKIP_WITHOUT_SHARED("icons");
    }
};

TEST_P(ExportOverIconTest, ExportOverAnExistingScriptReplacesItAndItsIconsToolTypes) {
    const bool made = GetParam() == test::IconSet::Made;
    const std::string oldIcon =
        made ? test::MadeGlowIcon() : ReadFile(test::SharedPath("icons/project_glowicon_installer.info"));
    // Far longer than the new script, so that a write which did not cut the old file off would
    // leave a tail of # behind.
    WriteFile(dir / "convert", std::string(5000, '#') + "\n");
    WriteFile(dir / "convert.info", oldIcon);
    options.FILE = "b.guide";
    // The drawer ends in a slash here and in the first export test does not; both must lead to the
    // same file.
    requesterAnswer = sys::FileChoice{dir.path + "/", "convert"};
    EXPECT_TRUE(ExportScript());
    EXPECT_EQ(ReadFile(dir / "convert"), "#!/bin/sh\n" + ScriptCommand() + " FILE=\"b.guide\" \n");
    sys::DiskObjectHandle icon = sys::GetIconTags((dir / "convert").c_str(), true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->defaultTool, "quirlin");
    EXPECT_EQ(icon->toolTypes.size(), test::SavedToolTypeCount(false));
    EXPECT_EQ(icon->toolTypes[test::ToolTypePlace(&OptionSet::FILE)], "FILE=b.guide");
    // Together with the count above this shows that the old tool types were replaced and not added
    // to.
    EXPECT_EQ(sys::FindToolType(icon->toolTypes, "APPNAME"), nullptr);
    // The colour images after the classic part are kept.
    const std::size_t formBytes = made ? 70 : 1384;
    // The tail of the new icon is compared with the tail of the old one, because the classic part
    // before it changes with the tool types. The size is that of the image part in each sample,
    // and the next check confirms that it starts at its FORM header.
    EXPECT_EQ(icon->layout.bytes.substr(icon->layout.bytes.size() - formBytes), oldIcon.substr(oldIcon.size() - formBytes));
    EXPECT_EQ(icon->layout.bytes.substr(icon->layout.bytes.size() - formBytes, 4), "FORM");
}

INSTANTIATE_TEST_SUITE_P(Icons, ExportOverIconTest, testing::Values(test::IconSet::Made, test::IconSet::Shared),
                         test::IconSetTestName);

TEST_F(ExportScriptTest, CancelWritesNothing) {
    options.FILE = "a.guide";
    // No answer was set, so the hook returns an empty choice, which is how the requester reports a
    // cancel.
    EXPECT_FALSE(ExportScript());
    EXPECT_TRUE(requestAsked);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(ExportScriptTest, WithoutInputFileNoScriptIsWrittenAndTheUserIsTold) {
    // An answer is ready all the same: had the requester been opened, a script would have been
    // written and the checks below would fail.
    requesterAnswer = sys::FileChoice{dir.path, "convert"};
    EXPECT_FALSE(ExportScript());
    EXPECT_FALSE(requestAsked);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_NE(ShownMessages()[0].find("no"), std::string::npos);
}

struct ExportFailure {
    std::string drawer;   // in the scratch drawer unless absolute
    std::string file;
    std::string message;
};

TEST_F(ExportScriptTest, ScriptThatCannotBeWrittenIsReportedAndGetsNoIcon) {
    test::WriteFile(dir / "plain", "a file, no folder");
    // In turn: a folder that does not exist, a plain file where a folder should be, a device that
    // opens but refuses the data as if the disk were full, and a name that is too long.
    const ExportFailure failures[] = {
        {"missing/drawer", "convert", "Couldn't create the script " + dir / "missing/drawer/convert" + ": No such file or directory."},
        {"plain", "convert", "Couldn't create the script " + dir / "plain/convert" + ": Not a directory."},
        {"/dev", "full", "Couldn't write the script /dev/full!"},
        {"", std::string(2100, 'n'), "too long"},
    };
    for (const ExportFailure& failure : failures) {
        // SetUp runs once for the whole loop, so each round resets the state itself. The count of
        // one message depends on it, and FILE is set again afterwards.
        test::ResetRunState();
        options.FILE = "a.guide";
        std::string drawer = failure.drawer.starts_with("/") ? failure.drawer : dir / failure.drawer;
        requesterAnswer = sys::FileChoice{drawer, failure.file};
        EXPECT_FALSE(ExportScript()) << failure.message;
        ASSERT_EQ(ShownMessages().size(), 1u) << failure.message;
        EXPECT_NE(ShownMessages()[0].find(failure.message), std::string::npos) << ShownMessages()[0];
        struct stat st;
        EXPECT_NE(::stat((drawer + "/" + failure.file + ".info").c_str(), &st), 0) << failure.message;
    }
}

}  // namespace
}  // namespace quirlin
