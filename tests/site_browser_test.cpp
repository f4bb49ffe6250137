// The corpus guides as one collection in headless Chromium. Every file that a
// link of the corpus names beside its guide is put into the source (a guide
// holding the nodes the links name, or a small file), so each such link must
// lead, as Chromium reads its href, to a page or copy that exists: from file://
// and over HTTP on 127.0.0.1. The report must list exactly the others, the
// links through volumes that no folder was given for.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/install_tree.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && k + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

std::string DecodeEntities(std::string text) {
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [entity, c] : entities)
        for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; ++at)
            text.replace(at, std::char_traits<char>::length(entity), c);
    return text;
}

// A link command's node name as the converter reads it: between double quotes,
// or up to a blank or the closing brace. Blanks may stand before the label, and
// the site converts in the full format, where "alink" is a link too.
struct CorpusLink {
    std::string guide, name;
};

std::vector<CorpusLink> LinksToOtherFiles(const std::string& folder) {
    std::vector<CorpusLink> links;
    const std::regex pattern(R"(@\{[ \t]*"[^"]*"[ ,\t]*a?link +("([^"}]*)|([^ }]*)))", std::regex::icase);
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string text = ReadFile(entry.path().string());
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
            std::string name = (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
            // A link that its line ends inside takes the next line, the line
            // feed counting as one blank, as the converter joins it.
            name = std::regex_replace(name, std::regex("\r?\n"), " ");
            if (name.find('/') != std::string::npos)
                links.push_back({entry.path().filename().string(), name});
        }
        // The navigation commands that name another file's node are resolved
        // as link commands are.
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::smatch m;
            static const std::regex command(R"(^@(toc|next|prev|help|index)[ \t]+("([^"]*)|([^ \t]*)))",
                                            std::regex::icase);
            if (!std::regex_search(line, m, command))
                continue;
            const std::string name = m[3].matched ? m[3].str() : m[4].str();
            if (name.find('/') != std::string::npos)
                links.push_back({entry.path().filename().string(), name});
        }
    }
    return links;
}

// The way home of a page: its links to the site's index.html, which the index
// has; they are no links to the source's files.
// The way home leads to the index and to the search page at the site's top.
bool LeadsToTheIndex(const std::string& href) {
    std::string path = href.substr(0, href.find('#'));
    while (path.rfind("../", 0) == 0)
        path.erase(0, 3);
    return path == "index.html" || path == "search.html";
}

