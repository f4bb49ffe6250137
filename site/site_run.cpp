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
#include "site/char_set_items.h"
#include "site/link_resolution.h"
#include "site/search_index.h"
#include "site/site_catalog.h"
#include "site/site_pages.h"
#include "site/site_search.h"
#include "site/site_state.h"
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

// Everything one collection run knows, from its plan to its end.
struct SiteJob {
    SiteJob(const SiteCommand& command, const SiteConsole& console)
        : command(command), console(console), options(command.options) {}
    const SiteCommand& command;
    const SiteConsole& console;
    const OptionSet& options;
    SiteCatalog catalog;
    std::vector<std::string> notes;     // sources left out, with the reason
    std::vector<std::string> passedOver;   // files that may have been meant as guides, links
    std::vector<std::string> renamed;   // guides converted under another name
    bool nothingFound = false;          // no guide, and no earlier site to bring up to date
    sys::LockHandle site;               // the site's folder; everything is written beneath it
    std::string destination;            // its name as given, for messages
    std::string realDestination;        // its real path, which the report leaves out
    int threads = 1;
    std::string fingerprint;
    bool sameOptions = false;
    bool lastGuidesGone = false;
    std::size_t count = 0;
    std::vector<GuideRecord> records;
    std::vector<GuideFacts> facts;
    // The file each first look read: the conversion converts that one or none.
    std::vector<std::optional<sys::FileId>> lookedAt;
    std::vector<std::vector<std::string>> oldFiles;
    std::vector<char> convert, kept;
    std::vector<std::vector<LinkOutcome>> outcomes;
    std::vector<std::size_t> order;   // the guides converted by this run
    std::int64_t pageBudgetBytes = 0;   // what the pages of this run may take
    sys::WriteBudget pageBudget{0};     // ... and what is left of it
    CopyList copyList;
    std::atomic<bool> stop{false};
    std::vector<CharSetItem> charSetItems;   // CHARSET path=Set, checked
    SiteTexts texts;                         // TEXTS: the plain texts' pages
    std::unique_ptr<SiteSearch> search;      // the words of every page, for search.html
    // The search's files, made and written on threads of their own while the
    // copies, the index, the report and the state are written (declared after
    // `search`, so that a job left early waits for them before it goes).
    std::future<bool> searchWritten;

    /// The CHARSET value the guide is converted with when its page names are
    /// web page names (not CLASSIC); null when they keep its bytes.
    const char* WebCharSetFor(std::size_t i) const {
        if (command.classic)
            return nullptr;
        const char* given = CharSetItemFor(charSetItems, Guides()[i].sourcePath);
        return given ? given : options.CHARSET ? options.CHARSET : "ISO-8859-1";
    }
    /// The set a CHARSET item names for the guide; empty when none does.
    std::string SetGivenFor(std::size_t i) const {
        const char* set = CharSetItemFor(charSetItems, Guides()[i].sourcePath);
        return set ? set : "";
    }

    const std::vector<GuideSource>& Guides() const { return catalog.Guides(); }
};

// ---- The plan: sources, the site's folder, what the last run left ----

// Every option that could fail every guide is tried before the site is
// touched: a run with a mistyped set must not mark a whole site not converted.
bool CheckOptions(const SiteCommand& command, std::string& error) {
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
}

bool OpenSite(SiteJob& job) {
    std::string reason;
    for (const std::string& source : job.command.sources)
        if (!job.catalog.AddSource(source, reason)) {
            Tell(job.console, "quirlin-site: " + source + ": " + reason + "\n");
            return false;
        }
    for (const auto& [name, folder] : job.command.volumes)
        if (!job.catalog.AddVolume(name, folder, reason)) {
            Tell(job.console, "quirlin-site: VOLUME " + name + ": " + reason + "\n");
            return false;
        }
    for (const std::string& folder : job.command.packages)
        if (!job.catalog.AddPackage(folder, reason)) {
            Write(job.console, "quirlin-site: PACKAGE " + folder + ": " + reason + "\n");
            return false;
        }
    // The site's own name may be a link: the user named it. Below it, nothing is.
    job.destination = job.command.destination;
    std::string why;
    if (!sys::RealPath(job.destination).empty() && !sys::IsFolder(job.destination))
        why = "not a folder";
    else if (!sys::MakeFolders(job.destination))
        why = "cannot make the folder: " + sys::LastFailure();
    else if (!(job.site = sys::Lock(job.destination.c_str(), sys::SHARED_LOCK)) || !sys::CanEnter(*job.site))
        why = "cannot enter the folder: " + sys::LastFailure();
    // A folder that takes no new file would fail every guide one by one.
    else if (!sys::CanWriteInto(*job.site, why))
        why = "not writable: " + why;
    if (!why.empty()) {
        Tell(job.console, "quirlin-site: " + job.destination + ": " + why + "\n");
        return false;
    }
    RemoveLeftTemporaries(*job.site);
    // Messages name the site as the user did: the same on every machine.
    job.realDestination = sys::RealPath(job.destination);
    job.threads = job.command.jobs > 0 ? job.command.jobs : sys::UsableProcessors();
    return true;
}

