#pragma once

#include "system/dos_files.h"

namespace quirlin {

/// The second pass over the guide, positioned at its start: writes one page per
/// node into the current directory (or every node into "main.html" in single-file
/// mode). True when every page was written and closed; false after the writer
/// showed its own message, with the pages closed before the failure complete.
bool WritePages(sys::File& guide);

}  // namespace quirlin
