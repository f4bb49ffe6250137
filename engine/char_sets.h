#pragma once
// The character set a guide is written in, and the decoder that turns its bytes
// into characters. Pages stay plain ASCII whatever the set: a character beyond
// ASCII is written as the named reference of the Latin-1 table where it has one,
// otherwise as "&#N;". ISO-8859-1, the default, takes no decoder at all: the
// byte roads of html_char then write every page as they always have.

#include <array>
#include <optional>
#include <string_view>

#include "system/dos_files.h"

namespace quirlin {

struct Run;

enum class CharSetId { Latin1, Utf8, Auto, Latin2, AmigaPl, Windows1250, Windows1251, Latin5Cyrillic, Koi8R };

/// The set a CHARSET value names, compared without regard to case ("utf-8",
/// "ISO-8859-2", "AmigaPL", "CP1251" ...); an absent value is ISO-8859-1.
/// Nothing for a name that is no set we read.
std::optional<CharSetId> CharSetNamed(const char* value);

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

/// AUTO over a whole guide, read from its start; the guide is left at its start.
/// Nothing after a read or seek error.
std::optional<CharSetId> DetectCharSet(sys::File& guide);

/// The decoding of one run. The count of byte sequences that were not valid in
/// the set is the run's, told once at its end.
struct CharDecoder {
    CharSetId id = CharSetId::Latin1;
    bool utf8 = false;
    std::array<char32_t, 256> bytes{};   // single-byte sets: the character of each byte
    mutable long invalid = 0;
};

/// A decoder for a set other than ISO-8859-1 and AUTO; nothing when the C
/// library lacks the set's table (AmigaPL is our own).
std::optional<CharDecoder> MakeCharDecoder(CharSetId id);

/// The character at `pos` of `text` (whose byte there is above 127): its code
/// point into `character`, U+FFFD for a sequence the set does not allow (counted),
/// and the number of bytes it takes, at least one.
std::size_t DecodeCharAt(const CharDecoder& decoder, std::string_view text, std::size_t pos, char32_t& character);

/// The reference that stands for a character in a page: the byte road's text
/// below 256, "&#N;" above.
[[nodiscard]] bool WriteCharacter(sys::File& page, char32_t character);

/// Document text as WriteHtmlText writes it, its characters beyond ASCII decoded
/// by the run's decoder when it has one.
[[nodiscard]] bool WriteDecodedText(sys::File& page, const Run& run, std::string_view text);

/// Text from the document into mark-up (titles, meta values), as
/// WriteGuideMarkupText, decoded likewise.
[[nodiscard]] bool WriteDecodedMarkupText(sys::File& page, const Run& run, std::string_view text);

/// Tells the run's page listener (if any) document text as the page shows it:
/// its characters beyond ASCII decoded as WriteDecodedText decodes them.
void TellPageWords(const Run& run, std::string_view text);

}  // namespace quirlin
