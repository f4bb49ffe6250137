#include "site/site_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "engine/char_sets.h"
#include "engine/conversion_run.h"
#include "engine/option_table.h"
#include "engine/page_names.h"
#include "engine/page_words.h"
#include "engine/web_page.h"
#include "site/char_set_items.h"
#include "site/guide_pages.h"
#include "site/link_resolution.h"
#include "site/search_index.h"
#include "site/site_catalog.h"
#include "site/site_pages.h"
#include "site/site_search.h"
#include "site/site_state.h"
#include "site/site_theme.h"
#include "site/site_threads.h"
#include "site/text_pages.h"
#include "site/way_home.h"
#include "system/break_signal.h"
#include "system/dos_files.h"
#include "system/drawer_files.h"
#include "system/file_replacing.h"
#include "system/file_tree.h"
#include "system/requester.h"
#include "system/text_compare.h"

namespace quirlin::site {
namespace {

// Console text of the site's own: a guide's name or a source's may hold ESC or
// BEL, which a terminal must not get raw.
void Write(const SiteConsole& console, std::string_view text) {
    std::string shown;
    if (sys::HasControlBytes(text, true)) {
        shown = sys::ShowableText(text, true);
        text = shown;
    }
    if (console.write)
        console.write(text);
    else
        sys::PutStr(text);
}

// An error or a warning: standard error, shown as Write shows its text.
void Tell(const SiteConsole& console, std::string_view text) {
    std::string shown;
    if (sys::HasControlBytes(text, true)) {
        shown = sys::ShowableText(text, true);
        text = shown;
    }
    if (console.error)
        console.error(text);
    else
        sys::PutErr(text);
}

// The terminal's own control bytes, for the progress line only.
void WriteRaw(const SiteConsole& console, std::string_view text) {
    if (console.write)
        console.write(text);
    else
        sys::PutStr(text);
}

// The break signal is cleared by the test that sees it, so whoever sees it
// first raises the run-wide flag, which every conversion asks at its next test.
bool BreakSeen(std::atomic<bool>& stop) {
    if (sys::SetSignal(0, sys::SIGBREAKF_CTRL_C) & sys::SIGBREAKF_CTRL_C)
        stop = true;
    return stop.load();
}

// Runs work(i) for every i of `order` on the run's threads (OnThreads).
void ForEach(const std::vector<std::size_t>& order, int threads, const SiteConsole& console,
             const std::function<void(std::size_t)>& work) {
    OnThreads(order.size(), ThreadsFor(order.size(), threads, 1), [&](std::size_t k) { work(order[k]); },
              console.threadStarting);
}

// What the pages of a guide depend on besides its source: every option, the
// head and foot files they name, and the program that writes the pages.
std::string OptionsFingerprint(const OptionSet& options, bool classic) {
    std::string print = kProductLine;
    // What the site adds to each page (way home, titles, viewport, resolved
    // buttons): pages of a site that lacked them are written again.
    print += kSitePagesEdition;
    // Page names in UTF-8 or in the guides' bytes.
    print += classic ? "bytes\x1f" : "web names\x1f";
    for (const OptionRow& row : OptionTable()) {
        if (row.text == &OptionSet::FILE || row.text == &OptionSet::TO)
            continue;
        print += row.keyword;
        if (row.text) {
            const char* value = options.*row.text;
            print += value ? "=" + std::string(value) : std::string("-");
            if (value && (row.text == &OptionSet::HTMLHEADF || row.text == &OptionSet::HTMLFOOTF)) {
                const std::optional<sys::FileStamp> stamp = sys::StampOf(value);
                print += stamp ? "@" + std::to_string(stamp->size) + "," + std::to_string(stamp->modifiedNs) : "@-";
            }
        } else {
            print += options.*row.flag ? "+" : "0";
        }
        print += '\x1f';
    }
    return print;
}

std::size_t CountPages(const std::vector<std::string>& files, const OptionSet& options) {
    // The single file is main.html with MSDOS too.
    if (options.SINGLEFILE)
        return static_cast<std::size_t>(std::count(files.begin(), files.end(), std::string("main.html")));
    const std::string extension = PageExtension(options);
    return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), [&](const std::string& file) {
        return file.size() > extension.size() && file.compare(file.size() - extension.size(), extension.size(), extension) == 0;
    }));
}

// The page of a guide that holds `line`, from where its nodes begin.
std::string_view PageAtLine(const NodeLines& nodes, long line) {
    // The nodes are in the order of their lines.
    const auto after = std::upper_bound(nodes.begin(), nodes.end(), line,
                                        [](long at, const std::pair<long, std::string>& node) { return at < node.first; });
    return after == nodes.begin() ? std::string_view() : std::string_view(std::prev(after)->second);
}

// What a conversion tells, sorted into the guide's record: warnings are
// counted, the first of them kept as the console says them; the line of the
// first failure; where the nodes begin; and the links to a page of the
// guide's own folder that no node makes, judged against the folder once the
// run has ended.
class GuideEvents : public RunListener {
public:
    GuideEvents(GuideRecord& record, const OptionSet& options, PageWords* words)
        : record_(record), options_(options), words_(words) {}

    void Event(const RunEvent& event) override {
        if (words_)
            TellWords(*words_, event);   // the search's words of each page
        switch (event.kind) {
        case EventKind::Warning:
            ++record_.warningCount;
            if (record_.warnings.size() < kKeptWarnings) {
                std::string sentence = sys::ShowableText(WarningSentence(event), true);
                if (!sentence.empty() && sentence.back() == '\n')
                    sentence.pop_back();
                record_.warnings.push_back(std::move(sentence));
                record_.warningGroups.push_back(WarningGroupOf(event));
            }
            break;
        case EventKind::CharacterSet:
            record_.charSet = event.text;
            break;
        case EventKind::Failure:
            if (record_.failedLine == 0)
                record_.failedLine = event.line;
            break;
        case EventKind::NodeStart: {
            // A name that climbs out of the guide's folder gets no page.
            std::string page = options_.SINGLEFILE ? "main.html" : std::string(event.page);
            if (!sys::IsPlainRelativePath(page))
                page.clear();
            nodePages_.insert(page);
            record_.nodeLines.emplace_back(event.line, std::move(page));
            break;
        }
        case EventKind::Link:
            if (event.resolved != TargetFound::OwnPage || options_.SINGLEFILE)
                break;
            if (!pagesBegun_)   // a navigation command's target, told before the scan has said it ended
                targets_.push_back({event.line, std::string(event.target), std::string(event.page)});
            else
                Judge(event.line, event.target, event.page);
            break;
        case EventKind::PageBegun:
            // Every node's page is known now: the scan has ended.
            if (!pagesBegun_) {
                pagesBegun_ = true;
                for (const Unknown& target : targets_)
                    Judge(target.line, target.target, target.page);
                targets_ = {};
            }
            break;
        default:
            break;
        }
    }

    // The links whose page the folder lacks, once the run has ended.
    void KeepDeadLinks(const std::vector<std::string>& files) {
        for (Unknown& link : unknown_) {
            if (std::binary_search(files.begin(), files.end(), link.page))
                continue;
            record_.deadHrefs.push_back(
                {link.line, std::move(link.target), std::string(PageAtLine(record_.nodeLines, link.line))});
        }
        unknown_ = {};
    }

private:
    struct Unknown {
        long line;
        std::string target, page;
    };
    // A link to `page` is dead when no node has that page: kept, or beyond
    // kKeptDeadLinks counted.
    void Judge(long line, std::string_view target, std::string_view page) {
        if (nodePages_.count(std::string(page)))
            return;
        if (unknown_.size() < kKeptDeadLinks)
            unknown_.push_back({line, std::string(target), std::string(page)});
        else
            ++record_.deadHrefsLeftOut;
    }
    GuideRecord& record_;
    const OptionSet& options_;
    PageWords* words_;
    std::unordered_set<std::string> nodePages_;
    std::vector<Unknown> unknown_, targets_;
    bool pagesBegun_ = false;
};

