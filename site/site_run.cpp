#include "site/site_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/conversion_run.h"
#include "engine/option_table.h"
#include "engine/page_names.h"
#include "site/link_resolution.h"
#include "site/site_catalog.h"
#include "site/site_pages.h"
#include "site/site_search.h"
#include "site/site_state.h"
#include "site/way_home.h"
#include "system/break_signal.h"
#include "system/dos_files.h"
#include "system/file_tree.h"

namespace quirlin::site {
namespace {

void Write(const SiteConsole& console, std::string_view text) {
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

// Runs work(i) for every i of `order`, on `threads` threads that each take the
// next one when they are free; on the calling thread alone for one.
void ForEach(const std::vector<std::size_t>& order, int threads, const std::function<void(std::size_t)>& work) {
    if (threads <= 1 || order.size() <= 1) {
        for (std::size_t i : order)
            work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < order.size();)
            work(order[k]);
    };
    std::vector<std::thread> pool;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(threads), order.size());
    for (std::size_t t = 1; t < count; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool)
        thread.join();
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

void ListFiles(const std::string& folder, const std::string& relative, std::vector<std::string>& files) {
    const std::optional<std::vector<sys::FolderEntry>> entries = sys::ListFolder(folder);
    if (!entries)
        return;
    for (const sys::FolderEntry& entry : *entries) {
        const std::string name = relative.empty() ? entry.name : relative + "/" + entry.name;
        if (entry.isFolder)
            ListFiles(folder + "/" + entry.name, name, files);
        else
            files.push_back(name);
    }
}

std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> files;
    ListFiles(folder, "", files);
    std::sort(files.begin(), files.end());
    return files;
}

std::size_t CountPages(const std::vector<std::string>& files, const OptionSet& options) {
    const std::string extension = PageExtension(options);
    return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), [&](const std::string& file) {
        return file.size() > extension.size() && file.compare(file.size() - extension.size(), extension.size(), extension) == 0;
    }));
}

// What the engine tells on its console, sorted into the record: warnings are
// counted, the first of them kept; a listing line (VERBATIM) is passed over.
struct ConsoleLines {
    GuideRecord& record;
    std::string partial;
    void Take(std::string_view text) {
        partial.append(text);
        std::size_t start = 0;
        for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line(partial.data() + start, end - start);
            if (line.find("WARNING") == std::string_view::npos)
                continue;
            ++record.warningCount;
            if (record.warnings.size() < kKeptWarnings)
                record.warnings.emplace_back(line);
        }
        partial.erase(0, start);
    }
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
        line += current.substr(0, 60);
        Write(console, line);
    }
    void Clear(const SiteConsole& console) {
        if (shown)
            Write(console, "\r\x1b[K");
        shown = false;
    }
};

// What the end of the run needs of a link, kept for every link of every guide:
// where it leads, and for a dead link why. The files to copy are gathered apart.
struct LinkOutcome {
    LinkKind kind = LinkKind::Dead;
    std::size_t guide = 0;
    std::string reason;   // Dead: why; File: its place in the site
};

struct CopyList {
    std::mutex lock;
    std::map<std::string, std::string> files;   // place in the site -> the file found

