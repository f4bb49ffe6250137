#pragma once
// The words of each guide as a sorted run: one file for each guide in DEST's
// store's folder of words (DEST/.quirlin-site/words), written as the guide's conversion ends and let go, so that
// a site holds no more of its guides' words than the guides being converted.
// The search index is made at the end by merging the runs a group of words at
// a time, as an external sort merges: never more than a few runs open at once
// (more are merged first into files of their own), so memory does not grow
// with the count of guides. A run stays for the next run of the site, which
// merges the runs of the guides it keeps with those of the guides it converts.
//
// A run is
//   "QuirlinWords 1\n", then numbers of seven bits to a byte (the lowest first,
//   the high bit set in all but the last): the length of the guide's site path
//   and the path, the hash of the guide's content, the count of pages, the length of the pages' part, and for
//   each of the kWordGroups groups and its end where the group's words start,
//   counted from the start of the words' part;
//   the pages' part: for each page the lengths and bytes of its href, title
//   and excerpt, and the count of the words of its text;
//   the words' part: the words of each group sorted by their bytes, each as
//   GuideSearchWords holds them (its length, the word, its last page, the
//   length of its list and the list).
// A merge file holds the words of several runs in the same order and form
// (by their groups, then their bytes), with the guide's number (seven bits to
// a byte) after each word.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "site/search_words.h"
#include "system/dos_files.h"

namespace quirlin::site {

/// The most runs one merge reads at once.
inline constexpr std::size_t kMergeFanIn = 8;
/// The stem of a merge file's name; any other name of the folder that is no run's is a merge file left.
inline constexpr const char* kMergeStem = "merge";

/// What the site knows of a guide's run without holding its words.
struct SearchRun {
    std::string sitePath;
    std::string name;   // the run's file in the folder of words; empty when the guide has no pages
    std::uint32_t pages = 0;
    std::uint64_t pagesAt = 0, pagesBytes = 0, wordsAt = 0;   // where the parts begin, in bytes
    std::array<std::uint64_t, kWordGroups + 1> groupStart{};  // from wordsAt
    std::uint64_t content = 0;        // FNV-1a of the pages and words: the same guide in another package has it too
    std::vector<std::string> also;    // the site paths of those, folded under this one
};

/// The run's file name for a guide: "w-" and sixteen hex digits of FNV-1a of its site path.
std::string SearchRunName(std::string_view sitePath);

/// The run of a guide whose words are grouped; `run` is told where its parts are.
std::string EncodeSearchRun(std::string_view sitePath, const GuideSearchWords& words, SearchRun& run);

/// The head of the run `run.name` of the folder, for the guide at `run.sitePath`;
/// false when there is none, it is of another guide or not as EncodeSearchRun writes it.
[[nodiscard]] bool ReadSearchRunHead(const sys::FileLock& folder, SearchRun& run);

/// Calls `take` with each page of a run, in order; false when the pages cannot be read whole.
[[nodiscard]] bool ReadSearchRunPages(const sys::FileLock& folder, const SearchRun& run,
                                      const std::function<void(SearchPage&&)>& take);

/// Reads a range of a file of the folder a little at a time.
class RunReader {
public:
    /// The bytes of `name` from `from`, `length` of them (all to the end when the most).
    [[nodiscard]] bool Open(const sys::FileLock& folder, const std::string& name, std::uint64_t from,
                            std::uint64_t length = UINT64_MAX);
    /// A number of seven bits to a byte.
    [[nodiscard]] bool Count(std::uint64_t& value);
    /// The next `n` bytes into `out`.
    [[nodiscard]] bool Bytes(std::size_t n, std::string& out);
    /// True when every byte of the range is read.
    bool AtEnd();

private:
    bool Need(std::size_t n);
    sys::FileHandle file_;
    std::uint64_t left_ = 0;
    std::string buffer_;
    std::size_t at_ = 0;
};

/// The words of a group of a run, or of a merge file, in order.
class RunWords {
public:
    /// The words in `length` bytes of `name` from `from`: each with its guide
    /// (`withGuide`, a merge file's) or all of guide `guide` (a run's).
    [[nodiscard]] bool Open(const sys::FileLock& folder, const std::string& name, std::uint64_t from,
                            std::uint64_t length, bool withGuide, std::uint32_t guide);
    /// The next word; false at the end or where the bytes are not a word.
    bool Next();

    std::string word, list;
    std::uint32_t guide = 0, lastPage = 0;
    std::size_t group = 0;   // the word's (WordGroup)

private:
    RunReader reader_;
    bool withGuide_ = false;
};

/// A word as a merge file holds it.
void AppendMergedWord(std::string& out, std::string_view word, std::uint32_t guide, std::uint32_t lastPage,
                      std::string_view list);

}  // namespace quirlin::site