struct ProgressLine {
    bool shown = false;
    std::mutex lock;
    std::size_t done = 0, total = 0, pages = 0;
    std::chrono::steady_clock::time_point last{};

    void Update(const SiteConsole& console, std::size_t pagesMore, const std::string& current, bool finished) {
        if (!console.progressLine)
            return;
        std::lock_guard<std::mutex> hold(lock);
        done += finished;
        pages += pagesMore;
        const auto now = std::chrono::steady_clock::now();
        if (shown && now - last < std::chrono::milliseconds(100) && done < total)
            return;
        last = now;
        shown = true;
        std::string line = sys::Format("\r\x1b[K%zu/%zu guides, %zu pages  ", done, total, pages);
        line += sys::ShowableText(current.substr(0, 60), false);
        WriteRaw(console, line);
    }
    void Clear(const SiteConsole& console) {
        if (shown)
            WriteRaw(console, "\r\x1b[K");
        shown = false;
    }
};

// What the end of the run needs of a link, kept for every link of every guide:
// where it leads, and for a dead link why. The files to copy are gathered apart.
struct LinkOutcome {
    LinkKind kind = LinkKind::Dead;
    DeadCause cause = DeadCause::FileMissing;
    std::size_t guide = 0;
    std::string reason;   // Dead: why; File: its place in the site
};

struct CopySource {
    std::size_t root = 0;
    std::string path;   // as found, for the report
};

struct CopyList {
    std::mutex lock;
    std::map<std::string, CopySource> files;   // place in the site -> the file found

    LinkOutcome Keep(LinkResolution&& link) {
        LinkOutcome outcome{link.kind, link.cause, link.guide, std::move(link.reason)};
        if (link.kind == LinkKind::File) {
            outcome.reason = link.copyTo;
            std::lock_guard<std::mutex> hold(lock);
            files.emplace(std::move(link.copyTo), CopySource{link.copyRoot, std::move(link.copyFrom)});
        }
        return outcome;
    }
};

// Every file a guide's conversion left in its folder: its pages and the rest.
std::vector<std::string> WrittenFiles(const GuideFacts& facts, const std::vector<std::string>& others) {
    std::vector<std::string> files = facts.Pages();
    files.insert(files.end(), others.begin(), others.end());
    return files;
}

// What the plan decided of one guide.
struct PlannedGuide {
    /// The file its first look read: the conversion converts that one or none.
    std::optional<sys::FileId> lookedAt;
    /// The files the last run left in its folder, removed before it is converted.
    std::vector<std::string> oldFiles;
    /// The set a CHARSET item names for it; empty when none does.
    std::string setGiven;
    bool convert = true;   // converted by this run
    bool kept = false;     // the last run's outcome was taken over (and its pages, unless converted)
};

// Everything a run knows before it converts: made once by Plan, then only
// read by Convert and Finish. (The catalog's volume finder keeps, under its
// own lock, the guesses that resolving links makes as the run goes.)
struct SitePlan {
    SitePlan(const SiteCommand& command) : command(command), options(command.options) {}
    const SiteCommand& command;
    const OptionSet& options;
    SiteCatalog catalog;
    std::vector<std::string> notes;        // sources left out, with the reason
    std::vector<std::string> passedOver;   // files that may have been meant as guides, links
    std::vector<std::string> renamed;      // guides converted under another name
    std::vector<CharSetItem> charSetItems;   // CHARSET path=Set, checked
    bool nothingFound = false;             // no guide, and no earlier site to bring up to date
    std::string fingerprint;
    bool sameOptions = false;
    bool lastGuidesGone = false;
    std::size_t count = 0;
    std::vector<GuideFacts> facts;         // by guide, as the catalogue's guides
    std::vector<PlannedGuide> guides;      // by guide too
    std::int64_t pageBudgetBytes = 0;      // what the pages of this run may take
    LanguageChoice languages;              // LANG items, checked, and the guesser
    std::optional<std::string> ownSheet;   // CSS=: the maintainer's sheet, read

    /// The CHARSET value the guide is converted with when its page names are
    /// web page names (not CLASSIC); null when they keep its bytes.
    const char* WebCharSetFor(std::size_t i) const {
        if (command.classic)
            return nullptr;
        const char* given = CharSetItemFor(charSetItems, Guides()[i].sourcePath);
        return given ? given : options.CHARSET ? options.CHARSET : "ISO-8859-1";
    }

    const std::vector<GuideSource>& Guides() const { return catalog.Guides(); }
};

// One guide's outcome: the last run's for a guide kept, else this run's.
struct GuideResult {
    GuideRecord record;
    /// Where each of record.links leads.
    std::vector<LinkOutcome> links;
    /// Converted by this run (the plan's choice, or again for a contested volume).
    bool converted = false;
};

// What a run makes as it goes, beside its plan.
struct SiteRun {
    explicit SiteRun(const SiteConsole& console) : console(console) {}
    const SiteConsole& console;
    sys::LockHandle site;               // the site's folder; everything is written beneath it
    std::string destination;            // its name as given, for messages
    std::string realDestination;        // its real path, which the report leaves out
    int threads = 1;
    std::vector<GuideResult> results;   // by guide
    std::vector<std::size_t> order;     // the guides converted by this run
    sys::WriteBudget pageBudget{0};     // what is left of the plan's budget for pages
    CopyList copyList;
    std::atomic<bool> stop{false};
    SiteTexts texts;                         // TEXTS: the plain texts' pages
    WebPages webPages;                       // TEXTS: the sources' own web pages, copied
    std::unique_ptr<SiteSearch> search;      // the words of every page, for search.html
    // The search's files, made and written on threads of their own while the
    // copies, the index, the report and the state are written (declared after
    // `search`, so that a run left early waits for them before it goes).
    std::future<bool> searchWritten;
    std::vector<std::string> uncopied;       // files the links name that a text's page displaced
};

// ---- The plan: sources, the site's folder, what the last run left ----

// Every option that could fail every guide is tried before the site is
// touched: a run with a mistyped set must not mark a whole site not converted.
[[nodiscard]] bool CheckOptions(const SiteCommand& command, std::string& error) {
    const OptionSet& options = command.options;
    if (options.CHARSET && !CharSetNamed(options.CHARSET)) {
        error = sys::Format("unknown character set %s", options.CHARSET);
        return false;
    }
    const std::string site = sys::RealPath(command.destination);
    for (const char* file : {options.HTMLHEADF, options.HTMLFOOTF}) {
        if (!file)
            continue;
        sys::Refusal why = sys::Refusal::None;
        sys::FileHandle handle = sys::OpenPlainFile(file, why);
        if (!handle) {
            error = std::string(file) + (why == sys::Refusal::NotPlainFile ? ": no plain file (a folder, a device or a pipe)"
                                                                             : ": cannot be read: " + sys::LastFailure());
            return false;
        }
        // A page takes only the first bytes of the file: the rest of a longer
        // one would be lost from every page without a word.
        const std::optional<sys::FileStamp> stamp = sys::StampOfOpen(*handle);
        sys::Abandon(handle);
        if (stamp && stamp->size > kMaxHeadFootBytes) {
            error = sys::Format("%s: %lld bytes, more than the %ld of a head or foot file", file,
                                static_cast<long long>(stamp->size), kMaxHeadFootBytes);
            return false;
        }
        // The site replaces its index, report, states and search, and removes
        // and rewrites the files of its guides' folders: a head or foot file
        // among them would be lost without a word.
        const std::string real = sys::RealPath(file);
        if (!site.empty() && real.size() > site.size() + 1 && real.compare(0, site.size(), site) == 0 &&
            (real[site.size()] == '/' || site == "/")) {
            error = std::string(file) + ": lies in the site, whose files the site writes and removes";
            return false;
        }
    }
    return true;
}

