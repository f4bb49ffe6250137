#pragma once

#include "system/dos_files.h"

namespace quirlin {

/// The second pass: writes one page per node (or the single file). True when
/// every page was written; false after the writer showed its own message.
bool WritePages(sys::File& guide);

}  // namespace quirlin
