#pragma once
// Case-blind comparison of keywords. Only the letters A-Z and a-z are folded:
// the documents are ISO-8859-1 bytes, and no byte above 127 may change a result.

#include <cstddef>
#include <string_view>

namespace sys {

inline unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

/// 0 when the first n characters of a and b are equal regardless of the case of
/// A-Z; a text that ends before n characters compares by its terminator.
inline int Strnicmp(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
    return 0;
}

/// True when `text` begins with `keyword`, compared as Strnicmp does over the
/// keyword's whole length.
[[nodiscard]] inline bool StartsWithKeyword(const char* text, const char* keyword) {
    std::size_t n = 0;
    while (keyword[n])
        ++n;
    return Strnicmp(text, keyword, n) == 0;
}

/// True when the two texts are equal regardless of the case of A-Z (a NUL in
/// them is a character like any other).
[[nodiscard]] inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

/// The keyword test over a view: the text at `pos` holds at least `length`
/// characters and they equal the keyword regardless of the case of A-Z.
[[nodiscard]] inline bool HasKeywordAt(std::string_view line, std::size_t pos, const char* keyword, std::size_t length) {
    return pos <= line.size() && line.size() - pos >= length && Strnicmp(line.data() + pos, keyword, length) == 0;
}

}  // namespace sys
