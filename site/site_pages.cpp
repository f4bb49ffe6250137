#include "site/site_pages.h"

#include "engine/html_char.h"
#include "engine/page_head.h"
#include "site/link_resolution.h"
#include "site/search_page.h"
#include "site/site_index.h"
#include "site/way_home.h"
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
    bool ok = true;
    void Markup(std::string_view text) { ok = ok && sys::FPuts(*file, text); }
    void Text(std::string_view text) { ok = ok && WriteHtmlText(*file, text); }
    void UserMarkup(std::string_view text) { ok = ok && WriteMarkupText(*file, text); }
    void Address(std::string_view text) { ok = ok && WriteGuideAddress(*file, text); }
    void Number(std::size_t n) { Markup(std::to_string(n)); }
};

bool Begin(PageOut& out, const std::string& path, const char* title, const OptionSet& options) {
    out.file = sys::Open(path.c_str(), sys::MODE_NEWFILE);
    if (!out.file)
        return false;
    out.Markup(kDocType);
    out.Markup(title);
    out.Markup("</title>\n<meta name=\"Generator\" content=\"Quirlin 3.7 (");
    out.Markup(ProductPageAddress());
    out.Markup(")\">\n<meta http-equiv=\"Content-Type\" content=\"text/html\">\n");
    out.Markup(kViewportLine);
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
    return sys::Close(out.file) && out.ok;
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

bool WriteIndexPage(const std::string& path, const std::vector<GuideEntry>& entries, const OptionSet& options) {
    PageOut out;
    if (!Begin(out, path, "Guides", options))
        return false;
    out.Markup(IndexSearchForm());
    out.Markup(IndexBody(entries));
    out.Markup("<p>");
    out.Number(entries.size());
    out.Markup(entries.size() == 1 ? " guide. " : " guides. ");
    out.Markup("<a href=\"report.html\">Report</a></p>\n");
    return End(out);
}

bool WriteReportPage(const std::string& path, const std::vector<GuideEntry>& entries,
                     const std::vector<std::string>& notes, const OptionSet& options,
                     const std::vector<FoundVolume>& volumes) {
    const SiteTotals totals = CountTotals(entries);
    PageOut out;
    if (!Begin(out, path, "Report", options))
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
    if (!notes.empty()) {
        out.Markup("<h2>Left out</h2>\n<ul>\n");
        for (const std::string& note : notes) {
            out.Markup("<li>");
            out.Text(note);
            out.Markup("</li>\n");
        }
        out.Markup("</ul>\n");
    }
    out.Markup(FoundVolumesSection(volumes));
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
        out.Markup(entry.convertedNow ? "." : " (kept from the last run).");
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
