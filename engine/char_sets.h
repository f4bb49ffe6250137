#pragma once
// The character set a guide is written in, and the decoder that turns its bytes
// into characters. Pages stay plain ASCII whatever the set: a character beyond
// ASCII is written as the named reference of the Latin-1 table where it has one,
// otherwise as "&#N;". ISO-8859-1, the default, takes no decoder at all: the
// byte roads of html_char then write every page as they always have.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/char_guess.h"
#include "system/dos_files.h"

namespace quirlin {

struct Run;
struct RunChanges;

enum class CharSetId { Latin1, Utf8, Auto, Latin2, AmigaPl, Windows1250, Windows1251, Latin5Cyrillic, Koi8R };

/// The set a CHARSET value names, compared without regard to case ("utf-8",
/// "ISO-8859-2", "AmigaPL", "CP1251" ...); an absent value is ISO-8859-1.
/// Nothing for a name that is no set we read.
[[nodiscard]] std::optional<CharSetId> CharSetNamed(const char* value);

/// The names CharSetNamed knows first for each set, for messages.
const char* CharSetName(CharSetId id);

/// What AUTO looks for, fed a document piece by piece (a character may straddle
/// two pieces): whether every byte sequence is valid UTF-8 and at least one
/// character takes more than one byte.
class Utf8Check {
public:
    void Feed(std::string_view piece);
    /// The set the document is in, once it has been fed whole: UTF-8 or ISO-8859-1.
    CharSetId Verdict() const;

private:
    int awaited = 0;               // continuation bytes still due
    unsigned char low = 0x80, high = 0xBF;   // the range of the next one
    bool broken = false, multiByte = false;
};

/// What AUTO reads of a whole guide, fed piece by piece: the UTF-8 check, how
/// often each byte above 127 comes, and the lines that hold such bytes (their
/// first kSampleBytes) for libuchardet's guess.
class CharSetSurvey {
public:
    /// Fewer bytes above 127 than this in a guide that is no UTF-8: too few to
    /// tell a set by, so ISO-8859-1.
    static constexpr std::uint64_t kFewestHighBytes = 32;
    /// The most of the guide's lines with bytes above 127 that the guess reads
    /// (the guess is asked only where an answer could be borne out).
    static constexpr std::size_t kSampleBytes = 16 * 1024;

    void Feed(std::string_view piece);
    /// The set the guide is taken to be in, once fed whole:
    /// - UTF-8 when it is valid UTF-8 with a character of more than one byte;
    /// - ISO-8859-1 when it has fewer than kFewestHighBytes bytes above 127;
    /// - AmigaPL, ISO-8859-2 or Windows-1250 when in one of them at least four
    ///   of the nine Polish letters show and they are four fifths of the
    ///   letters beyond ASCII (the set with the most Polish letters);
    /// - the set libuchardet guesses when it is one we read and its letters are
    ///   there: Windows-1251, KOI8-R or ISO-8859-5 when half the bytes above 127
    ///   are Cyrillic letters in it, half follow another such byte and a dozen
    ///   different ones are used (words of such letters, not letters in Latin
    ///   words or a rule drawn in one byte); ISO-8859-2 or Windows-1250 when at least
    ///   two bytes, and a fortieth of the letters beyond ASCII, are letters that
    ///   ISO-8859-1 lacks (else the guide reads alike in ISO-8859-1 but for signs);
    /// - ISO-8859-1 otherwise: nothing is sure.
    /// `guess` names the set of a sample as libuchardet does (tests give their own).
    CharSetId Verdict(std::string (*guess)(std::string_view) = sys::GuessCharSetName) const;

private:
    Utf8Check utf8;
    std::array<std::uint64_t, 128> highBytes{};   // the count of each byte 128-255
    std::uint64_t highAfterHigh = 0;               // of those, the ones right after another
    bool lastWasHigh = false;                      // the last byte fed
    std::string sample;
};

/// AUTO over a whole guide (CharSetSurvey), read from its start; the guide is
/// left at its start. Nothing after a read or seek error.
[[nodiscard]] std::optional<CharSetId> DetectCharSet(sys::File& guide);

/// The decoding of one run. The count of byte sequences that were not valid in
/// the set is the run's, told once at its end.
struct CharDecoder {
    CharSetId id = CharSetId::Latin1;
    bool utf8 = false;
    std::array<char32_t, 256> bytes{};   // single-byte sets: the character of each byte
};

/// A decoder for a set other than ISO-8859-1 and AUTO; nothing when the C
/// library lacks the set's table (AmigaPL is our own).
[[nodiscard]] std::optional<CharDecoder> MakeCharDecoder(CharSetId id);

/// One decoder of each set for the whole process, made at the first call (for
/// a look at many guides' names); null for ISO-8859-1, AUTO and a set the C
/// library lacks.
const CharDecoder* SharedCharDecoder(CharSetId id);

/// The character at `pos` of `text` (whose byte there is above 127): its code
/// point into `character`, U+FFFD for a sequence the set does not allow (counted
/// in `invalid`), and the number of bytes it takes, at least one.
std::size_t DecodeCharAt(const CharDecoder& decoder, std::string_view text, std::size_t pos, char32_t& character,
                         long& invalid);

/// The reference that stands for a character in a page: the byte road's text
/// below 256, "&#N;" above.
[[nodiscard]] bool WriteCharacter(sys::File& page, char32_t character);

/// Document text as WriteHtmlText writes it, its characters beyond ASCII decoded
/// by the run's decoder when it has one.
[[nodiscard]] bool WriteDecodedText(sys::File& page, const Run& run, RunChanges& changes, std::string_view text);

/// Text from the document into mark-up (titles, meta values), as
/// WriteGuideMarkupText, decoded likewise.
[[nodiscard]] bool WriteDecodedMarkupText(sys::File& page, const Run& run, RunChanges& changes,
                                          std::string_view text);

/// Tells the run's page listener (if any) document text as the page shows it:
/// its characters beyond ASCII decoded as WriteDecodedText decodes them.
void TellPageWords(const Run& run, long line, std::string_view text);

/// Appends the character `c` to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace quirlin
