#pragma once
// The first pass over a guide: checks the database line and builds the NodeList
// from the lines the reader (guide_reader) tells apart.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/guide_reader.h"
#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// The first pass: true when the guide is an AmigaGuide document and the run's
/// node list holds its nodes; false after the scanner told its own failure.
[[nodiscard]] bool ScanGuide(sys::File& guide, Run& run);

}  // namespace quirlin
