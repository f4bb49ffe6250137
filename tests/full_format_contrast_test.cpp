// Every pen the full format can draw, on every background it can draw it on:
// a guide sets each foreground pen (by name and by number, none too) with each
// background pen, and the colours the page writes for each span, or the panel's
// where a span writes none, must have a contrast of at least 3:1 as WCAG 2
// reckons it, and 4.5:1 in a site's own pages. The colours are read from the page, so a fault of the palette
// shows as well as one of the rule.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/attribute_commands.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/site_command_run.h"

namespace quirlin {
namespace {

using test::ReadFile;
using test::ScratchDir;

struct Pen {
    std::string command;   // the command's word and argument after "fg " or "apen " ...
    std::string cls;       // the class of the span, without "ag" or "agbg"
    int palette;           // the pen's colour in the Workbench palette
};

// The named pens, then the numbered ones: the sixteen colours and two above them.
std::vector<Pen> Pens(bool background) {
    std::vector<Pen> pens = {{"text", "text", 1},         {"shine", "shine", 2},
                             {"shadow", "shadow", 1},     {"fill", "fill", 3},
                             {"filltext", "filltext", 1}, {"background", "background", 0},
                             {"back", "background", 0},   {"highlight", "highlight", 2}};
    for (Pen& pen : pens)
        pen.command = (background ? "bg " : "fg ") + pen.command;
    for (int number : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255})
        pens.push_back({(background ? "bpen " : "apen ") + std::to_string(number), "pen" + std::to_string(number),
                        number < 16 ? number : 8 + (number - 8) % 8});
    return pens;
}

double Luminance(const std::string& colour) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
        const double c = std::stoi(colour.substr(1 + 2 * k, 2), nullptr, 16) / 255.0;
        sum += weights[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double Contrast(const std::string& one, const std::string& other) {
    const double a = Luminance(one), b = Luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::string Property(const std::string& style, const std::string& name) {
    std::smatch m;
    const std::regex pattern("(^|; )" + name + ": (#[0-9a-f]{6})");
    return std::regex_search(style, m, pattern) ? m[2].str() : "";
}

// The guide of every pen on every background, and the pairs of classes it shows.
std::string EveryPenGuide(std::set<std::pair<std::string, std::string>>& wanted) {
    const std::vector<Pen> foregrounds = Pens(false), backgrounds = Pens(true);
    // A node for each foreground pen and one with none: the pen on the panel,
    // then on each background.
    std::string guide = "@database contrast\n";
    for (std::size_t f = 0; f <= foregrounds.size(); ++f) {
        const bool none = f == foregrounds.size();
        guide += "@node N" + std::to_string(f) + "\n";
        const std::string fg = none ? "" : "ag" + foregrounds[f].cls;
        if (!none) {
            guide += "@{" + foregrounds[f].command + "}on the panel\n";
            wanted.insert({fg, ""});
        } else {
            guide += "black on the panel\n";
        }
        for (const Pen& bg : backgrounds) {
            guide += "@{" + bg.command + "}on " + bg.cls + "\n";
            wanted.insert({fg, "agbg" + bg.cls});
        }
        guide += "@endnode\n";
    }
    return guide;
}

// Every span of the pages n0.html ... of `pages` reads at `least` to one.
void ExpectEveryPenReads(const std::string& pages, double least,
                         const std::set<std::pair<std::string, std::string>>& wanted) {
    const std::vector<Pen> foregrounds = Pens(false), backgrounds = Pens(true);

    const std::regex panelTag(
        R"re(<div class="agnode" style="([^"]*)"( tabindex="0" role="region" aria-label="Page text")?>)re");
    const std::regex spanTag(R"re(<span class="([^"]*)"(?: style="([^"]*)")?>)re");
    std::map<std::string, int> paletteOf;
    for (const Pen& pen : foregrounds)
        paletteOf["ag" + pen.cls] = pen.palette;
    for (const Pen& pen : backgrounds)
        paletteOf["agbg" + pen.cls] = pen.palette;
    std::set<std::pair<std::string, std::string>> seen;
    for (std::size_t f = 0; f <= foregrounds.size(); ++f) {
        const std::string page = ReadFile(pages + "/n" + std::to_string(f) + ".html");
        std::smatch panel;
        ASSERT_TRUE(std::regex_search(page, panel, panelTag)) << page;
        const std::string panelGround = Property(panel[1], "background-color");
        const std::string panelText = Property(panel[1], "color");
        ASSERT_FALSE(panelGround.empty()) << panel[0];
        ASSERT_FALSE(panelText.empty()) << panel[0];
        EXPECT_GE(Contrast(panelText, panelGround), least) << panel[0];
        for (std::sregex_iterator it(page.begin(), page.end(), spanTag), end; it != end; ++it) {
            std::string fg, bg;
            std::istringstream classes((*it)[1].str());
            for (std::string cls; classes >> cls;)
                (cls.rfind("agbg", 0) == 0 ? bg : fg) = cls;
            seen.insert({fg, bg});
            const std::string style = (*it)[2].str();
            const std::string text = Property(style, "color").empty() ? panelText : Property(style, "color");
            const std::string ground =
                Property(style, "background-color").empty() ? panelGround : Property(style, "background-color");
            const double ratio = Contrast(text, ground);
            EXPECT_GE(ratio, least) << (*it)[0] << ": " << text << " on " << ground;

            // The background is the pen's colour; the text keeps its pen's
            // colour where that reads, else is black or white, the stronger.
            if (!bg.empty()) {
                EXPECT_EQ(ground, kWorkbenchPalette[paletteOf.at(bg)]) << (*it)[0];
            }
            const std::string own = fg.empty() ? kWorkbenchPalette[1] : kWorkbenchPalette[paletteOf.at(fg)];
            const std::string black = kWorkbenchPalette[1], white = kWorkbenchPalette[2];
            const std::string stronger = Contrast(white, ground) > Contrast(black, ground) ? white : black;
            EXPECT_EQ(text, Contrast(own, ground) >= least ? own : stronger) << (*it)[0];
        }
    }
    EXPECT_EQ(seen, wanted);
}

TEST(FullFormatContrast, EveryPenOnEveryBackgroundHasAtLeastThreeToOne) {
    std::set<std::pair<std::string, std::string>> wanted;
    const std::string guide = EveryPenGuide(wanted);
    ScratchDir dir;
    test::WriteFile(dir / "contrast.guide", guide);
    const test::CommandResult run = test::RunQuirlin({"contrast.guide", "FULLFORMAT"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("WARNING"), std::string::npos) << run.out;
    ExpectEveryPenReads(dir.path, 3.0, wanted);
}

// A site's own pages ask of every pen what body text needs.
TEST(FullFormatContrast, EveryPenOfASitesPagesHasAtLeastFourAndAHalfToOne) {
    std::set<std::pair<std::string, std::string>> wanted;
    const std::string guide = EveryPenGuide(wanted);
    ScratchDir dir;
    std::filesystem::create_directories(dir / "src");
    test::WriteFile(dir / "src/contrast.guide", guide);
    const test::SiteRunResult run = test::RunSiteWith({dir / "src", "TO", dir / "site"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find(", 0 warnings"), std::string::npos) << run.console;
    ExpectEveryPenReads(dir / "site/contrast.guide", 4.5, wanted);
}

}  // namespace
}  // namespace quirlin
