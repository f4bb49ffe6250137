#pragma once
// The words of a guide's pages for the site's search, gathered as the engine
// writes the pages: each page's title and the opening of its text, and for
// every word the pages it occurs on, how often, whether in the title and where
// first. Words are compared as the search page compares them: letters without
// their case, Latin letters also without their accents ("Królów" is "krolow"),
// Cyrillic, Greek and other letters by case only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/page_words.h"

namespace quirlin::site {

/// The longest word kept, in characters after folding; a longer one is cut.
inline constexpr std::size_t kLongestWord = 40;
/// The characters of a page's text kept for the snippet of its result.
inline constexpr std::size_t kExcerptCharacters = 180;
/// The characters of a title kept.
inline constexpr std::size_t kTitleCharacters = 160;

/// How the search compares a character: written into `out` (at most two
/// characters: "ß" is "ss") and their count; 0 when it parts words.
int FoldSearchCharacter(char32_t c, char32_t out[2]);

/// A word of text as the index keeps it (UTF-8), folded: for tests and the
/// search page's own table.
std::string FoldedWord(std::u32string_view word);

void AppendUtf8(std::string& out, char32_t c);

/// One page of a guide as its result shows it.
struct SearchPage {
    std::string name;      // the page's name in the guide's folder (the anchor in the single file);
                           // once the site has placed it, its href from the site's top
    std::string title;     // UTF-8
    std::string excerpt;   // UTF-8, blanks and line ends as single blanks
};

/// What the index keeps of a guide: its pages in order and its words, sorted,
/// one line each: the word, a tab, then for each page it occurs on "page
/// count flag first;" in decimal (flag 1: in the title; first: the number of
/// the word of the page's text where it first occurs).
struct GuideSearchWords {
    std::vector<SearchPage> pages;
    std::string words;
};

/// The listener the engine tells a guide's pages to.
class SearchWordsCollector : public PageWords {
public:
    void PageStarted(std::string_view pageName) override;
    void TitleEnded() override;
    void Text(std::string_view text) override;
    void Character(char32_t character) override;
    void PageEnded() override;

    /// What was gathered; the collector is empty afterwards.
    GuideSearchWords Finish();

private:
    struct Hit {
        std::uint32_t count = 0;
        std::uint32_t first = 0;
        bool title = false;
    };
    struct Posting {
        std::uint32_t page, count, first;
        bool title;
    };
    void EndWord();
    void Take(char32_t c);

    bool open_ = false, inTitle_ = false, lastBlank_ = true;
    std::string word_;
    std::size_t wordLength_ = 0;
    std::uint32_t position_ = 0;
    std::size_t excerptLength_ = 0, titleLength_ = 0;
    SearchPage page_;
    std::unordered_map<std::string, Hit> pageWords_;
    std::unordered_map<std::string, std::vector<Posting>> guideWords_;
    std::vector<SearchPage> pages_;
};

}  // namespace quirlin::site
