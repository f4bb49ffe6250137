#pragma once
// What the C library knows of the single-byte character sets: the character each
// byte stands for, asked of iconv once per set.

#include <array>
#include <optional>

namespace sys {

constexpr char32_t kNoCharacter = 0xFFFFFFFF;

/// The code point of each byte 0-255 in the set that iconv knows by `iconvName`
/// ("ISO-8859-2", "CP1251", ...); kNoCharacter where a byte stands for no character in
/// the set. Nothing when the C library does not know the set.
[[nodiscard]] std::optional<std::array<char32_t, 256>> ByteCharactersOf(const char* iconvName);

}  // namespace sys
