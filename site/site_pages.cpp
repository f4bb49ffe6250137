/*
 * Writes the site's own index.html and report.html, and the numbered report pages that a long
 * report is cut into. A page goes through a PageOut: Begin opens it and writes the head, the
 * section writers append to it, and End writes the foot and gives the page's verdict. The section
 * writers take the guide entries and skip a table that would have no rows, so a site without
 * trouble gets a short report. The part for each folder is first written into memory, because the
 * choice between one page and several must be made before report.html lists them. Paths in
 * messages pass through Shown, which takes off the folder names of the machine.
 */
#include "site/site_pages.h"

#include "engine/html_char.h"
#include "engine/page_head.h"
#include "engine/version.h"
#include "site/char_set_items.h"
#include "site/link_resolution.h"
#include "site/search_page.h"
#include "site/site_index.h"
#include "site/way_home.h"
#include "system/dos_files.h"
#include "system/file_replacing.h"
#include "system/file_tree.h"
#include "system/text_compare.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace quirlin::site {
namespace {

// Stops inside an open title element: Begin has to write the title and the closing tag straight
// after it, before anything else.
constexpr const char* kDocType =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
    "\"http://www.w3.org/TR/1998/REC-html40-19980424/loose.dtd\">\n"
    "<html>\n<head>\n<title>";

// Every write of a page goes through one of these, which remember the first
// failure, so the writer reads straight on and tests once at the end.
struct PageOut {
    sys::FileHandle file;
    sys::Replacement replacing;   // the page is written under a fresh name and renamed at its end
    // Starts true and can only drop to false. The helpers below test it first, so after one failed
    // write the rest of the page's writes are skipped and the failure is still there when the page
    // is ended.
    bool ok = true;
    // Which helper to call depends on where the string comes from. Markup passes HTML through as
    // it is, so it is for fixed text and for sections that are already built; names, messages and
    // targets go through Text, an href through Address, and the CSS and BODY options through
    // UserMarkup.
    void Markup(std::string_view text) { ok = ok && sys::FPuts(*file, text); }
    void Text(std::string_view text) { ok = ok && WriteHtmlText(*file, text); }
    void UserMarkup(std::string_view text) { ok = ok && WriteMarkupText(*file, text); }
    void Address(std::string_view text) { ok = ok && WriteGuideAddress(*file, text); }
    void Number(std::size_t n) { Markup(std::to_string(n)); }
};

// A link or a FIFO planted under the page's name is replaced, never written
// through or waited on; a reader never sees half a page.
bool Begin(PageOut& out, const sys::FileLock& folder, const char* name, const char* title, const OptionSet& options) {
    // A false result from Begin means that the page could not be opened and nothing was written,
    // so the callers leave without calling End.
    out.file = sys::BeginReplacing(&folder, name, out.replacing);
    if (!out.file)
        return false;
    out.Markup(kDocType);
    // Written as markup, without conversion, so a caller must pass a title that is valid HTML
    // already; the callers here pass fixed words.
    out.Markup(title);
    out.Markup("</title>\n<meta name=\"Generator\" content=\"");
    out.Markup(kProductName);
    out.Markup(" (");
    out.Markup(ProductPageAddress());
    out.Markup(")\">\n<meta http-equiv=\"Content-Type\" content=\"text/html\">\n");
    out.Markup(kViewportLine);
    // CSS and BODY are pointers that are null when the option was not given; the stylesheet line
    // or the body's attributes are then left out.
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
    // True says only that the page is open. A write of the head that failed is kept in out.ok and
    // comes to light in End.
    return true;
}

// Must be called once for each page that Begin opened. FinishReplacing is given out.ok along with
// the handle, so a failure anywhere in the page reaches the step that puts it in place, and its
// result is what the caller reports.
bool End(PageOut& out) {
    out.Markup("<hr>\n<address>Converted using <a href=\"");
    out.Markup(ProductPageAddress());
    out.Markup("\">");
    out.Markup(kProductName);
    out.Markup("</a></address>\n</body>\n</html>\n");
    return sys::FinishReplacing(out.file, out.replacing, out.ok);
}

// The words go out through Markup, so they must stay free of characters that HTML treats
// specially. A new state needs a case here, or its guides show an empty outcome.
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

// Each entry must have a record, which is read without a test. The comparisons and flags add 0 or
// 1. Warnings and dead links are counted in full, with those that a record or an entry no longer
// lists: 200 dead links listed and 30 left out count as 230.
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
        totals.deadLinks += entry.deadLinks.size() + entry.deadLinksLeftOut;
    }
    return totals;
}