// Whether the name is one a run gave a file it was writing (its stem in
// `stem`), and that run no longer runs.
bool IsLeftTemporary(std::string_view name, std::string_view* stem = nullptr) {
    const std::optional<long> pid = sys::TemporaryNameOwner(name, stem);
    return pid && !sys::ProcessIsRunning(*pid);
}

// What a run that was killed left of its own files under fresh names: the index, the
// report and its pages, the states, the search page at the top, the index
// files in search/. Only names the site writes, of a process no longer running
// (a run going on beside this one keeps its own), removed through the lock.
void RemoveLeftTemporaries(const sys::FileLock& site) {
    sys::RemoveLeftTemporaries(site, IsSiteOwnName);
    if (const sys::LockHandle search = sys::LockFolderBeneath(site, kSearchFolder, false))
        sys::RemoveLeftTemporaries(*search, [](std::string_view) { return true; });
    RemoveStoreTemporaries(site);
}

// The sources, the volumes and the packages the command names, in the catalog.
[[nodiscard]] bool AddSources(SitePlan& plan, const SiteConsole& console) {
    std::string reason;
    for (const std::string& source : plan.command.sources)
        if (!plan.catalog.AddSource(source, reason)) {
            Tell(console, "quirlin-site: " + source + ": " + reason + "\n");
            return false;
        }
    for (const auto& [name, folder] : plan.command.volumes)
        if (!plan.catalog.AddVolume(name, folder, reason)) {
            Tell(console, "quirlin-site: VOLUME " + name + ": " + reason + "\n");
            return false;
        }
    for (const std::string& folder : plan.command.packages)
        if (!plan.catalog.AddPackage(folder, reason)) {
            Tell(console, "quirlin-site: PACKAGE " + folder + ": " + reason + "\n");
            return false;
        }
    return true;
}

[[nodiscard]] bool OpenSite(SitePlan& plan, SiteRun& run) {
    if (!AddSources(plan, run.console))
        return false;
    // The site's own name may be a link: the user named it. Below it, nothing is.
    run.destination = plan.command.destination;
    std::string why;
    if (!sys::RealPath(run.destination).empty() && !sys::IsFolder(run.destination))
        why = "not a folder";
    else if (!sys::MakeFolders(run.destination))
        why = "cannot make the folder: " + sys::LastFailure();
    else if (!(run.site = sys::Lock(run.destination.c_str(), sys::SHARED_LOCK)) || !sys::CanEnter(*run.site))
        why = "cannot enter the folder: " + sys::LastFailure();
    // A folder that takes no new file would fail every guide one by one.
    else if (!sys::CanWriteInto(*run.site, why))
        why = "not writable: " + why;
    if (!why.empty()) {
        Tell(run.console, "quirlin-site: " + run.destination + ": " + why + "\n");
        return false;
    }
    RemoveLeftTemporaries(*run.site);
    // Messages name the site as the user did: the same on every machine.
    run.realDestination = sys::RealPath(run.destination);
    run.threads = plan.command.jobs > 0 ? plan.command.jobs : sys::UsableProcessors();
    return true;
}

// The last run's state; one that cannot be trusted is set aside and the site
// is built anew, its old files left where they are.
SiteState ReadLastState(const SitePlan& plan, const SiteRun& run) {
    std::string warning;
    SiteState last = ReadLastSiteState(*run.site, plan.catalog.Roots(), run.threads, warning);
    Tell(run.console, warning);
    return last;
}

// What tells whether a guide is converted by this run, gathered step by step
// in the plan. ConvertsGuide alone decides it.
struct KeepEvidence {
    bool sameAsLastRun = false;   // same source, options and set; converted or failed, warnings grouped
    bool linkMoved = false;       // one of its links now leads elsewhere
    bool pagesGone = false;       // its first page was removed
    bool wordsMissing = false;    // the search's last index lacks its words
};

// The one place that decides what a run converts: a guide is converted unless
// the last run made it from the same source with the same options, and its
// links, its pages and its words in the search are as that run left them.
bool ConvertsGuide(const KeepEvidence& evidence) {
    return !evidence.sameAsLastRun || evidence.linkMoved || evidence.pagesGone || evidence.wordsMissing;
}

// Whether the last run's record of the guide serves this run unchanged.
bool SameAsLastRun(const SitePlan& plan, std::size_t i, const GuideRecord& before) {
    const GuideSource& guide = plan.Guides()[i];
    return plan.sameOptions && before.sourcePath == guide.sourcePath && before.stamp == guide.stamp &&
           before.state != GuideState::Unfinished && before.charSetGiven == plan.guides[i].setGiven &&
           before.warningGroups.size() == before.warnings.size();
}

// Finds the guides, with the last run's stamps to spare the look at those
// unchanged, and names what the plan is made with.
void FindGuides(SitePlan& plan, const SiteRun& run, const SiteState& last) {
    std::unordered_map<std::string, sys::FileStamp> lastGuides;
    for (const auto& [place, guide] : last.guides)
        lastGuides.emplace(guide.sourcePath, guide.stamp);
    plan.catalog.KeepOtherFiles(plan.command.texts);
    plan.catalog.FindGuides(plan.notes, run.threads, [&](const std::string& path, const sys::FileStamp& stamp) {
        const auto found = lastGuides.find(path);
        return found != lastGuides.end() && found->second == stamp && stamp.size > 0;
    });
    lastGuides = {};
    plan.passedOver = plan.catalog.PassedOver();
    plan.catalog.RenameSiteOwnPlaces(plan.renamed, plan.notes, !plan.command.classic);
    plan.count = plan.Guides().size();
    plan.fingerprint = OptionsFingerprint(plan.options, plan.command.classic);
    if (!plan.command.classic) {
        plan.fingerprint += "lang=" + plan.command.language + "\x1f";
        for (const auto& [path, code] : plan.command.languages)
            plan.fingerprint += "lang " + path + "=" + code + "\x1f";
    }
    plan.sameOptions = last.options == StoreDigest(plan.fingerprint);
}

// Takes over what the last run made of each guide whose source and options
// are as they were; the others' old files are noted for removal.
void MatchLastRun(SitePlan& plan, SiteRun& run, SiteState& last, std::vector<KeepEvidence>& evidence) {
    FindGuides(plan, run, last);
    const std::size_t count = plan.count;
    plan.facts.resize(count);
    plan.guides.resize(count);
    run.results.resize(count);
    evidence.assign(count, {});
    for (std::size_t i = 0; i < count; ++i) {
        const GuideSource& guide = plan.Guides()[i];
        const char* set = CharSetItemFor(plan.charSetItems, guide.sourcePath);
        plan.guides[i].setGiven = set ? set : "";
        GuideRecord& record = run.results[i].record;
        record.sourcePath = guide.sourcePath;
        record.stamp = guide.stamp;
        auto found = last.guides.find(guide.sitePath);
        if (found == last.guides.end())
            continue;
        GuideRecord& before = found->second;
        if (SameAsLastRun(plan, i, before)) {
            plan.facts[i] = std::move(before.facts);
            record = std::move(before);
            // The state keeps no set of the page names: the guide was read in the one it names.
            if (!plan.command.classic)
                plan.facts[i].webPageSet = CharSetNamed(record.charSet.c_str());
            evidence[i].sameAsLastRun = true;
            plan.guides[i].kept = true;
        } else {
            plan.guides[i].oldFiles = WrittenFiles(before.facts, before.files);
        }
        last.guides.erase(found);
    }
}

// Guides that are gone from the sources take their pages with them; each name
// was checked when the state was read, and is removed beneath the site.
void RemoveGoneGuides(SitePlan& plan, const SiteRun& run, const SiteState& last) {
    plan.lastGuidesGone = !last.guides.empty();
    for (const auto& [place, gone] : last.guides) {
        const sys::LockHandle folder = sys::LockFolderBeneath(*run.site, place, false);
        if (!folder)
            continue;
        for (const std::string& file : WrittenFiles(gone.facts, gone.files))
            (void)sys::RemoveBeneath(*folder, file);   // one left stays as litter
    }
}

