#pragma once
// The entry points of the fuzz targets. Each takes one input as raw bytes and
// aborts (through the sanitizers or std::abort) when the code under test does
// something it must never do. The fuzz targets call them, and so does the test
// that replays the inputs that once failed.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/option_set.h"

namespace quirlin::fuzz {

/// A whole conversion of the bytes as a document, into a temporary drawer that
/// is removed afterwards. When the bytes do not begin with "@", their first line
/// chooses the options (see fuzz_entries.cpp) and the rest is the document.
void FuzzConversion(const std::uint8_t* data, std::size_t size);

/// Turns on in `options` the switches that an option line of FuzzConversion
/// names: its two switch bytes and its fields beginning with 0xFF.
void SetOptionLineSwitches(std::string_view optionLine, OptionSet& options);

/// One body line through the text line converter into an in-memory page. The
/// first byte chooses the options and a write limit; the rest is the line.
void FuzzTextLine(const std::uint8_t* data, std::size_t size);

/// The shell's keyword template parser over arguments split from the bytes at
/// every NUL.
void FuzzReadArgs(const std::uint8_t* data, std::size_t size);

/// The icon reader; an icon that parses is encoded again and must parse again
/// with the same type, default tool and tooltypes.
void FuzzIcon(const std::uint8_t* data, std::size_t size);

/// Sends what the runs show in requesters nowhere, and standard output to
/// /dev/null when `quiet` is set (the fuzz targets; the tests keep theirs).
void PrepareProcess(bool quiet);

}  // namespace quirlin::fuzz
