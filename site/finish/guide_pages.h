#pragma once
// The site's own mode of its guides' pages (unless CLASSIC): HTML of today, in
// the guide's language, with the theme, the search field and the way home in
// the page's header. The language is what a LANG path=code item names for the
// guide, else libexttextcat's guess when it is sure, else the site's LANG.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/run.h"
#include "site/char_set_items.h"
#include "system/language_guess.h"

namespace quirlin::site {

/// The site's language when a guide's is not known.
inline constexpr const char* kDefaultLanguage = "en";

/// What decides the language of a guide's pages.
struct LanguageChoice {
    std::string fallback = kDefaultLanguage;   // LANG code
    std::vector<CharSetItem> items;            // LANG path=code, the path resolved
    std::shared_ptr<sys::LanguageGuesser> guesser;   // null: no guess
};

/// Whether `code` can be a page's lang: a language tag of two or three letters,
/// then parts of letters and digits after "-" (at most 35 characters in all).
bool IsLanguageTag(std::string_view code);

/// The items checked: each code a language tag and each path a file or folder.
/// The first refusal in `error`, no value then.
std::optional<std::vector<CharSetItem>> CheckLanguageItems(
    const std::vector<std::pair<std::string, std::string>>& given, std::string& error);

/// The language of the pages of the guide at `realPath`, from the guide's
/// text in UTF-8 where no item names it.
std::string LanguageOf(const LanguageChoice& choice, const std::string& realPath, std::string_view text);

/// The header of every page of the guide at `sitePath`: the way home ("Site >
/// folder > guide") and the search form, from the guide's folder.
std::string GuidePageHeader(const std::string& sitePath);

/// Sets the console's page mode for the guide at `sitePath` (found at
/// `realPath`), after FramePages.
void FrameWebPages(RunConsole& console, const std::string& sitePath, const std::string& realPath,
                   const LanguageChoice& choice);

}  // namespace quirlin::site