void ReadFirstLooks(SitePlan& plan, SiteRun& run, const std::vector<KeepEvidence>& evidence) {
    std::vector<std::size_t> toRead;
    for (std::size_t i = 0; i < plan.count; ++i)
        if (!evidence[i].sameAsLastRun)
            toRead.push_back(i);
    ForEach(toRead, run.threads, run.console, [&](std::size_t i) {
        if (BreakSeen(run.stop))
            return;
        sys::Refusal why = sys::Refusal::None;
        sys::FileHandle guide = OpenSourceFile(plan.catalog.Roots(), plan.Guides()[i], why);
        if (!guide)
            return;
        sys::FileId id;
        if (sys::IdentityOf(*guide, id))
            plan.guides[i].lookedAt = id;
        plan.facts[i] = ReadGuideFacts(*guide, plan.options, nullptr, plan.WebCharSetFor(i)).value_or(GuideFacts{});
        sys::Abandon(guide);
    });
}

// Whether a guide the last run made would now be made otherwise: one of its
// links leads elsewhere, or its pages were removed by hand (the first one is
// looked for, not each of them, which would cost a second run as much as the
// first). The links of a guide that stays are kept with where they lead.
void CheckKeptGuides(const SitePlan& plan, SiteRun& run, std::vector<KeepEvidence>& evidence) {
    std::vector<std::size_t> everyGuide(plan.count);
    for (std::size_t i = 0; i < plan.count; ++i)
        everyGuide[i] = i;
    ForEach(everyGuide, run.threads, run.console, [&](std::size_t i) {
        if (!evidence[i].sameAsLastRun)
            return;
        const GuideRecord& record = run.results[i].record;
        std::vector<LinkResolution> now;
        now.reserve(record.links.size());
        for (const CrossLink& link : record.links) {
            now.push_back(ResolveLink(plan.catalog, plan.facts, i, link.name, plan.options));
            run.texts.Redirect(now.back(), plan.Guides()[i].sitePath);
            if (now.back().href != link.href) {
                evidence[i].linkMoved = true;
                return;
            }
        }
        if (record.state == GuideState::Converted && !plan.facts[i].firstPage.empty() &&
            !sys::StampBeneath(*run.site, plan.Guides()[i].sitePath + "/" + plan.facts[i].firstPage)) {
            evidence[i].pagesGone = true;
            return;
        }
        run.results[i].links.reserve(now.size());
        for (LinkResolution& link : now)
            run.results[i].links.push_back(run.copyList.Keep(std::move(link)));
    });
}

// The search needs the words of every guide: those of the guides kept come
// from the store, which may lack some.
void CheckSearchWords(const SitePlan& plan, SiteRun& run, std::vector<KeepEvidence>& evidence) {
    std::vector<std::string> sitePaths(plan.count);
    std::vector<std::string> wordsFiles(plan.count);
    std::vector<char> keeps(plan.count, 0), hadPages(plan.count, 0);
    bool changed = plan.lastGuidesGone || !plan.sameOptions;
    for (std::size_t i = 0; i < plan.count; ++i) {
        sitePaths[i] = plan.Guides()[i].sitePath;
        wordsFiles[i] = run.results[i].record.wordsFile;
        hadPages[i] = run.results[i].record.pageCount > 0;
        keeps[i] = !ConvertsGuide(evidence[i]);
        changed = changed || !keeps[i];
    }
    run.search = std::make_unique<SiteSearch>(*run.site, std::move(sitePaths), plan.options.SINGLEFILE != 0);
    // A text's page written, or one gone, changes the index as a guide does.
    changed = run.texts.CheckWords(*run.search) || changed;
    const std::vector<char> lacking = run.search->Prepare(keeps, hadPages, changed, wordsFiles);
    for (std::size_t i = 0; i < plan.count; ++i)
        evidence[i].wordsMissing = lacking[i] != 0;
}

// What the evidence decided, once: a guide kept so far that is converted
// after all finds its links again.
void DecideConversions(SitePlan& plan, SiteRun& run, const std::vector<KeepEvidence>& evidence) {
    for (std::size_t i = 0; i < plan.count; ++i) {
        plan.guides[i].convert = ConvertsGuide(evidence[i]);
        if (plan.guides[i].convert)
            run.results[i].links.clear();
    }
}

// The budget of the pages of this run, from the guides' bytes.
void SetPageBudget(SitePlan& plan, SiteRun& run) {
    std::int64_t bytes = 0;
    for (const GuideSource& guide : plan.Guides())
        bytes += std::max<std::int64_t>(guide.stamp.size, 0);
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    plan.pageBudgetBytes = bytes > (most - kPageBudgetFloor) / kPageBudgetPerGuideByte
                               ? most
                               : kPageBudgetFloor + bytes * kPageBudgetPerGuideByte;
    run.pageBudget = plan.pageBudgetBytes;
}

std::string PageBudgetMessage(const SitePlan& plan) {
    return sys::Format("The pages of this run reached their budget of %lld MiB (%lld MiB and %lld times the bytes of "
                       "the site's guides)",
                       static_cast<long long>((plan.pageBudgetBytes + (1 << 20) - 1) >> 20),
                       static_cast<long long>(kPageBudgetFloor >> 20), static_cast<long long>(kPageBudgetPerGuideByte));
}

void Plan(SitePlan& plan, SiteRun& run) {
    SiteState last = ReadLastState(plan, run);
    std::vector<KeepEvidence> evidence;
    MatchLastRun(plan, run, last, evidence);
    // Sources that hold no guide, into a folder that holds no site: the folder
    // may be anything (a source folder typed by mistake), so nothing is written.
    if (plan.count == 0 && last.guides.empty()) {
        plan.nothingFound = true;
        return;
    }
    SetPageBudget(plan, run);
    RemoveGoneGuides(plan, run, last);
    last = {};
    // Without TEXTS the texts' pages of an earlier run are removed.
    run.texts.SetFingerprint(plan.fingerprint + "texts 2\x1f");
    std::string warning;
    run.texts.ReadLastState(*run.site, plan.catalog.Roots(), warning);
    Tell(run.console, warning);
    run.texts.Plan(*run.site, plan.catalog.OtherFiles(), plan.Guides(), plan.charSetItems, plan.options, run.threads);
    run.webPages = FindWebPages(plan.catalog.Roots(), plan.catalog.OtherFiles(), plan.Guides(), run.texts);
    ReadFirstLooks(plan, run, evidence);
    CheckKeptGuides(plan, run, evidence);
    CheckSearchWords(plan, run, evidence);
    DecideConversions(plan, run, evidence);
}

// ---- The conversions ----

// A guide's conversion ends before it began: its record says why.
void EndUnconverted(SiteRun& run, ProgressLine& progress, const GuideSource& guide, GuideRecord& record,
                    GuideState state, std::string messages) {
    record.state = state;
    record.messages = std::move(messages);
    progress.Update(run.console, 0, guide.sitePath, true);
}

// The guide's folder, emptied of what a run before left of it; none, with the
// record told why, when it cannot be made or the run's budget is spent.
sys::LockHandle ReadyFolder(const SitePlan& plan, SiteRun& run, std::size_t i, ProgressLine& progress,
                            std::vector<std::string> stale) {
    const GuideSource& guide = plan.Guides()[i];
    GuideRecord& record = run.results[i].record;
    sys::LockHandle folder = sys::LockFolderBeneath(*run.site, guide.sitePath, true);
    if (!folder) {
        const std::string why = sys::LastFailure();
        EndUnconverted(run, progress, guide, record, GuideState::Failed,
                       "Couldn't make the folder " + run.destination + "/" + guide.sitePath + ": " + why);
        return {};
    }
    for (const std::string& file : stale)
        (void)sys::RemoveBeneath(*folder, file);   // one left stays as litter
    if (run.pageBudget.load() <= 0) {
        EndUnconverted(run, progress, guide, record, GuideState::Failed, PageBudgetMessage(plan));
        return {};
    }
    return folder;
}

