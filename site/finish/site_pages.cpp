/*
 * Writes the site's index.html and report.html, and the numbered report pages that take the guides
 * when one page can't hold them. Each page goes through a PageOut: Begin opens the replacement and
 * writes the head, the helpers add markup in reading order, and End writes the foot and turns the
 * remembered ok into the result. For the report the entries are sorted into folders and cut into
 * slices before anything is written, since the number of pages decides whether report.html holds
 * the guides or links to them. Slices and sorted lists keep pointers into the entries and folders,
 * so both must stay unchanged until the last page is done.
 */
#include "site/site_pages.h"

#include "engine/html_char.h"
#include "engine/page_head.h"
#include "engine/version.h"
#include "site/char_set_items.h"
#include "site/link_resolution.h"
#include "site/report_sections.h"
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
#include <set>

namespace quirlin::site {
namespace {

// Every write of a page goes through one of these, which remember the first
// failure, so the writer reads straight on and tests once at the end.
struct PageOut {
    sys::FileHandle file;
    sys::Replacement replacing;   // the page is written under a fresh name and renamed at its end
    bool ok = true;
    // Once ok is false the && skips the call, so nothing more reaches the file after a failed
    // write. Markup puts its text out unchanged: names and messages that come from the guides
    // belong in Text.
    void Markup(std::string_view text) { ok = ok && sys::FPuts(*file, text); }
    void Text(std::string_view text) { ok = ok && WriteHtmlText(*file, text); }
    void UserMarkup(std::string_view text) { ok = ok && WriteMarkupText(*file, text); }
    void Address(std::string_view text) { ok = ok && WriteGuideAddress(*file, text); }
    void Number(std::size_t n) { Markup(std::to_string(n)); }
};

// A link or a FIFO planted under the page's name is replaced, never written
// through or waited on; a reader never sees half a page.
bool Begin(PageOut& out, const sys::FileLock& folder, const char* name, const OwnPage& page,
           const OptionSet& options) {
    // On failure there is no file to write to, so the caller must return at once and not call End.
    out.file = sys::BeginReplacing(&folder, name, out.replacing);
    if (!out.file)
        return false;
    // A failed head does not make Begin return false; it is only noted in out.ok and comes out as
    // the result of End.
    out.Markup(OwnPageHead(page, options));
    return true;
}

// To be called once, last, and only after Begin returned true. FinishReplacing is handed out.ok,
// so it knows whether every write before it worked, and its answer is the result for the whole
// page.
bool End(PageOut& out) {
    out.Markup(OwnPageFoot());
    return sys::FinishReplacing(out.file, out.replacing, out.ok);
}

// The switch has no default, so a compiler can warn when a state is added without its text.
const char* StateText(GuideState state) {
    switch (state) {
    case GuideState::Converted:
        return "converted";
    case GuideState::Failed:
        return "not converted";
    case GuideState::Unfinished:
        return "left unfinished";
    }
    // Reached only by a value outside the cases. An empty text is returned and not null, because
    // callers pass the result on as a string_view, which can't be built from a null pointer.
    return "";
}

}  // namespace

// One pass over the entries. The state comparisons and flags are added as 0 or 1, so each guide
// adds to at most one of converted, failed and unfinished.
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
        // An entry lists only some of its dead links and carries the number of the others: 200
        // listed and 35 left out count as 235.
        totals.deadLinks += entry.deadLinks.size() + entry.deadLinksLeftOut;
    }
    return totals;
}

bool WriteIndexPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const OptionSet& options,
                    const std::vector<ListedFile>& files) {
    // Only exactly one takes the singular, so an empty site reads "0 guides". The text is digits
    // and a plain word, which is why it can go into the markup below as it is.
    const std::string count = std::to_string(entries.size()) + (entries.size() == 1 ? " guide" : " guides");
    PageOut out;
    if (!Begin(out, site, "index.html", {"Guides", "The " + count + " of this site by folder, and a search.", "", ""},
               options))
        return false;
    out.Markup("<nav class=\"own\" aria-label=\"Site\">\n");
    out.Markup(IndexSearchForm());
    out.Markup("</nav>\n<main class=\"own\">\n");
    out.Markup(IndexBody(entries, files));
    out.Markup("<p>" + count + ". <a href=\"report.html\">Report</a></p>\n</main>\n");
    return End(out);
}

