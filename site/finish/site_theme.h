#pragma once
// The site's own pages' files at DEST's top: the style sheet every page links
// (the theme, or the maintainer's own sheet named by CSS=, copied in its
// place), the favicon and the key script.
#include <optional>
#include <string>

#include "system/dos_files.h"

namespace quirlin::site {

/// The maintainer's own sheet is at most this big.
inline constexpr std::size_t kLargestOwnSheet = 1024 * 1024;

/// The maintainer's sheet `path` (CSS=), read whole; no value, with the
/// message in `why` (the path, then the system's reason), when it cannot be
/// read, is no plain file, or is larger than kLargestOwnSheet.
std::optional<std::string> ReadOwnSheet(const std::string& path, std::string& why);

/// The theme: the rules of the guides' pages, then those of the site's own
/// pages (index, report, search, texts).
std::string SiteStyleSheet();

/// Writes the sheet (`ownSheet`, else the theme), the favicon and the key
/// script into the site's top folder, each whole or not at all. False when one
/// could not be written.
[[nodiscard]] bool WriteSiteTheme(const sys::FileLock& site, const std::optional<std::string>& ownSheet);

/// Whether a name at DEST's top is one of these files.
bool IsThemeFileName(std::string_view name);

}  // namespace quirlin::site
