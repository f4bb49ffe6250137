// A site's settings file: the items of the command line, one a line, read from
// SETTINGS=file or from DEST's own .quirlin-site-settings, the command line
// winning; the one in DEST treated as a file another may have put there.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "site/site_command.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Parses command lines against settings files written into a scratch folder made anew for each
// test, and checks either the fields of the resulting command or the exact refusal. Most tests put
// the file in place with WriteSettings, then call Parse with TO naming the same site folder, which
// is how the parser comes upon it. The last test goes further and runs the whole site command,
// then reads back what it wrote. The error text is cleared before each parse, so a message found
// afterwards belongs to that parse.
std::optional<SiteCommand> Parse(const std::vector<std::string>& args, std::string& error) {
    error.clear();
    return ParseSiteCommand(args, error);
}

// The tests pass s / "site" as DEST, so this path has to stay below that folder for the parser to
// find the file.
std::string SettingsOf(const ScratchDir& s) { return s / ("site/" + std::string(kSiteSettingsName)); }

// The mode is set outright to owner read and write, whatever the umask gave: under umask 002 a new
// file could be group-writable, and the parser refuses such a file.
void WriteSettings(const ScratchDir& s, const std::string& text) {
    fs::create_directories(s / "site");
    WriteFile(SettingsOf(s), text);
    fs::permissions(SettingsOf(s), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SiteSettingsTest, DestinationsFileHoldsTheItemsOfTheCommandLine) {
    ScratchDir s;
    // The lines mix the accepted spellings: a keyword followed by a blank or by "=", in either
    // case, blanks around an item, a CR before the newline, comments begun by # or ;, and an empty
    // line. "more guides" stays one source although it holds a blank.
    WriteSettings(s, "# the manual's site\n"
                     "docs\n"
                     "  more guides  \n"
                     "FILE Help\n"
                     "VOLUME Help:docs/help\n"
                     "volume=ADB:docs/adb\n"
                     "CHARSET docs/pl=AmigaPL\n"
                     "CHARSET UTF-8\n"
                     "; switches and options\n"
                     "IMAGES\n"
                     "TEXTS\n"
                     "css style/site.css\n"
                     "BODY bgcolor=\"#ffffff\"\n"
                     "-j 3\r\n"
                     "-q\n"
                     "\n");
    std::string error;
    // Only TO is given here, so every other value checked below must have come from the file.
    const std::optional<SiteCommand> command = Parse({"TO", s / "site"}, error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->settingsFile, SettingsOf(s));
    EXPECT_EQ(command->sources, (std::vector<std::string>{"docs", "more guides", "Help"}));
    EXPECT_EQ(command->volumes, (std::vector<std::pair<std::string, std::string>>{{"Help", "docs/help"}, {"ADB", "docs/adb"}}));
    // CHARSET with a "=" adds a pair for one path, while plain CHARSET UTF-8 sets the option
    // checked next; neither overwrites the other.
    EXPECT_EQ(command->charSets, (std::vector<std::pair<std::string, std::string>>{{"docs/pl", "AmigaPL"}}));
    EXPECT_STREQ(command->options.CHARSET, "UTF-8");
    EXPECT_NE(command->options.IMAGES, 0);
    EXPECT_TRUE(command->texts);
    EXPECT_STREQ(command->options.CSS, "style/site.css");
    // Only the blank after the keyword separates: the "=" and the quotes inside the value are
    // kept.
    EXPECT_STREQ(command->options.BODY, "bgcolor=\"#ffffff\"");
    EXPECT_EQ(command->jobs, 3);
    EXPECT_TRUE(command->quiet);
}

TEST(SiteSettingsTest, CommandLineWinsOverTheFile) {
    ScratchDir s;
    WriteSettings(s, "docs\nVOLUME Help:docs/help\nVOLUME ADB:docs/adb\nCHARSET docs/pl=AmigaPL\nCHARSET docs/ru=CP1251\n"
                     "CSS a.css\nIMAGES\n-j 2\n");
    std::string error;
    const std::optional<SiteCommand> command = Parse({"other", "TO", s / "site", "CSS=b.css", "-j", "5", "VOLUME",
                                                      "help:elsewhere", "CHARSET", "docs/pl=ISO-8859-2"},
                                                     error);
    ASSERT_TRUE(command) << error;
    // Sources are replaced as a whole, not joined: the file's docs is gone once the line names
    // other.
    EXPECT_EQ(command->sources, std::vector<std::string>{"other"});
    EXPECT_STREQ(command->options.CSS, "b.css");
    EXPECT_EQ(command->jobs, 5);
    EXPECT_NE(command->options.IMAGES, 0);   // not given on the line: the file's
    // Volumes are merged by name without regard to case: help replaces the file's Help and keeps
    // the line's spelling, while ADB, not named on the line, stays.
    EXPECT_EQ(command->volumes,
              (std::vector<std::pair<std::string, std::string>>{{"help", "elsewhere"}, {"ADB", "docs/adb"}}));
    EXPECT_EQ(command->charSets,
              (std::vector<std::pair<std::string, std::string>>{{"docs/pl", "ISO-8859-2"}, {"docs/ru", "CP1251"}}));
}

TEST(SiteSettingsTest, SettingsFileNamedOnTheCommandLineMayGiveTheDestination) {
    ScratchDir s;
    WriteFile(s / "recipe", "docs\nTO " + (s / "made") + "\n");
    WriteSettings(s, "IMAGES\n");   // not read: SETTINGS names another
    std::string error;
    // Neither a source nor TO is on the line, so both must come from the recipe. TO is allowed
    // there, though it is refused in the file found inside DEST.
    const std::optional<SiteCommand> command = Parse({"SETTINGS", s / "recipe"}, error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->destination, s / "made");
    EXPECT_EQ(command->sources, std::vector<std::string>{"docs"});
    EXPECT_EQ(command->options.IMAGES, 0);
    EXPECT_EQ(command->settingsFile, s / "recipe");
}

// Each refusal is one message naming the file (and the line), before DEST is
// touched; the site's own file is read only when it is the user's alone.
TEST(SiteSettingsTest, FileThatCannotBeTrustedOrReadIsRefusedInOneMessage) {
    // An empty error marks a row that must parse. The size rows stand on both sides of the limit:
    // "docs\n" is 5 bytes and 64 * 1024 - 5 more make exactly 65536, which is accepted, while
    // 65537 is refused. The NUL row gives its length, 4 + 1 + 4 = 9, because a string built from
    // the bare literal would end at the NUL.
    const struct {
        const char* name;
        std::function<void(const ScratchDir&)> make;
        std::string error;   // after the settings file's name
    } cases[] = {
        {"SwitchWithAValue", [](const ScratchDir& s) { WriteSettings(s, "docs\nIMAGES yes\n"); },
         ", line 2: IMAGES takes no value"},
        {"KeywordWithoutValue", [](const ScratchDir& s) { WriteSettings(s, "CSS\n"); }, ", line 1: CSS needs a value"},
        {"SettingsInSettings", [](const ScratchDir& s) { WriteSettings(s, "SETTINGS other\n"); },
         ", line 1: SETTINGS has no place in the site's own settings"},
        {"DestinationInDestination", [](const ScratchDir& s) { WriteSettings(s, "docs\nTO elsewhere\n"); },
         ", line 2: TO has no place in the site's own settings"},
        {"NulByte", [](const ScratchDir& s) { WriteSettings(s, std::string("docs\0/etc", 9) + "\n"); },
         ": holds a NUL byte: no settings file"},
        {"Over64KiB", [](const ScratchDir& s) { WriteSettings(s, std::string(64 * 1024 + 1, '#')); },
         ": more than 64 KiB: no settings file"},
        {"At64KiB", [](const ScratchDir& s) { WriteSettings(s, "docs\n" + std::string(64 * 1024 - 5, '#')); }, ""},
        {"OthersMayWriteIt",
         [](const ScratchDir& s) {
             WriteSettings(s, "docs\n");
             // Adding the bit turns 0600 into 0620; without perm_options::add the call would
             // replace the whole mode and take away the owner's own rights.
             fs::permissions(SettingsOf(s), fs::perms::group_write, fs::perm_options::add);
         },
         ": not used: other users may write it"},
        {"Link",
         [](const ScratchDir& s) {
             // WriteSettings would put a plain file at this name, so the folder is made by hand.
             // The link's target holds a valid item, which leaves the link itself as the ground
             // for refusal.
             fs::create_directories(s / "site");
             WriteFile(s / "elsewhere", "docs\n");
             fs::create_symlink(s / "elsewhere", SettingsOf(s));
         },
         ": a symbolic link; not read"},
        {"Fifo",
         [](const ScratchDir& s) {
             fs::create_directories(s / "site");
             // Nobody opens the pipe for writing, so a parser that opened it for reading in
             // blocking mode would hang here. A failed ASSERT leaves only this lambda, not the
             // test.
             ASSERT_EQ(::mkfifo(SettingsOf(s).c_str(), 0600), 0);
         },
         ": no plain file (a folder, a device or a pipe)"},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps one row's link, pipe or mode from reaching the next.
        ScratchDir s;
        c.make(s);
        std::string error;
        const std::optional<SiteCommand> command = Parse({"src", "TO", s / "site"}, error);
        if (c.error.empty()) {
            EXPECT_TRUE(command) << c.name << ": " << error;
            continue;
        }
        EXPECT_FALSE(command) << c.name;
        // The whole text is compared, not searched, so a second message or a wrong line number
        // fails the row.
        EXPECT_EQ(error, SettingsOf(s) + c.error) << c.name;
    }
}

TEST(SiteSettingsTest, FileOfAnotherUserInTheDestinationIsNotUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give the file to another user";
    ScratchDir s;
    WriteSettings(s, "docs\n");
    // The mode is still 0600 and root can read the file anyway, so ownership alone is left to
    // cause the refusal.
    ASSERT_EQ(::chown(SettingsOf(s).c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_FALSE(Parse({"TO", s / "site"}, error));
    EXPECT_EQ(error, SettingsOf(s) + ": not used: it belongs to another user");
}

// A run from the recipe alone: the file stays as it was, and the site neither
// copies nor lists it.
TEST(SiteSettingsTest, SiteMadeFromItsOwnSettingsLeavesThemAsTheyWere) {
    ScratchDir s;
    fs::create_directories(s / "src");
    // The guide links from src straight to the settings file in the site, to tempt the run into
    // publishing it or pointing at it.
    WriteFile(s / "src/A.guide", "@database A\n@node Main\n@{\"settings\" link ../site/.quirlin-site-settings/main}\n"
                                 "@endnode\n");
    const std::string recipe = (s / "src") + "\nIMAGES\n";
    WriteSettings(s, recipe);
    // The source folder and IMAGES are left to the recipe, so a run that ignored it would have no
    // guide to convert.
    const test::SiteRunResult run = test::RunSiteWith({"TO", s / "site"});
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(ReadFile(SettingsOf(s)), recipe);
    EXPECT_TRUE(fs::exists(s / "site/A.guide/next.gif"));   // IMAGES came from the file
    EXPECT_EQ(ReadFile(s / "site/index.html").find(kSiteSettingsName), std::string::npos);
    // Pages of a guide lie one folder below the site's root, hence the "../" a live link to the
    // settings would carry.
    EXPECT_EQ(ReadFile(s / "site/A.guide/main.html").find("href=\"../.quirlin-site-settings"), std::string::npos);
}

}  // namespace
}  // namespace quirlin::site