// The guide, opened as the first look opened it, and the same file or none:
// another user who may write a source folder could have swapped the guide, or
// its folder, for a link to a private guide of the one running the site.
sys::FileHandle OpenPlannedGuide(const SitePlan& plan, SiteRun& run, std::size_t i, ProgressLine& progress) {
    const GuideSource& guide = plan.Guides()[i];
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle source = OpenSourceFile(plan.catalog.Roots(), guide, why);
    sys::FileId id;
    const std::optional<sys::FileId>& lookedAt = plan.guides[i].lookedAt;
    if (source && (!lookedAt || (sys::IdentityOf(*source, id) && id == *lookedAt)))
        return source;
    EndUnconverted(run, progress, guide, run.results[i].record, GuideState::Failed,
                   source ? "The guide " + guide.sourcePath + " was replaced while the site was made"
                   : why == sys::Refusal::Link
                       ? "The guide " + guide.sourcePath + " is reached through a symbolic link; it is not read"
                       : "Couldn't open the guide " + guide.sourcePath);
    sys::Abandon(source);
    return {};
}

// The engine's console for one guide's run: its folder and file, the site's
// additions to its pages, and its links resolved in the site.
RunConsole GuideConsole(const SitePlan& plan, SiteRun& run, std::size_t i, const OptionSet& own, GuideEvents& events,
                        const sys::FileLock& folder, sys::File& source) {
    GuideResult* result = &run.results[i];
    const GuideSource* guide = &plan.Guides()[i];
    const OptionSet* options = &own;
    RunConsole console;
    console.progress = false;
    console.drawer = &folder;
    console.webPageNames = console.webCommandButtons = !plan.command.classic;
    console.guide = &source;
    console.pageBudget = &run.pageBudget;
    console.replacePages = true;
    // What the site needs of the console it has from the events.
    console.write = [](std::string_view) {};
    console.listener = &events;
    console.message = [result](const std::string& text) {
        result->record.messages += text;
        if (!text.empty() && text.back() != '\n')
            result->record.messages += '\n';
    };
    console.breakRequested = [&run] { return BreakSeen(run.stop); };
    FramePages(console, guide->sitePath);
    if (!plan.command.classic && !own.SINGLEFILE)
        FrameWebPages(console, guide->sitePath, guide->sourcePath, plan.languages);
    console.resolveLink = [&plan, &run, result, options, guide, i](std::string_view name,
                                                                  long line) -> std::optional<std::string> {
        LinkResolution link = ResolveLink(plan.catalog, plan.facts, i, name, *options);
        run.texts.Redirect(link, guide->sitePath);
        std::optional<std::string> href;
        if (link.kind != LinkKind::Dead)
            href = link.href;
        result->record.links.push_back({line, std::string(name), std::move(link.href)});
        result->links.push_back(run.copyList.Keep(std::move(link)));
        return href;
    };
    return console;
}

// What the conversion left in the guide's folder, into its record.
void KeepWrittenFiles(const SitePlan& plan, GuideRecord& record, GuideEvents& events, const sys::FileLock& folder,
                      std::size_t i) {
    std::vector<std::string> files = sys::FilesBeneath(folder, "");
    // A picture's temporary that a killed run left goes; it is none of the guide's files.
    std::erase_if(files, [&](const std::string& file) {
        return IsLeftTemporary(BaseName(file)) && sys::RemoveBeneath(folder, file);
    });
    record.pageCount = CountPages(files, plan.options);
    events.KeepDeadLinks(files);
    for (std::string& file : files)
        if (plan.options.SINGLEFILE || !plan.facts[i].HasPage(file))
            record.files.push_back(std::move(file));
}

// The guide's conversion, into its folder, its outcome in its record.
void RunGuide(const SitePlan& plan, SiteRun& run, std::size_t i, const sys::FileLock& folder, sys::FileHandle source,
              ProgressLine& progress) {
    const GuideSource& guide = plan.Guides()[i];
    GuideRecord& record = run.results[i].record;
    const std::string folderName = run.destination + "/" + guide.sitePath;
    OptionSet own = plan.options;
    record.charSetGiven = plan.guides[i].setGiven;
    if (!record.charSetGiven.empty())
        own.CHARSET = record.charSetGiven.c_str();
    own.FILE = guide.sourcePath.c_str();
    own.TO = folderName.c_str();
    GuideEvents events(record, own, run.search->Listener(i));
    const RunConsole console = GuideConsole(plan, run, i, own, events, folder, *source);
    const Outcome outcome = RunConversion(own, console);
    sys::Abandon(source);
    record.wordsFile = run.search->Converted(i);
    if (outcome != Outcome::Ok && run.pageBudget.load() < 0)
        record.messages = PageBudgetMessage(plan) + "\n" + record.messages;
    record.state = outcome == Outcome::Ok ? GuideState::Converted
                   : run.stop.load()      ? GuideState::Unfinished
                                          : GuideState::Failed;
    // What is kept of the guide until the run ends takes no more room than it needs.
    record.links.shrink_to_fit();
    run.results[i].links.shrink_to_fit();
    KeepWrittenFiles(plan, record, events, folder, i);
    progress.Update(run.console, record.pageCount, guide.sitePath, true);
}

void ConvertOne(const SitePlan& plan, SiteRun& run, std::size_t i, ProgressLine& progress) {
    const GuideSource& guide = plan.Guides()[i];
    GuideResult& result = run.results[i];
    // A guide kept so far that is converted after all: its own files go first;
    // the last run's files of another go before its first conversion.
    std::vector<std::string> stale = result.converted ? std::vector<std::string>{} : plan.guides[i].oldFiles;
    result.converted = true;
    if (plan.guides[i].kept)
        stale = WrittenFiles(plan.facts[i], result.record.files);
    const sys::FileStamp stamp = result.record.stamp;
    result.record = GuideRecord{};
    result.record.sourcePath = guide.sourcePath;
    result.record.stamp = stamp;
    if (BreakSeen(run.stop)) {
        EndUnconverted(run, progress, guide, result.record, GuideState::Unfinished, "Not started: the run was stopped.");
        return;
    }
    progress.Update(run.console, 0, guide.sitePath, false);
    const sys::LockHandle folder = ReadyFolder(plan, run, i, progress, std::move(stale));
    if (!folder)
        return;
    sys::FileHandle source = OpenPlannedGuide(plan, run, i, progress);
    if (!source)
        return;
    RunGuide(plan, run, i, *folder, std::move(source), progress);
    if (run.console.guideDone)
        run.console.guideDone(i);
}

// A volume whose links from one package were taken for two folders is no
// guess there, whichever guide came first: the guides that took one (kept
// ones too, whose links were resolved in the plan) are converted again with
// those links dead, and a copy that only their first links named is not made.
void ConvertContestedAgain(const SitePlan& plan, SiteRun& run, ProgressLine& progress) {
    const std::vector<std::size_t> again = plan.catalog.ContestVolumes();
    if (again.empty() || BreakSeen(run.stop))
        return;
    for (std::size_t i : again) {
        run.results[i].links.clear();
        if (!run.results[i].converted)
            run.order.push_back(i);
    }
    progress.total += again.size();
    ForEach(again, run.threads, run.console, [&](std::size_t i) { ConvertOne(plan, run, i, progress); });
    std::set<std::string_view> named;
    for (const GuideResult& result : run.results)
        for (const LinkOutcome& link : result.links)
            if (link.kind == LinkKind::File)
                named.insert(link.reason);
    for (auto file = run.copyList.files.begin(); file != run.copyList.files.end();)
        file = named.count(file->first) ? std::next(file) : run.copyList.files.erase(file);
}

