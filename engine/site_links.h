#pragma once

#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// The site-navigation <link> elements of one page head. False at the first
/// write failure.
[[nodiscard]] bool WriteSiteLinks(sys::File& page, const Run& run, const NodeEntry& node);

}  // namespace quirlin
