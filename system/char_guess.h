#pragma once
// The guess of Debian's libuchardet at the character set of a text. This is the
// only place that library is reached; it is a library of its own
// (quirlin_system_chardet), which only the engine links, where CHARSET=AUTO is
// decided.

#include <string>
#include <string_view>

namespace sys {

/// The set libuchardet takes `text` to be written in, by its iconv name
/// ("WINDOWS-1251", "KOI8-R", "ISO-8859-2", "WINDOWS-1252", "ASCII", ...); empty
/// when it has no guess or could not start.
std::string GuessCharSetName(std::string_view text);

}  // namespace sys