// The last run's state; one that cannot be trusted is set aside and the site
// is built anew, its old files left where they are.
SiteState ReadLastState(SiteJob& job) {
    SiteState last;
    if (ReadSiteState(*job.site, last, job.threads) == StateFound::Unusable) {
        // Not set aside, the file is still never read again: the new state replaces it.
        const bool setAside = sys::RenameIn(job.site.get(), kStateFileName, kSetAsideStateName);
        Tell(job.console, std::string("quirlin-site: WARNING: the state file ") + kStateFileName +
                               " could not be used; " +
                               (setAside ? std::string("it is set aside as ") + kSetAsideStateName : std::string("it is left as it is")) +
                               " and every guide is converted anew\n");
        last = {};
    }
    return last;
}

// Finds the guides, and takes over what the last run made of those whose
// source and options are as they were.
void MatchLastRun(SiteJob& job, SiteState& last) {
    std::unordered_map<std::string, sys::FileStamp> lastGuides;
    for (const auto& [place, guide] : last.guides)
        lastGuides.emplace(guide.sourcePath, guide.stamp);
    job.catalog.KeepOtherFiles(job.command.texts);
    job.catalog.FindGuides(job.notes, job.threads, [&](const std::string& path, const sys::FileStamp& stamp) {
        const auto found = lastGuides.find(path);
        return found != lastGuides.end() && found->second == stamp && stamp.size > 0;
    });
    lastGuides = {};
    job.passedOver = job.catalog.PassedOver();
    job.catalog.RenameSiteOwnPlaces(job.renamed, job.notes, !job.command.classic);
    const std::size_t count = job.count = job.Guides().size();
    job.fingerprint = OptionsFingerprint(job.options, job.command.classic);
    job.sameOptions = last.options == job.fingerprint;
    job.records.resize(count);
    job.facts.resize(count);
    job.lookedAt.resize(count);
    job.oldFiles.resize(count);
    job.convert.assign(count, 1);
    job.kept.assign(count, 0);
    job.outcomes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const GuideSource& guide = job.Guides()[i];
        job.records[i].sourcePath = guide.sourcePath;
        job.records[i].stamp = guide.stamp;
        auto found = last.guides.find(guide.sitePath);
        if (found == last.guides.end())
            continue;
        GuideRecord& before = found->second;
        if (job.sameOptions && before.sourcePath == guide.sourcePath && before.stamp == guide.stamp &&
            before.state != GuideState::Unfinished && before.charSetGiven == job.SetGivenFor(i) &&
            before.warningGroups.size() == before.warnings.size()) {
            job.facts[i] = std::move(before.facts);
            job.records[i] = std::move(before);
            // The state keeps no set of the page names: the guide was read in the one it names.
            if (!job.command.classic)
                job.facts[i].webPageSet = CharSetNamed(job.records[i].charSet.c_str());
            job.convert[i] = 0;
            job.kept[i] = 1;
        } else {
            job.oldFiles[i] = WrittenFiles(before.facts, before.files);
        }
        last.guides.erase(found);
    }
}

// Guides that are gone from the sources take their pages with them; each name
// was checked when the state was read, and is removed beneath the site.
void RemoveGoneGuides(SiteJob& job, const SiteState& last) {
    job.lastGuidesGone = !last.guides.empty();
    for (const auto& [place, gone] : last.guides) {
        const sys::LockHandle folder = sys::LockFolderBeneath(*job.site, place, false);
        if (!folder)
            continue;
        for (const std::string& file : WrittenFiles(gone.facts, gone.files))
            (void)sys::RemoveBeneath(*folder, file);   // one left stays as litter
    }
}

