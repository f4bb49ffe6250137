#include "site/site_search.h"

#include <algorithm>

#include "site/search_index.h"
#include "site/search_page.h"
#include "system/drawer_files.h"

namespace quirlin::site {

SiteSearch::SiteSearch(const sys::FileLock& site, std::vector<std::string> sitePaths, bool singleFile)
    : sitePaths_(std::move(sitePaths)), singleFile_(singleFile), site_(&site) {
    listeners_.resize(sitePaths_.size());
    words_.resize(sitePaths_.size());
}

std::vector<char> SiteSearch::Prepare(const std::vector<char>& keeps, const std::vector<char>& hadPages,
                                      bool changed) {
    std::vector<char> lacking(keeps.size(), 0);
    changed_ = changed;
    std::string existing;
    if (!changed && site_) {
        sys::LockHandle folder = sys::MakeFolderIn(*site_, kSearchFolder);
        if (folder && sys::ReadFileIn(*folder, "index.js", existing))
            return lacking;
        changed_ = true;   // no index yet: every guide's words are needed
    }
    if (std::find(keeps.begin(), keeps.end(), 1) == keeps.end())
        return lacking;
    std::map<std::string, GuideSearchWords> last;
    // An index that cannot be read keeps no guide's words: those guides are lacking.
    if (site_)
        (void)ReadSearchIndex(*site_, last);
    for (std::size_t i = 0; i < keeps.size(); ++i) {
        if (!keeps[i] || !hadPages[i])
            continue;
        const auto found = last.find(sitePaths_[i]);
        if (found == last.end())
            lacking[i] = 1;
        else
            words_[i] = std::move(found->second);
    }
    return lacking;
}

PageWords* SiteSearch::Listener(std::size_t guide) {
    listeners_[guide] = std::make_unique<SearchWordsCollector>();
    return listeners_[guide].get();
}

void SiteSearch::Converted(std::size_t guide) {
    if (!listeners_[guide])
        return;
    words_[guide] = listeners_[guide]->Finish();
    listeners_[guide].reset();
    // Kept until the run ends: no more room than the bytes need.
    words_[guide].pages.shrink_to_fit();
    for (SearchPage& page : words_[guide].pages) {
        page.name = SearchHref(sitePaths_[guide], page.name, singleFile_);
        page.title.shrink_to_fit();
        page.excerpt.shrink_to_fit();
    }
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
    std::vector<SearchGuide> guides(sitePaths_.size());
    for (std::size_t i = 0; i < guides.size(); ++i) {
        guides[i].sitePath = sitePaths_[i];
        if (hasPages[i])
            guides[i].words = &words_[i];
    }
    // Each file is written on the thread that made it, and let go.
    SearchFileWriter writer(*site_);
    const bool built = BuildSearchIndex(guides, threads, [&](const std::string& name, std::string&& bytes) {
        return writer.Write(name, bytes);
    });
    std::size_t written = 0;
    const bool ok = writer.Finish(written) && built;
    filesWritten += written;
    if (!ok)
        unwritten = std::string(kSearchFolder) + "/";
    return ok;
}

}  // namespace quirlin::site