    LinkOutcome Keep(LinkResolution&& link) {
        LinkOutcome outcome{link.kind, link.guide, std::move(link.reason)};
        if (link.kind == LinkKind::File) {
            outcome.reason = link.copyTo;
            std::lock_guard<std::mutex> hold(lock);
            files.emplace(std::move(link.copyTo), std::move(link.copyFrom));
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

}  // namespace

int RunSite(const SiteCommand& command, const SiteConsole& console) {
    const OptionSet& options = command.options;
    SiteCatalog catalog;
    std::vector<std::string> notes;
    std::string reason;
    for (const std::string& source : command.sources)
        if (!catalog.AddSource(source, reason)) {
            Write(console, "quirlin-site: " + source + ": " + reason + "\n");
            return 10;
        }
    for (const auto& [name, folder] : command.volumes)
        if (!catalog.AddVolume(name, folder, reason)) {
            Write(console, "quirlin-site: VOLUME " + name + ": " + reason + "\n");
            return 10;
        }
    if (!sys::MakeFolders(command.destination) || !sys::IsFolder(command.destination)) {
        Write(console, "quirlin-site: cannot make the folder " + command.destination + "\n");
        return 10;
    }
    const std::string destination = sys::RealPath(command.destination);
    const int threads = command.jobs > 0 ? command.jobs : sys::UsableProcessors();
    // What the last run left: a guide whose source and options are as they were
    // keeps its pages, unless a link of it now leads elsewhere.
    SiteState last = ReadSiteState(destination, threads);
    std::unordered_map<std::string, sys::FileStamp> lastGuides;
    for (const auto& [place, guide] : last.guides)
        lastGuides.emplace(guide.sourcePath, guide.stamp);
    catalog.FindGuides(notes, threads, [&](const std::string& path, const sys::FileStamp& stamp) {
        const auto found = lastGuides.find(path);
        return found != lastGuides.end() && found->second == stamp && stamp.size > 0;
    });
    lastGuides = {};
    const std::vector<GuideSource>& guides = catalog.Guides();
    const std::size_t count = guides.size();
    std::atomic<bool> stop{false};
    const std::string fingerprint = OptionsFingerprint(options);
    const bool sameOptions = last.options == fingerprint;
    std::vector<GuideRecord> records(count);
    std::vector<GuideFacts> facts(count);
    std::vector<std::vector<std::string>> oldFiles(count);
    std::vector<char> convert(count, 1), kept(count, 0);
    std::vector<std::size_t> everyGuide(count);
    for (std::size_t i = 0; i < count; ++i)
        everyGuide[i] = i;
    for (std::size_t i = 0; i < count; ++i) {
        records[i].sourcePath = guides[i].sourcePath;
        records[i].stamp = guides[i].stamp;
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto found = last.guides.find(guides[i].sitePath);
        if (found == last.guides.end())
            continue;
        GuideRecord& before = found->second;
        if (sameOptions && before.sourcePath == records[i].sourcePath && before.stamp == records[i].stamp &&
            before.state != GuideState::Unfinished) {
            facts[i] = std::move(before.facts);
            records[i] = std::move(before);
            convert[i] = 0;
            kept[i] = 1;
        } else {
            oldFiles[i] = WrittenFiles(before.facts, before.files);
        }
        last.guides.erase(found);
    }
    // Guides that are gone from the sources take their pages with them.
    for (const auto& [place, gone] : last.guides)
        for (const std::string& file : WrittenFiles(gone.facts, gone.files))
            sys::RemoveFile(destination + "/" + place + "/" + file);

    std::vector<std::string> sitePaths(count);
    for (std::size_t i = 0; i < count; ++i)
        sitePaths[i] = guides[i].sitePath;
    SiteSearch search(destination, std::move(sitePaths), options.SINGLEFILE != 0);

    std::vector<std::size_t> toRead;
    for (std::size_t i = 0; i < count; ++i)
        if (convert[i])
            toRead.push_back(i);
    ForEach(toRead, threads, [&](std::size_t i) {
        if (BreakSeen(stop))
            return;
        facts[i] = ReadGuideFacts(guides[i].sourcePath, options).value_or(GuideFacts{});
    });

    std::vector<std::vector<LinkOutcome>> outcomes(count);
    CopyList copyList;
    ForEach(everyGuide, threads, [&](std::size_t i) {
        if (convert[i])
            return;
        GuideRecord& record = records[i];
        std::vector<LinkResolution> now;
        now.reserve(record.links.size());
        for (const CrossLink& link : record.links) {
            now.push_back(ResolveLink(catalog, facts, i, link.name, options));
            if (now.back().href != link.href) {
                convert[i] = 1;
                return;
            }
        }
        // Pages removed by hand: their first one is looked for, not each of
        // them, which would cost a second run as much as the first.
        if (record.state == GuideState::Converted && !facts[i].firstPage.empty() &&
            !sys::StampOf(destination + "/" + guides[i].sitePath + "/" + facts[i].firstPage)) {
            convert[i] = 1;
            return;
        }
        outcomes[i].reserve(now.size());
        for (LinkResolution& link : now)
            outcomes[i].push_back(copyList.Keep(std::move(link)));
    });

    // The search needs the words of every guide: those of the guides kept come
    // from the last index, and a guide it lacks is converted again.
    {
        std::vector<char> hadPages(count, 0);
        bool changed = !last.guides.empty() || !sameOptions;
        for (std::size_t i = 0; i < count; ++i) {
            hadPages[i] = records[i].pageCount > 0;
            changed = changed || convert[i];
        }
        const std::vector<char> before = convert;
        search.Prepare(convert, hadPages, changed);
        // A guide converted after all finds its links again.
        for (std::size_t i = 0; i < count; ++i)
            if (convert[i] && !before[i])
                outcomes[i].clear();
    }

    // The longest guides first, so that no thread is left with one at the end.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < count; ++i)
        if (convert[i])
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return records[a].stamp.size > records[b].stamp.size; });
    ProgressLine progress;
    progress.total = order.size();
    ForEach(order, threads, [&](std::size_t i) {
        GuideRecord& record = records[i];
        // A guide kept so far that is converted after all: its own files go first.
        std::vector<std::string> stale = std::move(oldFiles[i]);
        if (kept[i])
            stale = WrittenFiles(facts[i], record.files);
        const sys::FileStamp stamp = record.stamp;
        record = GuideRecord{};
        record.sourcePath = guides[i].sourcePath;
        record.stamp = stamp;
        if (BreakSeen(stop)) {
            record.messages = "Not started: the run was stopped.";
            progress.Update(console, 0, guides[i].sitePath, true);
            return;
        }
        progress.Update(console, 0, guides[i].sitePath, false);
        const std::string folder = destination + "/" + guides[i].sitePath;
        for (const std::string& file : stale)
            sys::RemoveFile(folder + "/" + file);
        stale = {};
        if (!sys::MakeFolders(folder)) {
            record.state = GuideState::Failed;
            record.messages = "Couldn't make the folder " + folder;
            progress.Update(console, 0, guides[i].sitePath, true);
            return;
        }
        OptionSet own = options;
        own.FILE = guides[i].sourcePath.c_str();
        own.TO = folder.c_str();
        ConsoleLines lines{record, {}};
        RunConsole runConsole;
        runConsole.progress = false;
        runConsole.write = [&](std::string_view text) { lines.Take(text); };
        runConsole.message = [&](const std::string& text) {
            record.messages += text;
            if (!text.empty() && text.back() != '\n')
                record.messages += '\n';
        };
        runConsole.breakRequested = [&] { return BreakSeen(stop); };
        FramePages(runConsole, guides[i].sitePath);
        runConsole.resolveLink = [&](std::string_view name, long line) -> std::optional<std::string> {
            LinkResolution link = ResolveLink(catalog, facts, i, name, own);
            std::optional<std::string> href;
            if (link.kind != LinkKind::Dead)
                href = link.href;
            record.links.push_back({line, std::string(name), std::move(link.href)});
            outcomes[i].push_back(copyList.Keep(std::move(link)));
            return href;
        };
        runConsole.words = search.Listener(i);
        const Outcome outcome = RunConversion(own, runConsole);
        search.Converted(i);
        lines.Take("\n");
        record.state = outcome == Outcome::Ok ? GuideState::Converted
                       : stop.load()          ? GuideState::Unfinished
                                              : GuideState::Failed;
        // What is kept of the guide until the run ends takes no more room than it needs.
        record.links.shrink_to_fit();
        outcomes[i].shrink_to_fit();
        std::vector<std::string> files = FilesOf(folder);
        record.pageCount = CountPages(files, options);
        for (std::string& file : files)
            if (options.SINGLEFILE || !facts[i].HasPage(file))
                record.files.push_back(std::move(file));
        progress.Update(console, record.pageCount, guides[i].sitePath, true);
        if (console.guideDone)
            console.guideDone(i);
    });
    progress.Clear(console);

