// The command script: its one line, exact to the byte; what a POSIX shell makes
// of it (the very values, parsed by the program's own argument parser); and the
// export with its requester, its project icon and its failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "system/file_requester.h"
#include "system/icon_store.h"
#include "system/read_args.h"
#include "tests/support/icon_samples.h"
#include "tests/support/option_set_fixture.h"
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
    void (*set)(OptionSet& s);
    std::string_view line;
};

const LineCase kLineCases[] = {
    {"FILE alone", [](OptionSet& s) { s.FILE = "a.guide"; }, "quirlin \"a.guide\" \n"},
    {"the desktop defaults",
     [](OptionSet& s) {
         s.NOWARN = 1;
         SetLabelDefaults(s);
         s.FILE = "Work:Docs/x.guide";
     },
     "quirlin \"Work:Docs/x.guide\" PREV=\"&lt; Browse\" NEXT=\"Browse &gt;\" INDEX=\"Index\" TOC=\"Contents\" "
     "HELP=\"Help\" HOME=\"Home\" BAR=\" | \" \n"},
    {"NOHTML stands before LINKADD",
     [](OptionSet& s) {
         s.FILE = "a";
         s.LINKADD = "docs/";
         s.NOHTML = 1;
     },
     "quirlin \"a\" NOHTML LINKADD=\"docs/\" \n"},
    {"an empty BAR", [](OptionSet& s) { s.FILE = "a"; s.BAR = ""; }, "quirlin \"a\" BAR=\"\" \n"},
    {"options the line leaves out",
     [](OptionSet& s) {
         s.FILE = "a";
         s.SEARCHURL = "http://s.example/";
         s.FIND = "Search";
         s.HTMLHEAD = "<b>";
         s.HTMLFOOT = "</b>";
         s.VERBATIM = 1;
         s.NOWARN = 1;
     },
     "quirlin \"a\" \n"},
    {"every item, in its order",
     [](OptionSet& s) {
         s.FILE = "f";
         const char* OptionSet::*texts[] = {&OptionSet::TO,      &OptionSet::HOMEURL,   &OptionSet::PREV,
                                            &OptionSet::NEXT,    &OptionSet::INDEX,     &OptionSet::TOC,
                                            &OptionSet::HELP,    &OptionSet::RETRACE,   &OptionSet::HOME,
                                            &OptionSet::BAR,     &OptionSet::BODY,      &OptionSet::HTMLHEADF,
                                            &OptionSet::HTMLFOOTF, &OptionSet::CSS,     &OptionSet::LINKADD,
                                            &OptionSet::CHARSET};
         for (auto slot : texts)
             s.*slot = "v";
         long OptionSet::*flags[] = {&OptionSet::NOHTML,   &OptionSet::IMAGES,   &OptionSet::FOOTER,
                                     &OptionSet::NOLINKS,  &OptionSet::NOEMAIL,  &OptionSet::MSDOS,
                                     &OptionSet::SINGLEFILE, &OptionSet::NONAVBAR, &OptionSet::NOMOZNAV,
                                     &OptionSet::SHOWALL,  &OptionSet::WORDWRAP, &OptionSet::SMARTWRAP,
                                     &OptionSet::VARWIDTH, &OptionSet::NOAUTO, &OptionSet::FULLFORMAT};
         for (auto slot : flags)
             s.*slot = -1;
     },
     "quirlin \"f\" TO=\"v\" HOMEURL=\"v\" PREV=\"v\" NEXT=\"v\" INDEX=\"v\" TOC=\"v\" HELP=\"v\" RETRACE=\"v\" "
     "HOME=\"v\" BAR=\"v\" BODY=\"v\" HTMLHEADF=\"v\" HTMLFOOTF=\"v\" CSS=\"v\" NOHTML IMAGES FOOTER LINKADD=\"v\" "
     "NOLINKS NOEMAIL MSDOS SINGLEFILE NONAVBAR NOMOZNAV SHOWALL WORDWRAP SMARTWRAP VARWIDTH NOAUTO FULLFORMAT "
     "CHARSET=\"v\" \n"},
    {"the shell's four characters get a backslash, nothing else does",
     [](OptionSet& s) {
         s.FILE = "a\"b$c`d\\e*f'g;h\ni!j";
         s.BODY = "\\\"";
     },
     "quirlin \"a\\\"b\\$c\\`d\\\\e*f'g;h\ni!j\" BODY=\"\\\\\\\"\" \n"},
    {"ISO-8859-1 bytes as they are", [](OptionSet& s) { s.FILE = "H\xe4user \xa9.guide"; },
     "quirlin \"H\xe4user \xa9.guide\" \n"},
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class ScriptLineTest : public test::OptionSetFixture, public testing::WithParamInterface<LineCase> {};

TEST_P(ScriptLineTest, IsTheCommandThatRepeatsTheSettings) {
    GetParam().set(options);
    EXPECT_EQ(BuildScriptLine(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScriptLineTest, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

/// Slots of `set` for the keyword-template parser, as the shell command fills them.
std::vector<sys::ArgSlot> SlotsOf(OptionSet& set) {
    std::vector<sys::ArgSlot> slots;
    for (const OptionRow& slot : OptionTable()) {
        sys::ArgSlot target;
        if (slot.text)
            target.text = &(set.*slot.text);
        else
            target.flag = &(set.*slot.flag);
        slots.push_back(target);
    }
    return slots;
}

std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    return parts;
}

TEST(ScriptRoundTrip, ShellHandsTheProgramExactlyTheValues) {
    ScratchDir dir;
    // A stand-in for the command, first on the search path: it passes on the
    // arguments it was given, each ended by a NUL.
    std::filesystem::create_directory(dir / "bin");
    WriteFile(dir / "bin/quirlin", "#!/bin/sh\nprintf '%s\\000' \"$@\" > \"$ARGS_OUT\"\n");
    ::chmod((dir / "bin/quirlin").c_str(), 0755);

    OptionSet set;
    set.FILE = "my \"guide\" $HOME.guide";
    set.TO = "drawer with  blanks";
    set.HOMEURL = "http://h.example/?a=1&b=2;c";
    set.PREV = "$(touch pwned)";
    set.NEXT = "`touch pwned`";
    set.INDEX = "back\\slash\\";
    set.TOC = "*star* ** *\" *N";
    set.HELP = "semi;colon; touch pwned";
    set.RETRACE = "'single' quotes";
    set.HOME = "two\nlines";
    set.BAR = "";
    set.BODY = "bgcolor=\"#ffffff\" onload=\"f('x')\"";
    set.HTMLHEADF = "~/head file";
    set.HTMLFOOTF = "!bang !! ${HOME}";
    set.CSS = "\\$literal\\\\ \\`";
    set.LINKADD = "H\xe4user/";
    set.NOHTML = 1;
    set.SINGLEFILE = 1;
    set.WORDWRAP = 1;
    WriteFile(dir / "convert", BuildScriptLine(set));

    test::CommandResult run = test::RunProgram(
        "/bin/sh",
        {"-c", "PATH=\"$1/bin:$PATH\" ARGS_OUT=\"$1/args\" exec sh \"$1/convert\"", "sh", dir.path}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(test::FileExists(dir / "pwned"));

    OptionSet parsed;
    std::unique_ptr<sys::RDArgs> args = sys::ReadArgs(KeywordTemplate().c_str(), SlotsOf(parsed), SplitAtNul(ReadFile(dir / "args")));
    ASSERT_TRUE(args);
    for (std::size_t i = 0; i < OptionTable().size(); ++i) {
        const OptionRow& slot = OptionTable()[i];
        if (slot.text) {
            const char* expected = set.*slot.text;
            const char* actual = parsed.*slot.text;
            ASSERT_EQ(actual == nullptr, expected == nullptr) << "slot " << i;
            if (expected) {
                EXPECT_STREQ(actual, expected) << "slot " << i;
            }
        } else {
            EXPECT_EQ(parsed.*slot.flag != 0, set.*slot.flag != 0) << "slot " << i;
        }
    }
}

// The requester's answer for the next export, and what it was asked.
std::optional<sys::FileChoice> requesterAnswer;
std::optional<sys::FileRequest> requestAsked;

std::optional<sys::FileChoice> AnswerRequest(const sys::FileRequest& request) {
    requestAsked = request;
    return requesterAnswer;
}

class ExportScriptTest : public test::OptionSetFixture {
protected:
    void SetUp() override {
        test::OptionSetFixture::SetUp();
        requesterAnswer.reset();
        requestAsked.reset();
        sys::SetFileRequesterHook(AnswerRequest);
    }
    void TearDown() override {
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
    ExportScript();
    ASSERT_TRUE(requestAsked);
    EXPECT_EQ(requestAsked->title, "Save As...");
    EXPECT_TRUE(requestAsked->saveMode);
    EXPECT_EQ(ReadFile(dir / "convert"), "quirlin \"a.guide\" TO=\"out\" IMAGES \n");

    sys::DiskObjectHandle icon = sys::GetIconTags((dir / "convert").c_str(), true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->type, sys::WBPROJECT);
    EXPECT_EQ(icon->defaultTool, "quirlin");
    ASSERT_EQ(icon->toolTypes.size(), 34u);
    EXPECT_EQ(icon->toolTypes[11], "IMAGES");
    EXPECT_EQ(icon->toolTypes[17], "SEARCH=Look");   // the icon carries what the line leaves out
    EXPECT_EQ(icon->toolTypes[30], "TO=out");
    EXPECT_EQ(icon->toolTypes[31], "FILE=a.guide");
    EXPECT_TRUE(ShownMessages().empty());
}

// Over a script whose icon carries colour images: one made here, and a real one.
class ExportOverIconTest : public ExportScriptTest, public testing::WithParamInterface<test::IconSet> {
protected:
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
    WriteFile(dir / "convert", std::string(5000, '#') + "\n");
    WriteFile(dir / "convert.info", oldIcon);
    options.FILE = "b.guide";
    requesterAnswer = sys::FileChoice{dir.path + "/", "convert"};
    ExportScript();
    EXPECT_EQ(ReadFile(dir / "convert"), "quirlin \"b.guide\" \n");
    sys::DiskObjectHandle icon = sys::GetIconTags((dir / "convert").c_str(), true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->defaultTool, "quirlin");
    EXPECT_EQ(icon->toolTypes.size(), 34u);
    EXPECT_EQ(icon->toolTypes[31], "FILE=b.guide");
    EXPECT_EQ(sys::FindToolType(icon->toolTypes, "APPNAME"), nullptr);
    // The colour images after the classic part are kept.
    const std::size_t formBytes = made ? 70 : 1384;
    EXPECT_EQ(icon->layout.bytes.substr(icon->layout.bytes.size() - formBytes), oldIcon.substr(oldIcon.size() - formBytes));
    EXPECT_EQ(icon->layout.bytes.substr(icon->layout.bytes.size() - formBytes, 4), "FORM");
}

INSTANTIATE_TEST_SUITE_P(Icons, ExportOverIconTest, testing::Values(test::IconSet::Made, test::IconSet::Shared),
                         test::IconSetTestName);

TEST_F(ExportScriptTest, CancelWritesNothing) {
    options.FILE = "a.guide";
    ExportScript();
    EXPECT_TRUE(requestAsked);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(ExportScriptTest, WithoutInputFileNoScriptIsWrittenAndTheUserIsTold) {
    requesterAnswer = sys::FileChoice{dir.path, "convert"};
    ExportScript();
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
    const ExportFailure failures[] = {
        {"missing/drawer", "convert", "Couldn't create the script "},
        {"/dev", "full", "Couldn't write the script /dev/full!"},
        {"", std::string(2100, 'n'), "too long"},
    };
    for (const ExportFailure& failure : failures) {
        test::ResetRunState();
        options.FILE = "a.guide";
        std::string drawer = failure.drawer.starts_with("/") ? failure.drawer : dir / failure.drawer;
        requesterAnswer = sys::FileChoice{drawer, failure.file};
        ExportScript();
        ASSERT_EQ(ShownMessages().size(), 1u) << failure.message;
        EXPECT_NE(ShownMessages()[0].find(failure.message), std::string::npos) << ShownMessages()[0];
        struct stat st;
        EXPECT_NE(::stat((drawer + "/" + failure.file + ".info").c_str(), &st), 0) << failure.message;
    }
}

}  // namespace
}  // namespace quirlin
