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

// The folders of the table of contents are one below the folder that holds
// every guide: the top folders of the site, or, when one folder holds all
// (an archive's "docs/"), its own folders.
void FolderHeading(std::string& out, const std::string& folder, std::size_t contentsDepth) {
    const bool top = Depth(folder) <= contentsDepth;
    out += top ? "<h2>" : "<h3>";
    out += "<a name=\"" + FolderAnchor(folder) + "\">";
    out += folder.empty() ? std::string("/") : HtmlText(folder) + "/";
    out += "</a>";
    out += top ? "</h2>\n" : "</h3>\n";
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

// The depth of the folders of the table of contents: below the folder that
// holds every guide (a text above it, an archive's own readme, is a part of
// its own), or every file when there is no guide.
std::size_t ContentsDepth(const std::vector<Row>& sorted, bool anyGuide) {
    std::string common;
    bool first = true;
    for (const Row& row : sorted) {
        if (!row.guide && anyGuide)
            continue;
        if (first)
            common = row.folder;
        first = false;
        while (!IsAtOrBelow(row.folder, common))
            common = FolderOf(common);
    }
    return Depth(common) + 1;
}

// The table of contents: a link to each folder of that depth.
void WriteContents(std::string& out, const std::vector<Row>& sorted, std::size_t contentsDepth) {
    std::vector<std::string> tops;
    for (const Row& row : sorted) {
        std::string top = row.folder;
        while (Depth(top) > contentsDepth)
            top = FolderOf(top);
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
    }
    if (tops.empty())
        return;
    out += "<p>";
    for (std::size_t k = 0; k < tops.size(); ++k) {
        if (k)
            out += " | ";
        out += "<a href=\"#" + FolderAnchor(tops[k]) + "\">";
        out += tops[k].empty() ? std::string("/") : HtmlText(tops[k]) + "/";
        out += "</a>";
    }
    out += "</p>\n";
}

void WriteFileRow(std::string& out, const Row& row) {
    const ListedFile* file = row.file;
    out += "<tr><td><a name=\"" + GuideAnchor(file->place) + "\" href=\"" + file->page + "\">" +
           HtmlText(row.name) + "</a></td><td>" + HtmlText(file->size) + "</td><td>" +
           HtmlText(file->charSet) + "</td></tr>\n";
}

void WriteGuideRow(std::string& out, const Row& row) {
    const GuideEntry* entry = row.guide;
    const GuideSource& source = *entry->source;
    const GuideRecord& record = *entry->record;
    out += "<tr><td><a name=\"" + GuideAnchor(source.sitePath) + "\"";
    if (record.state == GuideState::Converted && !entry->facts->firstPage.empty()) {
        // Escaped to the plainest bytes: nothing in it needs a reference.
        const std::string href = RelativeHref("", source.sitePath + "/" + entry->facts->firstPage);
        out += " href=\"" + href + "\"";
    }
    out += ">" + HtmlText(row.name) + "</a>" + StateNote(record.state);
    out += "</td><td>" + HtmlTextIn(ListedTitle(*entry->facts, source.sitePath), record.charSet);
    out += "</td><td>" + HtmlText(entry->facts->version);
    out += "</td><td>" + HtmlText(entry->facts->database) + "</td></tr>\n";
}

enum class Table { None, Guides, Files };

// The table a row goes into, begun when the one before was another.
void BeginTable(std::string& out, Table& table, Table wanted) {
    if (table == wanted)
        return;
    if (table != Table::None)
        out += "</table>\n";
    out += wanted == Table::Files ? "<table border=\"0\" cellpadding=\"2\" summary=\"Texts in this folder\">\n"
                                    "<tr><th align=\"left\">Text</th><th align=\"left\">Size</th>"
                                    "<th align=\"left\">Character set</th></tr>\n"
                                  : "<table border=\"0\" cellpadding=\"2\" summary=\"Guides in this folder\">\n"
                                    "<tr><th align=\"left\">Guide</th><th align=\"left\">Title</th>"
                                    "<th align=\"left\">Version</th><th align=\"left\">Database</th></tr>\n";
    table = wanted;
}

}  // namespace

std::string IndexBody(const std::vector<GuideEntry>& entries, const std::vector<ListedFile>& files) {
    const std::vector<Row> sorted = SortedRows(entries, files);
    std::string out = "<h1>Guides</h1>\n";
    const std::size_t contentsDepth = ContentsDepth(sorted, !entries.empty());
    WriteContents(out, sorted, contentsDepth);
    std::string folder = "\x01";   // no folder is named so
    Table table = Table::None;
    std::set<std::string> headed;
    for (const Row& row : sorted) {
        if (row.folder != folder) {
            if (table != Table::None)
                out += "</table>\n";
            table = Table::None;
            // The folders above it that have no guides of their own get their
            // heading too: the way home of a page names every one.
            for (std::size_t slash = row.folder.find('/'); slash != std::string::npos;
                 slash = row.folder.find('/', slash + 1))
                if (headed.insert(row.folder.substr(0, slash)).second)
                    FolderHeading(out, row.folder.substr(0, slash), contentsDepth);
            headed.insert(row.folder);
            folder = row.folder;
            FolderHeading(out, folder, contentsDepth);
        }
        BeginTable(out, table, row.file ? Table::Files : Table::Guides);
        if (row.file)
            WriteFileRow(out, row);
        else
            WriteGuideRow(out, row);
    }
    if (table != Table::None)
        out += "</table>\n";
    return out;
}

}  // namespace quirlin::site
