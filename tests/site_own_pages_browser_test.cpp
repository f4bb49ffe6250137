// The site's own pages in headless Chromium at a phone's width: the index, the
// report and one of its pages, the search page and a text's page of a site
// made to be wide (long names, long targets of dead links, a text of lines
// far wider than a phone) must not scroll sideways; a text's lines scroll in
// their own panel instead.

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
using test::ScratchDir;
using test::WriteFile;

TEST(OwnPagesInBrowser, NoPageScrollsSidewaysAtFourHundredPixels) {
    const std::string chromium = test::FindOnPath({"chromium", "chromium-browser"});
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH (Debian package chromium)";
    ScratchDir s;
    const std::string folder = "src/A_folder_with_a_name_longer_than_any_phone_is_wide_AAAAAAAAAAAAAAAAAAAA";
    fs::create_directories(s / folder);
    std::string guide = "@database Wide\n@$VER: Wide 1.0 (1.1.99)\n@node Main \"A title of many words that a phone "
                        "wraps over several lines\"\n";
    for (int k = 0; k < 520; ++k)   // more rows than a page of the report holds
        guide += "@{\"x\" link \"Some_Volume:a/path/of/many/folders/that/leads/nowhere_at_all_" + std::to_string(k) +
                 ".guide/main\"}\n";
    WriteFile(s / (folder + "/An_equally_long_guide_name_for_good_measure_BBBBBBBBBBBB.guide"), guide + "@endnode\n");
    std::string text;
    for (int k = 0; k < 40; ++k)
        text += "column" + std::to_string(100 + k) + "    ";
    WriteFile(s / (folder + "/wide.txt"), text + "\n" + std::string(300, '=') + "\n");
    const std::string site = s / "site";
    const test::CommandResult run = test::RunProgram(QUIRLIN_SITE_BINARY, {s / "src", "TO", site, "TEXTS"});
    ASSERT_TRUE(run.status == 0 || run.status == 10) << run.out << run.err;
    const std::string textPage = folder.substr(4) + "/wide.txt.html";
    const std::vector<std::string> pages = {"index.html", "report.html", "report-1.html", "search.html", textPage};
    for (const std::string& page : pages)
        ASSERT_TRUE(fs::exists(site + "/" + page)) << page;

    // Headless Chromium lays a window out no narrower than 500 pixels; a
    // frame is as wide as it is told. Each page is measured once loaded: the
    // page's width against the frame's, and how far its widest <pre> scrolls.
    std::string list;
    for (const std::string& page : pages)
        list += std::string(list.empty() ? "" : ",") + "\"" + page + "\"";
    WriteFile(site + "/frames.html",
              "<!DOCTYPE html><html><body style=\"margin: 0\">\n"
              "<iframe id=\"f\" style=\"border: 0; width: 400px; height: 700px\"></iframe>\n<pre id=\"out\"></pre>\n"
              "<script>\nvar pages = [" + list + "], k = 0, f = document.getElementById(\"f\");\n"
              "function next() { if (k < pages.length) f.src = pages[k++]; }\n"
              "f.onload = function () {\n"
              "  var d = f.contentDocument, e = d.documentElement, pre = 0;\n"
              "  d.querySelectorAll(\"pre\").forEach(function (p) {\n"
              "    if (getComputedStyle(p).overflowX === \"auto\") pre = Math.max(pre, p.scrollWidth - p.clientWidth); });\n"
              "  document.getElementById(\"out\").textContent += pages[k - 1] + \" width \" + e.scrollWidth +\n"
              "    \" of \" + e.clientWidth + \" pre \" + pre + \"\\n\";\n"
              "  next();\n};\nnext();\n</script></body></html>\n");
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--allow-file-access-from-files",
                                     "--user-data-dir=" + (s / "profile"), "--window-size=600,1000",
                                     "--virtual-time-budget=20000"};
    if (::geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("--dump-dom");
    args.push_back("file://" + site + "/frames.html");
    const std::string dom = test::RunProgram(chromium, args).out;

    const std::regex line(R"(([^\s>]+\.html) width (\d+) of (\d+) pre (\d+))");
    std::size_t measured = 0;
    for (std::sregex_iterator it(dom.begin(), dom.end(), line), end; it != end; ++it, ++measured) {
        const std::smatch& m = *it;
        SCOPED_TRACE(m[1].str());
        EXPECT_LE(std::stoi(m[3]), 400);
        EXPECT_EQ(std::stoi(m[2]), std::stoi(m[3]));
        // The text's lines are wider than the phone: its panel scrolls.
        if (m[1] == textPage) {
            EXPECT_GT(std::stoi(m[4]), 400);
        }
    }
    EXPECT_EQ(measured, pages.size()) << dom.substr(0, 3000);
}

}  // namespace
}  // namespace quirlin
