#pragma once
// What every page of the site carries, its own pages and its guides' alike.

namespace quirlin::site {

/// The viewport line, so that a phone shows a page at its own width.
inline constexpr const char* kViewportLine =
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

}  // namespace quirlin::site
