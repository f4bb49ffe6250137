#pragma once
// A listener for the text a visitor reads on each page, told as the pages are
// written: a collection builds its search index from it without reading the
// pages back. It hears the run's page and text events (TellWords).

#include <string_view>

#include "engine/run_events.h"

namespace quirlin {

struct PageWords {
    virtual ~PageWords() = default;
    /// A page (its name in the drawer; the anchor's name in the single file) is
    /// opened; what follows up to TitleEnded is its title.
    virtual void PageStarted(std::string_view pageName) = 0;
    virtual void TitleEnded() = 0;
    /// Text of the page, each byte the character of its code: ASCII, or
    /// ISO-8859-1 where the run decodes no character set.
    virtual void Text(std::string_view text) = 0;
    /// One character the run's decoder read.
    virtual void Character(char32_t character) = 0;
    /// The page is written whole.
    virtual void PageEnded() = 0;
};

/// Hands an event of a run on to `words`, when it is one of the pages' text.
inline void TellWords(PageWords& words, const RunEvent& event) {
    switch (event.kind) {
    case EventKind::PageBegun:
        words.PageStarted(event.page);
        break;
    case EventKind::TitleEnded:
        words.TitleEnded();
        break;
    case EventKind::Text:
    case EventKind::Address:
        words.Text(event.text);
        break;
    case EventKind::Character:
        words.Character(static_cast<char32_t>(event.number));
        break;
    case EventKind::PageEnded:
        words.PageEnded();
        break;
    default:
        break;
    }
}

}  // namespace quirlin
