#pragma once
// The search of a collection run: a listener for each guide converted, whose
// words go to the guide's run as its conversion ends (the runs of the guides
// whose pages stay are those the last run wrote), and at the end of the run
// DEST/search.html and the index files, merged from the runs.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/option_set.h"
#include "site/search_runs.h"
#include "site/search_words.h"
#include "system/dos_files.h"

namespace quirlin::site {

class SiteSearch {
public:
    /// For the site whose folder `site` is locked (it outlives this) and its
    /// guides' site paths.
    SiteSearch(const sys::FileLock& site, std::vector<std::string> sitePaths, bool singleFile);

    /// Before the conversions: when the run changes anything (`changed`), the
    /// run of each guide it would keep (`keeps`) that had pages is the one the
    /// state names for it in the store (`wordsFiles`). Returns, by guide, those
    /// whose run is missing or spoilt: the plan converts them, so that their
    /// words are told.
    [[nodiscard]] std::vector<char> Prepare(const std::vector<char>& keeps, const std::vector<char>& hadPages,
                                            bool changed, const std::vector<std::string>& wordsFiles);

    /// The listener for the conversion of a guide; called on the thread that
    /// converts it, as Converted is.
    PageWords* Listener(std::size_t guide);
    /// The guide's conversion has ended: its words are written to its run in
    /// the store and let go. The run's name, relative to the store's folder;
    /// empty when none was written (the next run converts the guide again).
    std::string Converted(std::size_t guide);

    /// Writes search.html and the index of every guide that has pages. Without
    /// a change (see Prepare) an index that is there stays as it is. False when
    /// a file could not be written.
    [[nodiscard]] bool Finish(const std::vector<char>& hasPages, const OptionSet& options, int threads);

    /// The texts' pages (TEXTS), by the places of their texts: their results
    /// follow the guides' in the index. Each text's words are a run of its
    /// own, which the texts' state names.
    void SetTexts(std::vector<std::string> places);
    /// The text `k` keeps its page: its run is the one the texts' state names
    /// (`wordsFile`, relative to the store's folder). False when that run is
    /// missing or spoilt: the text's page is written again, so that its words
    /// are told.
    [[nodiscard]] bool KeepTextRun(std::size_t k, const std::string& wordsFile);
    /// The words of the text `k`'s page, its href from the site's top given,
    /// go to its run; the run's name as Converted gives it. From any thread.
    std::string TextWritten(std::size_t k, GuideSearchWords words);

    /// The count of files that Finish wrote.
    std::size_t filesWritten = 0;
    /// What Finish could not write, for the user ("search.html", "search/"
    /// with the reason when the folder cannot be had); empty when it wrote all.
    std::string unwritten;

private:
    bool OpenRunsFolder();
    bool KeepRun(SearchRun& run, const std::string& wordsFile);
    std::string WriteRun(SearchRun& run, const GuideSearchWords& words);
    void RemoveLeftRuns(const std::vector<SearchRun>& guides);
    static void FoldDuplicates(std::vector<SearchRun>& guides);

    std::vector<std::string> sitePaths_;
    bool singleFile_ = false, changed_ = true;
    const sys::FileLock* site_ = nullptr;
    std::vector<std::unique_ptr<SearchWordsCollector>> listeners_;
    std::vector<SearchRun> runs_;
    std::vector<SearchRun> textRuns_;
    sys::LockHandle runsFolder_;
    std::atomic<bool> runsWritten_{true};
    std::mutex namesLock_;
    std::set<std::string> namesTaken_;   // the runs' names this run keeps or writes
};

}  // namespace quirlin::site
