// The site's search in headless Chromium, from file:// and over HTTP on
// 127.0.0.1: several words, a prefix, accents, Cyrillic, no result, the ranking's
// rules, and a query with mark-up in it, which is shown as text and never run.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "site/search_words.h"
#include "site/site_command.h"
#include "site/site_run.h"
#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

// Builds a small site from guides written on the spot and asks its search page questions through
// headless Chromium. The site is made once; each address is then loaded by a new browser run,
// whose printed DOM is cut into a Shown by regular expressions and compared with the expected
// links, marked words and status. The same queries go first to the files on disk and then to a
// local server. The server needs the finished site folder, so it starts after the site run has
// succeeded.
extern char** environ;

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

const std::string kDataDir = std::string(QUIRLIN_TEST_DATA) + "/";

// A local web server on the folder (tests/data/serve_folder.py), stopped by
// its process id when the test ends.
class FolderServer {
public:
    // Waits at most 200 times 50 ms, about ten seconds, for the port file to appear. If the start
    // fails or the file never comes, the address stays empty, which the test checks before using
    // it.
    FolderServer(const std::string& folder, const std::string& portFile) {
        const std::string script = kDataDir + "serve_folder.py";
        std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                                   const_cast<char*>(folder.c_str()), const_cast<char*>(portFile.c_str()), nullptr};
        // -1 stands for no child. The destructor must not pass it on, since kill with -1 signals
        // every process the user may signal.
        if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        for (int wait = 0; pid_ != -1 && wait < 200 && !fs::exists(portFile); ++wait)
            ::usleep(50000);
        if (fs::exists(portFile))
            address_ = "http://127.0.0.1:" + ReadFile(portFile) + "/";
    }
    ~FolderServer() {
        if (pid_ != -1) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// The virtual time budget lets the page's script and timers run on before the DOM is printed. The
// profile lies in the scratch folder, so the user's own is untouched, and calls with the same
// folder share it.
std::string DumpDom(const std::string& chromium, const std::string& url, const ScratchDir& work) {
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--user-data-dir=" + (work / "profile"),
                                     "--virtual-time-budget=20000"};
    // Chromium refuses to start as root with its sandbox on, as in many containers.
    if (::geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("--dump-dom");
    args.push_back(url);
    return test::RunProgram(chromium, args).out;
}

// What the search page shows once its script has run.
struct Shown {
    bool finished = false;   // the script says it is done
    long bytes = -1;         // what it says it loaded
    std::string status;
    std::vector<std::string> hrefs;
    std::vector<std::string> marked;
    bool hasImage = false;
    std::string title;
    std::vector<std::string> snippets;   // as text
};

Shown Read(const std::string& dom) {
    Shown shown;
    std::smatch m;
    shown.finished = dom.find("data-search-ms=") != std::string::npos;
    if (std::regex_search(dom, m, std::regex("data-search-bytes=\"([0-9]+)\"")))
        shown.bytes = std::stol(m[1]);
    if (std::regex_search(dom, m, std::regex("<p id=\"status\" role=\"status\">([^<]*)</p>")))
        shown.status = m[1];
    if (std::regex_search(dom, m, std::regex("<title>([^<]*)</title>")))
        shown.title = m[1];
    const std::regex link("<li><a href=\"([^\"]*)\">"), mark("<mark>([^<]*)</mark>");
    for (std::sregex_iterator it(dom.begin(), dom.end(), link), end; it != end; ++it)
        shown.hrefs.push_back((*it)[1]);
    for (std::sregex_iterator it(dom.begin(), dom.end(), mark), end; it != end; ++it)
        shown.marked.push_back((*it)[1]);
    const std::regex snippet("<div class=\"snippet\">(.*?)</div>"), tag("<[^>]*>");
    for (std::sregex_iterator it(dom.begin(), dom.end(), snippet), end; it != end; ++it)
        shown.snippets.push_back(std::regex_replace(std::string((*it)[1]), tag, ""));
    shown.hasImage = dom.find("<img") != std::string::npos;
    return shown;
}

struct Query {
    const char* what;
    const char* q;   // as the address carries it
    std::vector<std::string> hrefs;
    std::vector<std::string> marked;   // the first few marked words
    const char* status = nullptr;      // how the status begins, where it matters
    const char* snippet = nullptr;     // the first result's snippet, where it matters
};

TEST(SearchInBrowser, QueriesFindTheirPagesFromFilesAndOverHttp) {
    const std::string chromium = test::FindOnPath({"chromium", "chromium-browser"});
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH (Debian package chromium; scripts/setup.sh installs it)";
    ScratchDir s;
    const std::string src = s / "src";
    fs::create_directories(src + "/pl");
    fs::create_directories(src + "/ru");
    fs::create_directories(src + "/de");
    WriteFile(src + "/Main.guide",
              "@database Main\n@node Main \"Gadgets\"\nThe Messier gadget.\n@{\"More\" link More}\n@endnode\n"
              "@node More \"More\"\nA gadget, and a Messier one.\n@endnode\n"
              "@node Other \"Other\"\nMessier alone here, and then a long way of words that say nothing at all "
              "about the matter, until at last the gadget.\n@endnode\n");
    WriteFile(src + "/pl/Krolow.guide", "@database Krolow\n@node Main \"Kr\xC3\xB3l\xC3\xB3w\"\n"
                                       "Zamek w Kr\xC3\xB3l\xC3\xB3w i w Krakowie.\n@endnode\n");
    WriteFile(src + "/ru/Privet.guide",
              "@database Privet\n@node Main \"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\"\n"
              "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 \xD0\xBC\xD0\xB8\xD1\x80\n@endnode\n");
    // ISO-8859-1 bytes: the pages are written from them without a decoder.
    WriteFile(src + "/de/Strasse.guide",
              "@database Strasse\n@node Main \"Weg\"\nDie Stra\xDF" "e nach K\xF6nigsberg.\n@endnode\n");
    // Pages that tie but for one rule of the ranking, the one that wins it after
    // the other, which a tie leaves first: two words close together against far
    // apart, the word itself against a longer word it begins.
    std::string filler;
    for (int i = 0; i < 30; ++i)
        filler += "lorem ";
    WriteFile(src + "/Rank.guide", "@database Rank\n@node Main \"Ranks\"\nRanked pages.\n@endnode\n"
                                   "@node Far \"Far\"\nAlpha " + filler + "omega.\n@endnode\n"
                                   "@node Close \"Close\"\n" + filler + "alpha omega.\n@endnode\n"
                                   "@node Angling \"Angling\"\nGoing fishing today with oxen.\n@endnode\n"
                                   "@node Catch \"Catch\"\nA fish today, and an ox.\n@endnode\n");
    // A snippet begins a few words before the word found, not at the page's opening.
    WriteFile(src + "/Snip.guide", "@database Snip\n@node Main \"Notes\"\nOne two three four five six seven eight "
                                   "nine ten eleven twelve needle thirteen.\n@endnode\n");
    // So many words of one start that it is split by its third letter, and
    // again by its fourth, fifth and sixth: the page follows the splits.
    std::string many;
    for (int k = 0; k < 6000; ++k)
        many += "zqa" + std::to_string(100000 + k) + " ";
    WriteFile(src + "/Many.guide", "@database Many\n@node Main \"Many\"\n" + many + "\n@endnode\n");
    // A word far past the opening that the index keeps of the page.
    std::string deep;
    for (int k = 0; k < 60; ++k)
        deep += "filler ";
    // One too big for what a query may load: its opening stays over HTTP too.
    std::string huge;
    for (int k = 0; k < 70000; ++k)
        huge += "filler ";
    WriteFile(src + "/Huge.guide", "@database Huge\n@node Main \"Huge\"\n" + huge + "hugeneedle.\n@endnode\n");
    WriteFile(src + "/Deep.guide", "@database Deep\n@node Main \"Deep\"\n" + deep +
                                       "alpha beta gamma delta epsilon zeta deepneedle at the end.\n@endnode\n");
    std::string error;
    std::optional<SiteCommand> command = ParseSiteCommand({src, "TO", s / "site"}, error);
    ASSERT_TRUE(command) << error;
    SiteConsole quiet;
    quiet.write = [](std::string_view) {};
    quiet.error = [](std::string_view) {};
    ASSERT_EQ(RunSite(*command, quiet), 0);
    ASSERT_NE(ReadFile(s / "site/search/index.js").find("\"split\":[\"7a71\",\"7a7161\",\"7a716131\",\"7a71613130\"]"),
              std::string::npos);

    const std::vector<Query> queries = {
        // The page whose title holds the words first, then the one where they stand close.
        {"several words", "messier+gadget",
         {"Main.guide/main.html", "Main.guide/more.html", "Main.guide/other.html"},
         {"Gadgets", "Messier", "gadget"}},
        {"a prefix", "kra", {"pl/Krolow.guide/main.html"}, {"Krakowie"}},
        {"no accents", "KROLOW", {"pl/Krolow.guide/main.html"}, {"Kr\xC3\xB3l\xC3\xB3w", "Kr\xC3\xB3l\xC3\xB3w"}},
        {"a sharp s and an umlaut", "strasse%20konigsberg", {"de/Strasse.guide/main.html"},
         {"Stra\xC3\x9F" "e", "K\xC3\xB6nigsberg"}},
        {"Cyrillic by case", "%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82", {"ru/Privet.guide/main.html"},
         {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2"}},
        {"no result", "gadget+zzqq", {}, {}},
        {"words close together before words far apart", "alpha+omega", {"Rank.guide/close.html", "Rank.guide/far.html"}, {}},
        {"the word itself before a longer word it begins", "fish", {"Rank.guide/catch.html", "Rank.guide/angling.html"}, {}},
        // A word of the query has two letters at least; from three on it finds the words it begins.
        {"one letter is no word", "a", {}, {}, "Give words of two letters or more."},
        {"two letters find that word alone", "ox", {"Rank.guide/catch.html"}, {"ox"}},
        {"two letters begin no word", "fi", {}, {}, "No page holds \xE2\x80\x9C" "fi\xE2\x80\x9D."},
        {"three letters begin words", "fis", {"Rank.guide/angling.html", "Rank.guide/catch.html"}, {}},
        {"a start split again and again", "zqa104321", {"Many.guide/main.html"}, {}},
        {"a snippet around the word", "needle", {"Snip.guide/main.html"}, {"needle"}, nullptr,
         "\xE2\x80\xA6 seven eight nine ten eleven twelve needle thirteen."},
    };
    FolderServer server(s / "site", s / "port");
    ASSERT_NE(server.Address(), "") << "the local web server did not start";
    for (const std::string& start : {"file://" + (s / "site") + "/", server.Address()}) {
        for (const Query& query : queries) {
            const std::string what = start + ": " + query.what;
            const Shown shown = Read(DumpDom(chromium, start + "search.html?q=" + query.q, s));
            ASSERT_TRUE(shown.finished) << what;
            EXPECT_EQ(shown.hrefs, query.hrefs) << what << ": " << shown.status;
            const std::vector<std::string> first(shown.marked.begin(),
                                                 shown.marked.begin() + std::min(shown.marked.size(), query.marked.size()));
            EXPECT_EQ(first, query.marked) << what;
            if (query.snippet) {
                EXPECT_FALSE(shown.snippets.empty()) << what;
                EXPECT_EQ(shown.snippets.empty() ? "" : shown.snippets[0], query.snippet) << what;
            }
            if (query.status) {
                EXPECT_EQ(shown.status.rfind(query.status, 0), 0u) << what << ": " << shown.status;
            } else if (query.hrefs.empty()) {
                EXPECT_EQ(shown.status.rfind("No page holds all of", 0), 0u) << what << ": " << shown.status;
            }
        }
        // Over HTTP the page is read for the text around its word; from a
        // file the stored opening stays.
        const Shown deepShown = Read(DumpDom(chromium, start + "search.html?q=deepneedle", s));
        ASSERT_TRUE(deepShown.finished) << start;
        ASSERT_EQ(deepShown.snippets.size(), 1u) << start;
        if (start.rfind("http", 0) == 0) {
            EXPECT_EQ(deepShown.snippets[0], "\xE2\x80\xA6 alpha beta gamma delta epsilon zeta deepneedle at the end.");
            EXPECT_EQ(deepShown.marked, std::vector<std::string>{"deepneedle"});
            // The page, its script, the index's files and the page read.
            const auto size = [&](const std::string& name) { return static_cast<long>(fs::file_size(s / ("site/" + name))); };
            EXPECT_GE(deepShown.bytes, size("search.html") + size("search/search.js") + size("Deep.guide/main.html"));
            EXPECT_LE(deepShown.bytes, static_cast<long>(kQueryBytes));
        } else {
            EXPECT_EQ(deepShown.snippets[0].rfind("filler filler", 0), 0u) << deepShown.snippets[0];
            EXPECT_TRUE(deepShown.marked.empty());
        }
        const Shown hugeShown = Read(DumpDom(chromium, start + "search.html?q=hugeneedle", s));
        ASSERT_TRUE(hugeShown.finished) << start;
        ASSERT_EQ(hugeShown.snippets.size(), 1u) << start;
        EXPECT_EQ(hugeShown.snippets[0].rfind("filler filler", 0), 0u) << start << ": " << hugeShown.snippets[0];
        EXPECT_LE(hugeShown.bytes, static_cast<long>(kQueryBytes)) << start;
        // Mark-up in the query is shown as text, never made into elements or run.
        const Shown shown =
            Read(DumpDom(chromium, start + "search.html?q=%3Cimg%20src%3Dx%20onerror%3D%22document.title%3D%27run%27%22%3E"
                                           "%3Cb%3Egadget%3C%2Fb%3E", s));
        ASSERT_TRUE(shown.finished) << start;
        EXPECT_FALSE(shown.hasImage) << start;
        EXPECT_NE(shown.title, "run") << start;
        EXPECT_EQ(shown.status, "No page holds all of \xE2\x80\x9C&lt;img src=x onerror=\"document.title='run'\"&gt;"
                                "&lt;b&gt;gadget&lt;/b&gt;\xE2\x80\x9D.")
            << start;
    }
}

}  // namespace
}  // namespace quirlin::site
