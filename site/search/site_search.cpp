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
    if (site_)
        if (const sys::LockHandle store = LockStore(*site_, true))
            runsFolder_ = sys::LockFolderBeneath(*store, kStoreWordsFolder, true);
    std::string existing;
    if (!changed && site_) {
        sys::LockHandle folder = sys::MakeFolderIn(*site_, kSearchFolder);
        if (folder && sys::ReadFileIn(*folder, "index.js", existing))
            return lacking;
        changed_ = true;   // no index yet: every guide's words are needed
    }
    const std::string prefix = std::string(kStoreWordsFolder) + "/";
    for (std::size_t i = 0; i < keeps.size(); ++i) {
        if (!keeps[i] || !hadPages[i])
            continue;
        // The run the state names for the guide, a plain name of the words' folder.
        const std::string& named = i < wordsFiles.size() ? wordsFiles[i] : std::string();
        runs_[i].name = named.starts_with(prefix) ? named.substr(prefix.size()) : std::string();
        if (runs_[i].name.empty() || runs_[i].name.find('/') != std::string::npos || runs_[i].name[0] == '.' ||
            !runsFolder_ || !ReadSearchRunHead(*runsFolder_, runs_[i]) || !namesTaken_.insert(runs_[i].name).second) {
            runs_[i].name.clear();
            lacking[i] = 1;
        }
    }
    return lacking;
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
    // Two site paths of the same hash (none known) get names of their own;
    // the next run finds the second under neither and converts it again.
    std::string name = SearchRunName(sitePaths_[guide]);
    {
        const std::lock_guard<std::mutex> hold(namesLock_);
        while (!namesTaken_.insert(name).second)
            name += "x";
    }
    const std::string bytes = EncodeSearchRun(sitePaths_[guide], words, runs_[guide]);
    if (runsFolder_ && sys::ReplaceFileIn(*runsFolder_, name.c_str(), bytes)) {
        runs_[guide].name = name;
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
