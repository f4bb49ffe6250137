// The Debian package that `cpack -G DEB` makes in the build folder: it holds the
// tree that `cmake --install` lays out, under /usr, and names the packages of
// the libraries that the programs need. And debian/, from which
// dpkg-buildpackage makes the two packages of a Debian system
// (scripts/debian-package-test.sh builds, installs and removes them).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/version.h"
#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::RunProgram;
using test::ScratchDir;

// The regular files of a `dpkg-deb -c` listing, relative to /usr. A line reads
// "-rwxr-xr-x root/root 121480 2026-12-20 06:46 ./usr/bin/quirlin".
std::vector<std::string> PackagedFiles(const std::string& listing, std::vector<std::string>& outsideUsr) {
    std::vector<std::string> files;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == 'd')
            continue;
        const std::string path = line.substr(line.rfind(' ') + 1);
        if (path.rfind("./usr/", 0) == 0)
            files.push_back(path.substr(6));
        else
            outsideUsr.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The value of a field of the control file that `dpkg-deb -f` prints.
std::string ControlField(const std::string& dpkgDeb, const std::string& package, const std::string& field) {
    test::CommandResult r = RunProgram(dpkgDeb, {"-f", package, field});
    std::string value = r.out;
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

TEST(DebianPackage, HoldsTheInstalledTreeUnderUsrAndNamesItsLibraries) {
    const std::string dpkgDeb = test::FindOnPath({"dpkg-deb"});
    ASSERT_FALSE(dpkgDeb.empty()) << "dpkg-deb is not installed (Debian package dpkg)";
    ASSERT_FALSE(test::FindOnPath({"dpkg-shlibdeps"}).empty())
        << "dpkg-shlibdeps is not installed (Debian package dpkg-dev)";

    ScratchDir out;
    test::CommandResult made =
        RunProgram(QUIRLIN_CPACK, {"-G", "DEB", "-B", out.path, "--config", "CPackConfig.cmake"}, QUIRLIN_BUILD_DIR);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::string package;
    for (const auto& entry : std::filesystem::directory_iterator(out.path))
        if (entry.path().extension() == ".deb")
            package = entry.path().string();
    ASSERT_FALSE(package.empty()) << made.out;
    EXPECT_EQ(std::filesystem::path(package).filename().string().rfind("quirlin_3.7_", 0), 0u) << package;

    test::CommandResult contents = RunProgram(dpkgDeb, {"-c", package});
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::vector<std::string> outsideUsr;
    const std::vector<std::string> packaged = PackagedFiles(contents.out, outsideUsr);
    ScratchDir prefix;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    EXPECT_EQ(packaged, test::ListFiles(prefix.path));
    EXPECT_TRUE(outsideUsr.empty()) << testing::PrintToString(outsideUsr);

    test::CommandResult info = RunProgram(dpkgDeb, {"-I", package});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(" Package: quirlin\n"), std::string::npos) << info.out;
    EXPECT_EQ(ControlField(dpkgDeb, package, "Version"), "3.7");
    EXPECT_EQ(ControlField(dpkgDeb, package, "Architecture"),
              [] {
                  std::string arch = RunProgram(test::FindOnPath({"dpkg"}), {"--print-architecture"}).out;
                  return arch.substr(0, arch.find('\n'));
              }());
    EXPECT_FALSE(ControlField(dpkgDeb, package, "Maintainer").empty());
    EXPECT_FALSE(ControlField(dpkgDeb, package, "Description").empty());

    const std::string depends = ControlField(dpkgDeb, package, "Depends");
    // libuchardet0: the engine's guess at a guide's character set (CHARSET=AUTO);
    // libexttextcat-2.0-0: the site's guess at a guide's language.
    std::vector<std::string> libraries = {"libc6", "libstdc++6", "libuchardet0", "libexttextcat-2.0-0"};
    if (QUIRLIN_GUI_BUILT)
        libraries.insert(libraries.end(), {"libqt6core6", "libqt6gui6", "libqt6widgets6"});
    for (const std::string& library : libraries)
        EXPECT_NE((", " + depends + ",").find(", " + library + " "), std::string::npos)
            << library << " missing from Depends: " << depends;

    // The viewer's browser opener and notifier come with the desktop's packages.
    EXPECT_EQ(ControlField(dpkgDeb, package, "Recommends"), QUIRLIN_GUI_BUILT ? "xdg-utils, libnotify-bin" : "");

    // The packed programs run: stripping kept them whole.
    ScratchDir unpacked;
    ASSERT_EQ(RunProgram(dpkgDeb, {"-x", package, unpacked.path}).status, 0);
    test::CommandResult version = RunProgram(unpacked / "usr/bin/quirlin", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Quirlin 3.7\n");
    test::CommandResult siteVersion = RunProgram(unpacked / "usr/bin/quirlin-site", {"--version"});
    EXPECT_EQ(siteVersion.status, 0);
    EXPECT_EQ(siteVersion.out, "quirlin-site 3.7\n");
    // ... and reach the character set guess of the library they depend on.
    ScratchDir pages;
    test::CommandResult found = RunProgram(
        unpacked / "usr/bin/quirlin", {std::string(QUIRLIN_TEST_DATA) + "/auto_koi8r.guide", "TO", pages.path, "CHARSET=AUTO", "VERBATIM"});
    EXPECT_EQ(found.status, 0) << found.out << found.err;
    EXPECT_NE(found.out.find("Character set: KOI8-R\n"), std::string::npos) << found.out;
}

// The lines of a debhelper .install file: paths below the package's root.
std::vector<std::string> InstallLines(const std::string& package) {
    std::vector<std::string> lines;
    std::istringstream text(test::ReadFile(std::string(QUIRLIN_SOURCE_DIR) + "/debian/" + package + ".install"));
    std::string line;
    while (std::getline(text, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// A line names a file, or a folder and everything below it.
bool Names(const std::string& line, const std::string& file) {
    return file == line || file.rfind(line + "/", 0) == 0;
}

TEST(DebianPackaging, TheTwoPackagesShareTheInstalledTreeWithoutOverlap) {
    ScratchDir prefix;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    const std::map<std::string, std::vector<std::string>> packages = {
        {"quirlin", InstallLines("quirlin")}, {"quirlin-gui", InstallLines("quirlin-gui")}};
    std::map<std::string, std::string> packageOf;
    std::set<std::string> usedLines;
    for (const std::string& file : test::ListFiles(prefix.path)) {
        for (const auto& [package, lines] : packages)
            for (const std::string& line : lines)
                if (Names(line, "usr/" + file)) {
                    EXPECT_FALSE(packageOf.count(file)) << file << " is in two packages";
                    packageOf[file] = package;
                    usedLines.insert(line);
                }
        EXPECT_TRUE(packageOf.count(file)) << file << " is installed but in no package";
    }
    for (const auto& [package, lines] : packages)
        for (const std::string& line : lines)
            EXPECT_TRUE(usedLines.count(line) || (!QUIRLIN_GUI_BUILT && package == "quirlin-gui"))
                << line << " of " << package << " names nothing that is installed";
    // The commands come without Qt; the window needs them and brings the desktop's pieces.
    for (const char* file : {"bin/quirlin", "bin/quirlin-site", "share/man/man1/quirlin.1",
                             "share/man/man1/quirlin-site.1", "share/quirlin/quirlin.guide"})
        EXPECT_EQ(packageOf[file], "quirlin") << file;
    if (QUIRLIN_GUI_BUILT) {
        for (const char* file : {"bin/quirlin-gui", "share/man/man1/quirlin-gui.1", "share/mime/packages/quirlin.xml",
                                 "share/applications/quirlin-viewer.desktop"})
            EXPECT_EQ(packageOf[file], "quirlin-gui") << file;
    }
    const std::string control = test::ReadFile(std::string(QUIRLIN_SOURCE_DIR) + "/debian/control");
    EXPECT_NE(control.find("\nPackage: quirlin-gui\nArchitecture: any\nDepends: quirlin (= ${binary:Version}),"),
              std::string::npos) << control;
}

TEST(DebianPackaging, TheChangelogIsAtTheProgramsVersion) {
    const std::string changelog = test::ReadFile(std::string(QUIRLIN_SOURCE_DIR) + "/debian/changelog");
    EXPECT_EQ(changelog.substr(0, changelog.find('\n')), "quirlin (" QUIRLIN_VERSION ") unstable; urgency=medium");
}

}  // namespace
}  // namespace quirlin