void ReadFirstLooks(SiteJob& job) {
    std::vector<std::size_t> toRead;
    for (std::size_t i = 0; i < job.count; ++i)
        if (job.convert[i])
            toRead.push_back(i);
    ForEach(toRead, job.threads, job.console, [&](std::size_t i) {
        if (BreakSeen(job.stop))
            return;
        sys::Refusal why = sys::Refusal::None;
        sys::FileHandle guide = OpenSourceFile(job.catalog.Roots(), job.Guides()[i], why);
        if (!guide)
            return;
        sys::FileId id;
        if (sys::IdentityOf(*guide, id))
            job.lookedAt[i] = id;
        job.facts[i] = ReadGuideFacts(*guide, job.options, nullptr, job.WebCharSetFor(i)).value_or(GuideFacts{});
        sys::Abandon(guide);
    });
}

// A kept guide is converted after all when one of its links now leads
// elsewhere, or its pages were removed by hand (the first one is looked for,
// not each of them, which would cost a second run as much as the first).
void CheckKeptGuides(SiteJob& job) {
    std::vector<std::size_t> everyGuide(job.count);
    for (std::size_t i = 0; i < job.count; ++i)
        everyGuide[i] = i;
    ForEach(everyGuide, job.threads, job.console, [&](std::size_t i) {
        if (job.convert[i])
            return;
        GuideRecord& record = job.records[i];
        std::vector<LinkResolution> now;
        now.reserve(record.links.size());
        for (const CrossLink& link : record.links) {
            now.push_back(ResolveLink(job.catalog, job.facts, i, link.name, job.options));
            job.texts.Redirect(now.back(), job.Guides()[i].sitePath);
            if (now.back().href != link.href) {
                job.convert[i] = 1;
                return;
            }
        }
        if (record.state == GuideState::Converted && !job.facts[i].firstPage.empty() &&
            !sys::StampBeneath(*job.site, job.Guides()[i].sitePath + "/" + job.facts[i].firstPage)) {
            job.convert[i] = 1;
            return;
        }
        job.outcomes[i].reserve(now.size());
        for (LinkResolution& link : now)
            job.outcomes[i].push_back(job.copyList.Keep(std::move(link)));
    });
}

// The search needs the words of every guide: those of the guides kept come
// from the last index, and a guide it lacks is converted again.
void PrepareSearch(SiteJob& job) {
    std::vector<std::string> sitePaths(job.count);
    std::vector<char> hadPages(job.count, 0);
    bool changed = job.lastGuidesGone || !job.sameOptions;
    for (std::size_t i = 0; i < job.count; ++i) {
        sitePaths[i] = job.Guides()[i].sitePath;
        hadPages[i] = job.records[i].pageCount > 0;
        changed = changed || job.convert[i];
    }
    job.search = std::make_unique<SiteSearch>(*job.site, std::move(sitePaths), job.options.SINGLEFILE != 0);
    const std::vector<char> before = job.convert;
    job.search->Prepare(job.convert, hadPages, changed);
    // A guide converted after all finds its links again.
    for (std::size_t i = 0; i < job.count; ++i)
        if (job.convert[i] && !before[i])
            job.outcomes[i].clear();
}

// The budget of the pages of this run, from the guides' bytes.
void SetPageBudget(SiteJob& job) {
    std::int64_t bytes = 0;
    for (const GuideSource& guide : job.Guides())
        bytes += std::max<std::int64_t>(guide.stamp.size, 0);
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    job.pageBudgetBytes = bytes > (most - kPageBudgetFloor) / kPageBudgetPerGuideByte
                              ? most
                              : kPageBudgetFloor + bytes * kPageBudgetPerGuideByte;
    job.pageBudget = job.pageBudgetBytes;
}

std::string PageBudgetMessage(const SiteJob& job) {
    return sys::Format("The pages of this run reached their budget of %lld MiB (%lld MiB and %lld times the bytes of "
                       "the site's guides)",
                       static_cast<long long>((job.pageBudgetBytes + (1 << 20) - 1) >> 20),
                       static_cast<long long>(kPageBudgetFloor >> 20), static_cast<long long>(kPageBudgetPerGuideByte));
}

void Plan(SiteJob& job) {
    SiteState last = ReadLastState(job);
    MatchLastRun(job, last);
    // Sources that hold no guide, into a folder that holds no site: the folder
    // may be anything (a source folder typed by mistake), so nothing is written.
    if (job.count == 0 && !job.lastGuidesGone) {
        job.nothingFound = true;
        return;
    }
    SetPageBudget(job);
    RemoveGoneGuides(job, last);
    last = {};
    // Without TEXTS the texts' pages of an earlier run are removed.
    job.texts.SetFingerprint(job.fingerprint + "texts 1\x1f");
    job.texts.ReadLastState(*job.site);
    job.texts.Plan(*job.site, job.catalog.OtherFiles(), job.Guides(), job.charSetItems, job.options, job.threads);
    ReadFirstLooks(job);
    CheckKeptGuides(job);
    PrepareSearch(job);
}

