/*
 * Finds web and e-mail addresses in a line of text and answers with positions, neither copying nor
 * changing the line. One group of functions looks forward: a test for a known prefix, the end of a
 * web address, and a single pass over a run of e-mail characters. The other looks back from a dot
 * or colon for the prefix that ends there. The functions share no state.
 */
#include "engine/address_scan.h"

#include <algorithm>

#include "system/text_compare.h"

namespace quirlin {
namespace {

constexpr std::size_t npos = std::string_view::npos;

}  // namespace

// pos must not lie beyond the end of the line, or the subtraction wraps round. The folded first
// letter leaves at most two prefixes to compare.
bool StartsWebAddress(std::string_view line, std::size_t pos) {
    // Every prefix is at least four characters long.
    if (line.size() - pos < 4)
        return false;
    switch (sys::FoldAscii(static_cast<unsigned char>(line[pos]))) {
    case 'f': return sys::HasKeywordAt(line, pos, "ftp://", 6);
    case 'g': return sys::HasKeywordAt(line, pos, "gopher:", 7);
    case 'h': return sys::HasKeywordAt(line, pos, "http://", 7) || sys::HasKeywordAt(line, pos, "https://", 8);
    case 'm': return sys::HasKeywordAt(line, pos, "mailto:", 7);
    case 'n': return sys::HasKeywordAt(line, pos, "news:", 5) || sys::HasKeywordAt(line, pos, "nntp:", 5);
    case 't': return sys::HasKeywordAt(line, pos, "telnet:", 7);
    case 'w': return sys::HasKeywordAt(line, pos, "www.", 4);
    default: return false;
    }
}

// Returns the position after the last character, and does not check that an address starts at pos.
std::size_t WebAddressEnd(std::string_view line, std::size_t pos) {
    std::size_t end = pos;
    for (; end < line.size(); ++end) {
        const char c = line[end];
        if (c == '\0' || c == ' ' || c == '\n' || c == ')' || IsCommandStart(line, end))
            break;
    }
    return end;
}

EmailRun AnalyseEmailRun(std::string_view line, std::size_t start) {
    EmailRun run;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    std::size_t lastAt = npos, secondLastAt = npos, lastDot = npos;
    std::size_t dotsAfterAt = 0;
    // Letters, digits, "_" and "-" so far, and before each of the last two "@",
    // so that the count from any start is known without a second look at the run.
    std::size_t words = 0, wordsBeforeLastAt = 0, wordsBeforeSecondLastAt = 0;
    std::size_t end = start;
    for (;;) {
        const std::size_t segment = end;
        while (end < n && kEmailRoles[bytes[end]] == kEmailWord)
            ++end;
        words += end - segment;
        if (end == n)
            break;
        const EmailRole role = kEmailRoles[bytes[end]];
        if (role == kEmailAt) {
            if (IsCommandStart(line, end))
                break;
            // Keeps the last two "@" with their counts, as a link can only begin after the one
            // before the last.
            secondLastAt = lastAt;
            wordsBeforeSecondLastAt = wordsBeforeLastAt;
            lastAt = end;
            wordsBeforeLastAt = words;
            dotsAfterAt = 0;
        } else if (role == kEmailDot) {
            lastDot = end;
            ++dotsAfterAt;
        } else {
            break;
        }
        ++end;
    }
    run.end = end;
    if (lastAt == npos || dotsAfterAt == 0)
        return run;
    const std::size_t finalSegment = end - lastDot - 1;
    if (finalSegment < 2 || finalSegment > 4)
        return run;
    std::size_t from = secondLastAt == npos ? start : secondLastAt + 1;
    std::size_t wordsBeforeFrom = secondLastAt == npos ? 0 : wordsBeforeSecondLastAt;
    // Skipped "_" and "-" must leave the count, as words includes them.
    while (from < lastAt && !IsAsciiLetterOrDigit(bytes[from])) {
        if (kEmailRoles[bytes[from]] == kEmailWord)
            ++wordsBeforeFrom;
        ++from;
    }
    if (from >= lastAt)
        return run;
    if (words - wordsBeforeFrom > 6)
        run.linkAt = from;
    return run;
}

std::size_t FindWebStart(std::string_view line, std::size_t at, std::size_t stop, std::size_t runEnd) {
    std::size_t first = stop;
    const std::size_t dotLimit = std::min(stop + 3, runEnd);
    for (std::size_t d = at + 3; d < dotLimit; ++d) {
        if (line[d] == '.' && sys::HasKeywordAt(line, d - 3, "www.", 4)) {
            first = d - 3;
            break;
        }
    }
    if (runEnd < line.size() && line[runEnd] == ':') {
        // Names before a colon have three ("ftp") to six letters ("gopher"); trying the longest
        // first finds the earliest start.
        for (std::size_t length = 6; length >= 3; --length) {
            if (runEnd < at + length)
                continue;
            const std::size_t k = runEnd - length;
            if (k < first && StartsWebAddress(line, k))
                return k;
        }
    }
    return first;
}
// Returns mark itself when no prefix fits between from and mark. Before a dot only the three
// letters of "www" can match.
std::size_t WebStartBeforeMark(std::string_view line, std::size_t from, std::size_t mark) {
    const std::size_t shortest = 3, longest = line[mark] == ':' ? 6 : 3;
    for (std::size_t length = longest; length >= shortest; --length)
        if (mark >= from + length && StartsWebAddress(line, mark - length))
            return mark - length;
    return mark;
}

}  // namespace quirlin
