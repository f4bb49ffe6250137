#include "site/site_index.h"

#include <algorithm>
#include <set>

#include "site/link_resolution.h"
#include "site/way_home.h"
#include "system/text_compare.h"

namespace quirlin::site {
namespace {

// A byte as the index orders names: letters without their case, and "/"
// before every other byte, so a folder's subfolders follow it.
unsigned char SortKey(unsigned char c) {
    if (c == '/')
        return 0;
    return static_cast<unsigned char>(sys::FoldAscii(c));
}

const char* StateNote(GuideState state) {
    return state == GuideState::Failed ? " <em>(not converted)</em>"
           : state == GuideState::Unfinished ? " <em>(left unfinished)</em>"
                                             : "";
}

std::size_t Depth(const std::string& folder) {
    return folder.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '/'));
}

bool IsAtOrBelow(const std::string& folder, const std::string& top) {
    return top.empty() || folder == top ||
           (folder.size() > top.size() && folder.compare(0, top.size(), top) == 0 && folder[top.size()] == '/');
}

// The top of `folder`: itself, or its folder at the depth of the table of
// contents.
std::string TopOf(std::string folder, std::size_t contentsDepth) {
    while (Depth(folder) > contentsDepth)
        folder = FolderOf(folder);
    return folder;
}

std::string FolderName(const std::string& folder) { return folder.empty() ? std::string("/") : HtmlText(folder) + "/"; }

// A guide's line: its name (linked to its first page), its title, version and
// database name.
void GuideItem(std::string& out, const GuideEntry& entry, const std::string& name) {
    const GuideSource& source = *entry.source;
    const GuideRecord& record = *entry.record;
    out += "<li><a id=\"" + GuideAnchor(source.sitePath) + "\"";
    if (record.state == GuideState::Converted && !entry.facts->firstPage.empty()) {
        // Escaped to the plainest bytes: nothing in it needs a reference.
        out += " href=\"" + RelativeHref("", source.sitePath + "/" + entry.facts->firstPage) + "\"";
    }
    out += ">" + HtmlText(name) + "</a>" + StateNote(record.state);
    const std::string title = ListedTitle(*entry.facts, source.sitePath);
    if (title != name)
        out += ": " + HtmlTextIn(title, record.charSet);
    std::string about = HtmlText(entry.facts->version);
    if (!entry.facts->database.empty())
        about += (about.empty() ? "database " : ", database ") + HtmlText(entry.facts->database);
    if (!about.empty())
        out += " <small>" + about + "</small>";
    out += "</li>\n";
}

// A file's line: its name, size and character set, all of them the link's
// words; a file's name alone may be a word that says nothing of where a link
// leads (a command's text named "More" or "Run").
void FileItem(std::string& out, const ListedFile& file, const std::string& name) {
    out += "<li><a id=\"" + GuideAnchor(file.place) + "\" href=\"" + file.page + "\">" + HtmlText(name) +
           " <small>" + HtmlText(file.size);
    if (!file.charSet.empty())
        out += ", " + HtmlText(file.charSet);
    out += "</small></a></li>\n";
}

}  // namespace

bool ListedBefore(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned char x = SortKey(static_cast<unsigned char>(a[k])), y = SortKey(static_cast<unsigned char>(b[k]));
        if (x != y)
            return x < y;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

namespace {

// A row of the index: a guide, or a file listed after the guides of its folder.
struct Row {
    std::string folder, name;
    const GuideEntry* guide = nullptr;
    const ListedFile* file = nullptr;
};

// A guide's folder first, then its name: the guides of one folder stand
// together, before those of its subfolders.
std::vector<Row> SortedRows(const std::vector<GuideEntry>& entries, const std::vector<ListedFile>& files) {
    std::vector<Row> sorted;
    sorted.reserve(entries.size() + files.size());
    for (const GuideEntry& entry : entries)
        sorted.push_back({FolderOf(entry.source->sitePath), BaseName(entry.source->sitePath), &entry, nullptr});
    for (const ListedFile& file : files)
        sorted.push_back({FolderOf(file.place), BaseName(file.place), nullptr, &file});
    std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
        if (a.folder != b.folder)
            return ListedBefore(a.folder, b.folder);
        if (!a.guide != !b.guide)
            return a.guide != nullptr;
        return ListedBefore(a.name, b.name);
    });
    return sorted;
}

// The depth of the folders of the table of contents: one below the folder
// that holds every guide (a text above it, an archive's own readme, is a part
// of its own), or every file when there is no guide.
std::size_t ContentsDepth(const std::vector<Row>& sorted, bool guides) {
    std::string common;
    bool first = true;
    for (const Row& row : sorted) {
        if (!row.guide && guides)
            continue;
        if (first)
            common = row.folder;
        first = false;
        while (!IsAtOrBelow(row.folder, common))
            common = FolderOf(common);
    }
    return Depth(common) + 1;
}

void WriteContents(std::string& out, const std::vector<Row>& sorted, std::size_t contentsDepth) {
    std::vector<std::string> tops;
    for (const Row& row : sorted) {
        const std::string top = TopOf(row.folder, contentsDepth);
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
    }
    if (tops.empty())
        return;
    out += "<nav aria-label=\"Folders\">\n<ul class=\"folders\">\n";
    for (const std::string& top : tops)
        out += "<li><a href=\"#" + FolderAnchor(top) + "\">" + FolderName(top) + "</a></li>\n";
    out += "</ul>\n</nav>\n";
}

}  // namespace

std::string IndexBody(const std::vector<GuideEntry>& entries, const std::vector<ListedFile>& files) {
    const std::vector<Row> sorted = SortedRows(entries, files);
    const std::size_t contentsDepth = ContentsDepth(sorted, !entries.empty());
    std::string out = "<h1>Guides</h1>\n";
    WriteContents(out, sorted, contentsDepth);
    // Only folders that list something get a heading; the anchors of the
    // folders above them that list nothing (the way home of a page names
    // every one) go into the first heading below them.
    std::string folder = "\x01", top = "\x01";   // no folder is named so
    bool topHeaded = false;
    std::set<std::string> anchored;
    for (const Row& row : sorted) {
        if (row.folder != folder) {
            if (folder != "\x01")
                out += "</ul>\n";
            folder = row.folder;
            const std::string rowTop = TopOf(folder, contentsDepth);
            if (rowTop != top) {
                top = rowTop;
                topHeaded = false;
            }
            const char* level = !topHeaded || Depth(folder) <= contentsDepth ? "h2" : "h3";
            topHeaded = true;
            out += std::string("<") + level + " id=\"" + FolderAnchor(folder) + "\">";
            anchored.insert(folder);
            for (std::size_t slash = folder.find('/'); slash != std::string::npos; slash = folder.find('/', slash + 1))
                if (anchored.insert(folder.substr(0, slash)).second)
                    out += "<span id=\"" + FolderAnchor(folder.substr(0, slash)) + "\"></span>";
            out += FolderName(folder) + "</" + level + ">\n<ul class=\"guides\">\n";
        }
        if (row.file)
            FileItem(out, *row.file, row.name);
        else
            GuideItem(out, *row.guide, row.name);
    }
    if (folder != "\x01")
        out += "</ul>\n";
    return out;
}

}  // namespace quirlin::site