// ---- The conversions ----

void ConvertOne(SiteJob& job, std::size_t i, ProgressLine& progress) {
    const GuideSource& guide = job.Guides()[i];
    GuideRecord& record = job.records[i];
    // A guide kept so far that is converted after all: its own files go first.
    std::vector<std::string> stale = std::move(job.oldFiles[i]);
    if (job.kept[i])
        stale = WrittenFiles(job.facts[i], record.files);
    const sys::FileStamp stamp = record.stamp;
    record = GuideRecord{};
    record.sourcePath = guide.sourcePath;
    record.stamp = stamp;
    if (BreakSeen(job.stop)) {
        record.messages = "Not started: the run was stopped.";
        progress.Update(job.console, 0, guide.sitePath, true);
        return;
    }
    progress.Update(job.console, 0, guide.sitePath, false);
    const std::string folderName = job.destination + "/" + guide.sitePath;
    const sys::LockHandle folder = sys::LockFolderBeneath(*job.site, guide.sitePath, true);
    if (!folder) {
        const std::string why = sys::LastFailure();
        record.state = GuideState::Failed;
        record.messages = "Couldn't make the folder " + folderName + ": " + why;
        progress.Update(job.console, 0, guide.sitePath, true);
        return;
    }
    for (const std::string& file : stale)
        (void)sys::RemoveBeneath(*folder, file);   // one left stays as litter
    stale = {};
    if (job.pageBudget.load() <= 0) {
        record.state = GuideState::Failed;
        record.messages = PageBudgetMessage(job);
        progress.Update(job.console, 0, guide.sitePath, true);
        return;
    }
    // Opened as the first look opened it, and the same file or none: another
    // user who may write a source folder could have swapped the guide, or its
    // folder, for a link to a private guide of the one running the site.
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle source = OpenSourceFile(job.catalog.Roots(), guide, why);
    sys::FileId id;
    if (!source || (job.lookedAt[i] && (!sys::IdentityOf(*source, id) || id != *job.lookedAt[i]))) {
        record.state = GuideState::Failed;
        record.messages = source ? "The guide " + guide.sourcePath + " was replaced while the site was made"
                          : why == sys::Refusal::Link
                              ? "The guide " + guide.sourcePath + " is reached through a symbolic link; it is not read"
                              : "Couldn't open the guide " + guide.sourcePath;
        sys::Abandon(source);
        progress.Update(job.console, 0, guide.sitePath, true);
        return;
    }
    OptionSet own = job.options;
    record.charSetGiven = job.SetGivenFor(i);
    if (!record.charSetGiven.empty())
        own.CHARSET = record.charSetGiven.c_str();
    own.FILE = guide.sourcePath.c_str();
    own.TO = folderName.c_str();
    GuideEvents events(record, own, job.search->Listener(i));
    RunConsole runConsole;
    runConsole.progress = false;
    runConsole.drawer = folder.get();
    runConsole.webPageNames = runConsole.webCommandButtons = !job.command.classic;
    runConsole.guide = source.get();
    runConsole.pageBudget = &job.pageBudget;
    runConsole.replacePages = true;
    // What the site needs of the console it has from the events.
    runConsole.write = [](std::string_view) {};
    runConsole.listener = &events;
    runConsole.message = [&](const std::string& text) {
        record.messages += text;
        if (!text.empty() && text.back() != '\n')
            record.messages += '\n';
    };
    runConsole.breakRequested = [&] { return BreakSeen(job.stop); };
    FramePages(runConsole, guide.sitePath);
    runConsole.resolveLink = [&](std::string_view name, long line) -> std::optional<std::string> {
        LinkResolution link = ResolveLink(job.catalog, job.facts, i, name, own);
        job.texts.Redirect(link, guide.sitePath);
        std::optional<std::string> href;
        if (link.kind != LinkKind::Dead)
            href = link.href;
        record.links.push_back({line, std::string(name), std::move(link.href)});
        job.outcomes[i].push_back(job.copyList.Keep(std::move(link)));
        return href;
    };
    const Outcome outcome = RunConversion(own, runConsole);
    sys::Abandon(source);
    job.search->Converted(i);
    if (outcome != Outcome::Ok && job.pageBudget.load() < 0)
        record.messages = PageBudgetMessage(job) + "\n" + record.messages;
    record.state = outcome == Outcome::Ok ? GuideState::Converted
                   : job.stop.load()      ? GuideState::Unfinished
                                          : GuideState::Failed;
    // What is kept of the guide until the run ends takes no more room than it needs.
    record.links.shrink_to_fit();
    job.outcomes[i].shrink_to_fit();
    std::vector<std::string> files = sys::FilesBeneath(*folder, "");
    // A picture's temporary that a killed run left goes; it is none of the guide's files.
    std::erase_if(files, [&](const std::string& file) {
        return IsLeftTemporary(BaseName(file)) && sys::RemoveBeneath(*folder, file);
    });
    record.pageCount = CountPages(files, job.options);
    events.KeepDeadLinks(files);
    for (std::string& file : files)
        if (job.options.SINGLEFILE || !job.facts[i].HasPage(file))
            record.files.push_back(std::move(file));
    progress.Update(job.console, record.pageCount, guide.sitePath, true);
    if (job.console.guideDone)
        job.console.guideDone(i);
}

