#pragma once

#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// One navigation bar, ending with a line feed. `node` may be null (the closing
/// bar of single-file mode): then only the buttons whose targets need no node are
/// links (home, the document-wide index and help targets, retrace, search); the
/// contents, previous and next buttons appear as plain labels with SHOWALL and
/// are left out otherwise. False at the first write failure.
[[nodiscard]] bool WriteNavigationBar(sys::File& page, const Run& run, const NodeEntry* node);

}  // namespace quirlin
