#include "site/site_search.h"

#include <mutex>
#include <set>

#include "site/search_index.h"
#include "site/search_page.h"
#include "site/site_store.h"
#include "system/drawer_files.h"
#include "system/file_tree.h"

namespace quirlin::site {

SiteSearch::SiteSearch(const sys::FileLock& site, std::vector<std::string> sitePaths, bool singleFile)
    : sitePaths_(std::move(sitePaths)), singleFile_(singleFile), site_(&site) {
    listeners_.resize(sitePaths_.size());
    runs_.resize(sitePaths_.size());
    for (std::size_t i = 0; i < runs_.size(); ++i)
        runs_[i].sitePath = sitePaths_[i];
}

std::vector<char> SiteSearch::Prepare(const std::vector<char>& keeps, const std::vector<char>& hadPages,
                                      bool changed, const std::vector<std::string>& wordsFiles) {
    std::vector<char> lacking(keeps.size(), 0);
    changed_ = changed;
    (void)OpenRunsFolder();
    std::string existing;
    if (!changed && site_) {
        sys::LockHandle folder = sys::MakeFolderIn(*site_, kSearchFolder);
        if (folder && sys::ReadFileIn(*folder, "index.js", existing))
            return lacking;
        changed_ = true;   // no index yet: every guide's words are needed
    }
    for (std::size_t i = 0; i < keeps.size(); ++i)
        if (keeps[i] && hadPages[i] && !KeepRun(runs_[i], i < wordsFiles.size() ? wordsFiles[i] : std::string()))
            lacking[i] = 1;
    return lacking;
}

bool SiteSearch::OpenRunsFolder() {
    if (!runsFolder_ && site_)
        if (const sys::LockHandle store = LockStore(*site_, true))
            runsFolder_ = sys::LockFolderBeneath(*store, kStoreWordsFolder, true);
    return static_cast<bool>(runsFolder_);
}

bool SiteSearch::KeepRun(SearchRun& run, const std::string& wordsFile) {
    // The run the state names, a plain name of the words' folder.
    const std::string prefix = std::string(kStoreWordsFolder) + "/";
    run.name = wordsFile.starts_with(prefix) ? wordsFile.substr(prefix.size()) : std::string();
    if (run.name.empty() || run.name.find('/') != std::string::npos || run.name[0] == '.' || !runsFolder_ ||
        !ReadSearchRunHead(*runsFolder_, run) || !namesTaken_.insert(run.name).second) {
        run.name.clear();
        return false;
    }
    return true;
}

void SiteSearch::SetTexts(std::vector<std::string> places) {
    (void)OpenRunsFolder();
    textRuns_.assign(places.size(), {});
    for (std::size_t k = 0; k < places.size(); ++k)
        textRuns_[k].sitePath = std::move(places[k]);
}

bool SiteSearch::KeepTextRun(std::size_t k, const std::string& wordsFile) {
    return KeepRun(textRuns_[k], wordsFile);
}

std::string SiteSearch::TextWritten(std::size_t k, GuideSearchWords words) {
    if (!textRuns_[k].name.empty()) {
        const std::lock_guard<std::mutex> hold(namesLock_);
        namesTaken_.erase(textRuns_[k].name);
    }
    textRuns_[k].name.clear();
    return words.pages.empty() ? std::string() : WriteRun(textRuns_[k], words);
}

PageWords* SiteSearch::Listener(std::size_t guide) {
    // The guide's file name without its folders and its ending.
    std::string name = sitePaths_[guide].substr(sitePaths_[guide].rfind('/') + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    listeners_[guide] = std::make_unique<SearchWordsCollector>(std::move(name));
    return listeners_[guide].get();
}

std::string SiteSearch::Converted(std::size_t guide) {
    if (!listeners_[guide])
        return "";
    GuideSearchWords words = listeners_[guide]->Finish();
    listeners_[guide].reset();
    if (!runs_[guide].name.empty()) {
        // Converted again (its links were contested): its name is free for it.
        const std::lock_guard<std::mutex> hold(namesLock_);
        namesTaken_.erase(runs_[guide].name);
    }
    runs_[guide].name.clear();
    if (words.pages.empty())
        return "";
    for (SearchPage& page : words.pages)
        page.name = SearchHref(sitePaths_[guide], page.name, singleFile_);
    return WriteRun(runs_[guide], words);
}

std::string SiteSearch::WriteRun(SearchRun& run, const GuideSearchWords& words) {
    // Two site paths of the same hash (none known) get names of their own;
    // the next run finds the second under neither and converts it again.
    std::string name = SearchRunName(run.sitePath);
    {
        const std::lock_guard<std::mutex> hold(namesLock_);
        while (!namesTaken_.insert(name).second)
            name += "x";
    }
    const std::string bytes = EncodeSearchRun(run.sitePath, words, run);
    if (runsFolder_ && sys::ReplaceFileIn(*runsFolder_, name.c_str(), bytes)) {
        run.name = name;
        return std::string(kStoreWordsFolder) + "/" + name;
    }
    runsWritten_ = false;
    return "";
}

bool SiteSearch::Finish(const std::vector<char>& hasPages, const OptionSet& options, int threads) {
    filesWritten = 0;
    if (!site_)
        return false;
    std::string existing;
    const std::string page = SearchPageHtml(options);
    if (!sys::ReadFileIn(*site_, kSearchPageName, existing) || existing != page) {
        if (!sys::ReplaceFileIn(*site_, kSearchPageName, page)) {
            unwritten = kSearchPageName;
            return false;
        }
        ++filesWritten;
    }
    // A link or a file that others planted in the folder's place.
    if (!sys::MakeFolderIn(*site_, kSearchFolder)) {
        unwritten = std::string(kSearchFolder) + "/ (no folder can be made there)";
        return false;
    }
    if (!changed_) {
        // The index stands; the script is this program's own.
        sys::LockHandle folder = sys::MakeFolderIn(*site_, kSearchFolder);
        const std::string script = SearchScript();
        if (!folder)
            return false;
        if (sys::ReadFileIn(*folder, "search.js", existing) && existing == script)
            return true;
        ++filesWritten;
        if (sys::ReplaceFileIn(*folder, "search.js", script))
            return true;
        unwritten = std::string(kSearchFolder) + "/search.js";
        return false;
    }
    if (!runsFolder_ || !runsWritten_) {
        unwritten = std::string(kStoreFolder) + "/" + kStoreWordsFolder + "/";
        return false;
    }
    std::vector<SearchRun> guides = runs_;
    for (std::size_t i = 0; i < guides.size(); ++i)
        if (!hasPages[i])
            guides[i].name.clear();
    guides.insert(guides.end(), textRuns_.begin(), textRuns_.end());
    RemoveLeftRuns(guides);
    FoldDuplicates(guides);
    // Each file is written on the thread that made it, and let go.
    SearchFileWriter writer(*site_);
    const bool built = BuildSearchIndexFromRuns(*runsFolder_, guides, threads, kMergeFanIn,
                                                [&](const std::string& name, std::string&& bytes) {
                                                    return writer.Write(name, bytes);
                                                });
    std::size_t written = 0;
    const bool ok = writer.Finish(written) && built;
    filesWritten += written;
    if (!ok)
        unwritten = std::string(kSearchFolder) + "/";
    return ok;
}

void SiteSearch::FoldDuplicates(std::vector<SearchRun>& guides) {
    // The same guide in two packages: its pages are found once, under the
    // first, which names the others.
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::size_t> first;
    for (std::size_t i = 0; i < guides.size(); ++i) {
        if (guides[i].name.empty())
            continue;
        const auto [at, fresh] = first.emplace(std::make_pair(guides[i].content, guides[i].pages), i);
        if (fresh)
            continue;
        guides[at->second].also.push_back(guides[i].sitePath);
        guides[i].name.clear();
    }
}

void SiteSearch::RemoveLeftRuns(const std::vector<SearchRun>& guides) {
    // The runs of guides the site no longer has, and the merge files of a run
    // that was stopped before it could remove them.
    std::set<std::string> wanted;
    for (const SearchRun& run : guides)
        if (!run.name.empty())
            wanted.insert(run.name);
    if (const auto names = sys::PlainFilesIn(*runsFolder_))
        for (const std::string& name : *names)
            // A hidden name is a temporary, maybe of a run going on: the store's
            // sweep takes those of runs that ended.
            if (!wanted.count(name) && name[0] != '.')
                (void)sys::DeleteIn(runsFolder_.get(), name.c_str());   // a name left is tried again next time
}

}  // namespace quirlin::site
