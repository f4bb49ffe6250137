#pragma once
// Web and e-mail addresses in a body line: where one can start, where it starts
// and where it ends. Pure functions over the line; the line converter writes
// what they find.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quirlin {

inline bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/// "@{" at `pos`, which lies inside the line: an inline command, which ends every address.
inline bool IsCommandStart(std::string_view line, std::size_t pos) {
    return line[pos] == '@' && pos + 1 < line.size() && line[pos + 1] == '{';
}

/// True when one of the web address prefixes starts at `pos`, each compared over
/// its full length regardless of case: "ftp://", "gopher:", "http://", "https://",
/// "mailto:", "news:", "nntp:", "telnet:" and "www.".
bool StartsWebAddress(std::string_view line, std::size_t pos);

/// Where a web address that starts at `pos` ends: at the first NUL, blank, line
/// feed or ")", or at an inline command. A tab does not end it.
std::size_t WebAddressEnd(std::string_view line, std::size_t pos);

// An e-mail run: the longest stretch of letters, digits, "@", ".", "_" and "-"
// (cut before an inline command). Detection is retried at every letter or digit
// inside a run that failed, and each retry sees the same run end. It can succeed
// only where exactly one "@" lies ahead, that is after the last but one "@" of the
// run and before the last; the run's tail after its last "@" is the same for every
// such start; and the count of letters, digits, "_" and "-" only falls as the
// start moves on. So the first letter or digit after the last but one "@" is the
// one start from which the run can be an address, and it is found once per run.
struct EmailRun {
    std::size_t end = 0;                           // the run is [start, end)
    std::size_t linkAt = std::string_view::npos;   // the start inside it from which it is an address
};

/// The e-mail run that starts at the letter or digit at `start`: where it ends,
/// and where inside it an address starts (linkAt, npos when it holds none).
EmailRun AnalyseEmailRun(std::string_view line, std::size_t start);

/// The first place in [at, stop) of an e-mail run ending at runEnd where a web
/// address starts, or stop. Every prefix but "www." ends in a ":", which no run
/// holds, so such a prefix inside a run ends where the run does, three to six
/// characters before its end; "www." can stand anywhere in a run, and is found by
/// its ".". So each character of the run is looked at once, not tried as a start.
std::size_t FindWebStart(std::string_view line, std::size_t at, std::size_t stop, std::size_t runEnd);

// The e-mail alphabet by role: the letters, digits, "_" and "-" that count
// towards an address's length, and the "@" and "." that shape it.
enum EmailRole : std::uint8_t { kNotEmail, kEmailWord, kEmailAt, kEmailDot };

inline constexpr std::array<EmailRole, 256> kEmailRoles = [] {
    std::array<EmailRole, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '@')
            table[c] = kEmailAt;
        else if (u == '.')
            table[c] = kEmailDot;
        else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                 u == '-')
            table[c] = kEmailWord;
    }
    return table;
}();

/// The first letter or digit of the run that reaches the mark at `mark`: the run is
/// the letters, digits, "_" and "-" right before it, not reaching back past `from`
/// (the first byte not yet written). `mark` when there is none.
inline std::size_t RunStartBefore(std::string_view line, std::size_t from, std::size_t mark) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    std::size_t start = mark;
    while (start > from && kEmailRoles[bytes[start - 1]] == kEmailWord)
        --start;
    while (start < mark && !IsAsciiLetterOrDigit(bytes[start]))
        ++start;
    return start;
}

/// With e-mail detection off: where a web prefix that reaches the mark (its "."
/// or ":") at `mark` starts, not before `from`; `mark` when none does. "www."
/// starts three characters before its "."; the others three to six before their
/// ":". A prefix that started earlier would hold the mark among its letters, and
/// none does, so the first mark that completes a prefix finds the first prefix.
std::size_t WebStartBeforeMark(std::string_view line, std::size_t from, std::size_t mark);

}  // namespace quirlin
