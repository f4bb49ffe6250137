// A link whose label is only blanks, in headless Chromium at a phone's width
// and a desktop's: a button at least 24 pixels each way, whose accessible name
// is the title of the page it leads to. A foot script (the test's own, given
// as HTMLFOOT) measures each and tells the frame's parent.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::WriteFile;

// Makes a site from one small guide, shows two of its pages in frames of the tested width, and
// reads the button sizes back from the page that headless Chromium dumps. The script below goes
// into the pages through HTMLFOOT; once a frame has loaded it posts a line such as "400: 30x24 The
// second" to frames.html, which appends it to its pre element. The test parses that text, so the
// format written here and the regular expression below must change together. Sizes are rounded
// down, so 23.9 pixels count as 23 and fail.
constexpr const char* kMeasure = R"~(<script>
addEventListener("load", function () {
  var said = [];
  document.querySelectorAll("a.qblank").forEach(function (a) {
    var box = a.getBoundingClientRect();
    said.push(Math.floor(box.width) + "x" + Math.floor(box.height) + " " + a.getAttribute("aria-label"));
  });
  parent.postMessage(innerWidth + ": " + said.join(", "), "*");
});
</script>)~";

class BlankButtonInBrowser : public testing::TestWithParam<int> {};

TEST_P(BlankButtonInBrowser, IsAtLeastTwentyFourPixelsEachWayAndNamedByItsPage) {
    const int width = GetParam();
    const std::string chromium = test::FindOnPath({"chromium", "chromium-browser"});
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH (Debian package chromium)";
    ScratchDir s;
    fs::create_directories(s / "src");
    // A fixed-width menu and a flowing one, with labels of one, three and no blanks.
    WriteFile(s / "src/B.guide", "@database B\n@node Main \"Menu\"\n@{\" \" link one}  One\n@{\"   \" link two}  Two\n"
                                 "@{\"\" link one}  Again\n@endnode\n@node one \"The first\"\n@smartwrap\n"
                                 "@{\"   \" link two} flowing\n@endnode\n@node two \"The second\"\nx\n@endnode\n");
    const std::string site = s / "site";
    const test::CommandResult run = test::RunProgram(QUIRLIN_SITE_BINARY, {s / "src", "TO", site, "HTMLFOOT", kMeasure});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Written into the site's own folder, so that the relative addresses of both frames find the
    // guide's pages.
    WriteFile(site + "/frames.html",
              "<html><body style=\"margin: 0\">\n<pre id=\"out\"></pre>\n"
              "<script>addEventListener(\"message\", function (m) {\n"
              "  document.getElementById(\"out\").textContent += m.data + \"\\n\"; });</script>\n"
              "<iframe src=\"B.guide/main.html\" width=\"" + std::to_string(width) + "\" height=\"600\"></iframe>\n"
              "<iframe src=\"B.guide/one.html\" width=\"" + std::to_string(width) + "\" height=\"600\"></iframe>\n"
              "</body></html>\n");
    // The window is wide enough for both frames side by side: 900 pixels for a width of 400. The
    // virtual time budget lets the frames load and their messages arrive before the DOM is dumped.
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--user-data-dir=" + (s / "profile"),
                                     "--window-size=" + std::to_string(2 * width + 100) + ",1400",
                                     "--virtual-time-budget=10000"};
    // Chromium does not start as root while its sandbox is on.
    if (::geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("--dump-dom");
    args.push_back("file://" + site + "/frames.html");
    const std::string dom = test::RunProgram(chromium, args).out;

    // The leading "400: " does not match, as no x follows its digits. A name ends at a comma or a
    // line end, so the titles in the guide above must hold no comma.
    const std::regex button(R"re((\d+)x(\d+) ([^,\n]+))re");
    std::vector<std::string> names;
    for (std::sregex_iterator it(dom.begin(), dom.end(), button), end; it != end; ++it) {
        EXPECT_GE(std::stoi((*it)[1]), 24) << (*it)[0];
        EXPECT_GE(std::stoi((*it)[2]), 24) << (*it)[0];
        names.push_back((*it)[3]);
    }
    // Either frame may report first, so the order is taken out. The menu page gives "The first"
    // twice and "The second" once, the flowing page "The second" once. Comparing the whole list
    // also fails a run that measured nothing, which the loop above would let pass.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"The first", "The first", "The second", "The second"})) << dom;
}

INSTANTIATE_TEST_SUITE_P(Widths, BlankButtonInBrowser, testing::Values(400, 1280),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "px"; });

}  // namespace
}  // namespace quirlin
