#pragma once
// The words of a guide's pages for the site's search, gathered as the engine
// writes the pages: each page's title and the opening of its text, and for
// every word the pages it occurs on, how often, whether in the title and where
// first. Words are compared as the search page compares them: letters without
// their case, Latin letters also without their accents ("Królów" is "krolow"),
// Cyrillic, Greek and other letters by case only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/char_sets.h"
#include "engine/page_words.h"

namespace quirlin::site {

/// The longest word kept, in characters after folding; a longer one is cut.
inline constexpr std::size_t kLongestWord = 40;
/// The characters of a page's text kept for the snippet of its result.
inline constexpr std::size_t kExcerptCharacters = 180;
/// The most characters of a gap between words, blanks aside, that an excerpt keeps.
inline constexpr std::size_t kLongestGap = 3;
/// The characters of a title kept.
inline constexpr std::size_t kTitleCharacters = 160;

/// The ranking of the kind of BM25: a page's weight for a word grows with the
/// word's count on it, less and less (kRankK1), and shrinks as the page is
/// longer than the site's mean (kRankB); weights are kept as whole numbers,
/// kWeightScale to one.
inline constexpr double kRankK1 = 1.2, kRankB = 0.75, kWeightScale = 16;
/// The most pages a word's list keeps (those of the best weights); the count of
/// all the pages that hold it comes first in the list.
inline constexpr std::size_t kMostPostings = 400;
/// The most bytes a query loads over HTTP: the search page, its script, the
/// index's files and the pages it reads for the snippets of its results.
inline constexpr std::size_t kQueryBytes = 400000;
/// The most words of a query that the search page looks up (the rarest).
inline constexpr std::size_t kMostQueryWords = 3;
/// The most of those common words that index.js names, the commonest first.
inline constexpr std::size_t kCommonWordsShown = 300;

/// How the search compares a character: written into `out` (at most two
/// characters: "ß" is "ss") and their count; 0 when it parts words.
int FoldSearchCharacter(char32_t c, char32_t out[2]);

/// A word of text as the index keeps it (UTF-8), folded: for tests and the
/// search page's own table.
std::string FoldedWord(std::u32string_view word);

/// One page of a guide as its result shows it.
struct SearchPage {
    std::string name;      // the page's name in the guide's folder (the anchor in the single file);
                           // once the site has placed it, its href from the site's top
    std::string title;     // UTF-8
    std::string excerpt;   // UTF-8, blanks and line ends as single blanks
    std::uint32_t words = 0;   // the count of the words of its text
};

/// A number as the index files hold it: five bits to a character of
/// "0-9A-Za-z-_", the highest first, every character but the last with 32 added.
void AppendSearchNumber(std::string& out, std::uint32_t value);
/// The number at `at` (moved past it); false at the end or at a character
/// that is none of the number's.
[[nodiscard]] bool ReadSearchNumber(std::string_view text, std::size_t& at, std::uint32_t& value);

/// A word of a guide and the pages it occurs on: for each page the page's
/// number less the number before it (the first: its number plus one), the
/// count times two plus one when the title holds it, and the number of the
/// word of the text where it first occurs, as AppendSearchNumber writes them.
struct GuideWord {
    std::string_view word, postings;
    std::uint32_t lastPage = 0;
};

/// The words are kept in groups by their first two letters, so that each
/// thread that builds the index takes its groups alone.
inline constexpr std::size_t kWordGroups = 64;
std::size_t WordGroup(std::string_view word);

/// The first `letters` characters of a UTF-8 word (all of it when shorter).
std::string_view WordStart(std::string_view word, std::size_t letters);

/// The longest word a guide's words hold, in bytes.
inline constexpr std::size_t kLongestWordBytes = 255;

/// What the index keeps of a guide: its pages in order and its words, packed
/// one after the other into one text (a site of many guides keeps them all
/// until it ends): for each, the word's length (a byte), the word, its last
/// page and the length of its list (seven bits to a byte, the lowest first,
/// the high bit set in all but the last), then the list. Once grouped, the
/// words of group g are those from byte groupStart[g] to groupStart[g + 1].
struct GuideSearchWords {
    std::vector<SearchPage> pages;
    std::string text;
    std::array<std::uint32_t, kWordGroups + 1> groupStart{};

    /// True once the words are in their groups.
    bool Grouped() const { return groupStart[kWordGroups] == text.size(); }
    /// The word at `at` (moved past it); false at `end` or where the text is
    /// not as Add writes it.
    bool Next(std::size_t& at, std::size_t end, GuideWord& word) const;
    /// A word with its list, at the end of the text; a word longer than
    /// kLongestWordBytes (none the pages give) is passed over.
    void Add(std::string_view word, std::string_view postings, std::uint32_t lastPage);
    /// Calls `take` with each word of group g.
    template <typename Take>
    void ForEachOfGroup(std::size_t g, Take&& take) const {
        GuideWord word;
        for (std::size_t at = groupStart[g]; Next(at, groupStart[g + 1], word);)
            take(word);
    }
};

/// Puts a guide's words into their groups (in any order before).
void GroupWords(GuideSearchWords& words);

/// The listener the engine tells a guide's pages to.
class SearchWordsCollector : public PageWords {
public:
    SearchWordsCollector() = default;
    /// For a guide whose file is named `guideName` (without ".guide"): its
    /// words count as its first page's title.
    explicit SearchWordsCollector(std::string guideName) : guideName_(std::move(guideName)) {}

    void PageStarted(std::string_view pageName) override;
    void TitleEnded() override;
    void Text(std::string_view text) override;
    void Character(char32_t character) override;
    void PageEnded() override;

    /// What was gathered; the collector is empty afterwards.
    GuideSearchWords Finish();

private:
    // A word of the guide: its list, and what the page being written has of it.
    // Its word is in words_ at `word`; `head` is its first eight bytes (zeros
    // after its end), which decide most comparisons alone.
    struct Entry {
        std::uint64_t head = 0;
        std::uint32_t word = 0, wordLength = 0;
        std::int64_t lastPage = -1;
        std::uint32_t count = 0, first = 0;
        bool title = false, onPage = false;
        std::string encoded;
    };
    std::string_view WordOf(const Entry& entry) const { return {words_.data() + entry.word, entry.wordLength}; }
    void EndWord();
    void Take(char32_t c);

    std::string guideName_;
    bool open_ = false, inTitle_ = false, lastBlank_ = true, hidden_ = false;
    // The word being read, folded: at most kLongestWord characters of at most four bytes.
    std::array<char, kLongestWord * 4> word_{};
    std::size_t wordBytes_ = 0, wordLength_ = 0;
    std::uint32_t position_ = 0;
    std::size_t excerptLength_ = 0, titleLength_ = 0;
    std::size_t gap_ = 0;   // the characters of the gap being read that part words and are no blank
    SearchPage page_;
    // The guide's words: an open table of entry numbers (plus one) by the
    // word's hash, the entries in the order they came.
    Entry& EntryOf(std::string_view word);
    std::vector<Entry> entries_;
    std::string words_;
    std::vector<std::uint64_t> table_;   // hash << 32 | entry number + 1; 0: free
    std::vector<std::uint32_t> pageWords_;   // the entries the page has
    std::vector<SearchPage> pages_;
};

}  // namespace quirlin::site
