#include "site/site_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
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
#include "site/site_catalog.h"
#include "site/site_pages.h"
#include "site/site_search.h"
#include "site/site_state.h"
#include "site/site_threads.h"
#include "site/text_pages.h"
#include "site/way_home.h"
#include "system/break_signal.h"
#include "system/dos_files.h"
#include "system/file_tree.h"
#include "system/requester.h"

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
std::string OptionsFingerprint(const OptionSet& options) {
    std::string print = kProductLine;
    // What the site adds to each page (way home, titles, viewport, resolved
    // buttons): pages of a site that lacked them are written again.
    print += kSitePagesEdition;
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
            if (!pagesBegun_)   // a navigation command's target, told while the scan still names nodes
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
    std::vector<std::string> renamed;   // guides converted under another name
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
    std::vector<std::vector<std::string>> oldFiles;
    std::vector<char> convert, kept;
    std::vector<std::vector<LinkOutcome>> outcomes;
    std::vector<std::size_t> order;   // the guides converted by this run
    CopyList copyList;
    std::atomic<bool> stop{false};
    std::vector<CharSetItem> charSetItems;   // CHARSET path=Set, checked
    SiteTexts texts;                         // TEXTS: the plain texts' pages
    std::unique_ptr<SiteSearch> search;      // the words of every page, for search.html
    // The search's files, made and written on threads of their own while the
    // copies, the index, the report and the state are written (declared after
    // `search`, so that a job left early waits for them before it goes).
    std::future<bool> searchWritten;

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
    for (const char* file : {options.HTMLHEADF, options.HTMLFOOTF}) {
        if (!file)
            continue;
        sys::Refusal why = sys::Refusal::None;
        sys::FileHandle handle = sys::OpenPlainFile(file, why);
        if (!handle) {
            error = std::string(file) + (why == sys::Refusal::NotPlainFile ? ": no plain file" : ": cannot be read");
            return false;
        }
        sys::Abandon(handle);
    }
    return true;
}

