#pragma once
// What every page of the site's own shares (the index, the report, the search
// and the texts' pages): HTML of today, the character set first, a viewport,
// a description, the site's theme and favicon, and the credit line; and the
// rules of the theme that those pages need.

#include <string>
#include <string_view>

#include "engine/option_set.h"
#include "system/dos_files.h"

namespace quirlin::site {

/// The language of the site's own pages and of its texts' pages.
inline constexpr const char* kSiteLanguage = "en";

/// The style sheet and the icon of the site, at its top.
inline constexpr const char* kThemeFileName = "quirlin.css";
inline constexpr const char* kFaviconFileName = "favicon.svg";

/// What a page of the site's own says of itself in its head.
struct OwnPage {
    std::string title;         // as HTML text
    std::string description;   // as HTML text
    std::string up;            // "../" for each folder between the page and the site's top
    std::string headLines;     // mark-up of the page's own for its head
};

/// A page of the site's own from its doctype to its <body> tag, linking the
/// theme and the favicon at the site's top (CSS= puts its sheet in the
/// theme's place, so it is linked there too).
std::string OwnPageHead(const OwnPage& page, const OptionSet& options);

/// The start of a <pre> whose lines scroll sideways in their own panel: the
/// keyboard can reach it, and a screen reader names it `label` (HTML text;
/// each of a page's panels is named apart from the others).
std::string ScrollingTextStart(std::string_view label);

/// The credit line and the end of the page.
std::string OwnPageFoot();

/// The rules of the theme that the site's own pages need (lists and tables
/// that fold into blocks on a phone, text that scrolls in its own panel).
std::string_view OwnPagesStyle();

}  // namespace quirlin::site
