#include "site/site_pages.h"

#include "engine/html_char.h"
#include "engine/page_head.h"
#include "site/link_resolution.h"
#include "system/dos_files.h"

namespace quirlin::site {
namespace {

constexpr const char* kDocType =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
    "\"http://www.w3.org/TR/1998/REC-html40-19980424/loose.dtd\">\n"
    "<html>\n<head>\n<title>";

// Every write of a page goes through one of these, which remember the first
// failure, so the writer reads straight on and tests once at the end.
struct PageOut {
    sys::FileHandle file;
    const sys::FileLock* folder = nullptr;
    std::string name, temporary;   // the page is written under a fresh name and renamed at its end
    bool ok = true;
    void Markup(std::string_view text) { ok = ok && sys::FPuts(*file, text); }
    void Text(std::string_view text) { ok = ok && WriteHtmlText(*file, text); }
    void UserMarkup(std::string_view text) { ok = ok && WriteMarkupText(*file, text); }
    void Address(std::string_view text) { ok = ok && WriteGuideAddress(*file, text); }
    void Number(std::size_t n) { Markup(std::to_string(n)); }
};

// A link or a FIFO planted under the page's name is replaced, never written
// through or waited on; a reader never sees half a page.
bool Begin(PageOut& out, const sys::FileLock& folder, const char* name, const char* title, const OptionSet& options) {
    out.folder = &folder;
    out.name = name;
    out.file = sys::CreateUniqueIn(&folder, name, out.temporary);
    if (!out.file)
        return false;
    out.Markup(kDocType);
    out.Markup(title);
    out.Markup("</title>\n<meta name=\"Generator\" content=\"Quirlin 3.7 (");
    out.Markup(ProductPageAddress());
    out.Markup(")\">\n<meta http-equiv=\"Content-Type\" content=\"text/html\">\n");
    if (options.CSS) {
        out.Markup("<link rel=\"stylesheet\" href=\"");
        out.UserMarkup(options.CSS);
        out.Markup("\" type=\"text/css\">");
    }
    out.Markup("</head>\n<body");
    if (options.BODY) {
        out.Markup(" ");
        out.UserMarkup(options.BODY);
    }
    out.Markup(">\n");
    return true;
}

bool End(PageOut& out) {
    out.Markup("<hr>\n<address>Converted using <a href=\"");
    out.Markup(ProductPageAddress());
    out.Markup("\">Quirlin 3.7</a></address>\n</body>\n</html>\n");
    out.ok = sys::Close(out.file) && out.ok;
    if (out.ok && sys::RenameIn(out.folder, out.temporary.c_str(), out.name.c_str()))
        return true;
    sys::DeleteIn(out.folder, out.temporary.c_str());
    return false;
}

const char* StateText(GuideState state) {
    switch (state) {
    case GuideState::Converted:
        return "converted";
    case GuideState::Failed:
        return "not converted";
    case GuideState::Unfinished:
        return "left unfinished";
    }
    return "";
}

}  // namespace

SiteTotals CountTotals(const std::vector<GuideEntry>& entries) {
    SiteTotals totals;
    for (const GuideEntry& entry : entries) {
        ++totals.guides;
        const GuideRecord& record = *entry.record;
        totals.converted += record.state == GuideState::Converted;
        totals.failed += record.state == GuideState::Failed;
        totals.unfinished += record.state == GuideState::Unfinished;
        totals.convertedNow += entry.convertedNow;
        totals.pages += entry.pages;
        totals.warnings += static_cast<std::size_t>(record.warningCount);
        totals.deadLinks += entry.deadLinks.size();
    }
    return totals;
}

bool WriteIndexPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const OptionSet& options) {
    PageOut out;
    if (!Begin(out, site, "index.html", "Guides", options))
        return false;
    out.Markup("<h1>Guides</h1>\n");
    std::string folder = "\x01";   // no folder is named so
    for (const GuideEntry& entry : entries) {
        const GuideSource& source = *entry.source;
        const GuideRecord& record = *entry.record;
        const std::string guideFolder = FolderOf(source.sitePath);
        if (guideFolder != folder) {
            if (folder != "\x01")
                out.Markup("</table>\n");
            folder = guideFolder;
            out.Markup("<h2>");
            out.Text(folder.empty() ? std::string("/") : folder + "/");
            out.Markup("</h2>\n<table border=\"0\" cellpadding=\"2\" summary=\"Guides in this folder\">\n"
                       "<tr><th align=\"left\">Guide</th><th align=\"left\">Title</th>"
                       "<th align=\"left\">Version</th><th align=\"left\">Database</th></tr>\n");
        }
        out.Markup("<tr><td>");
        const bool linked = record.state == GuideState::Converted && !entry.facts->firstPage.empty();
        if (linked) {
            out.Markup("<a href=\"");
            out.Address(RelativeHref("", source.sitePath + "/" + entry.facts->firstPage));
            out.Markup("\">");
        }
        out.Text(BaseName(source.sitePath));
        if (linked)
            out.Markup("</a>");
        if (record.state != GuideState::Converted) {
            out.Markup(" <em>(");
            out.Markup(StateText(record.state));
            out.Markup(")</em>");
        }
        out.Markup("</td><td>");
        out.Text(entry.facts->firstTitle);
        out.Markup("</td><td>");
        out.Text(entry.facts->version);
        out.Markup("</td><td>");
        out.Text(entry.facts->database);
        out.Markup("</td></tr>\n");
    }
    if (!entries.empty())
        out.Markup("</table>\n");
    out.Markup("<p>");
    out.Number(entries.size());
    out.Markup(entries.size() == 1 ? " guide. " : " guides. ");
    out.Markup("<a href=\"report.html\">Report</a></p>\n");
    return End(out);
}

