#pragma once

#include <string_view>

#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// The site-navigation <link> elements of one page head. False at the first
/// write failure.
bool WriteSiteLinks(sys::File& page, const Run& run, const NodeEntry& node);

/// A page target that the scanner built from a node name (the LINKADD text, the
/// name, the extension) into an attribute: the LINKADD text is the user's own and
/// goes out unchanged, the rest comes from the document and goes through
/// WriteGuideAddress. False on a write failure.
[[nodiscard]] bool WriteNodeTarget(sys::File& page, const OptionSet& options, std::string_view target);

}  // namespace quirlin