// A volume whose links from one package were taken for two folders is no
// guess there, whichever guide came first: the guides that took one (kept
// ones too, whose links were resolved in the plan) are converted again with
// those links dead, and a copy that only their first links named is not made.
void ConvertContestedAgain(SiteJob& job, ProgressLine& progress) {
    const std::vector<std::size_t> again = job.catalog.ContestVolumes();
    if (again.empty() || BreakSeen(job.stop))
        return;
    for (std::size_t i : again) {
        job.outcomes[i].clear();
        if (!job.convert[i]) {
            job.convert[i] = 1;
            job.order.push_back(i);
        }
    }
    progress.total += again.size();
    ForEach(again, job.threads, job.console, [&](std::size_t i) { ConvertOne(job, i, progress); });
    std::set<std::string_view> named;
    for (const std::vector<LinkOutcome>& outcomes : job.outcomes)
        for (const LinkOutcome& link : outcomes)
            if (link.kind == LinkKind::File)
                named.insert(link.reason);
    for (auto file = job.copyList.files.begin(); file != job.copyList.files.end();)
        file = named.count(file->first) ? std::next(file) : job.copyList.files.erase(file);
}

void Convert(SiteJob& job) {
    // The longest guides first, so that no thread is left with one at the end.
    for (std::size_t i = 0; i < job.count; ++i)
        if (job.convert[i])
            job.order.push_back(i);
    std::stable_sort(job.order.begin(), job.order.end(), [&](std::size_t a, std::size_t b) {
        return job.records[a].stamp.size > job.records[b].stamp.size;
    });
    ProgressLine progress;
    progress.total = job.order.size();
    ForEach(job.order, job.threads, job.console, [&](std::size_t i) { ConvertOne(job, i, progress); });
    ConvertContestedAgain(job, progress);
    progress.Clear(job.console);
    // Every guide's words are in: the search needs nothing more of the run.
    std::vector<char> hasPages(job.count, 0);
    for (std::size_t i = 0; i < job.count; ++i)
        hasPages[i] = job.records[i].pageCount > 0;
    job.searchWritten = std::async(std::launch::async, [&job, hasPages = std::move(hasPages)] {
        return job.search->Finish(hasPages, job.options, job.threads);
    });
    job.texts.WritePages(*job.site, job.catalog.Roots(), job.options, job.threads, [&] { return BreakSeen(job.stop); });
}

// ---- The end: copies, the index, the report, the state, the summary ----

