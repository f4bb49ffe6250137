#pragma once
// A collection's own pages (RunConsole::webPage): HTML of today in landmarks,
// the theme's style sheet, the favicon and the key script at the collection's
// top, and the guide's contents beside each page. The collection writes the
// three files (their names and texts are here, so that every page of it links
// the same ones); the page pass writes the pages.
#include <string>
#include <string_view>
#include <vector>

#include "engine/page_head.h"
#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// The files at a collection's top that every one of its pages links.
inline constexpr const char* kThemeSheetName = "quirlin.css";
inline constexpr const char* kFaviconName = "favicon.svg";
inline constexpr const char* kKeysScriptName = "quirlin-keys.js";
inline constexpr const char* kSearchPageName = "search.html";

/// The theme: readable type, a measure for text, light and dark following the
/// system's choice. Its classes: qtop (the line above a page: the way home and
/// qsearch, the search form), qpage (the contents and the page side by side),
/// qtoc (the contents), qmain (the page), qbar (the navigation bar), qfoot (the
/// foot), qblank (a link whose label is only blanks) and the full format's
/// panel, agnode.
const std::string& ThemeStyleSheet();
/// The favicon, a small SVG picture.
const std::string& FaviconImage();
/// The key script: Left and Right follow the page's prev and next links.
const std::string& KeysScript();

/// The search form of a page whose way to the collection's top is `top`
/// ("../", or "" at the top): the search page with the query in "q".
std::string SearchFormHtml(const std::string& top);

/// At most this many characters of a node's first words describe its page.
inline constexpr std::size_t kDescriptionLength = 150;

/// A node's first words (NodeEntry::firstWords) cut to the description's
/// length at a word's end; the guide's bytes, not yet decoded.
std::string DescriptionOf(std::string_view firstWords);

/// One entry of the contents beside a page: the page it leads to and its label,
/// as the guide writes them.
struct ContentsEntry {
    std::string page, label;
};

/// The guide's contents: the links of its contents node to its own pages (once
/// each, in their order) when it has two or more, else its pages in order;
/// none when more than kLongestContents would be.
std::vector<ContentsEntry> GuideContents(const Run& run);
inline constexpr std::size_t kLongestContents = 300;

/// The language of the run's pages: what the console's languageOf says of the
/// scan's sample of the guide's text, else the console's own.
std::string PageLanguage(const Run& run);

/// The head of a collection's page in the language `lang`, from the document
/// type to the body tag. False when a write failed; the page writer reports it.
[[nodiscard]] bool WriteWebPageHead(sys::File& page, const Run& run, RunChanges& changes, const std::string& title,
                                    const NodeEntry& node, const DocumentMeta& meta, std::string_view pageName,
                                    std::string_view lang);

/// Before the page's navigation bar: the contents (the page `pageName` marked
/// as the current one) and the start of the page's main landmark.
[[nodiscard]] bool WriteWebPageStart(sys::File& page, const Run& run, RunChanges& changes,
                                     const std::vector<ContentsEntry>& contents, std::string_view pageName);

}  // namespace quirlin
