// A site's full-format pages in headless Chromium at a phone's width and a
// desktop's: the grey panel of a node must hold all of its text. A guide with a
// line far wider than either window, in light pens, and a flowing node with a
// word too long for its line is made into a site; each page is shown in a frame
// of the width, and a script at its foot (the site's HTMLFOOT) measures every
// text box against the panel and every pen against the colour behind it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

std::string WideGuide() {
    std::string wide;
    for (int k = 0; k < 40; ++k)
        wide += (k ? " column" : "column") + std::to_string(100 + k);
    return "@database wide.guide\n"
           "@node Main \"A very wide line\"\n"
           "@{b}@{fg shine}A title in shine@{fg text}@{ub}\n"
           "@{fg shine}" + wide + "@{fg text}\n"
           "@{fg highlight}" + wide.substr(0, 200) + "@{fg text} and on @{bg fill}@{fg shine}" + wide.substr(0, 150) +
           "@{bg background}@{fg text}\n"
           "@{apen 2}@{bpen 3}" + wide.substr(0, 180) + "@{apen 1}@{bpen 0}\n"
           "@{apen 11}light yellow@{apen 7} light red@{apen 3} fill " + wide.substr(0, 120) + "@{apen 1}\n"
           "@{jright}@{fg shine}" + wide.substr(0, 160) + "@{fg text}\n"
           "@{jcenter}@{fg shine}" + wide.substr(0, 160) + "@{fg text}\n"
           "@{jleft}Go on to the @{\"flowing text\" link Flowing}.\n"
           "@endnode\n"
           "@node Flowing \"Flowing text\"\n"
           "@smartwrap\n"
           "@{fg shine}Flowing text in shine that a narrow window wraps, with a word too long for any line: " +
           std::string(200, 'x') + "@{fg text}.\n\n"
           "@{jcenter}@{fg highlight}" + wide.substr(0, 220) + "@{fg text}\n\n"
           "@{jleft}@{lindent 2}@{pari -6}A first line that would hang further left than the margin.\n"
           "@endnode\n";
}

// Posted to the frame's parent as one line: the page, the window's width, the
// panels, the text boxes measured, whether a panel's text was wider than the
// panel, and the faults: text drawn outside its panel, text cut off where no
// scrolling reaches it, and text below 3:1 against what is behind it. Links
// are the browser's colours, not pens, and are not weighed.
constexpr const char* kMeasure = R"js(<script>(function () {
  function rgb(c) { return (c.match(/[\d.]+/g) || []).map(Number); }
  function lum(c) {
    var v = rgb(c).slice(0, 3).map(function (x) {
      x /= 255; return x <= 0.04045 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); });
    return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
  }
  function behind(e) {
    for (; e; e = e.parentElement) {
      var c = getComputedStyle(e).backgroundColor, v = rgb(c);
      if (v.length < 4 || v[3] > 0) return c;
    }
    return "rgb(255, 255, 255)";
  }
  var panels = document.querySelectorAll("div.agnode"), boxes = 0, wider = 0, outside = [], lost = [], faint = [];
  for (var k = 0; k < panels.length; k++) if (panels[k].scrollWidth > panels[k].clientWidth + 1) wider = 1;
  var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT), node;
  while ((node = walk.nextNode())) {
    if (!/\S/.test(node.data)) continue;
    var holder = node.parentElement, panel = holder.closest("div.agnode");
    if (!panel) continue;
    var word = node.data.trim().slice(0, 16);
    if (!holder.closest("a")) {
      var a = lum(getComputedStyle(holder).color), b = lum(behind(holder));
      var ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
      if (ratio < 3) faint.push(word + ":" + ratio.toFixed(2));
    }
    var p = panel.getBoundingClientRect(), range = document.createRange();
    range.selectNodeContents(node);
    var rects = range.getClientRects();
    for (var i = 0; i < rects.length; i++) {
      var r = rects[i];
      if (r.width == 0) continue;
      boxes++;
      var left = r.left, right = r.right, top = r.top, bottom = r.bottom;
      for (var e = holder; e && e != document.body; e = e.parentElement) {
        var s = getComputedStyle(e);
        if (s.overflowX == "visible" && s.overflowY == "visible") continue;
        var c = e.getBoundingClientRect(), x = c.left + e.clientLeft, y = c.top + e.clientTop;
        // Scrolling reaches the end sides only, as far as the scroll size.
        var scrolls = /auto|scroll/.test(s.overflowX + s.overflowY);
        var reachRight = x + (scrolls ? e.scrollWidth : e.clientWidth) - e.scrollLeft;
        var reachBottom = y + (scrolls ? e.scrollHeight : e.clientHeight) - e.scrollTop;
        if (left < x - e.scrollLeft - 0.5 || top < y - e.scrollTop - 0.5 || right > reachRight + 0.5 ||
            bottom > reachBottom + 0.5)
          lost.push(word);
        left = Math.max(left, x); right = Math.min(right, x + e.clientWidth);
        top = Math.max(top, y); bottom = Math.min(bottom, y + e.clientHeight);
      }
      if (right <= left || bottom <= top) continue;
      if (left < p.left - 0.5 || right > p.right + 0.5 || top < p.top - 0.5 || bottom > p.bottom + 0.5)
        outside.push(word + "@" + Math.round(right) + "/" + Math.round(p.right));
    }
  }
  parent.postMessage(location.pathname.split("/").pop() + " width " + innerWidth + " panels " + panels.length +
    " boxes " + boxes + " wider " + wider + " outside " + outside.length + " lost " + lost.length +
    " faint " + faint.length + " [" + outside.concat(lost, faint).slice(0, 4).join(" ") + "]", "*");
})();</script>)js";