void Convert(const SitePlan& plan, SiteRun& run) {
    // The longest guides first, so that no thread is left with one at the end.
    for (std::size_t i = 0; i < plan.count; ++i)
        if (plan.guides[i].convert)
            run.order.push_back(i);
    std::stable_sort(run.order.begin(), run.order.end(), [&](std::size_t a, std::size_t b) {
        return run.results[a].record.stamp.size > run.results[b].record.stamp.size;
    });
    ProgressLine progress;
    progress.total = run.order.size();
    ForEach(run.order, run.threads, run.console, [&](std::size_t i) { ConvertOne(plan, run, i, progress); });
    ConvertContestedAgain(plan, run, progress);
    progress.Clear(run.console);
}

// ---- The end: copies, the index, the report, the state, the summary ----

// Two sources may hold the same name, a guide in one, a folder in the other:
// a copy in a guide's folder would take the place of its pages.
class GuideFolders {
public:
    explicit GuideFolders(const SitePlan& plan) {
        for (const GuideSource& guide : plan.Guides())
            folders_.insert(guide.sitePath);
    }
    bool Hold(const std::string& place) const {
        for (std::size_t slash = place.find('/'); slash != std::string::npos; slash = place.find('/', slash + 1))
            if (folders_.count(std::string_view(place).substr(0, slash)))
                return true;
        return false;
    }

private:
    std::unordered_set<std::string_view> folders_;
};

// A copy's temporary that a killed run left beside it goes before the copies
// are made.
void SweepCopyTemporaries(const SiteRun& run, const GuideFolders& guideFolders) {
    auto inGuideFolder = [&](const std::string& place) { return guideFolders.Hold(place); };
    std::string swept = "/";
    for (const auto& [to, from] : run.copyList.files) {
        const std::string folder = FolderOf(to);
        if (folder == swept || inGuideFolder(to))
            continue;
        swept = folder;
        if (const sys::LockHandle at = sys::LockFolderBeneath(*run.site, folder, false))
            sys::RemoveLeftTemporaries(*at, [&](std::string_view name) {
                return run.copyList.files.count(folder.empty() ? std::string(name) : folder + "/" + std::string(name)) > 0;
            });
    }
}

// The files that links name, copied once each; a copy is made again when its
// source is newer or of another size. Each is opened beneath its source root,
// through no link, as a plain file, and written beneath the site.
std::vector<std::string> CopyFiles(const SitePlan& plan, SiteRun& run) {
    std::vector<std::string> failed;
    const GuideFolders guideFolders(plan);
    auto inGuideFolder = [&](const std::string& place) { return guideFolders.Hold(place); };
    SweepCopyTemporaries(run, guideFolders);
    for (const auto& [to, from] : run.copyList.files) {
        // A text's page or a guide's holds the name; a hidden file is never
        // published, whatever named it.
        if (run.texts.IsPage(to) || inGuideFolder(to) || IsHiddenPlace(to)) {
            // A file of the sources that the page of a text has displaced is
            // one the user would miss: named, and the run is not complete.
            if (run.texts.IsPage(to))
                run.uncopied.push_back(to + " (a file the links name, not copied: the page of a text has its name)");
            failed.push_back(to);
            continue;
        }
        sys::Refusal why = sys::Refusal::None;
        const SourceRoot& root = plan.catalog.Roots()[from.root];
        // The place is the file's path below its root, as its link found it.
        sys::FileHandle source = sys::OpenBeneath(root.lock.get(), to.c_str(), sys::MODE_OLDFILE, {}, why);
        if (!source) {
            failed.push_back(to);
            continue;
        }
        const std::optional<sys::FileStamp> copy = sys::StampBeneath(*run.site, to);
        const std::optional<sys::FileStamp> stamp = sys::StampOfOpen(*source);
        const bool current = copy && stamp && copy->size == stamp->size && copy->modifiedNs >= stamp->modifiedNs;
        if (!current && !sys::ReplaceFileFrom(run.site.get(), to, *source))
            failed.push_back(to);
        sys::Abandon(source);
    }
    return failed;
}

// The sources left out, with the reason, and the files the links name that
// were not copied.
std::vector<std::string> LeftOut(const SitePlan& plan, const SiteRun& run) {
    std::vector<std::string> notes = plan.notes;
    notes.insert(notes.end(), run.uncopied.begin(), run.uncopied.end());
    return notes;
}

// Where the dead links of a guide are, and where its failure is: from the
// nodes its conversion told, or, for a guide kept from an earlier run, from
// those the state kept.
void PlaceInPages(SiteRun& run, std::size_t i, GuideEntry& entry, std::deque<std::string>& texts) {
    const GuideRecord& record = run.results[i].record;
    const long failedLine = record.state == GuideState::Failed ? record.failedLine : 0;
    bool unplaced = false;
    for (const DeadLink& dead : entry.deadLinks)
        unplaced = unplaced || (dead.line > 0 && dead.page.empty());
    if (!unplaced && failedLine == 0)
        return;
    // A guide kept has its node lines from the state: no source is read again.
    const NodeLines* nodes = &record.nodeLines;
    for (DeadLink& dead : entry.deadLinks)
        if (dead.line > 0 && dead.page.empty()) {
            texts.emplace_back(PageAtLine(*nodes, dead.line));
            dead.page = texts.back();
        }
    if (failedLine > 0) {
        long nodeLine = 0;
        for (const auto& [at, page] : *nodes)
            if (at <= failedLine)
                nodeLine = at;
        entry.stoppedAt = nodeLine > 0 ? sys::Format("the node of line %ld", nodeLine) : "before the first node";
    }
}

std::vector<GuideEntry> Entries(const SitePlan& plan, SiteRun& run, const std::vector<std::string>& failedCopies,
                                std::deque<std::string>& reasons) {
    std::vector<GuideEntry> entries(plan.count);
    for (std::size_t i = 0; i < plan.count; ++i) {
        GuideEntry& entry = entries[i];
        const GuideRecord& record = run.results[i].record;
        entry.source = &plan.Guides()[i];
        entry.record = &record;
        entry.facts = &plan.facts[i];
        entry.pages = record.pageCount;
        entry.triedNow = run.results[i].converted && record.state != GuideState::Unfinished;
        entry.convertedNow = entry.triedNow && record.state == GuideState::Converted;
        for (std::size_t k = 0; k < run.results[i].links.size() && k < record.links.size(); ++k) {
            const LinkOutcome& link = run.results[i].links[k];
            const CrossLink& written = record.links[k];
            if (link.kind == LinkKind::Dead) {
                entry.deadLinks.push_back({written.line, written.name, link.reason, link.cause, {}});
            } else if (link.kind == LinkKind::Guide) {
                if (run.results[link.guide].record.state != GuideState::Converted) {
                    reasons.push_back(plan.Guides()[link.guide].sitePath + " was not converted");
                    entry.deadLinks.push_back({written.line, written.name, reasons.back(), DeadCause::NotMade, {}});
                }
            } else if (link.kind == LinkKind::Text) {
                if (!run.texts.IsMade(link.reason)) {
                    reasons.push_back("couldn't write the page " + link.reason);
                    entry.deadLinks.push_back({written.line, written.name, reasons.back(), DeadCause::NotMade, {}});
                }
            } else if (std::find(failedCopies.begin(), failedCopies.end(), link.reason) != failedCopies.end()) {
                reasons.push_back("couldn't copy " + link.reason);
                entry.deadLinks.push_back({written.line, written.name, reasons.back(), DeadCause::NotMade, {}});
            }
        }
        entry.deadLinksLeftOut = static_cast<std::size_t>(record.deadHrefsLeftOut);
        for (const InnerDeadLink& dead : record.deadHrefs)
            entry.deadLinks.push_back({dead.line, dead.target, "no such page in the guide", DeadCause::NodeMissing, dead.page});
        PlaceInPages(run, i, entry, reasons);
    }
    return entries;
}

// Whether a link leads somewhere once the site is written.
bool LeadsSomewhere(const SiteRun& run, LinkKind kind, std::size_t guide) {
    return kind != LinkKind::Dead && (kind != LinkKind::Guide || run.results[guide].record.state == GuideState::Converted);
}

