// Every real guide of the shared corpus converts whole, in both modes, and the
// links between its pages lead somewhere: 32 of its 35 guides are AmigaGuide
// documents and give a page for every node line with the default options; the
// other three are refused. A link names no page only where the document names
// a node it lacks (or one of another guide).

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "engine/guide_scanner.h"
#include "engine/html_char.h"
#include "engine/option_set.h"
#include "engine/page_writer.h"
#include "engine/page_names.h"
#include "system/text_compare.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;

// Why a link names no page. Only the last kind is a fault of the converter.
enum class BrokenKind { OtherGuide, MissingNode, NamingRules, ReadAsFragment, RunFailed, Unexplained };

// These words go into the printed report and into the failed expectation. The switch has no
// default, so a compiler that warns of unhandled enumerators can point at one left out; the empty
// string after it serves only a value outside the enumeration.
const char* KindName(BrokenKind kind) {
    switch (kind) {
    case BrokenKind::OtherGuide: return "node of another guide";
    case BrokenKind::MissingNode: return "node the document lacks";
    case BrokenKind::NamingRules: return "link and page named by different rules";
    case BrokenKind::ReadAsFragment: return "page name that a browser reads as a fragment (a node named with \"#\")";
    case BrokenKind::RunFailed: return "page not written: the run failed before it";
    case BrokenKind::Unexplained: return "UNEXPLAINED";
    }
    return "";
}

std::vector<fs::path> CorpusGuides() {
    std::vector<fs::path> guides;
    for (const auto& entry : fs::directory_iterator(test::SharedPath("corpus/guides")))
        if (entry.is_regular_file())
            guides.push_back(entry.path());
    // A directory is listed in no fixed order, so sorting keeps the report and the traces in the
    // same order from run to run.
    std::sort(guides.begin(), guides.end());
    return guides;
}

// A loose key for a node name: what a reader would take for the same node.
std::string NodeKey(std::string_view target) {
    // One leading "#" goes, then ".html", so a fragment and a page name of the same node meet:
    // "#My Node.html" and "my_node" both give "my_node".
    if (!target.empty() && target.front() == '#')
        target.remove_prefix(1);
    // The length test comes first because size() - 5 would wrap around for a shorter name and
    // substr would throw.
    if (target.size() >= 5 && target.substr(target.size() - 5) == ".html")
        target.remove_suffix(5);
    std::string key;
    for (char c : target)
        key += (c == ' ' || c == ':' || c == '/') ? '_' : static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
    // Separators and quotes left at the end do not count, so "Index: " and "index" share a key. A
    // name made only of them ends as the empty key.
    while (!key.empty() && (key.back() == '_' || key.back() == '"'))
        key.pop_back();
    return key;
}

// An attribute value as a browser reads it: the character references the
// encoder writes stand for their bytes again.
std::string Unescape(const std::string& text) {
    // Built at the first call and kept. A byte whose table entry is a single character stands for
    // itself and is left out.
    static const std::map<std::string, char> references = [] {
        std::map<std::string, char> map;
        for (int c = 0; c < 256; ++c)
            if (HtmlCharTable()[c].size() > 1)
                map[HtmlCharTable()[c]] = static_cast<char>(c);
        return map;
    }();
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            std::size_t end = text.find(';', i);
            // An "&" with no ";" after it, or with text the table does not know, falls through to
            // the plain copy below, and the scan goes on with the very next character.
            if (end != std::string::npos) {
                auto found = references.find(text.substr(i, end - i + 1));
                if (found != references.end()) {
                    plain += found->second;
                    // The loop's own increment then steps past the ";".
                    i = end;
                    continue;
                }
            }
        }
        plain += text[i];
    }
    return plain;
}

// A path or fragment as a browser and a web server read it: "%" and two hex
// digits stand for that byte.
std::string PercentDecoded(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a "%" or "%4" at its end is copied as it
        // stands.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Both characters are known to be hex digits, so stoi cannot throw here; "%20" becomes
            // the byte 32, a space.
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

bool HasScheme(const std::string& href) {
    std::size_t colon = href.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(href[i])) && href[i] != '+' && href[i] != '-' && href[i] != '.')
            return false;
    return true;
}

