// Address scanning: where web and e-mail addresses start and end in a body line.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/address_scan.h"

namespace quirlin {
namespace {

// As an expected `linkAt`, it says that the run holds no address to link.
constexpr std::size_t npos = std::string_view::npos;

struct PrefixCase {
    std::string_view line;
    std::size_t pos;
    // Whether a prefix begins exactly at `pos`; what stands before it does not matter, so "xwww.a"
    // holds one at 1 but not at 0.
    bool starts;
};

// Both near misses and hits are listed: "http:/x" lacks a slash, "www" its dot and "news" its
// colon.
constexpr PrefixCase kPrefixCases[] = {
    {"http://x", 0, true},    {"HTTP://x", 0, true},  {"https://x", 0, true}, {"http:/x", 0, false},
    {"ftp://a", 0, true},     {"ftp:/a", 0, false},   {"gopher:x", 0, true},  {"mailto:a", 0, true},
    {"news:a", 0, true},      {"nntp:a", 0, true},    {"telnet:a", 0, true},  {"www.", 0, true},
    {"WwW.a", 0, true},       {"ww.a", 0, false},     {"xwww.a", 1, true},    {"xwww.a", 0, false},
    {"www", 0, false},        {"news", 0, false},     {"email:a", 0, false},  {"\xe9www.", 1, true},
};

TEST(AddressScan, WebPrefixesAreWholeAndCaseBlind) {
    for (const PrefixCase& c : kPrefixCases)
        EXPECT_EQ(StartsWebAddress(c.line, c.pos), c.starts) << c.line << " at " << c.pos;
}

struct EndCase {
    std::string_view line;
    std::size_t end;
};

// The row with a NUL gives its length, 7, because a view made from the bare literal would stop at
// the NUL and never put that byte to the test.
constexpr EndCase kWebEndCases[] = {
    {"www.a.b c", 7},
    {"www.a)b", 5},
    {"www.a\tb\n", 7},                            // a tab does not end it
    {"www.a@{b}", 5},                             // an inline command does
    {"www.a@b", 7},                               // an "@" alone does not
    {std::string_view("www.a\0b", 7), 5},
    {"www.ab", 6},
    {"http://a/b?c=\"d\"&e<f> g", 21},           // mark-up characters are escaped later, not cut
};

TEST(AddressScan, WebAddressEndsAtBlankParenthesisLineFeedNulOrCommand) {
    // PrintToString writes tabs and NULs as escapes, so a failing line can be read in the report.
    for (const EndCase& c : kWebEndCases)
        EXPECT_EQ(WebAddressEnd(c.line, 0), c.end) << testing::PrintToString(std::string(c.line));
}

struct EmailCase {
    const char* what;
    std::string_view line;
    std::size_t start;
    std::size_t end;
    std::size_t linkAt;
};

constexpr EmailCase kEmailCases[] = {
    {"an address", "some.one@example.com rest", 0, 20, 0},
    {"six letters and digits are too few", "a@b.com", 0, 7, npos},
    {"seven are enough", "abcd@ef.g1", 0, 10, 0},
    {"from after the last but one at", "x@y@abcdefg.hij", 0, 15, 2},
    {"a final part of five is too long", "abcdefg@hi.abcde", 0, 16, npos},
    {"a final part of one is too short", "abcdefg@hi.a", 0, 12, npos},
    {"no dot after the at", "abcdefgh@ijkl", 0, 13, npos},
    {"a dot before the at only", "abc.defgh@ijkl", 0, 14, npos},
    {"cut before an inline command", "abcdefg@hi.jk@{b}", 0, 13, 0},
    {"underscores and hyphens count", "x_-abc@de.fg", 0, 12, 0},
    {"started inside the line", "mail: abcdefg@hi.jk.", 6, 20, npos},
    {"a trailing dot is a final part of none", "abcdefg@hi.jk.", 0, 14, npos},
    {"bytes above 127 end the run", "abcdefg@hi.jk\xe4", 0, 13, 0},
    {"no at at all", "abcdefgh.ijk", 0, 12, npos},
};

TEST(AddressScan, EmailRunAndWhereItsAddressStarts) {
    for (const EmailCase& c : kEmailCases) {
        const EmailRun run = AnalyseEmailRun(c.line, c.start);
        EXPECT_EQ(run.end, c.end) << c.what;
        EXPECT_EQ(run.linkAt, c.linkAt) << c.what;
    }
}

// The search begins at `at`, and `stop` is the expected answer when no prefix is found. `runEnd`
// bounds the whole run, which may go on past `stop`.
struct WebInRunCase {
    const char* what;
    std::string_view line;
    std::size_t at, stop, runEnd;
    std::size_t start;
};

constexpr WebInRunCase kWebInRunCases[] = {
    {"www. inside a run", "abcwww.example.org", 0, 18, 18, 3},
    {"a prefix with a colon ends the run", "xyzhttp://a", 0, 7, 7, 3},
    {"the shortest prefix", "xnews:a", 0, 5, 5, 1},
    {"none", "abc.def", 0, 7, 7, 7},
    {"not before where the look starts", "xnews:a", 2, 5, 5, 5},
    {"a colon prefix past the stop is not taken", "abcd@efwww:", 0, 2, 10, 2},
    {"www. found before the stop", "abwww.cd@ef.gh", 0, 2, 14, 2},
    {"the first of www. and a colon prefix", "wwwa.www.bnews:x", 0, 14, 14, 5},
};

TEST(AddressScan, WebAddressInsideAnEmailRun) {
    for (const WebInRunCase& c : kWebInRunCases)
        EXPECT_EQ(FindWebStart(c.line, c.at, c.stop, c.runEnd), c.start) << c.what;
}

// `mark` is the index of a dot or colon in the line and `from` the earliest position that may be
// returned. Both tables below use this type, and in both a result equal to `mark` means that
// nothing was found before it.
struct MarkCase {
    std::string_view line;
    std::size_t from, mark;
    std::size_t start;
};

// In "say hello." the blank at 3 ends the walk back from the mark at 9, which leaves 4. A byte
// above 127 ends it likewise.
constexpr MarkCase kRunStartCases[] = {
    {"hello.world", 0, 5, 0},
    {"say hello.", 0, 9, 4},
    {"__ab.", 0, 4, 2},          // the run starts at its first letter or digit
    {"ab.", 1, 2, 1},            // not before the first byte not yet written
    {" .", 0, 1, 1},             // no run: the mark
    {"__.", 0, 2, 2},
    {"\xe4x.", 0, 2, 1},
};

TEST(AddressScan, RunBeforeAMarkStartsAtItsFirstLetterOrDigit) {
    for (const MarkCase& c : kRunStartCases)
        EXPECT_EQ(RunStartBefore(c.line, c.from, c.mark), c.start) << c.line << " mark " << c.mark;
}

constexpr MarkCase kWebBeforeMarkCases[] = {
    {"www.x", 0, 3, 0},
    {"xwww.", 0, 4, 1},
    {"www.", 1, 3, 3},           // the prefix would start before `from`
    {"http://", 0, 4, 0},
    {"https://", 0, 5, 0},
    {"telnet:", 0, 6, 0},
    {"news:", 0, 4, 0},
    {"ab.", 0, 2, 2},
    {"xhttp:/", 0, 5, 5},        // "http:" without its slashes
};

TEST(AddressScan, WebPrefixThatAMarkCompletes) {
    for (const MarkCase& c : kWebBeforeMarkCases)
        EXPECT_EQ(WebStartBeforeMark(c.line, c.from, c.mark), c.start) << c.line << " mark " << c.mark;
}

}  // namespace
}  // namespace quirlin