bool WriteIndexPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const OptionSet& options,
                    const std::vector<ListedFile>& files) {
    PageOut out;
    if (!Begin(out, site, "index.html", "Guides", options))
        return false;
    // The search form and the body come back as finished HTML, so they go through Markup; Text
    // would show their tags as words.
    out.Markup(IndexSearchForm());
    out.Markup(IndexBody(entries, files));
    out.Markup("<p>");
    // Counts the guides alone. The other files listed in the index are not in this number.
    out.Number(entries.size());
    out.Markup(entries.size() == 1 ? " guide. " : " guides. ");
    out.Markup("<a href=\"report.html\">Report</a></p>\n");
    return End(out);
}

namespace {

const char* CauseText(DeadCause cause) {
    switch (cause) {
    case DeadCause::VolumeNotMapped:
        return "volume not mapped";
    case DeadCause::FileMissing:
        return "file missing from the sources";
    case DeadCause::NodeMissing:
        return "node missing in the guide";
    case DeadCause::Ambiguous:
        return "ambiguous";
    case DeadCause::NotMade:
        return "target not converted or not copied";
    }
    return "";
}

// The order of the rows in the table of causes. A cause that is missing here would still be
// counted by WriteCauses but would get no row.
constexpr DeadCause kCauses[] = {DeadCause::VolumeNotMapped, DeadCause::FileMissing, DeadCause::NodeMissing,
                                 DeadCause::Ambiguous, DeadCause::NotMade};

// A text with the folders of the machine taken off: paths from the source
// root (or the site) only.
std::string Shown(std::string_view text, const ReportInput& input) {
    // Each occurrence of a folder is erased, wherever it stands in the text, since one message can
    // name several files. With /work/src hidden, "/work/src/a/b.guide: no node" becomes
    // "a/b.guide: no node". The slash belongs to the prefix, so /work/src2 is left alone. The loop
    // ends because each erasure shortens the text.
    std::string shown(text);
    for (const std::string& folder : input.hiddenFolders) {
        const std::string prefix = folder == "/" ? folder : folder + "/";
        for (std::size_t at; (at = shown.find(prefix)) != std::string::npos;)
            shown.erase(at, prefix.size());
    }
    return shown;
}

// The volume of a link "Name:dir/file/node".
std::string_view VolumeOf(std::string_view target) { return target.substr(0, target.find(':')); }

// The two wordings carry their own spaces and punctuation. Only 1 takes the first, so zero reads
// as "0 warnings".
void Plural(PageOut& out, std::size_t n, const char* one, const char* many) {
    out.Number(n);
    out.Markup(n == 1 ? one : many);
}

// The kept guides are a subtraction of unsigned numbers: 40 converted with 12 by this run gives
// 28. It holds only while each entry marked convertedNow also has the state Converted; otherwise
// the result could wrap to a huge number.
void WriteTotals(PageOut& out, const SiteTotals& totals) {
    out.Markup("<table border=\"0\" cellpadding=\"2\" summary=\"Totals\">\n");
    const std::pair<const char*, std::size_t> rows[] = {
        {"Guides", totals.guides},
        {"Converted", totals.converted},
        {"Converted by this run", totals.convertedNow},
        {"Kept from the last run", totals.converted - totals.convertedNow},
        {"Not converted", totals.failed},
        {"Left unfinished", totals.unfinished},
        {"Pages", totals.pages},
        {"Warnings", totals.warnings},
        {"Dead links", totals.deadLinks},
    };
    for (const auto& [label, count] : rows) {
        out.Markup("<tr><td>");
        out.Markup(label);
        out.Markup("</td><td align=\"right\">");
        out.Number(count);
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n<p><a href=\"index.html\">Index</a></p>\n");
}

void WriteList(PageOut& out, const char* heading, const std::vector<std::string>& items, const ReportInput& input) {
    if (items.empty())
        return;
    out.Markup("<h2>");
    out.Markup(heading);
    out.Markup("</h2>\n<ul>\n");
    for (const std::string& item : items) {
        out.Markup("<li>");
        out.Text(Shown(item, input));
        out.Markup("</li>\n");
    }
    out.Markup("</ul>\n");
}

void WriteNotConverted(PageOut& out, const std::vector<GuideEntry>& entries, const ReportInput& input) {
    // Set at the first guide that was not converted, which also writes the heading and opens the
    // table. The same flag decides at the end whether there is a table to close.
    bool any = false;
    for (const GuideEntry& entry : entries) {
        if (entry.record->state == GuideState::Converted)
            continue;
        if (!any)
            out.Markup("<h2>Not converted</h2>\n<table border=\"0\" cellpadding=\"2\" summary=\"Guides not "
                       "converted\">\n<tr><th align=\"left\">Guide</th><th align=\"left\">Outcome</th>"
                       "<th align=\"left\">Where</th><th align=\"left\">Message</th></tr>\n");
        any = true;
        out.Markup("<tr valign=\"top\"><td>");
        out.Text(entry.source->sitePath);
        out.Markup("</td><td>");
        out.Markup(StateText(entry.record->state));
        out.Markup("</td><td>");
        out.Text(entry.stoppedAt);
        out.Markup("</td><td><pre>");
        out.Text(Shown(entry.record->messages, input));
        out.Markup("</pre></td></tr>\n");
    }
    if (any)
        out.Markup("</table>\n");
}

void WriteCauses(PageOut& out, const std::vector<GuideEntry>& entries, const ReportInput& input) {
    // A map entry exists only for a cause that was met, so an empty map means no dead links and no
    // section at all.
    std::map<DeadCause, std::pair<std::size_t, std::size_t>> byCause;   // links, guides
    // Volume name (as written first) -> links, guides; names compared without regard to case.
    std::map<std::string, std::pair<std::string, std::pair<std::size_t, std::size_t>>> volumes;
    for (const GuideEntry& entry : entries) {
        // These two start afresh for each guide, so that the Guides column counts a guide once
        // however many links it has. Three missing files in one guide add 3 to the links and 1 to
        // the guides.
        std::map<DeadCause, bool> seen;
        std::map<std::string, bool> seenVolume;
        // Links left out of the list are known only by number, and they are all links to missing
        // nodes. Marking the cause as seen keeps the listed links of the same guide from counting
        // it again: 30 left out and 200 listed give 230 links in 1 guide.
        if (entry.deadLinksLeftOut > 0) {
            auto& cause = byCause[DeadCause::NodeMissing];
            cause.first += entry.deadLinksLeftOut;
            seen[DeadCause::NodeMissing] = true;
            ++cause.second;
        }
        for (const DeadLink& dead : entry.deadLinks) {
            auto& cause = byCause[dead.cause];
            ++cause.first;
            if (!seen[dead.cause]) {
                seen[dead.cause] = true;
                ++cause.second;
            }
            // Two files as near for an unmapped volume are its dead links too.
            const bool throughVolume = dead.target.find(':') < dead.target.find('/');
            // A target counts as going through a volume when its colon comes before its first
            // slash. A character that is not found gives npos, the largest value, so "Work:main"
            // passes and "dir/main" does not. Links with another cause stay out of the volume
            // table.
            if (dead.cause != DeadCause::VolumeNotMapped && !(dead.cause == DeadCause::Ambiguous && throughVolume))
                continue;
            // The lower-case name is only the key; the spelling met first is the one shown.
            // "Work:" and "WORK:" thus share a row.
            std::string key(VolumeOf(dead.target));
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            auto& volume = volumes[key];
            if (volume.first.empty())
                volume.first = std::string(VolumeOf(dead.target));
            ++volume.second.first;
            if (!seenVolume[key]) {
                seenVolume[key] = true;
                ++volume.second.second;
            }
        }
    }
    if (byCause.empty())
        return;
    out.Markup("<h2>Dead links by cause</h2>\n<table border=\"0\" cellpadding=\"2\" summary=\"Dead links by cause\">\n"
               "<tr><th align=\"left\">Cause</th><th align=\"right\">Links</th><th align=\"right\">Guides</th></tr>\n");
    for (DeadCause cause : kCauses) {
        const auto found = byCause.find(cause);
        if (found == byCause.end())
            continue;
        out.Markup("<tr><td>");
        out.Markup(CauseText(cause));
        out.Markup("</td><td align=\"right\">");
        out.Number(found->second.first);
        out.Markup("</td><td align=\"right\">");
        out.Number(found->second.second);
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n");
    if (volumes.empty())
        return;
    // The volumes that would mend the most links first.
    std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> order;
    for (auto& [key, volume] : volumes)
        order.push_back(volume);
    // The entries arrive in the order of their lower-case names, and the stable sort keeps that
    // order between volumes with the same number of links, so the table does not change from run
    // to run without cause.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    // An item is offered only where trying it on every link through the
    // volume left fewer dead links; its folder is shown from the source folder.
    out.Markup("<h3>Volumes that no VOLUME item maps</h3>\n<table border=\"0\" cellpadding=\"2\" summary=\"Volumes "
               "not mapped\">\n<tr><th align=\"left\">Volume</th><th align=\"right\">Dead links</th>"
               "<th align=\"right\">Guides</th><th align=\"left\">The item that would mend links</th></tr>\n");
    for (const auto& [name, counts] : order) {
        out.Markup("<tr><td>");
        out.Text(name + ":");
        out.Markup("</td><td align=\"right\">");
        out.Number(counts.first);
        out.Markup("</td><td align=\"right\">");
        out.Number(counts.second);
        out.Markup("</td><td>");
        const VolumeAdvice* advice = nullptr;
        for (const VolumeAdvice& offered : input.advice)
            if (sys::EqualsIgnoringCase(offered.volume, name))
                advice = &offered;
        // There are three outcomes: no advice for the volume, advice with an empty folder, which
        // means that folders were tried and none helped, and advice with a folder to offer.
        if (!advice) {
            out.Markup("none: no folder of the package holds what its links name");
        } else if (advice->folder.empty()) {
            out.Markup("none: each folder tried leaves as many dead links or more");
        } else {
            std::string folder = Shown(advice->folder + "/", input);
            folder.pop_back();
            out.Markup("<code>VOLUME ");
            out.Text(name + ":" + (folder.empty() ? std::string(".") : folder));
            out.Markup("</code> mends ");
            Plural(out, advice->mends, " link", " links");
        }
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n");
}

void WriteWarningKinds(PageOut& out, const std::vector<GuideEntry>& entries, const SiteTotals& totals) {
    std::map<std::string, std::pair<std::size_t, std::size_t>> kinds;   // times, guides
    // Counts the warnings that can be sorted by kind. It can be lower than the total, since a
    // guide's record need not hold all of its warnings, and the sentence above the table then says
    // so.
    std::size_t kept = 0;
    for (const GuideEntry& entry : entries) {
        std::map<std::string, bool> seen;
        for (const WarningGroup& group : entry.record->warningGroups) {
            const std::string kind = WarningGroupLabel(group);
            auto& counts = kinds[kind];
            ++counts.first;
            ++kept;
            if (!seen[kind]) {
                seen[kind] = true;
                ++counts.second;
            }
        }
    }
    if (kinds.empty())
        return;
    std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> order(kinds.begin(), kinds.end());
    // Most frequent first; kinds with equal counts stay in the alphabetical order that the map
    // gave them.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    out.Markup("<h2>Warnings by kind</h2>\n");
    if (kept < totals.warnings) {
        out.Markup("<p>Of the ");
        out.Number(totals.warnings);
        out.Markup(" warnings, the first of each guide are kept: ");
        out.Number(kept);
        out.Markup(".</p>\n");
    }
    out.Markup("<table border=\"0\" cellpadding=\"2\" summary=\"Warnings by kind\">\n<tr><th align=\"left\">Warning"
               "</th><th align=\"right\">Times</th><th align=\"right\">Guides</th></tr>\n");
    for (const auto& [kind, counts] : order) {
        out.Markup("<tr><td>");
        out.Text(kind);
        out.Markup("</td><td align=\"right\">");
        out.Number(counts.first);
        out.Markup("</td><td align=\"right\">");
        out.Number(counts.second);
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n");
}

// One guide: its outcome, its messages and warnings, and its dead links by
// cause, each linked to the page it is on. `up` leads from the page written
// to the site's top.
void WriteGuide(PageOut& out, const GuideEntry& entry, const ReportInput& input, const std::string& up) {
    const GuideRecord& record = *entry.record;
    out.Markup("<h3>");
    out.Text(entry.source->sitePath);
    out.Markup("</h3>\n<p>");
    out.Markup(StateText(record.state));
    out.Markup(": ");
    Plural(out, entry.pages, " page, ", " pages, ");
    Plural(out, static_cast<std::size_t>(record.warningCount), " warning, ", " warnings, ");
    Plural(out, entry.deadLinks.size() + entry.deadLinksLeftOut, " dead link", " dead links");
    // A guide that this run did not try shows the outcome of an earlier run, and the line says so.
    // The test is on triedNow rather than convertedNow, so a guide that failed just now is not
    // called kept.
    out.Markup(entry.triedNow ? "." : " (kept from the last run).");
    out.Markup(CharSetNote(record));
    out.Markup("</p>\n");
    if (!record.messages.empty()) {
        out.Markup("<pre>");
        out.Text(Shown(record.messages, input));
        out.Markup("</pre>\n");
    }
    if (!record.warnings.empty()) {
        out.Markup("<pre>");
        for (const std::string& warning : record.warnings) {
            out.Text(warning);
            out.Markup("\n");
        }
        // The test comes before the subtraction because the numbers are unsigned. With 120
        // warnings of which 100 are held, the line reads "... and 20 more".
        if (static_cast<std::size_t>(record.warningCount) > record.warnings.size()) {
            out.Markup("... and ");
            out.Number(static_cast<std::size_t>(record.warningCount) - record.warnings.size());
            out.Markup(" more\n");
        }
        out.Markup("</pre>\n");
    }
    if (entry.deadLinks.empty())
        return;
    // Pointers are sorted instead of the links, since the entries are const and belong to the
    // caller. Within a cause the links go by line, so those with an unknown line, 0, come first,
    // and equal ones keep their order.
    std::vector<const DeadLink*> links;
    for (const DeadLink& dead : entry.deadLinks)
        links.push_back(&dead);
    std::stable_sort(links.begin(), links.end(), [](const DeadLink* a, const DeadLink* b) {
        return a->cause != b->cause ? a->cause < b->cause : a->line < b->line;
    });
    out.Markup("<table border=\"0\" cellpadding=\"2\" summary=\"Dead links\">\n"
               "<tr><th align=\"left\">Cause</th><th align=\"left\">Page</th><th align=\"right\">Line</th>"
               "<th align=\"left\">Target</th><th align=\"left\">Why</th></tr>\n");
    for (const DeadLink* dead : links) {
        out.Markup("<tr><td>");
        out.Markup(CauseText(dead->cause));
        out.Markup("</td><td>");
        // Without a known page there is nothing to link to, so the cell stays empty. In the same
        // way a line of 0 is left blank below rather than shown as a number.
        if (!dead->page.empty()) {
            out.Markup("<a href=\"");
            // The page's name is relative to the guide's folder, so the guide's place in the site
            // goes before it. Both callers pass an empty `up`, as the report's pages lie at the
            // site's top.
            out.Address(up + RelativeHref("", entry.source->sitePath + "/" + std::string(dead->page)));
            out.Markup("\">");
            out.Text(dead->page);
            out.Markup("</a>");
        }
        out.Markup("</td><td align=\"right\">");
        if (dead->line > 0)
            out.Number(static_cast<std::size_t>(dead->line));
        out.Markup("</td><td>");
        out.Text(dead->target);
        out.Markup("</td><td>");
        out.Text(Shown(dead->reason, input));
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n");
    if (entry.deadLinksLeftOut > 0) {
        out.Markup("<p>... and ");
        out.Number(entry.deadLinksLeftOut);
        out.Markup(" more links to nodes the guide lacks.</p>\n");
    }
}

// The guides of one top folder: those not converted, then those with dead
// links, then the others.
void WriteFolderPart(PageOut& out, const std::vector<const GuideEntry*>& guides, const std::string& folder,
                     const ReportInput& input, const std::string& up) {
    out.Markup("<h2>");
    out.Text(folder.empty() ? std::string("/") : folder + "/");
    out.Markup("</h2>\n");
    // Walks the same list three times and writes one rank in each pass, so the guides of a rank
    // keep their order and no sorted copy is needed.
    for (int pass = 0; pass < 3; ++pass)
        for (const GuideEntry* entry : guides) {
            const int rank = entry->record->state != GuideState::Converted ? 0 : !entry->deadLinks.empty() ? 1 : 2;
            if (rank == pass)
                WriteGuide(out, *entry, input, up);
        }
}

// The parts of the report: the folders below the one that every guide shares
// (an archive is often one folder at its top), in the order of the guides.
void SortIntoFolders(const std::vector<GuideEntry>& entries, std::vector<std::string>& folders,
                     std::map<std::string, std::vector<const GuideEntry*>>& byFolder) {
    // The parts are the folders below the one that every guide shares (an
    // archive is often one folder at its top).
    std::string common;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // The slash at the end lets whole folder names be compared, and turns a guide at the
        // site's top into "/".
        const std::string folder = FolderOf(entries[k].source->sitePath) + "/";
        if (k == 0) {
            common = folder;
            continue;
        }
        std::size_t same = 0;
        while (same < common.size() && same < folder.size() && common[same] == folder[same])
            ++same;
        // Back to the last "/" they share: whole folder names only.
        const std::size_t cut = same == 0 ? std::string::npos : common.rfind('/', same - 1);
        // "Dev/Docs/" and "Dev/Doors/" agree for six characters, "Dev/Do", and are cut back to
        // "Dev/". Where nothing agrees the prefix becomes empty and stays so for the guides that
        // follow. The test for zero also keeps `same - 1` from wrapping.
        common.resize(cut == std::string::npos ? 0 : cut + 1);
    }
    // Left when all the guides lie at the site's top. Their places hold no leading slash, so the
    // prefix has to be empty for the search below.
    if (common == "/")
        common.clear();
    for (const GuideEntry& entry : entries) {
        const std::string& place = entry.source->sitePath;
        // Looks for the end of the first folder name below the shared prefix. With "Dev/" shared,
        // "Dev/Docs/x/a.guide" falls under "Dev/Docs", while "Dev/a.guide" has no further slash
        // and falls under "Dev" itself. With nothing shared, a guide at the top gets the empty
        // name, which is shown as "/".
        const std::size_t slash = place.find('/', common.size());
        const std::string folder = slash == std::string::npos ? common.substr(0, common.size() ? common.size() - 1 : 0)
                                                              : place.substr(0, slash);
        // The map is ordered by name, so the vector beside it keeps the order in which the folders
        // were first met. The map holds pointers into `entries`, which must not change while they
        // are in use.
        if (!byFolder.count(folder))
            folders.push_back(folder);
        byFolder[folder].push_back(&entry);
    }
}

}  // namespace

bool WriteReportPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const ReportInput& input,
                     const OptionSet& options) {
    const SiteTotals totals = CountTotals(entries);
    // The guides by top folder, each part written into memory first: whether
    // the report is cut into pages depends on its size.
    std::vector<std::string> folders;
    std::map<std::string, std::vector<const GuideEntry*>> byFolder;
    SortIntoFolders(entries, folders, byFolder);
    // Sized once, before any part is opened, so that the string a memory file writes to does not
    // move.
    std::vector<std::string> parts(folders.size());
    std::size_t size = 0;
    for (std::size_t k = 0; k < folders.size(); ++k) {
        PageOut part;
        part.file = sys::OpenMemory(parts[k]);
        WriteFolderPart(part, byFolder[folders[k]], folders[k], input, "");
        // The part is closed before its size is read. A failure here returns before report.html is
        // begun, so the earlier report is left as it was.
        if (!sys::Close(part.file) || !part.ok)
            return false;
        size += parts[k].size();
    }
    const bool cut = size > input.pageLimit;

    PageOut out;
    if (!Begin(out, site, "report.html", "Report", options))
        return false;
    out.Markup("<h1>Report</h1>\n");
    WriteTotals(out, totals);
    WriteList(out, "Renamed", input.renamed, input);
    WriteList(out, "Left out", input.notes, input);
    WriteNotConverted(out, entries, input);
    WriteCauses(out, entries, input);
    out.Markup(Shown(FoundVolumesSection(input.volumes), input));
    WriteWarningKinds(out, entries, totals);
    out.Markup(CharSetsSection(entries));
    // The parts are finished HTML, with their text converted when they were written into memory,
    // so they are copied through Markup.
    if (!cut) {
        for (const std::string& part : parts)
            out.Markup(part);
    } else {
        out.Markup("<h2>Guides</h2>\n<ul>\n");
        for (std::size_t k = 0; k < folders.size(); ++k) {
            out.Markup("<li><a href=\"report-");
            // The number is the folder's position plus 1. The loop that writes the pages builds
            // the same name, and the two must stay in step or the links lead to the wrong folder.
            out.Number(k + 1);
            out.Markup(".html\">");
            out.Text(folders[k].empty() ? std::string("/") : folders[k] + "/");
            out.Markup("</a> (");
            Plural(out, byFolder[folders[k]].size(), " guide)", " guides)");
            out.Markup("</li>\n");
        }
        out.Markup("</ul>\n");
    }
    bool ok = End(out);
    // The parts a longer report of an earlier run left go.
    for (std::size_t k = cut ? folders.size() + 1 : 1;; ++k) {
        const std::string name = "report-" + std::to_string(k) + ".html";
        if (!sys::StampBeneath(site, name) || !sys::RemoveBeneath(site, name))
            break;
    }
    if (!cut)
        return ok;
    // Writes each folder again, this time straight into its page; the copy in memory served only
    // to measure it. A page that cannot be opened makes the result false, but the remaining pages
    // are still written.
    for (std::size_t k = 0; k < folders.size(); ++k) {
        parts[k].clear();
        PageOut page;
        const std::string name = "report-" + std::to_string(k + 1) + ".html";
        if (!Begin(page, site, name.c_str(), "Report", options)) {
            ok = false;
            continue;
        }
        page.Markup("<h1>Report</h1>\n<p><a href=\"report.html\">The whole report</a></p>\n");
        WriteFolderPart(page, byFolder[folders[k]], folders[k], input, "");
        // End stands first so that it runs even when an earlier page has failed; the other way
        // round, the short circuit would leave this page unfinished.
        ok = End(page) && ok;
    }
    return ok;
}

}  // namespace quirlin::site
