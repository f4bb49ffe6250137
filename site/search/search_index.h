#pragma once
// The site's search index: the script files of DEST/search/ that search.html
// loads. The pages of the site are numbered in the order of their guides; the
// files are
//   index.js      what a query needs first: the count of pages, the pages to
//                 a file of pages, and the word starts split one letter further;
//   p-N.js        the pages N*32 to N*32+31: address, title, guide, snippet;
//   g-N.js        the words of group N (their first two letters decide it,
//                 WordGroup), each with the pages it occurs on;
//   w-HEX.js      where the words of a start of two letters would make too
//                 big a file: the words that begin with the three letters HEX
//                 names (the hex digits of their UTF-8 bytes), or the four
//                 where the start of three is split too, and so on;
//   search.js     the search page's script.
// A query loads index.js, a word file for each of its words and the page files
// of the results it shows, as scripts: no fetch, so it works from file:// as
// from any web server.

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "site/search_runs.h"
#include "site/search_words.h"
#include "system/dos_files.h"

namespace quirlin::site {

/// The names the site keeps for its search, beside index.html and report.html.
inline constexpr const char* kSearchFolder = "search";
inline constexpr const char* kSearchPageName = "search.html";
/// The pages to one file of pages.
inline constexpr std::size_t kPagesPerFile = 16;
/// A start of two letters whose words would take more than this is split by
/// the third letter, and so on: a start of three letters that takes more is
/// split by the fourth.
inline constexpr std::size_t kSplitBytes = 32 * 1024;
/// A start of two letters that would make its group's file bigger than this is
/// split too: a query's word file is never much bigger.
inline constexpr std::size_t kGroupFileBytes = 80 * 1024;

struct SearchGuide {
    std::string sitePath;
    const GuideSearchWords* words = nullptr;   // its pages named by their hrefs; null: no pages
    std::vector<std::string> also;             // the site paths of the same guide in other packages
};


/// Every file of DEST/search/, by name, with its bytes. Each script file
/// begins with the UTF-8 byte order mark, which tells a browser its encoding
/// whatever the server says.
using SearchFiles = std::map<std::string, std::string>;

/// The href from the site's top of the page `pageName` of the guide at
/// `sitePath`; `singleFile`: the guide is one page, main.html, whose nodes
/// are anchors.
std::string SearchHref(const std::string& sitePath, std::string_view pageName, bool singleFile);

/// Takes a file of the index as soon as it is made, on any of the build's
/// threads (several at once); false when it could not be kept.
using SearchFileSink = std::function<bool(const std::string& name, std::string&& bytes)>;

/// The index of the guides' pages, in their order, built on `threads` threads:
/// each file goes to `sink` as it is made, so that the index is never held
/// whole. False when the sink refused a file.
bool BuildSearchIndex(const std::vector<SearchGuide>& guides, int threads, const SearchFileSink& sink);
/// The same, every file kept.
SearchFiles BuildSearchIndex(const std::vector<SearchGuide>& guides, int threads);

/// The same index from the guides' runs in `folder` (see search_runs.h), in
/// the guides' order (a run without a name: the guide has no pages), merged a
/// group at a time with no more than `fanIn` runs read at once. False when a
/// run could not be read or the sink refused a file.
bool BuildSearchIndexFromRuns(const sys::FileLock& folder, const std::vector<SearchRun>& guides, int threads,
                              std::size_t fanIn, const SearchFileSink& sink);

/// Writes files into DEST/search/ (made when missing) from any thread: only
/// those whose bytes changed. Finish removes the index files it was not
/// given.
class SearchFileWriter {
public:
    explicit SearchFileWriter(const sys::FileLock& destination);
    /// False when the folder could not be made or the file not written.
    bool Write(const std::string& name, const std::string& bytes);
    /// False when a write failed; `written` gets the count of files written.
    bool Finish(std::size_t& written);

private:
    sys::LockHandle folder_;
    bool compare_ = false;
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> ok_{true};
    std::mutex lock_;
    std::set<std::string> names_;
};

/// Writes the files into DEST/search/ (made when missing): only those whose
/// bytes changed, and removes the index files that are no longer wanted.
/// `written` gets the count of files written. False when a write failed.
bool WriteSearchFiles(const sys::FileLock& destination, const SearchFiles& files, std::size_t& written,
                      int threads = 1);

}  // namespace quirlin::site