struct Measured {
    std::string page;
    int width = 0, panels = 0, boxes = 0, wider = 0, outside = 0, lost = 0, faint = 0;
    std::string examples;
};

std::vector<Measured> ParseMeasures(const std::string& dom) {
    std::vector<Measured> all;
    const std::regex line(R"((\w+\.html) width (\d+) panels (\d+) boxes (\d+) wider (\d) outside (\d+) lost (\d+))"
                          R"( faint (\d+) \[([^\]\n]*)\])");
    for (std::sregex_iterator it(dom.begin(), dom.end(), line), end; it != end; ++it) {
        const std::smatch& m = *it;
        all.push_back({m[1], std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]),
                       std::stoi(m[7]), std::stoi(m[8]), m[9]});
    }
    return all;
}

class PanelInBrowser : public testing::TestWithParam<int> {};

TEST_P(PanelInBrowser, HoldsAllItsTextReadably) {
    const int width = GetParam();
    const std::string chromium = test::FindOnPath({"chromium", "chromium-browser"});
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH (Debian package chromium)";
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/wide.guide", WideGuide());
    const std::string site = s / "site";
    const test::CommandResult run =
        test::RunProgram(QUIRLIN_SITE_BINARY, {s / "src", "TO", site, "HTMLFOOT", kMeasure});
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    // Headless Chromium lays a window out no narrower than 500 pixels; a frame
    // is as wide as it is told.
    const std::vector<std::string> pages = {"main.html", "flowing.html"};
    std::string frames;
    for (const std::string& page : pages)
        frames += "<iframe src=\"wide.guide/" + page + "\" width=\"" + std::to_string(width) +
                  "\" height=\"700\" style=\"border: 0\"></iframe>\n";
    // The listener comes first: a frame may have loaded and posted before
    // the parser reaches anything after it.
    WriteFile(site + "/frames.html",
              "<html><body style=\"margin: 0\">\n<pre id=\"out\"></pre>\n"
              "<script>addEventListener(\"message\", function (m) {\n"
              "  document.getElementById(\"out\").textContent += m.data + \"\\n\"; });</script>\n" +
                  frames + "</body></html>\n");
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--user-data-dir=" + (s / "profile"),
                                     "--window-size=" + std::to_string(width + 100) + ",1600",
                                     "--virtual-time-budget=10000"};
    if (::geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("--dump-dom");
    args.push_back("file://" + site + "/frames.html");
    const std::string dom = test::RunProgram(chromium, args).out;

    const std::vector<Measured> measured = ParseMeasures(dom);
    ASSERT_EQ(measured.size(), pages.size()) << dom.substr(0, 3000);
    for (const Measured& m : measured) {
        SCOPED_TRACE(m.page + " at " + std::to_string(width) + " px: " + m.examples);
        EXPECT_EQ(m.width, width);
        EXPECT_EQ(m.panels, 1);
        EXPECT_GE(m.boxes, 4);
        // The guide's widest line is wider than the panel at either width.
        EXPECT_EQ(m.wider, 1);
        EXPECT_EQ(m.outside, 0);
        EXPECT_EQ(m.lost, 0);
        EXPECT_EQ(m.faint, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, PanelInBrowser, testing::Values(400, 1280),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Window" + std::to_string(info.param) + "px";
                         });

}  // namespace
}  // namespace quirlin
