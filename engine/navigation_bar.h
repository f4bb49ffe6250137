#pragma once

#include "engine/guide_scanner.h"
#include "system/dos_files.h"

namespace quirlin {

/// One navigation bar, ending with a line feed. `node` may be null (the closing
/// bar of single-file mode): only the targets that need no node are shown.
/// False at the first write failure.
bool WriteNavigationBar(sys::File& page, const NodeEntry* node);

}  // namespace quirlin