// A link through a volume no VOLUME item maps: its guide and its place among
// the guide's links.
struct VolumeUse {
    std::size_t guide, link;
};
struct VolumeUses {
    std::string volume;   // as the first link writes it
    std::vector<VolumeUse> uses;
};

// Every link through a volume no item maps, by the volume's lowered name.
std::map<std::string, VolumeUses> UnmappedVolumeUses(const SitePlan& plan, const SiteRun& run) {
    std::map<std::string, VolumeUses> byVolume;
    for (std::size_t i = 0; i < plan.count; ++i) {
        const std::vector<CrossLink>& links = run.results[i].record.links;
        for (std::size_t k = 0; k < run.results[i].links.size() && k < links.size(); ++k) {
            const std::string volume = UnmappedVolumeOf(plan.catalog, links[k].name);
            if (volume.empty())
                continue;
            std::string key = volume;
            for (char& c : key)
                c = static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
            VolumeUses& uses = byVolume[key];
            if (uses.volume.empty())
                uses.volume = volume;
            uses.uses.push_back({i, k});
        }
    }
    return byVolume;
}

// The folders worth trying for the volume: those that would find the files of
// the most of its dead links, the most first.
std::vector<std::string> FoldersToTry(const SitePlan& plan, const SiteRun& run, const VolumeUses& uses) {
    constexpr std::size_t kFoldersTried = 3;
    std::map<std::string, std::size_t> fits;
    for (const VolumeUse& use : uses.uses) {
        const LinkOutcome& now = run.results[use.guide].links[use.link];
        if (LeadsSomewhere(run, now.kind, now.guide))
            continue;
        for (const std::string& folder :
             FoldersForVolumeLink(plan.catalog, use.guide, run.results[use.guide].record.links[use.link].name))
            ++fits[folder];
    }
    std::vector<std::pair<std::string, std::size_t>> folders(fits.begin(), fits.end());
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (folders.size() > kFoldersTried)
        folders.resize(kFoldersTried);
    std::vector<std::string> names;
    for (auto& [folder, count] : folders)
        names.push_back(std::move(folder));
    return names;
}

// Every link through the volume resolved as if an item mapped it to `folder`:
// the dead links it mends, less the links found now that it leaves dead.
VolumeAdvice TryVolumeFolder(const SitePlan& plan, const SiteRun& run, const VolumeUses& uses,
                             const std::string& folder) {
    const TrialVolume trial{uses.volume, folder};
    std::size_t mended = 0, lost = 0;
    std::set<std::size_t> guides;
    for (const VolumeUse& use : uses.uses) {
        const LinkOutcome& now = run.results[use.guide].links[use.link];
        const LinkResolution tried = ResolveLink(plan.catalog, plan.facts, use.guide,
                                                 run.results[use.guide].record.links[use.link].name, plan.options, &trial);
        const bool before = LeadsSomewhere(run, now.kind, now.guide);
        const bool after = LeadsSomewhere(run, tried.kind, tried.guide);
        if (!before && after) {
            ++mended;
            guides.insert(use.guide);
        }
        lost += before && !after;
    }
    return {uses.volume, folder, mended > lost ? mended - lost : 0, guides.size()};
}

// The VOLUME items worth giving. An item for a volume stops the guesses for
// it, so each folder that would find the file of a dead link through the
// volume is tried on every link through it, those found now included; the
// one that leaves the fewest dead links is offered when it leaves fewer than
// now. A volume whose folders were tried in vain gets an advice without one.
std::vector<VolumeAdvice> AdviseVolumes(const SitePlan& plan, const SiteRun& run) {
    std::vector<VolumeAdvice> advice;
    for (const auto& [key, uses] : UnmappedVolumeUses(plan, run)) {
        const std::vector<std::string> folders = FoldersToTry(plan, run, uses);
        VolumeAdvice best;
        for (const std::string& folder : folders) {
            VolumeAdvice tried = TryVolumeFolder(plan, run, uses, folder);
            if (tried.mends > best.mends)
                best = std::move(tried);
        }
        if (best.mends == 0 && !folders.empty())
            best = {uses.volume, "", 0, 0};   // tried, and none leaves fewer
        if (!folders.empty())
            advice.push_back(std::move(best));
    }
    std::stable_sort(advice.begin(), advice.end(),
                     [](const VolumeAdvice& a, const VolumeAdvice& b) { return a.mends > b.mends; });
    return advice;
}

// Writes the index, the report, the states and the search; what could not be
// written is named in `unwritten`.
[[nodiscard]] bool WriteSiteFiles(const SitePlan& plan, SiteRun& run, const std::vector<GuideEntry>& entries, std::vector<std::string>& unwritten) {
    ReportInput input;
    input.notes = LeftOut(plan, run);
    input.notes.insert(input.notes.end(), plan.passedOver.begin(), plan.passedOver.end());
    input.renamed = plan.renamed;
    for (const SourceRoot& root : plan.catalog.Roots())
        input.hiddenFolders.push_back(root.folder);
    input.hiddenFolders.push_back(run.realDestination);
    input.hiddenFolders.push_back(run.destination);
    input.volumes = plan.catalog.FoundVolumes().Found();
    input.advice = AdviseVolumes(plan, run);
    auto wrote = [&](bool done, const char* name) {
        if (!done)
            unwritten.emplace_back(name);
        return done;
    };
    // The site's own pages take the theme in every mode.
    bool written = wrote(WriteSiteTheme(*run.site, plan.ownSheet), kThemeSheetName);
    std::vector<ListedFile> listed = run.texts.Listed();
    listed.insert(listed.end(), run.webPages.listed.begin(), run.webPages.listed.end());
    written = wrote(WriteIndexPage(*run.site, entries, plan.options, listed), "index.html") && written;
    written = wrote(run.texts.SaveState(*run.site, plan.catalog.Roots()), ".quirlin-site/texts") && written;
    written = wrote(WriteReportPage(*run.site, entries, input, plan.options), "the report") && written;
    // The state goes last, and only after the search's files: a state that
    // keeps the guides converted now, beside an index that lacks their words,
    // would keep the index stale for every later run. Without it the next run
    // finds those guides changed, converts them and makes the index again.
    // (Out of memory in the search's step throws here, before the state too.)
    const bool searched = run.searchWritten.get();
    if (!searched)
        unwritten.push_back(run.search->unwritten.empty() ? std::string("the search") : run.search->unwritten);
    // With nothing converted and nothing gone the state is what the file holds.
    if (searched && (!run.order.empty() || plan.lastGuidesGone || !plan.sameOptions)) {
        SiteStateWriter state(*run.site, StoreDigest(plan.fingerprint), plan.catalog.Roots(),
                              {run.realDestination, run.destination});
        for (std::size_t i = 0; i < plan.count; ++i)
            state.Add(plan.Guides()[i].sitePath, run.results[i].record, plan.facts[i]);
        for (std::string& words : run.texts.WordsFiles())
            state.KeepWords(std::move(words));
        written = wrote(state.Finish(), ".quirlin-site/state") && written;
    }
    return searched && written;
}

// The guides not converted, each with its first message, and a break told
// once: a rerun converts what was left.
std::string Failures(const SitePlan& plan, const SiteRun& run, const std::vector<GuideEntry>& entries, bool written,
                     const std::vector<std::string>& unwritten) {
    std::string failures;
    std::size_t unfinished = 0;
    for (const GuideEntry& entry : entries) {
        if (entry.record->state == GuideState::Unfinished)
            ++unfinished;
        if (entry.record->state != GuideState::Failed)
            continue;
        const std::string& messages = entry.record->messages;
        failures += entry.source->sitePath + ": not converted: " + messages.substr(0, messages.find('\n')) + "\n";
    }
    if (unfinished > 0)
        failures += sys::Format("quirlin-site: stopped: %zu %s left unfinished; the same command run again "
                                "converts %s\n",
                                unfinished, unfinished == 1 ? "guide" : "guides", unfinished == 1 ? "it" : "them");
    if (!written) {
        std::string names;
        for (const std::string& name : unwritten)
            names += (names.empty() ? "" : ", ") + name;
        failures += "quirlin-site: couldn't write " + (names.empty() ? std::string("the site's files") : names) +
                    " in " + run.destination + "\n";
    }
    if (plan.count == 0)
        failures += "quirlin-site: no AmigaGuide file found\n";
    return failures;
}

