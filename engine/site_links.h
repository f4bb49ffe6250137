#pragma once

#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// A collection's own pages: only the previous and next pages, as "prev" and
/// "next" (the key script follows them); the other relations are no link
/// types of today's HTML. False on a write failure.
[[nodiscard]] bool WriteBrowseLinks(sys::File& page, const Run& run, const NodeEntry& node);

/// The site-navigation <link> elements of one page head. False at the first
/// write failure.

[[nodiscard]] bool WriteSiteLinks(sys::File& page, const Run& run, const NodeEntry& node);

}  // namespace quirlin
