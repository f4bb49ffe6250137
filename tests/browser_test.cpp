// The bundled manual, converted, in a real browser: headless Chromium loads
// every page, and every link of the navigation bars and of the text that stays
// inside the manual leads to a page that exists and renders. Run once with text
// buttons and once with picture buttons.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;

const std::string kGuide = std::string(QUIRLIN_SOURCE_DIR) + "/examples/quirlin.guide";

// Chromium takes a second or so to start; a few at a time keep the test short
// without crowding a small machine.
constexpr std::size_t kBrowsersAtOnce = 4;

struct RenderedPage {
    int status = -1;
    std::string dom;
};

std::string FindChromium() { return test::FindOnPath({"chromium", "chromium-browser"}); }

// Renders each page (a path inside the drawer) with `chromium --dump-dom`, which
// prints the document as the browser built it once the page had loaded. The
// browsers are started with posix_spawn, which, unlike fork, is safe to run
// several of at once.
std::map<std::string, RenderedPage> RenderPages(const std::string& chromium, const std::string& drawer,
                                                const std::vector<std::string>& pages, const ScratchDir& work) {
    std::map<std::string, RenderedPage> rendered;
    for (std::size_t first = 0; first < pages.size(); first += kBrowsersAtOnce) {
        std::vector<std::pair<pid_t, std::string>> running;
        for (std::size_t i = first; i < std::min(pages.size(), first + kBrowsersAtOnce); ++i) {
            const std::string id = std::to_string(i);
            const std::string profile = work / ("profile-" + id);
            fs::create_directory(profile);
            std::vector<std::string> args = {chromium,
                                             "--headless",
                                             "--disable-gpu",
                                             "--disable-quic",
                                             "--no-first-run",
                                             "--disable-background-networking",
                                             "--disable-component-update",
                                             "--disable-sync",
                                             "--user-data-dir=" + profile};
            // Chromium refuses to run as root inside its sandbox.
            if (::geteuid() == 0)
                args.push_back("--no-sandbox");
            args.push_back("--dump-dom");
            args.push_back("file://" + fs::absolute(fs::path(drawer) / pages[i]).string());
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);

            const std::string domFile = work / ("dom-" + id);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, domFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = -1;
            const int error = posix_spawn(&pid, chromium.c_str(), &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            EXPECT_EQ(error, 0) << "cannot start " << chromium;
            if (error == 0)
                running.emplace_back(pid, pages[i]);
            rendered[pages[i]].dom.clear();
        }
        for (const auto& [pid, page] : running) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            RenderedPage& result = rendered[page];
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            const std::size_t index = std::find(pages.begin(), pages.end(), page) - pages.begin();
            result.dom = ReadFile(work / ("dom-" + std::to_string(index)));
        }
    }
    return rendered;
}

std::string DecodeAttribute(std::string value) {
    for (std::size_t at = 0; (at = value.find("&amp;", at)) != std::string::npos; ++at)
        value.replace(at, 5, "&");
    return value;
}

// The values of one attribute of one element in a serialised DOM, which writes
// every attribute value in double quotes.
std::vector<std::string> AttributeValues(const std::string& dom, const std::string& element,
                                         const std::string& attribute) {
    const std::regex pattern("<" + element + "\\b[^>]*\\s" + attribute + "=\"([^\"]*)\"", std::regex::icase);
    std::vector<std::string> values;
    for (std::sregex_iterator it(dom.begin(), dom.end(), pattern), end; it != end; ++it)
        values.push_back(DecodeAttribute((*it)[1].str()));
    return values;
}

std::string TitleOf(const std::string& dom) {
    const std::size_t start = dom.find("<title>");
    const std::size_t end = dom.find("</title>");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return "";
    return dom.substr(start + 7, end - start - 7);
}