bool OpenSite(SiteJob& job) {
    std::string reason;
    for (const std::string& source : job.command.sources)
        if (!job.catalog.AddSource(source, reason)) {
            Write(job.console, "quirlin-site: " + source + ": " + reason + "\n");
            return false;
        }
    for (const auto& [name, folder] : job.command.volumes)
        if (!job.catalog.AddVolume(name, folder, reason)) {
            Write(job.console, "quirlin-site: VOLUME " + name + ": " + reason + "\n");
            return false;
        }
    // The site's own name may be a link: the user named it. Below it, nothing is.
    job.destination = job.command.destination;
    if (sys::MakeFolders(job.destination) && sys::IsFolder(job.destination))
        job.site = sys::Lock(job.destination.c_str(), sys::SHARED_LOCK);
    if (!job.site || !sys::CanEnter(*job.site)) {
        Write(job.console, "quirlin-site: cannot make the folder " + job.destination + "\n");
        return false;
    }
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
        Write(job.console, std::string("quirlin-site: WARNING: the state file ") + kStateFileName +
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
    job.catalog.RenameSiteOwnPlaces(job.renamed, job.notes);
    const std::size_t count = job.count = job.Guides().size();
    job.fingerprint = OptionsFingerprint(job.options);
    job.sameOptions = last.options == job.fingerprint;
    job.records.resize(count);
    job.facts.resize(count);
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
            before.state != GuideState::Unfinished && before.charSetGiven == job.SetGivenFor(i)) {
            job.facts[i] = std::move(before.facts);
            job.records[i] = std::move(before);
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
        job.facts[i] = ReadGuideFacts(job.Guides()[i].sourcePath, job.options).value_or(GuideFacts{});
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

void Plan(SiteJob& job) {
    SiteState last = ReadLastState(job);
    MatchLastRun(job, last);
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
        record.state = GuideState::Failed;
        record.messages = "Couldn't make the folder " + folderName + " (a link or a file stands in its place)";
        progress.Update(job.console, 0, guide.sitePath, true);
        return;
    }
    for (const std::string& file : stale)
        (void)sys::RemoveBeneath(*folder, file);   // one left stays as litter
    stale = {};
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
    job.search->Converted(i);
    record.state = outcome == Outcome::Ok ? GuideState::Converted
                   : job.stop.load()      ? GuideState::Unfinished
                                          : GuideState::Failed;
    // What is kept of the guide until the run ends takes no more room than it needs.
    record.links.shrink_to_fit();
    job.outcomes[i].shrink_to_fit();
    std::vector<std::string> files = sys::FilesBeneath(*folder, "");
    record.pageCount = CountPages(files, job.options);
    events.KeepDeadLinks(files);
    for (std::string& file : files)
        if (job.options.SINGLEFILE || !job.facts[i].HasPage(file))
            record.files.push_back(std::move(file));
    progress.Update(job.console, record.pageCount, guide.sitePath, true);
    if (job.console.guideDone)
        job.console.guideDone(i);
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
    for (const auto& [to, from] : job.copyList.files) {
        if (job.texts.IsPage(to) || inGuideFolder(to)) {   // a text's page or a guide's holds the name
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
        if (!current && !sys::CopyIntoBeneath(*source, *job.site, to))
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
        if (!ReadGuideFacts(job.Guides()[i].sourcePath, job.options, &looked))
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

bool WriteSiteFiles(SiteJob& job, const std::vector<GuideEntry>& entries) {
    ReportInput input;
    input.notes = job.notes;
    input.renamed = job.renamed;
    for (const SourceRoot& root : job.catalog.Roots())
        input.hiddenFolders.push_back(root.folder);
    input.hiddenFolders.push_back(job.realDestination);
    input.hiddenFolders.push_back(job.destination);
    input.volumes = job.catalog.FoundVolumes().Found();
    bool written = WriteIndexPage(*job.site, entries, job.options, job.texts.Listed());
    written = job.texts.SaveState(*job.site) && written;
    written = WriteReportPage(*job.site, entries, input, job.options) && written;
    // With nothing converted and nothing gone the state is what the file holds.
    if (!job.order.empty() || job.lastGuidesGone || !job.sameOptions) {
        SiteStateWriter state(*job.site, job.fingerprint);
        for (std::size_t i = 0; i < job.count; ++i)
            state.Add(job.Guides()[i].sitePath, job.records[i], job.facts[i]);
        written = state.Finish() && written;
    }
    written = job.searchWritten.get() && written;
    return written;
}

std::string Summary(const SiteJob& job, const std::vector<GuideEntry>& entries, bool written) {
    const SiteTotals totals = CountTotals(entries);
    std::string summary;
    for (const GuideEntry& entry : entries) {
        if (entry.record->state == GuideState::Converted)
            continue;
        const std::string& messages = entry.record->messages;
        summary += entry.source->sitePath + (entry.record->state == GuideState::Failed ? ": not converted: "
                                                                                         : ": left unfinished: ");
        summary += messages.substr(0, messages.find('\n')) + "\n";
    }
    for (const std::string& note : job.notes)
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
    const std::vector<FoundVolume> foundVolumes = job.catalog.FoundVolumes().Found();
    if (!foundVolumes.empty())
        summary += sys::Format("%zu %s found by the files their links name (see the report)\n",
                               foundVolumes.size(), foundVolumes.size() == 1 ? "volume" : "volumes");
    if (written)
        summary += "Index: " + job.destination + "/index.html\nReport: " + job.destination + "/report.html\n";
    else
        summary += "quirlin-site: couldn't write the index, the report or the state in " + job.destination + "\n";
    if (job.count == 0)
        summary += "quirlin-site: no AmigaGuide file found\n";
    return summary;
}

int Finish(SiteJob& job) {
    const std::vector<std::string> failedCopies = CopyFiles(job);
    std::deque<std::string> reasons;   // those the records do not hold
    const std::vector<GuideEntry> entries = Entries(job, failedCopies, reasons);
    const bool written = WriteSiteFiles(job, entries);
    Write(job.console, Summary(job, entries, written));
    const SiteTotals totals = CountTotals(entries);
    const bool complete = job.count > 0 && written && job.notes.empty() && totals.converted == totals.guides &&
                          job.texts.Complete();
    return complete ? 0 : 10;
}

}  // namespace

int RunSite(const SiteCommand& command, const SiteConsole& console) {
    std::string error;
    if (!CheckOptions(command, error)) {
        Write(console, "quirlin-site: " + error + "\n");
        return 10;
    }
    std::optional<std::vector<CharSetItem>> charSetItems = CheckCharSetItems(command.charSets, error);
    if (!charSetItems) {
        Write(console, "quirlin-site: " + error + "\n");
        return 10;
    }
    try {
        SiteJob job(command, console);
        job.charSetItems = std::move(*charSetItems);
        if (!OpenSite(job))
            return 10;
        Plan(job);
        Convert(job);
        return Finish(job);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {   // a thread that could not be started
    }
    // Whatever was written stays whole; the state is the last run's, or none.
    try {
        Write(console, std::string("quirlin-site: ") + kNoMemoryMessage + "\n");
    } catch (...) {
    }
    return 10;
}

int RunSiteCommand(const std::vector<std::string>& args) {
    std::string error;
    std::optional<SiteCommand> command = ParseSiteCommand(args, error);
    if (!command) {
        sys::PutStr("quirlin-site: " + error + "\n" + SiteUsageText());
        return 10;
    }
    SiteConsole console;
    console.progressLine = sys::IsTerminal(1);
    return RunSite(*command, console);
}

}  // namespace quirlin::site
