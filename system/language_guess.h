#pragma once
// The guess of Debian's libexttextcat at the language of a text, over its
// n-gram fingerprints of the languages Amiga guides are written in. This is
// the only place that library is reached; it is a library of its own
// (quirlin_system_langguess), which only the collection command links.

#include <memory>
#include <string>
#include <string_view>

namespace sys {

/// The fingerprints, read once and then asked from any thread.
struct LanguageGuesser;

/// Reads the fingerprints of our languages from libexttextcat's data folder;
/// null when they cannot be read. Both functions throw std::bad_alloc, as an
/// allocation does, when memory is short.
std::shared_ptr<LanguageGuesser> MakeLanguageGuesser();

/// The BCP 47 code of the language `text` (UTF-8) is written in, when the guess
/// is sure: a single candidate, or a first whose distance is clearly below the
/// second's. Empty when the text is shorter than kShortestText, unlike them
/// all, or like several.
std::string GuessLanguage(LanguageGuesser& guesser, std::string_view text);

/// A text shorter than this many bytes is too short to be sure of: the
/// library, asked, still names a language for "OK".
inline constexpr std::size_t kShortestText = 100;

/// A candidate this near the first (its distance at most this many times the
/// first's) makes the guess unsure.
inline constexpr double kClearFirst = 1.02;

}  // namespace sys