    // The files that links name, copied once each; a copy is made again when
    // its source is newer or of another size.
    std::vector<std::string> failedCopies;
    for (const auto& [to, from] : copyList.files) {
        const std::string path = destination + "/" + to;
        const std::optional<sys::FileStamp> source = sys::StampOf(from), copy = sys::StampOf(path);
        if (copy && source && copy->size == source->size && copy->modifiedNs >= source->modifiedNs)
            continue;
        if (!sys::MakeFolders(FolderOf(path)) || !sys::CopyWholeFile(from, path))
            failedCopies.push_back(to);
    }

    std::vector<GuideEntry> entries(count);
    std::deque<std::string> reasons;   // those the records do not hold
    for (std::size_t i = 0; i < count; ++i) {
        GuideEntry& entry = entries[i];
        entry.source = &guides[i];
        entry.record = &records[i];
        entry.facts = &facts[i];
        entry.pages = records[i].pageCount;
        entry.convertedNow = convert[i] && records[i].state != GuideState::Unfinished;
        for (std::size_t k = 0; k < outcomes[i].size() && k < records[i].links.size(); ++k) {
            const LinkOutcome& link = outcomes[i][k];
            const CrossLink& written = records[i].links[k];
            if (link.kind == LinkKind::Dead) {
                entry.deadLinks.push_back({written.line, written.name, link.reason});
            } else if (link.kind == LinkKind::Guide) {
                const GuideRecord& target = records[link.guide];
                if (target.state != GuideState::Converted) {
                    reasons.push_back(guides[link.guide].sitePath + " was not converted");
                    entry.deadLinks.push_back({written.line, written.name, reasons.back()});
                }
            } else if (std::find(failedCopies.begin(), failedCopies.end(), link.reason) != failedCopies.end()) {
                reasons.push_back("couldn't copy " + copyList.files[link.reason]);
                entry.deadLinks.push_back({written.line, written.name, reasons.back()});
            }
        }
    }