// The files that links name, copied once each; a copy is made again when its
// source is newer or of another size. Each is opened beneath its source root,
// through no link, as a plain file, and written beneath the site.
std::vector<std::string> CopyFiles(SiteJob& job) {
    std::vector<std::string> failed;
    // Two sources may hold the same name, a guide in one, a folder in the
    // other: a copy in a guide's folder would take the place of its pages.
    std::unordered_set<std::string_view> guideFolders;
    for (const GuideSource& guide : job.Guides())
        guideFolders.insert(guide.sitePath);
    auto inGuideFolder = [&](const std::string& place) {
        for (std::size_t slash = place.find('/'); slash != std::string::npos; slash = place.find('/', slash + 1))
            if (guideFolders.count(std::string_view(place).substr(0, slash)))
                return true;
        return false;
    };
    // A copy's temporary that a killed run left beside it goes first.
    std::string swept = "/";
    for (const auto& [to, from] : job.copyList.files) {
        const std::string folder = FolderOf(to);
        if (folder == swept || inGuideFolder(to))
            continue;
        swept = folder;
        if (const sys::LockHandle at = sys::LockFolderBeneath(*job.site, folder, false))
            sys::RemoveLeftTemporaries(*at, [&](std::string_view name) {
                return job.copyList.files.count(folder.empty() ? std::string(name) : folder + "/" + std::string(name)) > 0;
            });
    }
    for (const auto& [to, from] : job.copyList.files) {
        // A text's page or a guide's holds the name; a hidden file is never
        // published, whatever named it.
        if (job.texts.IsPage(to) || inGuideFolder(to) || IsHiddenPlace(to)) {
            // A file of the sources that the page of a text has displaced is
            // one the user would miss: named, and the run is not complete.
            if (job.texts.IsPage(to))
                job.notes.push_back(to + " (a file the links name, not copied: the page of a text has its name)");
            failed.push_back(to);
            continue;
        }
        sys::Refusal why = sys::Refusal::None;
        const SourceRoot& root = job.catalog.Roots()[from.root];
        // The place is the file's path below its root, as its link found it.
        sys::FileHandle source = sys::OpenBeneath(root.lock.get(), to.c_str(), sys::MODE_OLDFILE, {}, why);
        if (!source) {
            failed.push_back(to);
            continue;
        }
        const std::optional<sys::FileStamp> copy = sys::StampBeneath(*job.site, to);
        const std::optional<sys::FileStamp> stamp = sys::StampOfOpen(*source);
        const bool current = copy && stamp && copy->size == stamp->size && copy->modifiedNs >= stamp->modifiedNs;
        if (!current && !sys::ReplaceFileFrom(job.site.get(), to, *source))
            failed.push_back(to);
        sys::Abandon(source);
    }
    return failed;
}

