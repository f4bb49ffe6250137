// The arrow keys of a site's guide pages, in headless Chromium: Left and Right
// follow the page's previous and next links, but not a key typed into the
// search field nor one with a modifier. A foot script (the test's own, given
// as HTMLFOOT) presses the keys on each page and tells the frame's parent
// where it is; the frame's name keeps the pages already seen.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::WriteFile;

constexpr const char* kPresser = R"~(<script>
(function () {
  var page = location.pathname.split("/").pop();
  parent.postMessage("at " + page, "*");
  if (window.name.indexOf("[" + page + "]") >= 0) return;
  window.name += "[" + page + "]";
  function press(target, key, more) {
    var init = {key: key, bubbles: true, cancelable: true};
    for (var k in more || {}) init[k] = more[k];
    target.dispatchEvent(new KeyboardEvent("keydown", init));
  }
  addEventListener("load", function () {
    press(document.querySelector(".qsearch input"), "ArrowRight");
    press(document.body, "ArrowRight", {ctrlKey: true});
    press(document.body, "ArrowLeft", {altKey: true});
    press(document.body, "ArrowRight", {shiftKey: true});
    setTimeout(function () {
      parent.postMessage("stayed on " + page, "*");
      press(document.body, page === "third.html" ? "ArrowLeft" : "ArrowRight");
    }, 200);
  });
})();
</script>)~";

TEST(SiteKeysInBrowser, ArrowsFollowBrowseButNotInTheFieldNorWithAModifier) {
    const std::string chromium = test::FindOnPath({"chromium", "chromium-browser"});
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH (Debian package chromium)";
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/K.guide", "@database K\n@node Main \"One\"\nfirst\n@endnode\n@node second \"Two\"\nsecond\n"
                                 "@endnode\n@node third \"Three\"\nthird\n@endnode\n");
    const std::string site = s / "site";
    const test::CommandResult run = test::RunProgram(QUIRLIN_SITE_BINARY, {s / "src", "TO", site, "HTMLFOOT", kPresser});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    WriteFile(site + "/frames.html",
              "<html><body>\n<pre id=\"out\"></pre>\n"
              "<script>addEventListener(\"message\", function (m) {\n"
              "  document.getElementById(\"out\").textContent += m.data + \"\\n\"; });</script>\n"
              "<iframe src=\"K.guide/main.html\" width=\"800\" height=\"600\"></iframe>\n</body></html>\n");
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--user-data-dir=" + (s / "profile"),
                                     "--virtual-time-budget=10000"};
    if (::geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("--dump-dom");
    args.push_back("file://" + site + "/frames.html");
    const std::string dom = test::RunProgram(chromium, args).out;
    EXPECT_NE(dom.find("<pre id=\"out\">at main.html\nstayed on main.html\nat second.html\nstayed on second.html\n"
                       "at third.html\nstayed on third.html\nat second.html\n</pre>"),
              std::string::npos)
        << dom;
}

}  // namespace
}  // namespace quirlin