std::string Summary(const SitePlan& plan, const SiteRun& run, const std::vector<GuideEntry>& entries, bool written) {
    const SiteTotals totals = CountTotals(entries);
    std::string summary;
    for (const std::string& note : LeftOut(plan, run))
        summary += "Left out: " + note + "\n";
    for (const std::string& note : plan.passedOver)
        summary += "Left out: " + note + "\n";
    for (const std::string& note : plan.renamed)
        summary += "Renamed: " + note + "\n";
    auto counted = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    summary += sys::Format("%s: %zu converted (%zu by this run, %zu kept), %zu not converted, %zu left unfinished\n",
                           counted(totals.guides, "guide", "guides").c_str(), totals.converted, totals.convertedNow,
                           totals.converted - totals.convertedNow, totals.failed, totals.unfinished);
    summary += counted(totals.pages, "page", "pages") + ", " + counted(totals.warnings, "warning", "warnings") + ", " +
               counted(totals.deadLinks, "dead link", "dead links") + "\n";
    summary += run.texts.SummaryLine();
    if (const std::size_t leftOut = plan.notes.size() + run.uncopied.size() + plan.passedOver.size())
        summary += sys::Format("%zu %s left out (listed above and in the report)\n", leftOut,
                               leftOut == 1 ? "source" : "sources");
    const std::vector<FoundVolume> foundVolumes = plan.catalog.FoundVolumes().Found();
    if (!foundVolumes.empty())
        summary += sys::Format("%zu %s found by the files their links name (see the report)\n",
                               foundVolumes.size(), foundVolumes.size() == 1 ? "volume" : "volumes");
    if (written)
        summary += "Index: " + run.destination + "/index.html\nReport: " + run.destination + "/report.html\n";
    return summary;
}

// The search's files are made on threads of their own while the rest is
// written: every guide's words are in.
void StartSearch(const SitePlan& plan, SiteRun& run) {
    std::vector<char> hasPages(plan.count, 0);
    for (std::size_t i = 0; i < plan.count; ++i)
        hasPages[i] = run.results[i].record.pageCount > 0;
    run.searchWritten = std::async(std::launch::async, [&plan, &run, hasPages = std::move(hasPages)] {
        return run.search->Finish(hasPages, plan.options, run.threads);
    });
}

// The copies for links, then the sources' web pages (TEXTS) and the files they
// need; those of an earlier run that are gone are removed. Returns the copies
// that failed.
std::vector<std::string> CopyFilesAndWebPages(const SitePlan& plan, SiteRun& run) {
    std::set<std::string> forLinks;
    for (const auto& [place, from] : run.copyList.files)
        forLinks.insert(place);
    for (const WebPages::Copy& copy : run.webPages.copies)
        run.copyList.files.emplace(copy.place, CopySource{copy.root, copy.sourcePath});
    std::vector<std::string> failedCopies = CopyFiles(plan, run);
    auto failed = [&](const std::string& place) {
        return std::find(failedCopies.begin(), failedCopies.end(), place) != failedCopies.end();
    };
    std::erase_if(run.webPages.listed, [&](const ListedFile& page) { return failed(page.place); });
    std::vector<std::string> copied;
    for (const WebPages::Copy& copy : run.webPages.copies)
        if (!failed(copy.place))
            copied.push_back(copy.place);
    run.texts.RemoveGoneCopies(*run.site, plan.Guides(), copied,
                               [&](const std::string& place) { return forLinks.count(place) > 0; });
    return failedCopies;
}

int Finish(const SitePlan& plan, SiteRun& run) {
    // The texts' words are in the index too: their pages come first.
    run.texts.WritePages(*run.site, plan.catalog.Roots(), plan.options, run.threads,
                         [&run] { return BreakSeen(run.stop); }, run.search.get());
    StartSearch(plan, run);
    const std::vector<std::string> failedCopies = CopyFilesAndWebPages(plan, run);
    std::deque<std::string> reasons;   // those the records do not hold
    const std::vector<GuideEntry> entries = Entries(plan, run, failedCopies, reasons);
    std::vector<std::string> unwritten;
    const bool written = WriteSiteFiles(plan, run, entries, unwritten);
    Tell(run.console, Failures(plan, run, entries, written, unwritten));
    Write(run.console, Summary(plan, run, entries, written));
    const SiteTotals totals = CountTotals(entries);
    const bool complete = plan.count > 0 && written && plan.notes.empty() && run.uncopied.empty() &&
                          totals.converted == totals.guides &&
                          run.texts.Complete();
    return complete ? 0 : 10;
}

void TellNothingFound(const SitePlan& plan, const SiteRun& run) {
    std::string summary;
    for (const std::string& note : plan.notes)
        summary += "Left out: " + note + "\n";
    for (const std::string& note : plan.passedOver)
        summary += "Left out: " + note + "\n";
    Write(run.console, summary);
    Tell(run.console, "quirlin-site: no AmigaGuide file found; nothing is written in " + run.destination + "\n");
}

}  // namespace

bool ShowsProgressLine(bool terminal, std::string_view term) {
    return terminal && !term.empty() && term != "dumb" && term != "unknown";
}

int RunSite(const SiteCommand& command, const SiteConsole& console) {
    std::string error;
    if (!CheckOptions(command, error)) {
        Tell(console, "quirlin-site: " + error + "\n");
        return 10;
    }
    std::optional<std::vector<CharSetItem>> charSetItems = CheckCharSetItems(command.charSets, error);
    if (!charSetItems) {
        Tell(console, "quirlin-site: " + error + "\n");
        return 10;
    }
    std::optional<std::vector<CharSetItem>> languageItems = CheckLanguageItems(command.languages, error);
    if (!languageItems) {
        Tell(console, "quirlin-site: " + error + "\n");
        return 10;
    }
    std::optional<std::string> ownSheet;
    if (!command.classic && command.options.CSS && !(ownSheet = ReadOwnSheet(command.options.CSS, error))) {
        Tell(console, "quirlin-site: " + error + "\n");
        return 10;
    }
    try {
        SitePlan plan(command);
        SiteRun run(console);
        plan.charSetItems = std::move(*charSetItems);
        plan.languages.fallback = command.language;
        plan.languages.items = std::move(*languageItems);
        if (!command.classic)
            plan.languages.guesser = sys::MakeLanguageGuesser();
        plan.ownSheet = std::move(ownSheet);
        if (!OpenSite(plan, run))
            return 10;
        Plan(plan, run);
        if (plan.nothingFound) {
            TellNothingFound(plan, run);
            return 10;
        }
        Convert(plan, run);
        return Finish(plan, run);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {   // a thread that could not be started
    }
    // Whatever was written stays whole; the state is the last run's, or none.
    try {
        Tell(console, std::string("quirlin-site: ") + kNoMemoryMessage + "\n");
    } catch (...) {
    }
    return 10;
}

int RunSiteCommand(const std::vector<std::string>& args) {
    std::string error;
    bool settingsRefused = false;
    std::optional<SiteCommand> command = ParseSiteCommand(args, error, &settingsRefused);
    if (!command) {
        sys::PutErr("quirlin-site: " + error + "\n" + (settingsRefused ? std::string() : SiteUsageText()));
        return 10;
    }
    SiteConsole console;
    if (command->quiet)
        console.write = [](std::string_view) {};
    console.progressLine = !command->quiet && ShowsProgressLine(sys::IsTerminal(1), sys::EnvironmentValue("TERM"));
    return RunSite(*command, console);
}

}  // namespace quirlin::site