// Where the dead links of a guide are, and where its failure is: from the
// nodes its conversion told, or, for a guide kept from an earlier run, from a
// look at the guide.
void PlaceInPages(SiteJob& job, std::size_t i, GuideEntry& entry, std::deque<std::string>& texts) {
    const GuideRecord& record = job.records[i];
    const long failedLine = record.state == GuideState::Failed ? record.failedLine : 0;
    bool unplaced = false;
    for (const DeadLink& dead : entry.deadLinks)
        unplaced = unplaced || (dead.line > 0 && dead.page.empty());
    if (!unplaced && failedLine == 0)
        return;
    NodeLines looked;
    const NodeLines* nodes = &record.nodeLines;
    if (!job.convert[i]) {
        sys::Refusal why = sys::Refusal::None;
        sys::FileHandle guide = OpenSourceFile(job.catalog.Roots(), job.Guides()[i], why);
        const bool read = guide && ReadGuideFacts(*guide, job.options, &looked, job.WebCharSetFor(i));
        sys::Abandon(guide);
        if (!read)
            return;
        nodes = &looked;
    }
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

std::vector<GuideEntry> Entries(SiteJob& job, const std::vector<std::string>& failedCopies,
                                std::deque<std::string>& reasons) {
    std::vector<GuideEntry> entries(job.count);
    for (std::size_t i = 0; i < job.count; ++i) {
        GuideEntry& entry = entries[i];
        const GuideRecord& record = job.records[i];
        entry.source = &job.Guides()[i];
        entry.record = &record;
        entry.facts = &job.facts[i];
        entry.pages = record.pageCount;
        entry.triedNow = job.convert[i] && record.state != GuideState::Unfinished;
        entry.convertedNow = entry.triedNow && record.state == GuideState::Converted;
        for (std::size_t k = 0; k < job.outcomes[i].size() && k < record.links.size(); ++k) {
            const LinkOutcome& link = job.outcomes[i][k];
            const CrossLink& written = record.links[k];
            if (link.kind == LinkKind::Dead) {
                entry.deadLinks.push_back({written.line, written.name, link.reason, link.cause, {}});
            } else if (link.kind == LinkKind::Guide) {
                if (job.records[link.guide].state != GuideState::Converted) {
                    reasons.push_back(job.Guides()[link.guide].sitePath + " was not converted");
                    entry.deadLinks.push_back({written.line, written.name, reasons.back(), DeadCause::NotMade, {}});
                }
            } else if (link.kind == LinkKind::Text) {
                if (!job.texts.IsMade(link.reason)) {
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
        PlaceInPages(job, i, entry, reasons);
    }
    return entries;
}

// Whether a link leads somewhere once the site is written.
bool LeadsSomewhere(const SiteJob& job, LinkKind kind, std::size_t guide) {
    return kind != LinkKind::Dead && (kind != LinkKind::Guide || job.records[guide].state == GuideState::Converted);
}

// The VOLUME items worth giving. An item for a volume stops the guesses for
// it, so each folder that would find the file of a dead link through the
// volume is tried on every link through it, those found now included; the
// one that leaves the fewest dead links is offered when it leaves fewer than
// now. A volume whose folders were tried in vain gets an advice without one.
std::vector<VolumeAdvice> AdviseVolumes(const SiteJob& job) {
    struct Use {
        std::size_t guide, link;
    };
    std::map<std::string, std::pair<std::string, std::vector<Use>>> byVolume;   // lowered name -> as written, uses
    for (std::size_t i = 0; i < job.count; ++i) {
        const std::vector<CrossLink>& links = job.records[i].links;
        for (std::size_t k = 0; k < job.outcomes[i].size() && k < links.size(); ++k) {
            const std::string volume = UnmappedVolumeOf(job.catalog, links[k].name);
            if (volume.empty())
                continue;
            std::string key = volume;
            for (char& c : key)
                c = static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
            auto& uses = byVolume[key];
            if (uses.first.empty())
                uses.first = volume;
            uses.second.push_back({i, k});
        }
    }
    constexpr std::size_t kFoldersTried = 3;   // by the dead links each fits, the most first
    std::vector<VolumeAdvice> advice;
    for (const auto& [key, uses] : byVolume) {
        std::map<std::string, std::size_t> fits;
        for (const Use& use : uses.second) {
            const LinkOutcome& now = job.outcomes[use.guide][use.link];
            if (LeadsSomewhere(job, now.kind, now.guide))
                continue;
            for (const std::string& folder :
                 FoldersForVolumeLink(job.catalog, use.guide, job.records[use.guide].links[use.link].name))
                ++fits[folder];
        }
        std::vector<std::pair<std::string, std::size_t>> folders(fits.begin(), fits.end());
        std::stable_sort(folders.begin(), folders.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        if (folders.size() > kFoldersTried)
            folders.resize(kFoldersTried);
        VolumeAdvice best;
        for (const auto& [folder, count] : folders) {
            const TrialVolume trial{uses.first, folder};
            std::size_t mended = 0, lost = 0;
            std::set<std::size_t> guides;
            for (const Use& use : uses.second) {
                const LinkOutcome& now = job.outcomes[use.guide][use.link];
                const LinkResolution tried = ResolveLink(job.catalog, job.facts, use.guide,
                                                         job.records[use.guide].links[use.link].name, job.options, &trial);
                const bool before = LeadsSomewhere(job, now.kind, now.guide);
                const bool after = LeadsSomewhere(job, tried.kind, tried.guide);
                if (!before && after) {
                    ++mended;
                    guides.insert(use.guide);
                }
                lost += before && !after;
            }
            if (mended > lost && mended - lost > best.mends)
                best = {uses.first, folder, mended - lost, guides.size()};
        }
        if (best.mends == 0 && !folders.empty())
            best = {uses.first, "", 0, 0};   // tried, and none leaves fewer
        if (!folders.empty())
            advice.push_back(std::move(best));
    }
    std::stable_sort(advice.begin(), advice.end(),
                     [](const VolumeAdvice& a, const VolumeAdvice& b) { return a.mends > b.mends; });
    return advice;
}

// Writes the index, the report, the states and the search; what could not be
// written is named in `unwritten`.
bool WriteSiteFiles(SiteJob& job, const std::vector<GuideEntry>& entries, std::vector<std::string>& unwritten) {
    ReportInput input;
    input.notes = job.notes;
    input.notes.insert(input.notes.end(), job.passedOver.begin(), job.passedOver.end());
    input.renamed = job.renamed;
    for (const SourceRoot& root : job.catalog.Roots())
        input.hiddenFolders.push_back(root.folder);
    input.hiddenFolders.push_back(job.realDestination);
    input.hiddenFolders.push_back(job.destination);
    input.volumes = job.catalog.FoundVolumes().Found();
    input.advice = AdviseVolumes(job);
    auto wrote = [&](bool done, const char* name) {
        if (!done)
            unwritten.emplace_back(name);
        return done;
    };
    bool written = wrote(WriteIndexPage(*job.site, entries, job.options, job.texts.Listed()), "index.html");
    written = wrote(job.texts.SaveState(*job.site), ".quirlin-site-texts") && written;
    written = wrote(WriteReportPage(*job.site, entries, input, job.options), "the report") && written;
    // The state goes last, and only after the search's files: a state that
    // keeps the guides converted now, beside an index that lacks their words,
    // would keep the index stale for every later run. Without it the next run
    // finds those guides changed, converts them and makes the index again.
    // (Out of memory in the search's step throws here, before the state too.)
    const bool searched = job.searchWritten.get();
    if (!searched)
        unwritten.push_back(job.search->unwritten.empty() ? std::string("the search") : job.search->unwritten);
    // With nothing converted and nothing gone the state is what the file holds.
    if (searched && (!job.order.empty() || job.lastGuidesGone || !job.sameOptions)) {
        SiteStateWriter state(*job.site, job.fingerprint);
        for (std::size_t i = 0; i < job.count; ++i)
            state.Add(job.Guides()[i].sitePath, job.records[i], job.facts[i]);
        written = wrote(state.Finish(), kStateFileName) && written;
    }
    return searched && written;
}

// The guides not converted, each with its first message, and a break told
// once: a rerun converts what was left.
std::string Failures(const SiteJob& job, const std::vector<GuideEntry>& entries, bool written,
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
                    " in " + job.destination + "\n";
    }
    if (job.count == 0)
        failures += "quirlin-site: no AmigaGuide file found\n";
    return failures;
}

std::string Summary(const SiteJob& job, const std::vector<GuideEntry>& entries, bool written) {
    const SiteTotals totals = CountTotals(entries);
    std::string summary;
    for (const std::string& note : job.notes)
        summary += "Left out: " + note + "\n";
    for (const std::string& note : job.passedOver)
        summary += "Left out: " + note + "\n";
    for (const std::string& note : job.renamed)
        summary += "Renamed: " + note + "\n";
    auto counted = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    summary += sys::Format("%s: %zu converted (%zu by this run, %zu kept), %zu not converted, %zu left unfinished\n",
                           counted(totals.guides, "guide", "guides").c_str(), totals.converted, totals.convertedNow,
                           totals.converted - totals.convertedNow, totals.failed, totals.unfinished);
    summary += counted(totals.pages, "page", "pages") + ", " + counted(totals.warnings, "warning", "warnings") + ", " +
               counted(totals.deadLinks, "dead link", "dead links") + "\n";
    summary += job.texts.SummaryLine();
    if (const std::size_t leftOut = job.notes.size() + job.passedOver.size())
        summary += sys::Format("%zu %s left out (listed above and in the report)\n", leftOut,
                               leftOut == 1 ? "source" : "sources");
    const std::vector<FoundVolume> foundVolumes = job.catalog.FoundVolumes().Found();
    if (!foundVolumes.empty())
        summary += sys::Format("%zu %s found by the files their links name (see the report)\n",
                               foundVolumes.size(), foundVolumes.size() == 1 ? "volume" : "volumes");
    if (written)
        summary += "Index: " + job.destination + "/index.html\nReport: " + job.destination + "/report.html\n";
    return summary;
}

int Finish(SiteJob& job) {
    const std::vector<std::string> failedCopies = CopyFiles(job);
    std::deque<std::string> reasons;   // those the records do not hold
    const std::vector<GuideEntry> entries = Entries(job, failedCopies, reasons);
    std::vector<std::string> unwritten;
    const bool written = WriteSiteFiles(job, entries, unwritten);
    Tell(job.console, Failures(job, entries, written, unwritten));
    Write(job.console, Summary(job, entries, written));
    const SiteTotals totals = CountTotals(entries);
    const bool complete = job.count > 0 && written && job.notes.empty() && totals.converted == totals.guides &&
                          job.texts.Complete();
    return complete ? 0 : 10;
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
    try {
        SiteJob job(command, console);
        job.charSetItems = std::move(*charSetItems);
        if (!OpenSite(job))
            return 10;
        Plan(job);
        if (job.nothingFound) {
            std::string summary;
            for (const std::string& note : job.notes)
                summary += "Left out: " + note + "\n";
            for (const std::string& note : job.passedOver)
                summary += "Left out: " + note + "\n";
            Write(console, summary);
            Tell(console, "quirlin-site: no AmigaGuide file found; nothing is written in " + job.destination + "\n");
            return 10;
        }
        Convert(job);
        return Finish(job);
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
