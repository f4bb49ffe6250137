#pragma once

#include <string_view>

#include "system/dos_files.h"

namespace quirlin {

/// Converts one body line of a node (with its line feed, if any) and writes it to
/// the page. Returns false on a write failure or a malformed link command; the
/// caller reports it.
bool ConvertTextLine(sys::File& page, std::string_view line, long lineNumber);

}  // namespace quirlin
