// `cmake --install` into a fresh prefix: every piece lands where a Linux system
// looks for it, and the installed programs, manual and icons work from there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ReadFile;
using test::RunProgram;
using test::ScratchDir;

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

std::vector<std::string> ExpectedTree() {
    std::vector<std::string> files = {
        "bin/quirlin",
        "bin/quirlin-site",
        "share/doc/quirlin/README.md",
        "share/doc/quirlin/quirlin.guide",
        "share/man/man1/quirlin-gui.1",
        "share/man/man1/quirlin-site.1",
        "share/man/man1/quirlin.1",
    };
    if (QUIRLIN_GUI_BUILT) {
        files.push_back("bin/quirlin-gui");
        files.push_back("share/applications/quirlin-gui.desktop");
        files.push_back("share/icons/hicolor/scalable/apps/quirlin-gui.svg");
        for (int size : kIconSizes)
            files.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                            "/apps/quirlin-gui.png");
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A PNG file starts with its signature and the IHDR chunk, whose first two
// fields are the width and the height, four bytes each, most significant first.
struct PngSize {
    bool isPng = false;
    std::uint32_t width = 0, height = 0;
};

PngSize ReadPngSize(const std::string& bytes) {
    PngSize size;
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return size;
    auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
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
    const std::string start = "\n" + key + "=";
    const std::size_t at = ("\n" + entry).find(start);
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + start.size() - 1;
    return entry.substr(from, entry.find('\n', from) - from);
}

TEST(Install, PutsEveryPieceWhereLinuxLooksAndNothingElse) {
    ScratchDir prefix;
    test::CommandResult r = test::InstallInto(prefix.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(test::ListFiles(prefix.path), ExpectedTree());
    for (const char* program : {"bin/quirlin", "bin/quirlin-site", "bin/quirlin-gui"}) {
        if (!QUIRLIN_GUI_BUILT && std::string(program) == "bin/quirlin-gui")
            continue;
        const auto perms = std::filesystem::status(prefix / program).permissions();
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
        RunProgram(prefix / "bin/quirlin", {prefix / "share/doc/quirlin/quirlin.guide", "TO", pages.path});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(ReadFile(pages / "main.html").find("<title>Quirlin: the user manual</title>"), std::string::npos);
}

TEST(Install, InstalledCollectionCommandMakesASiteOfTheInstalledManual) {
    ScratchDir prefix;
    ASSERT_EQ(test::InstallInto(prefix.path).status, 0);
    ScratchDir site;
    test::CommandResult run =
        RunProgram(prefix / "bin/quirlin-site", {prefix / "share/doc/quirlin", "TO", site.path, "-j", "2"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("1 guides: 1 converted (1 by this run)"), std::string::npos) << run.out;
    EXPECT_NE(ReadFile(site / "quirlin.guide/main.html").find("<title>Quirlin: the user manual</title>"),
              std::string::npos);
    EXPECT_NE(ReadFile(site / "index.html").find("<a href=\"quirlin.guide/main.html\">quirlin.guide</a>"),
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
        const PngSize png = ReadPngSize(ReadFile(prefix / ("share/icons/hicolor/" + name + "/apps/quirlin-gui.png")));
        EXPECT_TRUE(png.isPng) << name;
        EXPECT_EQ(png.width, static_cast<std::uint32_t>(size)) << name;
        EXPECT_EQ(png.height, static_cast<std::uint32_t>(size)) << name;
    }
    const std::string svg = ReadFile(prefix / "share/icons/hicolor/scalable/apps/quirlin-gui.svg");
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
    const std::string program = exec.substr(0, exec.find(' '));
    EXPECT_TRUE(test::FileExists(prefix / ("bin/" + program))) << "Exec=" << exec;
    // A desktop looks an icon name up in the theme folders: every size must be there.
    const std::string icon = DesktopValue(entry, "Icon");
    ASSERT_FALSE(icon.empty()) << "the desktop entry names no Icon";
    EXPECT_TRUE(test::FileExists(prefix / ("share/icons/hicolor/scalable/apps/" + icon + ".svg"))) << icon;
    EXPECT_TRUE(test::FileExists(prefix / ("share/icons/hicolor/48x48/apps/" + icon + ".png"))) << icon;
}

}  // namespace
}  // namespace quirlin
