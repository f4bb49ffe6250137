#pragma once
// The program's name and version, written once: the progress line, the usage
// text, the window's About box, the pages' generator meta data and credit
// footer, and the version command's string take it from here; CMakeLists.txt
// reads QUIRLIN_VERSION for the package, and a test holds the manual pages to it.

#define QUIRLIN_VERSION "3.7"
// The years of the copyright, as the usage text and the About box give them.
#define QUIRLIN_YEARS "1999-2026"

namespace quirlin {

inline constexpr char kProductName[] = "Quirlin " QUIRLIN_VERSION;      // "Quirlin 3.7"
inline constexpr char kProductLine[] = "Quirlin " QUIRLIN_VERSION "\n";  // the first console line

}  // namespace quirlin
