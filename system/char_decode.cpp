#include "system/char_decode.h"

#include <iconv.h>

#include <bit>

namespace sys {

std::optional<std::array<char32_t, 256>> ByteCharactersOf(const char* iconvName) {
    // UTF-32 in the machine's own byte order, without the byte order mark that
    // plain "UTF-32" would put in front of the first character.
    const char* target = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
    iconv_t converter = iconv_open(target, iconvName);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char32_t out = 0;
        char* inPointer = &in;
        char* outPointer = reinterpret_cast<char*>(&out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        // One byte at a time, so that a byte the set leaves undefined spoils no other.
        const std::size_t done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
        table[static_cast<std::size_t>(b)] = (done == static_cast<std::size_t>(-1) || outLeft != 0) ? kNoCharacter : out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return table;
}

}  // namespace sys