// Serves the files below `root` over HTTP/1.0 on 127.0.0.1, one request per
// connection, until stopped.
class FileServer {
public:
    explicit FileServer(std::string root) : root_(std::move(root)) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FileServer() {
        stopping_ = true;
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        if (thread_.joinable())
            thread_.join();
    }
    int Port() const { return port_; }

private:
    void Serve() {
        while (!stopping_) {
            const int client = ::accept(socket_, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::istringstream line(request);
            std::string method, target;
            line >> method >> target;
            const std::string path = root_ + PercentDecode(target.substr(0, target.find_first_of("?#")));
            std::string response;
            if (method == "GET" && target.find("..") == std::string::npos && fs::is_regular_file(path)) {
                const std::string body = ReadFile(path);
                response = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nAccess-Control-Allow-Origin: *\r\n\r\n" + body;
            } else {
                response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            }
            [[maybe_unused]] ssize_t written = ::write(client, response.data(), response.size());
            ::close(client);
        }
    }

    std::string root_;
    int socket_ = -1, port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

std::string DumpDom(const std::string& chromium, const std::string& url, const ScratchDir& work) {
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--user-data-dir=" + (work / "profile"),
                                     "--virtual-time-budget=30000"};
    if (::geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("--dump-dom");
    args.push_back(url);
    return test::RunProgram(chromium, args).out;
}

TEST(CollectionInBrowser, EveryLinkToAFileOfTheSourceLeadsToAPageOrCopyThatExists) {
    QUIRLIN_SKIP_WITHOUT_SHARED("corpus/guides");
    const std::string chromium = test::FindOnPath({"chromium", "chromium-browser"});
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH (Debian package chromium)";
    ScratchDir s;
    const std::string src = s / "src";
    fs::create_directories(src);
    for (const auto& entry : fs::directory_iterator(test::SharedPath("corpus/guides")))
        fs::copy_file(entry.path(), src + "/" + entry.path().filename().string());

    // The files the links name, made beside the guides; names that differ only
    // in case are one file, as on the Amiga.
    const std::vector<CorpusLink> links = LinksToOtherFiles(src);
    std::map<std::string, std::pair<std::string, std::set<std::string>>> made;   // lower path -> path, nodes
    for (const CorpusLink& link : links) {
        if (link.name.find(':') != std::string::npos)
            continue;
        const std::size_t slash = link.name.rfind('/');
        const std::string file = link.name.substr(0, slash);
        auto& [path, nodes] = made[Lower(file)];
        if (path.empty())
            path = file;
        nodes.insert(link.name.substr(slash + 1));
    }
    ASSERT_GT(made.size(), 50u);
    for (const auto& [lower, target] : made) {
        const std::string path = src + "/" + target.first;
        fs::create_directories(fs::path(path).parent_path());
        std::string text;
        if (lower.size() > 6 && lower.compare(lower.size() - 6, 6, ".guide") == 0) {
            text = "@database " + target.first + "\n";
            for (const std::string& node : target.second)
                text += "@node \"" + node + "\"\nA node linked from the corpus.\n@endnode\n";
        } else {
            text = "A file linked from the corpus.\n";
        }
        WriteFile(path, text);
    }

    const std::string site = s / "site";
    test::CommandResult run = test::RunProgram(QUIRLIN_SITE_BINARY, {src, "TO", site});
    ASSERT_TRUE(run.status == 0 || run.status == 10) << run.out << run.err;

    // The report: which guides were converted, and the dead links of each, on
    // its pages when it has pages of its own for the guides.
    std::string report = ReadFile(site + "/report.html");
    for (int k = 1; fs::exists(site + "/report-" + std::to_string(k) + ".html"); ++k)
        report += ReadFile(site + "/report-" + std::to_string(k) + ".html");
    std::map<std::string, std::multiset<std::string>> reported;
    std::set<std::string> converted;
    const std::regex section(R"re(<h3>([^<]*)</h3>\n<p>(converted|not converted|left unfinished):)re");
    // Links to a node the guide itself lacks are no links to a file of the source.
    const std::regex deadRow(R"re(<td class="n">\d+</td><td>([^<]*)</td><td>(?!no such page in the guide<))re");
    std::string current;
    std::istringstream lines(report);
    for (std::string line, previous; std::getline(lines, line); previous = line) {
        std::smatch m;
        const std::string pair = previous + "\n" + line;
        if (std::regex_search(pair, m, section)) {
            current = DecodeEntities(m[1].str());
            if (m[2] == "converted")
                converted.insert(current);
        } else if (std::regex_search(line, m, deadRow)) {
            reported[current].insert(DecodeEntities(m[1].str()));
        }
    }
    ASSERT_GT(converted.size(), 20u) << report;
    std::map<std::string, std::multiset<std::string>> expected;
    for (const CorpusLink& link : links)
        if (converted.count(link.guide) && link.name.find(':') != std::string::npos)
            expected[link.guide].insert(link.name);
    for (auto it = reported.begin(); it != reported.end();)
        it = converted.count(it->first) ? std::next(it) : reported.erase(it);
    EXPECT_EQ(reported, expected);

    // Every href of a page that leaves its guide's folder: a link the site made.
    std::vector<std::pair<std::string, std::string>> hrefs;   // page (from the site's folder), href
    std::size_t wayHome = 0;
    std::set<std::string> fragments;   // of the hrefs into the index
    const std::regex anchor(R"re(<a href="(\.\./[^"]*)">)re");
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
        const std::string page = fs::relative(entry.path(), site).string();
        if (!entry.is_regular_file() || entry.path().extension() != ".html" || page.find('/') == std::string::npos)
            continue;
        const std::string text = ReadFile(entry.path().string());
        EXPECT_NE(text.find("index.html\">Site</a> &gt; "), std::string::npos) << page;
        for (std::sregex_iterator it(text.begin(), text.end(), anchor), end; it != end; ++it) {
            const std::string href = (*it)[1].str();
            if (!LeadsToTheIndex(href)) {
                hrefs.emplace_back(page, DecodeEntities(href));
            } else {
                ++wayHome;
                const std::size_t hash = href.find('#');
                if (hash != std::string::npos)
                    fragments.insert(href.substr(hash + 1));
            }
        }
    }
    ASSERT_GT(hrefs.size(), 100u);
    // Every anchor the pages' way home names is the index's.
    EXPECT_GT(wayHome, 0u);
    const std::string index = ReadFile(site + "/index.html");
    EXPECT_TRUE(fs::is_regular_file(site + "/search.html"));
    for (const std::string& fragment : fragments)
        EXPECT_NE(index.find(" id=\"" + fragment + "\""), std::string::npos) << fragment;

    // A page beside the index that asks Chromium where each href leads, and
    // over HTTP fetches it.
    std::string script = "<script>\nconst links = [\n";
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (unsigned char c : text) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
        }
        return out + "\"";
    };
    for (const auto& [page, href] : hrefs)
        script += "[" + quoted(page) + "," + quoted(href) + "],\n";
    script += "];\n(async () => {\n  const out = [];\n"
              "  for (const [page, href] of links) {\n"
              "    const url = new URL(href, new URL(page, location.href)).href;\n"
              "    let status = 'none';\n"
              "    if (location.protocol === 'http:') {\n"
              "      try { status = (await fetch(url)).status; } catch (e) { status = 'error'; }\n"
              "    }\n"
              "    out.push(status + ' ' + url);\n"
              "  }\n"
              "  document.getElementById('out').textContent = out.join('\\n');\n"
              "})();\n</script>\n";
    WriteFile(site + "/check.html", "<html><body><pre id=\"out\"></pre>\n" + script + "</body></html>\n");

    // From file://: the URL Chromium makes of each href names a file that exists.
    const std::string fromFiles = DumpDom(chromium, "file://" + site + "/check.html", s);
    std::size_t checked = 0;
    for (std::istringstream results(fromFiles.substr(fromFiles.find("<pre id=\"out\">") + 14)); ;) {
        std::string line;
        if (!std::getline(results, line) || line.rfind("none file://", 0) != 0)
            break;
        line = line.substr(0, line.find("</pre>"));
        std::string url = DecodeEntities(line.substr(12));
        const std::string path = PercentDecode(url.substr(0, url.find('#')));
        EXPECT_TRUE(fs::is_regular_file(path)) << line;
        ++checked;
    }
    EXPECT_EQ(checked, hrefs.size()) << fromFiles.substr(0, 2000);

    // Over HTTP: every one is fetched with status 200.
    FileServer server(site);
    ASSERT_NE(server.Port(), 0);
    const std::string overHttp =
        DumpDom(chromium, "http://127.0.0.1:" + std::to_string(server.Port()) + "/check.html", s);
    checked = 0;
    for (std::istringstream results(overHttp.substr(overHttp.find("<pre id=\"out\">") + 14)); ;) {
        std::string line;
        if (!std::getline(results, line) || line.find(" http://") == std::string::npos)
            break;
        line = line.substr(0, line.find("</pre>"));
        EXPECT_EQ(line.rfind("200 ", 0), 0u) << line;
        ++checked;
    }
    EXPECT_EQ(checked, hrefs.size()) << overHttp.substr(0, 2000);
}

}  // namespace
}  // namespace quirlin