    bool written = WriteIndexPage(destination + "/index.html", entries, options);
    const std::vector<FoundVolume> foundVolumes = catalog.FoundVolumes().Found();
    written = WriteReportPage(destination + "/report.html", entries, notes, options, foundVolumes) && written;
    // With nothing converted and nothing gone the state is what the file holds.
    if (!order.empty() || !last.guides.empty() || !sameOptions) {
        SiteStateWriter state(destination, fingerprint);
        for (std::size_t i = 0; i < count; ++i)
            state.Add(guides[i].sitePath, records[i], facts[i]);
        written = state.Finish() && written;
    }

    std::vector<char> hasPages(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        hasPages[i] = records[i].pageCount > 0;
    written = search.Finish(hasPages, options, threads) && written;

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
    for (const std::string& note : notes)
        summary += "Left out: " + note + "\n";
    summary += sys::Format("%zu guides: %zu converted (%zu by this run), %zu not converted, %zu left unfinished\n",
                           totals.guides, totals.converted, totals.convertedNow, totals.failed, totals.unfinished);
    summary += sys::Format("%zu pages, %zu warnings, %zu dead links\n", totals.pages, totals.warnings,
                           totals.deadLinks);
    if (!foundVolumes.empty())
        summary += sys::Format("%zu %s found by the files their links name (see the report)\n",
                               foundVolumes.size(), foundVolumes.size() == 1 ? "volume" : "volumes");
    if (written)
        summary += "Index: " + destination + "/index.html\nReport: " + destination + "/report.html\n";
    else
        summary += "quirlin-site: couldn't write the index, the report or the state in " + destination + "\n";
    if (count == 0)
        summary += "quirlin-site: no AmigaGuide file found\n";
    Write(console, summary);
    const bool complete = count > 0 && written && notes.empty() && totals.converted == totals.guides;
    return complete ? 0 : 10;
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