// The opening text must include the attribute's opening quote, as in href=" with its quote, since
// the value is taken from right behind it up to the next quote. A value that is never closed ends
// the search.
std::vector<std::string> Attributes(const std::string& page, const char* opening) {
    std::vector<std::string> values;
    std::size_t n = std::char_traits<char>::length(opening);
    for (std::size_t at = page.find(opening); at != std::string::npos; at = page.find(opening, at + n)) {
        std::size_t end = page.find('"', at + n);
        if (end == std::string::npos)
            break;
        values.push_back(Unescape(page.substr(at + n, end - at - n)));
    }
    return values;
}

// Classify needs both sets: the exact names tell whether a page was due, the loose keys whether
// the document has such a node at all.
struct DocumentNodes {
    std::set<std::string> pages;   // the page names the writer gives the nodes
    std::set<std::string> keys;
};

// The names come from the guide's own node lines through PageNameOf with default options, not from
// the pages a run wrote, so they are known even when the run failed. A guide that cannot be opened
// gives empty sets.
DocumentNodes NodesOf(const fs::path& guide) {
    DocumentNodes nodes;
    sys::FileHandle file = sys::Open(guide.c_str(), sys::MODE_OLDFILE);
    std::string line, page;
    while (file && ReadGuideLine(*file, line)) {
        if (!HasCommandWord(line.c_str(), "@node", 5))
            continue;
        PageNameOf(line.c_str(), page, OptionSet{});
        nodes.pages.insert(page);
        nodes.keys.insert(NodeKey(page));
    }
    return nodes;
}

// One entry is kept for each broken link, repeats included, so the report can give both the number
// of links and the number of distinct targets.
struct LinkReport {
    std::map<BrokenKind, std::vector<std::string>> broken;
    long links = 0;
};

// The order of the tests decides the kind. With a page "Main.html" in the document,
// "other.guide/x" is OtherGuide, "Main.html" is RunFailed or Unexplained, "main.html" misses the
// exact name but shares its key and is NamingRules, and "gone.html" is MissingNode.
BrokenKind Classify(const std::string& target, const DocumentNodes& nodes, bool runFailed) {
    std::string lower;
    for (char c : target)
        lower += static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
    if (lower.find(".guide/") != std::string::npos)
        return BrokenKind::OtherGuide;
    // Without its "#" an anchor can be compared with the page names.
    std::string bare = target.empty() || target.front() != '#' ? target : target.substr(1);
    if (nodes.pages.count(bare))
        return runFailed ? BrokenKind::RunFailed : BrokenKind::Unexplained;
    if (!nodes.keys.count(NodeKey(target)))
        return BrokenKind::MissingNode;
    return BrokenKind::NamingRules;
}

class CorpusTest : public test::OptionSetFixture {
protected:
    void SetUp() override {
        // The override replaces the fixture's own set-up, so that has to be called here first.
        test::OptionSetFixture::SetUp();
        QUIRLIN_SKIP_WITHOUT_SHARED("corpus/guides");
    }

    void CheckEveryGuide(bool singleFile) {
        const std::vector<fs::path> guides = CorpusGuides();
        // Without this an empty folder would pass, as the loop would check nothing.
        ASSERT_FALSE(guides.empty());
        for (const fs::path& guide : guides) {
            SCOPED_TRACE(guide.filename().string());
            // A failed ASSERT inside Check leaves only Check, so the guides after it are still
            // tried.
            Check(guide, singleFile);
        }
    }

