// `cmake --install` into a fresh prefix: every piece lands where a Linux system
// looks for it, and the installed programs, manual and icons work from there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/option_set.h"
#include "system/desktop_paths.h"
#include "system/icon_store.h"
#include "system/requester.h"
#include "system/desktop_launch.h"
#include "system/file_tree.h"
#include "tests/support/desktop_stand_ins.h"
#include "tests/support/desktop_fixture.h"
#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"
#include "workbench/guide_viewer.h"
#include "workbench/settings_window.h"
#include "workbench/workbench_start.h"

namespace quirlin {
namespace {

using test::ReadFile;
using test::RunProgram;
using test::ScratchDir;

// Both the expected file list and the icon test walk these sizes, so a size added here is at once
// expected as a folder, such as 48x48, and as a PNG of exactly that width and height.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Gives paths relative to the prefix. The install test compares the whole list for equality, so a
// file too many fails it just as a missing one does.
std::vector<std::string> ExpectedTree() {
    std::vector<std::string> files = {
        "bin/quirlin",
        "bin/quirlin-site",
        "share/doc/quirlin/README.md",
        "share/man/man1/quirlin-gui.1",
        "share/man/man1/quirlin-site.1",
        "share/man/man1/quirlin.1",
        "share/quirlin/quirlin.guide",
    };
    // QUIRLIN_GUI_BUILT is read as a value, not tested by the preprocessor, so it must be defined
    // in builds with and without the window, and both branches are compiled either way.
    if (QUIRLIN_GUI_BUILT) {
        files.push_back("bin/quirlin-gui");
        files.push_back("share/applications/quirlin-gui.desktop");
        files.push_back("share/applications/quirlin-viewer.desktop");
        files.push_back("share/mime/packages/quirlin.xml");
        files.push_back("share/icons/hicolor/scalable/apps/quirlin-gui.svg");
        for (int size : kIconSizes)
            files.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                            "/apps/quirlin-gui.png");
    }
    // The comparison goes element by element, and the window's files were appended behind the
    // share/ entries, so the list must be brought into order before it is returned.
    std::sort(files.begin(), files.end());
    return files;
}

// A PNG file starts with its signature and the IHDR chunk, whose first two
// fields are the width and the height, four bytes each, most significant first.
struct PngSize {
    // Stays false, with both sizes 0, unless the signature and the chunk name match, so a missing
    // or foreign file also fails the size checks.
    bool isPng = false;
    std::uint32_t width = 0, height = 0;
};

// Needs 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk name, then 4 each for width and
// height. The length is tested first, so the reads at 16 and 20 stay inside the string.
PngSize ReadPngSize(const std::string& bytes) {
    PngSize size;
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return size;
    auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        // The cast matters where char is signed: a byte of 0x80 or more would be sign-extended and
        // spoil the higher bits. The bytes 00 00 01 00 give 256.
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    size.isPng = true;
    size.width = word(16);
    size.height = word(20);
    return size;
}

// The value of "Key=" in a desktop entry, or empty.
std::string DesktopValue(const std::string& entry, const std::string& key) {
    // The leading newline ties the key to the start of a line, so asking for "Exec" does not find
    // "TryExec=".
    const std::string start = "\n" + key + "=";
    // The entry gets a newline in front too, so that a key on its very first line can match.
    // Positions found here are therefore one higher than in the entry itself.
    const std::size_t at = ("\n" + entry).find(start);
    if (at == std::string::npos)
        return "";
    // Takes back the one added newline. For the entry "Type=A" and the key "Type", the match is at
    // 0, the search text is 6 long, and the value starts at 5, the "A".
    const std::size_t from = at + start.size() - 1;
    // On a last line without a newline, find gives npos; the count is then still larger than the
    // rest, and substr stops at the end of the entry.
    return entry.substr(from, entry.find('\n', from) - from);
}

TEST(Install, PutsEveryPieceWhereLinuxLooksAndNothingElse) {
    ScratchDir prefix;
    test::CommandResult r = test::InstallInto(prefix.path);
    // A failed install ends the test here, with its output shown, instead of burying the cause
    // under a long list of missing files.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(test::ListFiles(prefix.path), ExpectedTree());
    for (const char* program : {"bin/quirlin", "bin/quirlin-site", "bin/quirlin-gui"}) {
        if (!QUIRLIN_GUI_BUILT && std::string(program) == "bin/quirlin-gui")
            continue;
        const auto perms = std::filesystem::status(prefix / program).permissions();
        // The bit for others is the one that counts: with the owner's alone, just the user who
        // installed the programs could run them.
        EXPECT_NE(perms & std::filesystem::perms::others_exec, std::filesystem::perms::none) << program;
    }
}

TEST(Install, InstalledCommandConvertsTheInstalledManual) {
    ScratchDir prefix;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    test::CommandResult version = RunProgram(prefix / "bin/quirlin", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Quirlin 3.7\n");

    ScratchDir pages;
    test::CommandResult run =
        RunProgram(prefix / "bin/quirlin", {prefix / "share/quirlin/quirlin.guide", "TO", pages.path});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Checked apart from the status, since a run can succeed and still print a complaint.
    EXPECT_EQ(run.err, "");
    EXPECT_NE(ReadFile(pages / "main.html").find("<title>Quirlin: the user manual</title>"), std::string::npos);
}

// The window's Help, Manual reads the installed manual from share/quirlin,
// not the documentation folder, and where it was built the build's copy.
TEST(Install, InstalledWindowFindsTheManualInItsPrefixsShareFolder) {
    ScratchDir prefix;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    // ManualGuide is given the folder of the program, not the prefix, and has to get from bin to
    // the share folder beside it.
    EXPECT_EQ(ManualGuide(prefix / "bin"), prefix / "share/quirlin/quirlin.guide");
    // In the build folder the guide lies right next to the program, so this is the second place
    // the lookup must know.
    EXPECT_EQ(ManualGuide(QUIRLIN_BUILD_DIR), std::string(QUIRLIN_BUILD_DIR) + "/quirlin.guide");
    // The build's copy must equal the source guide byte for byte, or a window run from the build
    // would show an outdated manual.
    EXPECT_EQ(test::ReadFile(std::string(QUIRLIN_BUILD_DIR) + "/quirlin.guide"),
              test::ReadFile(std::string(QUIRLIN_SOURCE_DIR) + "/examples/quirlin.guide"));
    // A folder with no guide in either place gives an empty string, not a path that does not
    // exist.
    EXPECT_EQ(ManualGuide(prefix / "share/man"), "");
}

TEST(Install, InstalledCollectionCommandMakesASiteOfTheInstalledManual) {
    ScratchDir prefix;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    ScratchDir site;
    test::CommandResult run =
        RunProgram(prefix / "bin/quirlin-site", {prefix / "share/quirlin", "TO", site.path, "-j", "2"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The site folder is new, so nothing can be kept from an earlier run: the one guide must count
    // as converted by this run.
    EXPECT_NE(run.out.find("1 guide: 1 converted (1 by this run, 0 kept)"), std::string::npos) << run.out;
    // Pages of a collection lie in a folder named after the guide, and the title carries that name
    // as well, unlike the title the single command writes.
    EXPECT_NE(ReadFile(site / "quirlin.guide/main.html").find("<title>Quirlin: the user manual - quirlin.guide</title>"),
              std::string::npos);
    EXPECT_NE(ReadFile(site / "index.html")
                  .find("<a id=\"g-quirlin.guide\" href=\"quirlin.guide/main.html\">quirlin.guide</a>"),
              std::string::npos);
}

TEST(Install, ManFindsTheInstalledPagesByName) {
    const std::string man = test::FindOnPath({"man"});
    ASSERT_FALSE(man.empty()) << "man is not installed (Debian package man-db)";
    ScratchDir prefix;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    const struct {
        const char* page;
        const char* nameLine;
    } pages[] = {
        {"quirlin", "quirlin - convert AmigaGuide documents into HTML pages"},
        {"quirlin-gui", "quirlin-gui - the settings window of the AmigaGuide to HTML converter"},
        {"quirlin-site", "quirlin-site - convert many AmigaGuide documents into one site"},
    };
    for (const auto& p : pages) {
        // -M searches only the installed tree, -P cat writes the page without a pager.
        test::CommandResult r = RunProgram(man, {"-M", prefix / "share/man", "-P", "cat", "-E", "ascii", p.page});
        EXPECT_EQ(r.status, 0) << p.page << "\n" << r.err;
        // The ASCII output keeps the dash after the name a plain hyphen, as in nameLine; a UTF-8
        // rendering may use another character there.
        EXPECT_NE(r.out.find(p.nameLine), std::string::npos) << r.out;
    }
}

TEST(Install, IconsAreDrawnAtTheSizesTheirFoldersName) {
    ScratchDir prefix;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    if (!QUIRLIN_GUI_BUILT) {   // a build without the window installs no icon for it
        EXPECT_FALSE(test::FileExists(prefix / "share/icons"));
        return;
    }
    for (int size : kIconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        // The expected size comes from the folder name and the real one from the PNG header, so an
        // image put into the wrong folder is noticed.
        const PngSize png = ReadPngSize(ReadFile(prefix / ("share/icons/hicolor/" + name + "/apps/quirlin-gui.png")));
        EXPECT_TRUE(png.isPng) << name;
        EXPECT_EQ(png.width, static_cast<std::uint32_t>(size)) << name;
        EXPECT_EQ(png.height, static_cast<std::uint32_t>(size)) << name;
    }
    const std::string svg = ReadFile(prefix / "share/icons/hicolor/scalable/apps/quirlin-gui.svg");
    // Searching backwards from position 0 can match there alone, which makes this a test of how
    // the file starts.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(Install, DesktopEntryStartsTheInstalledWindowWithTheInstalledIcon) {
    ScratchDir prefix;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    if (!QUIRLIN_GUI_BUILT) {   // a build without the window installs no entry for it
        EXPECT_FALSE(test::FileExists(prefix / "share/applications"));
        return;
    }
    const std::string entry = ReadFile(prefix / "share/applications/quirlin-gui.desktop");
    ASSERT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(DesktopValue(entry, "Type"), "Application");
    const std::string exec = DesktopValue(entry, "Exec");
    // The first word of Exec is the program and the rest its arguments. Without a blank, find
    // gives npos and the whole value is taken.
    const std::string program = exec.substr(0, exec.find(' '));
    EXPECT_TRUE(test::FileExists(prefix / ("bin/" + program))) << "Exec=" << exec;
    // A desktop looks an icon name up in the theme folders: every size must be there.
    const std::string icon = DesktopValue(entry, "Icon");
    // An empty name has to stop the test, as the paths below would otherwise be built from nothing
    // but ".svg" and ".png".
    ASSERT_FALSE(icon.empty()) << "the desktop entry names no Icon";
    EXPECT_TRUE(test::FileExists(prefix / ("share/icons/hicolor/scalable/apps/" + icon + ".svg"))) << icon;
    EXPECT_TRUE(test::FileExists(prefix / ("share/icons/hicolor/48x48/apps/" + icon + ".png"))) << icon;
    // The type it opens is one that the installed MIME package defines.
    const std::string types = DesktopValue(entry, "MimeType");
    // Lists in desktop entries end each item with a semicolon, so it belongs to the value even
    // with a single type.
    ASSERT_EQ(types, "text/x-amigaguide;");
    const std::string mime = ReadFile(prefix / "share/mime/packages/quirlin.xml");
    EXPECT_NE(mime.find("<mime-type type=\"text/x-amigaguide\">"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.guide\"/>"), std::string::npos);
}

TEST(Install, ViewerEntryReadsGuidesWithTheInstalledProgram) {
    ScratchDir prefix;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    if (!QUIRLIN_GUI_BUILT) {
        EXPECT_FALSE(test::FileExists(prefix / "share/applications"));
        return;
    }
    const std::string entry = ReadFile(prefix / "share/applications/quirlin-viewer.desktop");
    ASSERT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(DesktopValue(entry, "Type"), "Application");
    EXPECT_EQ(DesktopValue(entry, "Name"), "Quirlin Viewer");
    EXPECT_EQ(DesktopValue(entry, "Exec"), "quirlin-gui --view %f");
    EXPECT_EQ(DesktopValue(entry, "MimeType"), "text/x-amigaguide;");
    const std::string icon = DesktopValue(entry, "Icon");
    EXPECT_TRUE(test::FileExists(prefix / ("share/icons/hicolor/48x48/apps/" + icon + ".png"))) << icon;

    // Both entries as the desktop's own checker reads them.
    const std::string validate = test::FindOnPath({"desktop-file-validate"});
    ASSERT_FALSE(validate.empty()) << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
    for (const char* name : {"quirlin-gui.desktop", "quirlin-viewer.desktop"}) {
        test::CommandResult checked = RunProgram(validate, {prefix / ("share/applications/" + std::string(name))});
        EXPECT_EQ(checked.status, 0) << name << "\n" << checked.out << checked.err;
        // The checker may print warnings or hints and still exit with 0, so both entries must also
        // pass without a word of output.
        EXPECT_EQ(checked.out + checked.err, "") << name;
    }

    // What a file manager runs for a double-click: the Exec line with the guide,
    // the installed program, a stand-in browser opener on the search path.
    ScratchDir desktop;
    std::filesystem::create_directory(desktop / "bin");
    test::WriteRecordingCommand(desktop / "bin", "xdg-open", desktop / "opened");
    const std::string guide = desktop / "ReadMe.guide";
    test::WriteFile(guide, "@database ReadMe\n@node Main \"Read me\"\nHello\n@endnode\n");
    std::vector<std::string> words;
    // Splitting at blanks is enough here because the expected Exec line holds no quotes. The
    // guide's path replaces %f after the split, so it stays one argument even if it contains a
    // blank.
    std::istringstream exec(DesktopValue(entry, "Exec"));
    for (std::string word; exec >> word;)
        words.push_back(word == "%f" ? guide : word);
    // The earlier check of Exec does not end the test when it fails, so this guards words[0] and
    // the range behind it. The expected line gives three words: the program, --view and the guide.
    ASSERT_GE(words.size(), 2u);
    const test::CommandResult shown =
        test::RunWithEnvironment(prefix / ("bin/" + words[0]), std::vector<std::string>(words.begin() + 1, words.end()),
                                 test::DesktopEnvironment(desktop / "bin", desktop.path, desktop / "cache"));
    EXPECT_EQ(shown.status, 0) << shown.err;
    // The view folder's name is made from the resolved path, so the test must resolve the guide's
    // path too, or a scratch folder reached through a symbolic link would give another name.
    const std::string page =
        desktop / ("cache/quirlin/" + ViewFolderName(sys::RealPath(guide)) + "/main.html");
    EXPECT_EQ(ReadFile(desktop / "opened"), sys::FileUrl(page) + "\n");
    EXPECT_NE(ReadFile(page).find("<title>Read me</title>"), std::string::npos);
}

// The magic as shared-mime-info reads it: the value and the mask, byte by byte.
TEST(Install, MimeMagicMatchesTheDatabaseLineInAnyCaseAndNothingElse) {
    // Reads the source file, not an installed one, so this test needs no install and also runs in
    // a build without the window.
    const std::string mime = ReadFile(std::string(QUIRLIN_SOURCE_DIR) + "/desktop/quirlin-mime.xml");
    auto attribute = [&](const std::string& name) {
        // The search starts at the match element, so an attribute of the same name earlier in the
        // file is not taken by mistake.
        const std::size_t at = mime.find(name + "=\"", mime.find("<match "));
        return mime.substr(at + name.size() + 2, mime.find('"', at + name.size() + 2) - at - name.size() - 2);
    };
    const std::string value = attribute("value"), mask = attribute("mask");
    // The mask is "0x" and two hex digits for each byte of the value: nine bytes need 20
    // characters. The assertion also keeps the substr calls below within the mask.
    ASSERT_EQ(mask.size(), 2 + 2 * value.size());
    auto matches = [&](const std::string& text) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            const unsigned m = static_cast<unsigned>(std::stoul(mask.substr(2 + 2 * i, 2), nullptr, 16));
            // A mask byte of DF drops the bit that separates upper from lower case: 'd' (64) and
            // 'D' (44) both become 44. A text shorter than the value never matches, while anything
            // after the value is ignored.
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & m) != (static_cast<unsigned char>(value[i]) & m))
                return false;
        }
        return true;
    };
    for (const char* yes : {"@database x", "@DATABASE", "@DataBase \"a\"", "@dAtAbAsE"})
        EXPECT_TRUE(matches(yes)) << yes;
    // The last text guards the first mask byte: "@" (40) and "`" (60) differ in just the case bit,
    // so a mask of DF there would let the backquote through.
    for (const char* no : {"@node Main", " @database", "database", "@databas", "`database!"})
        EXPECT_FALSE(matches(no)) << no;
    // 80 and above: the readers that look at magic before names type a guide
    // named ReadMe or x.txt by its first line, not by the other type's glob.
    const std::size_t at = mime.find("<magic priority=\"");
    ASSERT_NE(at, std::string::npos);
    // The search text is 17 characters long, so this starts at the first digit, and stoi stops at
    // the closing quote.
    EXPECT_GE(std::stoi(mime.substr(at + 17)), 80);
}