bool WriteReportPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries,
                     const std::vector<std::string>& notes, const std::vector<std::string>& renamed,
                     const OptionSet& options) {
    const SiteTotals totals = CountTotals(entries);
    PageOut out;
    if (!Begin(out, site, "report.html", "Report", options))
        return false;
    out.Markup("<h1>Report</h1>\n<table border=\"0\" cellpadding=\"2\" summary=\"Totals\">\n");
    const std::pair<const char*, std::size_t> rows[] = {
        {"Guides", totals.guides},       {"Converted", totals.converted},
        {"Not converted", totals.failed}, {"Left unfinished", totals.unfinished},
        {"Converted by this run", totals.convertedNow}, {"Pages", totals.pages},
        {"Warnings", totals.warnings},   {"Dead links", totals.deadLinks},
    };
    for (const auto& [label, count] : rows) {
        out.Markup("<tr><td>");
        out.Markup(label);
        out.Markup("</td><td align=\"right\">");
        out.Number(count);
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n<p><a href=\"index.html\">Index</a></p>\n");
    if (!renamed.empty()) {
        out.Markup("<h2>Renamed</h2>\n<ul>\n");
        for (const std::string& note : renamed) {
            out.Markup("<li>");
            out.Text(note);
            out.Markup("</li>\n");
        }
        out.Markup("</ul>\n");
    }
    if (!notes.empty()) {
        out.Markup("<h2>Left out</h2>\n<ul>\n");
        for (const std::string& note : notes) {
            out.Markup("<li>");
            out.Text(note);
            out.Markup("</li>\n");
        }
        out.Markup("</ul>\n");
    }
    for (const GuideEntry& entry : entries) {
        const GuideRecord& record = *entry.record;
        out.Markup("<h2>");
        out.Text(entry.source->sitePath);
        out.Markup("</h2>\n<p>");
        out.Markup(StateText(record.state));
        out.Markup(": ");
        out.Number(entry.pages);
        out.Markup(entry.pages == 1 ? " page, " : " pages, ");
        out.Number(static_cast<std::size_t>(record.warningCount));
        out.Markup(record.warningCount == 1 ? " warning, " : " warnings, ");
        out.Number(entry.deadLinks.size());
        out.Markup(entry.deadLinks.size() == 1 ? " dead link" : " dead links");
        out.Markup(entry.triedNow ? "." : " (kept from the last run).");
        out.Markup("<br>\nSource: ");
        out.Text(entry.source->sourcePath);
        out.Markup("</p>\n");
        if (!record.messages.empty()) {
            out.Markup("<pre>");
            out.Text(record.messages);
            out.Markup("</pre>\n");
        }
        if (!record.warnings.empty()) {
            out.Markup("<pre>");
            for (const std::string& warning : record.warnings) {
                out.Text(warning);
                out.Markup("\n");
            }
            if (static_cast<std::size_t>(record.warningCount) > record.warnings.size()) {
                out.Markup("... and ");
                out.Number(static_cast<std::size_t>(record.warningCount) - record.warnings.size());
                out.Markup(" more\n");
            }
            out.Markup("</pre>\n");
        }
        if (!entry.deadLinks.empty()) {
            out.Markup("<table border=\"0\" cellpadding=\"2\" summary=\"Dead links\">\n"
                       "<tr><th align=\"right\">Line</th><th align=\"left\">Target</th>"
                       "<th align=\"left\">Why</th></tr>\n");
            for (const DeadLink& dead : entry.deadLinks) {
                out.Markup("<tr><td align=\"right\">");
                out.Number(static_cast<std::size_t>(dead.line));
                out.Markup("</td><td>");
                out.Text(dead.target);
                out.Markup("</td><td>");
                out.Text(dead.reason);
                out.Markup("</td></tr>\n");
            }
            out.Markup("</table>\n");
        }
    }
    return End(out);
}

}  // namespace quirlin::site