    void Check(const fs::path& guide, bool singleFile) {
        ScratchDir dir;
        std::vector<std::string> args = {guide.string(), "TO=" + dir.path, "NOWARN"};
        if (singleFile)
            args.push_back("SINGLEFILE");
        test::CommandResult r = test::RunQuirlin(args, dir.path);
        ASSERT_TRUE(r.status == 0 || r.status == 10) << "status " << r.status << "\n" << r.err;
        bool runFailed = r.status != 0;
        // A failed run is allowed as long as it prints an error, and whatever pages it left are
        // still checked below.
        if (runFailed) {
            EXPECT_NE(r.err.find("**ERROR: "), std::string::npos) << r.err;
            std::cout << "  " << guide.filename().string() << (singleFile ? " (single file)" : "")
                      << " fails as specified: " << r.err.substr(0, r.err.find('\n')) << "\n";
        }

        DocumentNodes nodes = NodesOf(guide);
        LinkReport report;
        // Filled only in single-file mode. With separate pages it stays empty, so every link that
        // begins with "#" counts as not found.
        std::set<std::string> anchors;
        if (singleFile && fs::exists(dir / "main.html"))
            for (const std::string& name : Attributes(ReadFile(dir / "main.html"), "<a name=\""))
                anchors.insert(name);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path)) {
            if (!entry.is_regular_file())
                continue;
            std::string page = ReadFile(entry.path());
            for (const std::string& href : Attributes(page, "href=\"")) {
                if (HasScheme(href))
                    continue;
                ++report.links;
                // The scheme was looked for in the raw text, so a colon written as "%3A" never
                // makes one; files and anchors are looked up by the decoded bytes.
                const std::string bytes = PercentDecoded(href);
                // A link is relative to the folder of the page that holds it, which matters for
                // pages in subfolders.
                fs::path file = entry.path().parent_path() / bytes;
                bool found = href.front() == '#' ? anchors.count(bytes.substr(1)) > 0 : fs::exists(file);
                if (found)
                    continue;
                // The page is there under a name that starts with "#", yet a browser would look
                // for a fragment instead. This kind fails the test below.
                if (!singleFile && href.front() == '#' && fs::exists(file))
                    report.broken[BrokenKind::ReadAsFragment].push_back(href);
                else
                    report.broken[Classify(bytes, nodes, runFailed)].push_back(href);
            }
        }
        for (const auto& [kind, targets] : report.broken) {
            // An entry of the map is made only by adding a target to it, so the set is never empty
            // and its first element can be printed.
            std::set<std::string> distinct(targets.begin(), targets.end());
            std::cout << "  " << guide.filename().string() << (singleFile ? " (single file)" : "") << ": "
                      << targets.size() << " links (" << distinct.size() << " targets): " << KindName(kind)
                      << ", e.g. " << *distinct.begin() << "\n";
        }
        // The whole report is printed before this loop judges it. Only the two kinds that come
        // from the document itself are let pass.
        for (const auto& [kind, targets] : report.broken)
            EXPECT_TRUE(kind == BrokenKind::OtherGuide || kind == BrokenKind::MissingNode)
                << KindName(kind) << ", first: " << targets.front();
    }
};

// Only the first nine bytes are compared, without regard to case, so "@DATABASE" counts too, while
// a shorter file does not.
bool IsAmigaGuideDocument(const fs::path& guide) {
    return sys::Strnicmp(ReadFile(guide).substr(0, 9).c_str(), "@database", 9) == 0;
}

TEST_F(CorpusTest, DocumentsConvertWithAPageForEveryNodeLine) {
    const std::vector<fs::path> guides = CorpusGuides();
    std::size_t converted = 0;
    for (const fs::path& guide : guides) {
        SCOPED_TRACE(guide.filename().string());
        ScratchDir dir;
        test::CommandResult r = test::RunQuirlin({guide.string(), "TO=" + dir.path}, dir.path);
        if (!IsAmigaGuideDocument(guide)) {
            EXPECT_EQ(r.status, 10);
            EXPECT_NE(r.err.find("This is not a valid AmigaGuide file!"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        // NOWARN is not given in this test, so anything at all on the error output fails it.
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("All finished!\n"), std::string::npos);
        converted += r.status == 0;
        // The run had default options, the same that NodesOf names pages with, so the names must
        // agree. Node lines that share a page name are checked once.
        for (const std::string& page : NodesOf(guide).pages)
            EXPECT_TRUE(fs::exists(dir / page)) << "no page " << page;
    }
    // The exact numbers catch a guide that disappears from the corpus. The three refused ones
    // leave the loop before the counter: 35 - 3 = 32.
    EXPECT_EQ(guides.size(), 35u);
    EXPECT_EQ(converted, 32u);
}

TEST_F(CorpusTest, ConvertsIntoPagesWithWorkingLinks) { CheckEveryGuide(false); }

TEST_F(CorpusTest, ConvertsIntoOneFileWithWorkingAnchors) { CheckEveryGuide(true); }

}  // namespace
}  // namespace quirlin