namespace {

// Gives the same words for the table of causes and for the rows of single dead links. A new cause
// needs its text here and its place in kCauses.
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

// The missing files the report names with their counts; the rest are counted.
constexpr std::size_t kMissingFilesShown = 100;

// The causes in the order of their rows in the report. WriteCauses walks this list and not the map
// of counts, so the links of a cause missing here would be counted but not shown.
constexpr DeadCause kCauses[] = {DeadCause::VolumeNotMapped, DeadCause::FileMissing, DeadCause::NodeMissing,
                                 DeadCause::Ambiguous, DeadCause::NotMade};

// A text with the folders of the machine taken off: paths from the source
// root (or the site) only.
std::string Shown(std::string_view text, const ReportInput& input) {
    std::string shown(text);
    for (const std::string& folder : input.hiddenFolders) {
        // The slash at the end keeps the match to whole folder names: "/src" takes "/src/" off
        // "/src/a.guide" but leaves "/src2/a.guide" alone. The root already ends in its slash and
        // gets no second one.
        const std::string prefix = folder == "/" ? folder : folder + "/";
        // Takes off every occurrence, not just one at the start, since a message can name several
        // paths. The prefix is at least one character long, so each round shortens the text and
        // the loop ends.
        for (std::size_t at; (at = shown.find(prefix)) != std::string::npos;)
            shown.erase(at, prefix.size());
    }
    return shown;
}

// The volume of a link "Name:dir/file/node".
std::string_view VolumeOf(std::string_view target) { return target.substr(0, target.find(':')); }

// Both words bring their own space and punctuation and may hold markup: 1 with " page, " gives "1
// page, ", and 0 takes the plural.
void Plural(PageOut& out, std::size_t n, const char* one, const char* many) {
    out.Number(n);
    out.Markup(n == 1 ? one : many);
}

void WriteTotals(PageOut& out, const SiteTotals& totals) {
    out.Markup("<table>\n");
    // The row of kept guides is an unsigned difference. It relies on every guide with convertedNow
    // set also being in the state Converted; otherwise it could wrap round to a huge number.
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
        out.Markup("</td><td class=\"n\">");
        out.Number(count);
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n");
}

// Writes nothing for an empty list, not even the heading, so callers need no test of their own.
void WriteList(PageOut& out, const char* heading, const std::vector<std::string>& items, const ReportInput& input) {
    if (items.empty())
        return;
    out.Markup("<h2>");
    out.Markup(heading);
    out.Markup("</h2>\n<ul>\n");
    for (const std::string& item : items) {
        out.Markup("<li>");
        // The folders are taken off the raw text first, and only the result is written as text.
        out.Text(Shown(item, input));
        out.Markup("</li>\n");
    }
    out.Markup("</ul>\n");
}

void WriteNotConverted(PageOut& out, const std::vector<GuideEntry>& entries, const ReportInput& input) {
    bool any = false;
    for (const GuideEntry& entry : entries) {
        if (entry.record->state == GuideState::Converted)
            continue;
        // The heading and the table's start wait for the first guide that is not converted, so a
        // run without failures leaves no empty table. The same flag decides at the end whether
        // there is a table to close.
        if (!any)
            out.Markup("<h2>Not converted</h2>\n<table>\n<tr><th>Guide</th><th>Outcome</th>"
                       "<th>Where</th><th>Message</th></tr>\n");
        any = true;
        out.Markup("<tr><td>");
        out.Text(entry.source->sitePath);
        out.Markup("</td><td>");
        out.Markup(StateText(entry.record->state));
        out.Markup("</td><td>");
        out.Text(entry.stoppedAt);
        // ScrollingTextStart opens the element that the "</pre>" below closes. Its label is put
        // together as markup, so the guide's name goes through HtmlText first.
        out.Markup("</td><td>" +
                   ScrollingTextStart("Why " + HtmlText(entry.source->sitePath) + " was not converted"));
        out.Text(Shown(entry.record->messages, input));
        out.Markup("</pre></td></tr>\n");
    }
    if (any)
        out.Markup("</table>\n");
}

using LinksAndGuides = std::pair<std::size_t, std::size_t>;
// Lowered volume name -> the name as written first, its dead links and guides.
using DeadByVolume = std::map<std::string, std::pair<std::string, LinksAndGuides>>;

// The dead links of every guide counted by cause, and those through volumes
// no item maps by volume.
void CountCauses(const std::vector<GuideEntry>& entries, std::map<DeadCause, LinksAndGuides>& byCause,
                 DeadByVolume& volumes) {
    for (const GuideEntry& entry : entries) {
        // Both maps begin empty for each guide: they make a guide count once per cause and once
        // per volume, however many of its links are dead.
        std::map<DeadCause, bool> seen;
        std::map<std::string, bool> seenVolume;
        // The links left out of the list are all counted as missing nodes. Marking the cause as
        // seen here keeps the loop below from counting the guide again: 40 left out and 3 listed
        // add 43 links but one guide.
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
            // Of the ambiguous links only those with a colon before the first slash go on:
            // "Work:a/b" does, "a/b" does not. A colon that is absent gives npos, the largest
            // value, so the comparison is false.
            if (dead.cause != DeadCause::VolumeNotMapped && !(dead.cause == DeadCause::Ambiguous && throughVolume))
                continue;
            // A target without a colon is taken whole, because substr then runs to its end.
            std::string key(VolumeOf(dead.target));
            // Lowering the key makes "Work:" and "WORK:" one volume. The cast to unsigned char is
            // needed since tolower is undefined for negative values, which letters beyond ASCII
            // can have in a plain char.
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            auto& volume = volumes[key];
            // The first spelling met is kept for the report; later ones only add to the counts.
            if (volume.first.empty())
                volume.first = std::string(VolumeOf(dead.target));
            ++volume.second.first;
            if (!seenVolume[key]) {
                seenVolume[key] = true;
                ++volume.second.second;
            }
        }
    }
}

