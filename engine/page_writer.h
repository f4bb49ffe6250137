#pragma once

#include "engine/body_writer.h"
#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// The second pass over the guide, positioned at its start: writes one page per
/// node into the run's drawer (or every node into "main.html" in single-file
/// mode). True when every page was written and closed; false after the writer
/// told its own failure, with the pages closed before the failure complete.
[[nodiscard]] bool WritePages(sys::File& guide, Run& run);

/// The same with the body writer given (MakeBodyWriter's for the form above).
[[nodiscard]] bool WritePages(sys::File& guide, Run& run, BodyWriter& body);

}  // namespace quirlin