// A requester would wait for an answer nobody gives in a test. This hook ends the child instead,
// with status 9, which the parent can tell from the statuses the work returns.
int EndOnMessage(const char*, const char* body, const char*) {
    std::fprintf(stderr, "%s\n", body);
    std::_Exit(9);
}

/// Runs `work` in a child process of the user a desktop user is: root's child
/// becomes user 65534 first. The child's exit status; 125 when it could not
/// drop root.
int AsNormalUser(const std::string& home, const std::function<int()>& work) {
    // The child shares nothing with the test after the fork: options, hook and environment changed
    // there leave the parent as it was. Results come back as the exit status or as files.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group must go first: once the process has given up root's user, it may no longer
        // change its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(125);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        sys::SetRequesterHook(EndOnMessage);
        // _Exit skips the exit handlers and destructors the child inherited, and keeps it from
        // returning into the test runner and running further tests a second time.
        std::_Exit(work());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal is reported as a shell does it: signal 11 gives 139, which none of
    // the expected statuses can be confused with.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Install, SaveAsDefaultsOfANormalUserKeepsThemInTheUsersConfigFolder) {
    ScratchDir prefix, home;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    // The administrator's defaults in the prefix's etc folder, where the
    // installed program looks for them (/etc/quirlin for /usr/bin).
    namespace fs = std::filesystem;
    const std::string shared = SharedDefaultsDrawer(prefix / "bin");
    // Makes sure the icon written below lies where the program will look; otherwise the child
    // would start without the defaults and fail for a misleading reason.
    ASSERT_EQ(shared, prefix / "etc/quirlin");
    fs::create_directories(shared);
    sys::DiskObjectHandle defaults = sys::DefaultProjectIcon();
    defaults->type = sys::WBTOOL;
    defaults->toolTypes = {"CSS=site.css", "BODY=site"};
    // The icon store is given the name without its ending; the file on disk is quirlin-gui.info.
    ASSERT_TRUE(sys::PutIconTags((shared + "/quirlin-gui").c_str(), *defaults));
    // The child may be another user than the one who made the scratch folder, so others need read
    // and search rights to reach anything beneath the prefix.
    fs::permissions(prefix.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    // A user may not write the system's folders, whoever runs the test.
    for (const std::string& folder : {prefix / "bin", prefix / "etc", shared})
        fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    // For the same reason the home folder is opened to all: user 65534 has to create the config
    // folder in it.
    fs::permissions(home.path, fs::perms::all);
    // Taken after the defaults were written, so any difference found later comes from the save
    // alone.
    const auto before = test::ListFiles(prefix.path);

    // Used by both children, so that each begins with blank options and reads the shared defaults
    // and the user's own icon in the same way.
    auto start = [&] {
        options = OptionSet{};
        PrepareDesktopOptions(SharedDefaultsDrawer(prefix / "bin"), "quirlin-gui",
                              sys::UserConfigDirectory("quirlin") + "/quirlin-gui", {});
    };
    const int saved = AsNormalUser(home.path, [&] {
        start();
        // An unset option is null, and a std::string must not be made from that, so the pointer is
        // tested first. Status 3 tells the parent that the shared defaults did not arrive.
        if (!options.CSS || std::string(options.CSS) != "site.css")
            return 3;
        // Set before the gadgets are built, as they take their contents from the options. The
        // value differs from the administrator's "site", so the saved icon shows whose setting it
        // holds.
        options.BODY = "mine";
        BuildSettingsGadgets(options);
        const std::uint16_t pick[] = {MenuCode(1, 0)};
        HandleMenuPicks(pick);
        return 0;
    });
    // Done before the skip and the assertions below, which may leave the test: the folders must be
    // writable again for their contents to be removed.
    for (const std::string& folder : {prefix / "bin", prefix / "etc", shared})
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    if (saved == 125)
        GTEST_SKIP() << "running as root, and the child could not become user 65534";
    ASSERT_EQ(saved, 0) << "the save showed a message (status 9) or the defaults were not read (3)";
    // The file names in the prefix are unchanged, so the save put no new icon beside the program
    // or among the shared defaults.
    EXPECT_EQ(test::ListFiles(prefix.path), before);

    const std::string icon = home / "config/quirlin/quirlin-gui.info";
    struct stat st {};
    ASSERT_EQ(::stat(icon.c_str(), &st), 0);
    // Run as root, the test can prove by the file's owner that the child had really changed its
    // user. Otherwise the child was the same user all along.
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 65534u);
    }
    sys::DiskObjectHandle written = sys::GetIconTags((home / "config/quirlin/quirlin-gui").c_str(), true);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->type, sys::WBTOOL);
    EXPECT_STREQ(sys::FindToolType(written->toolTypes, "BODY"), "mine");

    // The next start of that user reads the user's icon over the program's.
    const int read = AsNormalUser(home.path, [&] {
        start();
        return options.BODY && std::string(options.BODY) == "mine" && options.CSS &&
                       std::string(options.CSS) == "site.css"
                   ? 0
                   : 4;
    });
    EXPECT_EQ(read, 0);
}

}  // namespace
}  // namespace quirlin