// The item the report offers for a volume, or why it offers none.
void WriteVolumeAdvice(PageOut& out, const std::string& name, const ReportInput& input) {
    // The search does not stop at a match, so if two offers name the same volume the last one is
    // used. Having no offer at all and having an offer with an empty folder are different answers,
    // each with its own text below.
    const VolumeAdvice* advice = nullptr;
    for (const VolumeAdvice& offered : input.advice)
        if (sys::EqualsIgnoringCase(offered.volume, name))
            advice = &offered;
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
}

void WriteUnmappedVolumes(PageOut& out, const DeadByVolume& volumes, const ReportInput& input) {
    // The volumes that would mend the most links first.
    std::vector<std::pair<std::string, LinksAndGuides>> order;
    // The lowered key is dropped here; the rows show the name as it was first written.
    for (auto& [key, volume] : volumes)
        order.push_back(volume);
    // The map gave the volumes in the order of their lowered names, and a stable sort keeps that
    // order among equal counts, so the same input gives the same page.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    // An item is offered only where trying it on every link through the
    // volume left fewer dead links; its folder is shown from the source folder.
    out.Markup("<h3>Volumes that no VOLUME item maps</h3>\n<table>\n<tr><th>Volume</th><th class=\"n\">Dead links</th>"
               "<th class=\"n\">Guides</th><th>The item that would mend links</th></tr>\n");
    for (const auto& [name, counts] : order) {
        out.Markup("<tr><td>");
        out.Text(name + ":");
        out.Markup("</td><td class=\"n\">");
        out.Number(counts.first);
        out.Markup("</td><td class=\"n\">");
        out.Number(counts.second);
        out.Markup("</td><td>");
        WriteVolumeAdvice(out, name, input);
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n");
}

void WriteCauses(PageOut& out, const std::vector<GuideEntry>& entries, const ReportInput& input) {
    std::map<DeadCause, LinksAndGuides> byCause;
    DeadByVolume volumes;
    CountCauses(entries, byCause, volumes);
    // No dead links means no section. The volumes are then empty too, since a volume is only
    // entered along with a cause.
    if (byCause.empty())
        return;
    out.Markup("<h2>Dead links by cause</h2>\n<table>\n"
               "<tr><th>Cause</th><th class=\"n\">Links</th><th class=\"n\">Guides</th></tr>\n");
    for (DeadCause cause : kCauses) {
        // Looks up with find and not with [], so a cause without links gets no row and no entry.
        const auto found = byCause.find(cause);
        if (found == byCause.end())
            continue;
        out.Markup("<tr><td>");
        out.Markup(CauseText(cause));
        out.Markup("</td><td class=\"n\">");
        out.Number(found->second.first);
        out.Markup("</td><td class=\"n\">");
        out.Number(found->second.second);
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n");
    if (!volumes.empty())
        WriteUnmappedVolumes(out, volumes, input);
}

// The file a dead link of a missing file names: its target without the node.
std::string_view MissingFileOf(const DeadLink& dead) {
    const std::size_t slash = dead.target.rfind('/');
    return dead.line > 0 && slash != std::string_view::npos ? dead.target.substr(0, slash) : dead.target;
}

// The files missing from the sources that most links name, each with its
// links and guides; names compared without regard to case.
void WriteMissingFiles(PageOut& out, const std::vector<GuideEntry>& entries) {
    struct Counts {
        std::string name;   // as written first
        std::size_t links = 0, guides = 0;
    };
    std::map<std::string, Counts> files;
    for (const GuideEntry& entry : entries) {
        // The names this guide has already counted for; a new set for each guide.
        std::set<std::string> seen;
        for (const DeadLink& dead : entry.deadLinks) {
            if (dead.cause != DeadCause::FileMissing)
                continue;
            const std::string_view name = MissingFileOf(dead);
            std::string key(name);
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            Counts& counts = files[key];
            if (counts.name.empty())
                counts.name = std::string(name);
            ++counts.links;
            // The second part of what insert returns is true only when the key is new, so a guide
            // with five links to one missing file adds 5 to links and 1 to guides.
            counts.guides += seen.insert(key).second;
        }
    }
    if (files.empty())
        return;
    // Pointers to the map's own values, which stay valid because the map is not changed after this
    // point.
    std::vector<const Counts*> order;
    for (const auto& [key, counts] : files)
        order.push_back(&counts);
    // Files named by equally many links stay in the order of their lowered names.
    std::stable_sort(order.begin(), order.end(), [](const Counts* a, const Counts* b) { return a->links > b->links; });
    out.Markup("<h3>Missing files</h3>\n<table>\n<tr><th>File</th><th class=\"n\">Links</th>"
               "<th class=\"n\">Guides</th></tr>\n");
    for (std::size_t k = 0; k < order.size() && k < kMissingFilesShown; ++k) {
        out.Markup("<tr><td>");
        out.Text(order[k]->name);
        out.Markup("</td><td class=\"n\">");
        out.Number(order[k]->links);
        out.Markup("</td><td class=\"n\">");
        out.Number(order[k]->guides);
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n");
    // With 130 missing files the table shows 100 and this line says 30 more. The promise that each
    // has as many links or fewer holds because the list was sorted by links before it was cut.
    if (order.size() > kMissingFilesShown) {
        out.Markup("<p>... and ");
        Plural(out, order.size() - kMissingFilesShown, " more file, each named by as many links or fewer.</p>\n",
               " more files, each named by as many links or fewer.</p>\n");
    }
}

void WriteWarningKinds(PageOut& out, const std::vector<GuideEntry>& entries, const SiteTotals& totals) {
    std::map<std::string, std::pair<std::size_t, std::size_t>> kinds;   // times, guides
    std::size_t kept = 0;
    for (const GuideEntry& entry : entries) {
        std::map<std::string, bool> seen;
        for (const WarningGroup& group : entry.record->warningGroups) {
            const std::string kind = WarningGroupLabel(group);
            auto& counts = kinds[kind];
            // Each kept group adds one to its kind, and kept adds up all kinds, so the "Times"
            // column sums to kept.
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
    // The map is copied into a vector because it can only be ordered by kind; the counts decide
    // the order here, and equal counts stay sorted by kind.
    std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> order(kinds.begin(), kinds.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    out.Markup("<h2>Warnings by kind</h2>\n");
    // totals.warnings counts every warning, the groups only those a record kept. The sentence
    // explains why the column adds up to less, such as 120 out of 250, and is left out when
    // nothing is missing.
    if (kept < totals.warnings) {
        out.Markup("<p>Of the ");
        out.Number(totals.warnings);
        out.Markup(" warnings, the first of each guide are kept: ");
        out.Number(kept);
        out.Markup(".</p>\n");
    }
    out.Markup("<table>\n<tr><th>Warning"
               "</th><th class=\"n\">Times</th><th class=\"n\">Guides</th></tr>\n");
    for (const auto& [kind, counts] : order) {
        out.Markup("<tr><td>");
        out.Text(kind);
        out.Markup("</td><td class=\"n\">");
        out.Number(counts.first);
        out.Markup("</td><td class=\"n\">");
        out.Number(counts.second);
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n");
}

// The rows of a guide's heading: its line, each warning kept, its messages.
std::size_t HeadRows(const GuideEntry& entry) {
    // CutIntoPages measures a heading with this, so it must follow what WriteGuideHead writes. The
    // messages count as one row whatever their length: three warnings and a message make 1 + 3 + 1
    // = 5.
    return 1 + entry.record->warnings.size() + !entry.record->messages.empty();
}

// One guide: its outcome, its messages and warnings.
void WriteGuideHead(PageOut& out, const GuideEntry& entry, const ReportInput& input) {
    const GuideRecord& record = *entry.record;
    out.Markup("<h3>");
    out.Text(entry.source->sitePath);
    out.Markup("</h3>\n<p>");
    out.Markup(StateText(record.state));
    out.Markup(": ");
    Plural(out, entry.pages, " page, ", " pages, ");
    Plural(out, static_cast<std::size_t>(record.warningCount), " warning, ", " warnings, ");
    Plural(out, entry.deadLinks.size() + entry.deadLinksLeftOut, " dead link", " dead links");
    // An entry not tried in this run shows results carried over, and the text says so.
    out.Markup(entry.triedNow ? "." : " (kept from the last run).");
    out.Markup(CharSetNote(record));
    out.Markup("</p>\n");
    if (!record.messages.empty()) {
        out.Markup(ScrollingTextStart("Messages of " + HtmlText(entry.source->sitePath)));
        out.Text(Shown(record.messages, input));
        out.Markup("</pre>\n");
    }
    if (record.warnings.empty())
        return;
    out.Markup(ScrollingTextStart("Warnings of " + HtmlText(entry.source->sitePath)));
    for (const std::string& warning : record.warnings) {
        out.Text(warning);
        out.Markup("\n");
    }
    // warningCount is the full number and warnings the texts kept, so 60 counted and 50 kept end
    // with "... and 10 more". The test also keeps the unsigned difference from wrapping.
    if (static_cast<std::size_t>(record.warningCount) > record.warnings.size()) {
        out.Markup("... and ");
        out.Number(static_cast<std::size_t>(record.warningCount) - record.warnings.size());
        out.Markup(" more\n");
    }
    out.Markup("</pre>\n");
}

// A guide's dead links in the order the report lists them: by cause, then line.
std::vector<const DeadLink*> SortedDeadLinks(const GuideEntry& entry) {
    // Holds pointers into the entry's own list, so they last only as long as that list is
    // unchanged.
    std::vector<const DeadLink*> links;
    for (const DeadLink& dead : entry.deadLinks)
        links.push_back(&dead);
    // Causes compare by their order in the enum, not by kCauses. Links equal in cause and line
    // keep the order of the entry, so each call for the same guide gives the same list.
    std::stable_sort(links.begin(), links.end(), [](const DeadLink* a, const DeadLink* b) {
        return a->cause != b->cause ? a->cause < b->cause : a->line < b->line;
    });
    return links;
}

// Dead links of a guide, each linked to the page it is on; the pages of the
// report are all at the site's top.
void WriteDeadLinks(PageOut& out, const GuideEntry& entry, const std::vector<const DeadLink*>& links,
                    const ReportInput& input) {
    out.Markup("<table class=\"dead\">\n<tr><th>Cause</th><th>Page</th><th class=\"n\">Line</th><th>Target</th>"
               "<th>Why</th></tr>\n");
    for (const DeadLink* dead : links) {
        out.Markup("<tr><td>");
        out.Markup(CauseText(dead->cause));
        out.Markup("</td><td>");
        // A dead link that has no page gets an empty cell in place of a link.
        if (!dead->page.empty()) {
            out.Markup("<a href=\"");
            out.Address(RelativeHref("", entry.source->sitePath + "/" + std::string(dead->page)));
            out.Markup("\">");
            out.Text(dead->page);
            out.Markup("</a>");
        }
        out.Markup("</td><td class=\"n\">");
        if (dead->line > 0)
            out.Number(static_cast<std::size_t>(dead->line));
        out.Markup("</td><td>");
        out.Text(dead->target);
        out.Markup("</td><td>");
        out.Text(Shown(dead->reason, input));
        out.Markup("</td></tr>\n");
    }
    out.Markup("</table>\n");
}

// A part of a guide on one page of the report: its heading (or that it goes
// on from the page before), and some of its dead links.
struct GuideSlice {
    // Borrowed from the caller's entries; folder below is borrowed from the list of folders. A
    // slice owns neither.
    const GuideEntry* entry = nullptr;
    const std::string* folder = nullptr;
    bool head = true;
    // Positions in what SortedDeadLinks returns, with `to` just past the last one. Equal values
    // mean a slice without dead links, such as that of a guide that has none.
    std::size_t from = 0, to = 0;   // its dead links, sorted
};

void WriteSlice(PageOut& out, const GuideSlice& slice, const ReportInput& input) {
    const GuideEntry& entry = *slice.entry;
    if (slice.head) {
        WriteGuideHead(out, entry, input);
    } else {
        out.Markup("<h3>");
        out.Text(entry.source->sitePath);
        out.Markup(" (continued)</h3>\n");
    }
    // Sorted anew for every slice. The positions from and to fit only because the order comes out
    // the same each time, so on neighbouring pages no link is lost or shown twice.
    const std::vector<const DeadLink*> links = SortedDeadLinks(entry);
    if (slice.from < slice.to) {
        std::vector<const DeadLink*> shown(links.begin() + static_cast<std::ptrdiff_t>(slice.from),
                                           links.begin() + static_cast<std::ptrdiff_t>(slice.to));
        WriteDeadLinks(out, entry, shown, input);
    }
    // Only the guide's last slice reaches the end of its list, so the number left out is told
    // once, after the last link shown. It is also told when the list is empty.
    if (slice.to == links.size() && entry.deadLinksLeftOut > 0) {
        out.Markup("<p>... and ");
        out.Number(entry.deadLinksLeftOut);
        out.Markup(" more links to nodes the guide lacks.</p>\n");
    }
}

// The parts of the report: the folders below the one that every guide shares
// (an archive is often one folder at its top), in the order of the guides.
void SortIntoFolders(const std::vector<GuideEntry>& entries, std::vector<std::string>& folders,
                     std::map<std::string, std::vector<const GuideEntry*>>& byFolder) {
    std::string common;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // The added slash lets the comparison below end on whole names. For a guide at the top the
        // result is just "/" if FolderOf gives nothing.
        const std::string folder = FolderOf(entries[k].source->sitePath) + "/";
        if (k == 0) {
            common = folder;
            continue;
        }
        // Counts the characters in common, then cuts back to a slash: "a/b/" and "a/c/" agree in 2
        // characters and leave "a/"; "ab/" and "ac/" agree in 1 and leave nothing. The test for 0
        // guards the same - 1 after it.
        std::size_t same = 0;
        while (same < common.size() && same < folder.size() && common[same] == folder[same])
            ++same;
        // Back to the last "/" they share: whole folder names only.
        const std::size_t cut = same == 0 ? std::string::npos : common.rfind('/', same - 1);
        common.resize(cut == std::string::npos ? 0 : cut + 1);
    }
    // Stays "/" only if all guides lie at the top; as a prefix it would match none of their paths.
    if (common == "/")
        common.clear();
    for (const GuideEntry& entry : entries) {
        const std::string& place = entry.source->sitePath;
        // Looks for the next slash after the shared part. With "a/" shared, "a/b/x" goes to the
        // folder "a/b", while "a/x" has no further slash and goes to "a" itself.
        const std::size_t slash = place.find('/', common.size());
        const std::string folder = slash == std::string::npos ? common.substr(0, common.size() ? common.size() - 1 : 0)
                                                              : place.substr(0, slash);
        // The map sorts its keys, so this list keeps the folders in the order the guides first
        // name them.
        if (!byFolder.count(folder))
            folders.push_back(folder);
        byFolder[folder].push_back(&entry);
    }
}

// The guides cut into pages of at most `rows` rows: in each top folder those
// not converted, then those with dead links, then the others; a guide of more
// dead links than a page holds goes on over the next pages.
std::vector<std::vector<GuideSlice>> CutIntoPages(const std::vector<std::string>& folders,
                                                  const std::map<std::string, std::vector<const GuideEntry*>>& byFolder,
                                                  std::size_t rows) {
    // A page must take at least one row, or the loop below could never place a dead link and would
    // add pages without end.
    rows = std::max<std::size_t>(rows, 1);
    // Begins with one page, so that a site without guides still gives the caller a first page to
    // read.
    std::vector<std::vector<GuideSlice>> pages(1);
    std::size_t used = 0;
    // Starts a new page if the wanted rows don't fit: at 480 of 500 used, a wish for 25 moves on.
    // An empty page is never left behind, even when the wish is larger than a whole page.
    auto room = [&](std::size_t wanted) {
        if (used + wanted > rows && used > 0) {
            pages.emplace_back();
            used = 0;
        }
    };
    for (const std::string& folder : folders)
        for (int pass = 0; pass < 3; ++pass)
            for (const GuideEntry* entry : byFolder.at(folder)) {
                // Each guide has exactly one rank, so the three passes place it once. Not being
                // converted comes before all else, whatever dead links the guide has, and the
                // guides keep their order within a rank.
                const int rank = entry->record->state != GuideState::Converted ? 0 : !entry->deadLinks.empty() ? 1 : 2;
                if (rank != pass)
                    continue;
                const std::size_t dead = entry->deadLinks.size();
                // Asks for the heading and its first dead link together, so that a heading does
                // not end a page with all its links on the next.
                room(HeadRows(*entry) + std::min<std::size_t>(dead, 1));
                GuideSlice slice{entry, &folder, true, 0, 0};
                used += HeadRows(*entry);
                for (;;) {
                    // A heading is never split, so used can be beyond rows here; the test keeps
                    // the unsigned difference from wrapping, and no links go on that page.
                    const std::size_t fits = used < rows ? rows - used : 0;
                    // With 5 rows a page, a heading of 2 and 7 dead links, the first slice takes
                    // links 0 to 3 and the second 3 to 7. That leaves one row for the next guide,
                    // as the heading of a continued part is not counted.
                    slice.to = slice.from + std::min(fits, dead - slice.from);
                    used += slice.to - slice.from;
                    pages.back().push_back(slice);
                    if (slice.to == dead)
                        break;
                    pages.emplace_back();
                    used = 0;
                    // Goes on where the last slice ended. The list in braces is built before the
                    // assignment, so both values read the old `to`.
                    slice = {entry, &folder, false, slice.to, slice.to};
                }
            }
    return pages;
}

// The guides of one page, each top folder under its heading.
void WriteGuidesOf(PageOut& out, const std::vector<GuideSlice>& page, const ReportInput& input) {
    const std::string* folder = nullptr;
    for (const GuideSlice& slice : page) {
        // Compares addresses, not names: slices of one folder point to the same string. As the
        // pointer begins null on each page, a folder that goes on from the page before gets its
        // heading again.
        if (slice.folder != folder) {
            folder = slice.folder;
            out.Markup("<h2>");
            out.Text(folder->empty() ? std::string("/") : *folder + "/");
            out.Markup("</h2>\n");
        }
        WriteSlice(out, slice, input);
    }
}

std::string ReportPageName(std::size_t k) { return "report-" + std::to_string(k) + ".html"; }

// The way between the pages of the report, above and below the page; the two
// bear different names, so that a reader's list of landmarks tells them apart.
void WritePagesNav(PageOut& out, std::size_t k, std::size_t count, const char* label) {
    out.Markup(std::string("<nav class=\"own\" aria-label=\"") + label + "\">\n<ul class=\"pages\">\n"
               "<li><a href=\"index.html\">Index</a></li>\n<li><a href=\"report.html\">Report</a></li>\n");
    // The first page has no link back, and below the last has none forward, so no link leads to a
    // page outside 1 to count.
    if (k > 1)
        out.Markup("<li><a href=\"" + ReportPageName(k - 1) + "\" rel=\"prev\">&lt; Page " +
                   std::to_string(k - 1) + "</a></li>\n");
    out.Markup("<li>Page " + std::to_string(k) + " of " + std::to_string(count) + "</li>\n");
    if (k < count)
        out.Markup("<li><a href=\"" + ReportPageName(k + 1) + "\" rel=\"next\">Page " + std::to_string(k + 1) +
                   " &gt;</a></li>\n");
    out.Markup("</ul>\n</nav>\n");
}

// The list of the report's pages, each with its first and last guide.
void WritePageList(PageOut& out, const std::vector<std::vector<GuideSlice>>& pages) {
    out.Markup("<h2>Guides</h2>\n<ol>\n");
    for (std::size_t k = 0; k < pages.size(); ++k) {
        out.Markup("<li><a href=\"" + ReportPageName(k + 1) + "\">Page " + std::to_string(k + 1) + "</a>: ");
        // front and back need at least one slice on each page. This is only called when there are
        // several pages, and CutIntoPages puts a slice on every page it adds.
        out.Text(pages[k].front().entry->source->sitePath);
        if (!pages[k].front().head)
            out.Markup(" (continued)");
        // A page filled by parts of a single guide names it once, without "to".
        if (pages[k].back().entry != pages[k].front().entry) {
            out.Markup(" to ");
            out.Text(pages[k].back().entry->source->sitePath);
        }
        out.Markup("</li>\n");
    }
    out.Markup("</ol>\n");
}

// Writes page k, counted from 1 to the number of pages; pages[k - 1] below relies on that range.
// Each part has its own PageOut, so a failure here does not stop the others.
bool WriteReportPart(const sys::FileLock& site, const std::vector<std::vector<GuideSlice>>& pages, std::size_t k,
                     const ReportInput& input, const OptionSet& options) {
    const std::string number = std::to_string(k) + " of " + std::to_string(pages.size());
    PageOut page;
    if (!Begin(page, site, ReportPageName(k).c_str(),
               {"Report, page " + number, "The guides of this site and their dead links, page " + number + ".", "", ""},
               options))
        return false;
    WritePagesNav(page, k, pages.size(), "Report pages");
    page.Markup("<main class=\"own\">\n<h1>Report, page " + number + "</h1>\n");
    WriteGuidesOf(page, pages[k - 1], input);
    page.Markup("</main>\n");
    WritePagesNav(page, k, pages.size(), "Report pages, below");
    return End(page);
}

}  // namespace

bool WriteReportPage(const sys::FileLock& site, const std::vector<GuideEntry>& entries, const ReportInput& input,
                     const OptionSet& options) {
    const SiteTotals totals = CountTotals(entries);
    std::vector<std::string> folders;
    std::map<std::string, std::vector<const GuideEntry*>> byFolder;
    // folders must not grow after this call: the slices point at its strings, and a vector that
    // grows moves them.
    SortIntoFolders(entries, folders, byFolder);
    std::vector<std::vector<GuideSlice>> pages = CutIntoPages(folders, byFolder, input.rowsPerPage);
    // Decides three things below: whether report.html lists pages or shows the guides, which old
    // pages are removed, and whether parts are written.
    const bool cut = pages.size() > 1;

    PageOut out;
    if (!Begin(out, site, "report.html",
               {"Report", "What converting the " + std::to_string(totals.guides) +
                              " guides of this site left: dead links by cause and file, warnings by kind.",
                "", ""},
               options))
        return false;
    out.Markup("<nav class=\"own\" aria-label=\"Site\">\n<ul class=\"pages\">\n<li><a href=\"index.html\">"
               "Index</a></li>\n<li><a href=\"search.html\">Search</a></li>\n</ul>\n</nav>\n"
               "<main class=\"own\">\n<h1>Report</h1>\n");
    WriteTotals(out, totals);
    WriteList(out, "Renamed", input.renamed, input);
    WriteList(out, "Left out", input.notes, input);
    WriteNotConverted(out, entries, input);
    WriteCauses(out, entries, input);
    WriteMissingFiles(out, entries);
    out.Markup(Shown(FoundVolumesSection(input.volumes), input));
    WriteWarningKinds(out, entries, totals);
    out.Markup(CharSetsSection(entries));
    if (cut)
        WritePageList(out, pages);
    else
        WriteGuidesOf(out, pages.front(), input);
    out.Markup("</main>\n");
    bool ok = End(out);
    // The pages a longer report of an earlier run left go.
    for (std::size_t k = cut ? pages.size() + 1 : 1;; ++k) {
        const std::string name = ReportPageName(k);
        if (!sys::StampBeneath(site, name) || !sys::RemoveBeneath(site, name))
            break;
    }
    // The part is written before ok is looked at, so one failed page does not keep the later ones
    // from being written, yet the result stays false. Without a cut the loop does not run at all.
    for (std::size_t k = 1; cut && k <= pages.size(); ++k)
        ok = WriteReportPart(site, pages, k, input, options) && ok;
    return ok;
}

}  // namespace quirlin::site