bool HasScheme(const std::string& href) {
    const std::size_t colon = href.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    return std::all_of(href.begin(), href.begin() + static_cast<long>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Nodes are the lines that begin with the node command; an indented one is text.
std::size_t CountNodes(const std::string& guide) {
    std::size_t nodes = 0;
    std::istringstream lines(guide);
    std::string line;
    while (std::getline(lines, line)) {
        std::string start = line.substr(0, 6);
        std::transform(start.begin(), start.end(), start.begin(), [](unsigned char c) { return std::tolower(c); });
        nodes += start == "@node ";
    }
    return nodes;
}

std::vector<std::string> HtmlFilesIn(const std::string& drawer) {
    std::vector<std::string> pages;
    for (const std::string& file : test::ListFiles(drawer))
        if (fs::path(file).extension() == ".html")
            pages.push_back(file);
    return pages;
}

// Converts the manual with the extra arguments, renders every page, and follows
// every link. Returns the rendered pages for checks of the mode.
std::map<std::string, RenderedPage> ConvertRenderAndFollow(const std::vector<std::string>& extra,
                                                           const ScratchDir& work) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) {
        ADD_FAILURE() << "chromium is not on PATH (Debian package chromium; scripts/setup.sh installs it)";
        return {};
    }
    const std::string drawer = work / "pages";
    fs::create_directory(drawer);
    std::vector<std::string> args = {kGuide, "TO", drawer};
    args.insert(args.end(), extra.begin(), extra.end());
    test::CommandResult run = test::RunQuirlin(args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("WARNING"), std::string::npos) << run.out;

    const std::vector<std::string> pages = HtmlFilesIn(drawer);
    EXPECT_EQ(pages.size(), CountNodes(ReadFile(kGuide))) << "one page per node";
    const std::map<std::string, RenderedPage> rendered = RenderPages(chromium, drawer, pages, work);

    for (const auto& [page, result] : rendered) {
        EXPECT_EQ(result.status, 0) << page;
        EXPECT_NE(result.dom.find("<body"), std::string::npos) << page << " did not render:\n" << result.dom;
        EXPECT_FALSE(TitleOf(result.dom).empty()) << page;
        EXPECT_NE(result.dom.find("<hr>"), std::string::npos) << page << " has no navigation bar";
    }
    if (rendered.count("main.html")) {
        EXPECT_EQ(TitleOf(rendered.at("main.html").dom), "Quirlin: the user manual");
    }

    // Follow the links: each relative one must reach a rendered page of the
    // drawer, and every page must be reachable from main.html.
    std::set<std::string> reached = {"main.html"};
    std::vector<std::string> toVisit = {"main.html"};
    std::size_t followed = 0;
    while (!toVisit.empty()) {
        const std::string page = toVisit.back();
        toVisit.pop_back();
        if (!rendered.count(page))
            continue;
        const std::string& dom = rendered.at(page).dom;
        std::vector<std::string> hrefs = AttributeValues(dom, "a", "href");
        const std::vector<std::string> headLinks = AttributeValues(dom, "link", "href");
        hrefs.insert(hrefs.end(), headLinks.begin(), headLinks.end());
        for (const std::string& href : hrefs) {
            if (HasScheme(href)) {
                const std::string scheme = href.substr(0, href.find(':'));
                EXPECT_TRUE(scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "javascript")
                    << page << " links to " << href;
                continue;
            }
            const std::size_t hash = href.find('#');
            const std::string path = href.substr(0, hash);
            const std::string fragment = hash == std::string::npos ? "" : href.substr(hash + 1);
            const std::string target =
                path.empty() ? page : (fs::path(page).parent_path() / path).lexically_normal().string();
            ++followed;
            if (!rendered.count(target)) {
                ADD_FAILURE() << page << " links to " << href << ", which is no page";
                continue;
            }
            if (!fragment.empty()) {
                const std::string& targetDom = rendered.at(target).dom;
                EXPECT_TRUE(targetDom.find("name=\"" + fragment + "\"") != std::string::npos ||
                            targetDom.find("id=\"" + fragment + "\"") != std::string::npos)
                    << page << " links to " << href << ", an anchor that is not there";
            }
            if (reached.insert(target).second)
                toVisit.push_back(target);
        }
    }
    EXPECT_GT(followed, pages.size()) << "the pages hold hardly any links";
    for (const std::string& page : pages)
        EXPECT_TRUE(reached.count(page)) << page << " cannot be reached from main.html";
    return rendered;
}

TEST(ManualInBrowser, EveryPageRendersAndEveryLinkLeadsToAPage) {
    ScratchDir work;
    const auto rendered = ConvertRenderAndFollow({}, work);
    ASSERT_TRUE(rendered.count("introduction.html"));
    const std::string& intro = rendered.at("introduction.html").dom;
    // The parts of the manual that the converter turns into mark-up.
    EXPECT_NE(intro.find("<i>AmigaGuide</i>"), std::string::npos);
    EXPECT_NE(intro.find("href=\"http://www.orvandel.example/quirlin/\""), std::string::npos);
    EXPECT_NE(intro.find("href=\"mailto:quirlin-users@orvandel.test\""), std::string::npos);
    ASSERT_TRUE(rendered.count("characters.html"));
    // ISO-8859-1 bytes in the guide, entities in the page, letters in the browser.
    EXPECT_NE(rendered.at("characters.html").dom.find("Gr\xc3\xb6\xc3\x9f" "e"), std::string::npos);
}

TEST(ManualInBrowser, PictureButtonsShowImagesThatExist) {
    ScratchDir work;
    const auto rendered = ConvertRenderAndFollow({"IMAGES"}, work);
    std::set<std::string> pictures;
    for (const auto& [page, result] : rendered) {
        const std::vector<std::string> sources = AttributeValues(result.dom, "img", "src");
        EXPECT_FALSE(sources.empty()) << page << " shows no picture button";
        for (const std::string& src : sources) {
            const std::string file = work / ("pages/" + src);
            EXPECT_EQ(ReadFile(file).substr(0, 6), "GIF89a") << page << " shows " << src;
            pictures.insert(src);
        }
    }
    for (const char* picture : {"toc.gif", "index.gif", "help.gif", "prev.gif", "next.gif"})
        EXPECT_TRUE(pictures.count(picture)) << picture;
}

// --- node names that a browser could read otherwise ------------------------

const std::string kDataDir = std::string(QUIRLIN_SOURCE_DIR) + "/tests/data/";

// Starts a program with its output into `output` (or nowhere); -1 when it cannot start.
pid_t Start(std::vector<std::string> args, const std::string& output) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// What follow_links.html found, once Chromium had run it to its end: the links
// followed and those that led nowhere.
struct FollowReport {
    std::size_t followed = 0;
    std::vector<std::string> dead;
    bool finished = false;
};

FollowReport FollowLinks(const std::string& chromium, const std::string& url, const ScratchDir& work) {
    std::vector<std::string> args = {chromium, "--headless", "--disable-gpu", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--user-data-dir=" + (work / "profile"),
                                     // file:// frames may be looked into, as http:// ones of one server are.
                                     "--allow-file-access-from-files",
                                     // The dump waits for the script's frames to load, not only the page.
                                     "--virtual-time-budget=60000"};
    if (::geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("--dump-dom");
    args.push_back(url);
    const std::string dom = work / "dom";
    const pid_t pid = Start(args, dom);
    EXPECT_NE(pid, -1) << "cannot start " << chromium;
    int status = 0;
    if (pid != -1)
        ::waitpid(pid, &status, 0);
    FollowReport report;
    std::istringstream lines(ReadFile(dom));
    std::string line;
    while (std::getline(lines, line)) {
        const std::string opening = "id=\"report\">FOLLOWED ";
        const std::size_t at = line.find(opening);
        if (at != std::string::npos)
            report.followed = std::stoul(line.substr(at + opening.size()));
        else if (line.rfind("DEAD ", 0) == 0)
            report.dead.push_back(line.substr(5));
        else if (line.rfind("END", 0) == 0)
            report.finished = true;
    }
    return report;
}

// A local web server on the drawer; stopped, by its process id, when the test ends.
class FolderServer {
public:
    FolderServer(const std::string& folder, const ScratchDir& work) {
        const std::string portFile = work / "port";
        pid_ = Start({"python3", kDataDir + "serve_folder.py", folder, portFile}, "");
        for (int wait = 0; pid_ != -1 && wait < 200 && !fs::exists(portFile); ++wait)
            ::usleep(50000);
        if (fs::exists(portFile))
            port_ = ReadFile(portFile);
    }
    ~FolderServer() {
        if (pid_ != -1) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string Address() const { return port_.empty() ? "" : "http://127.0.0.1:" + port_ + "/"; }

private:
    pid_t pid_ = -1;
    std::string port_;
};

// Node names with "#", "?", "%", "&", a double quote, a tab and bytes above 127
// (ISO-8859-1 and 0x80): every link to them, in the text, in the bar and in the
// head, reaches its page or anchor in Chromium, from file:// and over HTTP, in
// both modes. Before the hrefs escaped them, seven of the ten were dead.
TEST(HostileNamesInBrowser, EveryLinkReachesItsPageOrAnchor) {
    const std::string chromium = FindChromium();
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH (Debian package chromium; scripts/setup.sh installs it)";
    const std::string guide = kDataDir + "hostile_names.guide";
    const std::size_t nodes = 11;
    for (const bool single : {false, true}) {
        ScratchDir work;
        const std::string drawer = work / "pages";
        fs::create_directory(drawer);
        std::vector<std::string> args = {guide, "TO", drawer};
        if (single)
            args.push_back("SINGLEFILE");
        const test::CommandResult run = test::RunQuirlin(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(HtmlFilesIn(drawer).size(), single ? 1 : nodes);
        test::WriteFile(fs::path(drawer) / "follow_links.html", ReadFile(kDataDir + "follow_links.html"));

        FolderServer server(drawer, work);
        ASSERT_NE(server.Address(), "") << "the local web server did not start";
        for (const std::string& start : {"file://" + drawer + "/", server.Address()}) {
            const std::string what = start + (single ? " (single file)" : "");
            const FollowReport report = FollowLinks(chromium, start + "follow_links.html", work);
            ASSERT_TRUE(report.finished) << what << ": the browser did not finish following the links";
            // Every page once, and in the single file every anchor too.
            EXPECT_EQ(report.followed, single ? nodes + 1 : nodes) << what;
            EXPECT_EQ(report.dead, std::vector<std::string>{}) << what;
        }
    }
}

}  // namespace
}  // namespace quirlin
