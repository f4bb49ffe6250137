#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/run.h"

namespace quirlin {

/// Writes the button images that the run's options call for into its drawer,
/// in this order: "home.gif" (with HOMEURL), "retrace.gif" (with RETRACE),
/// "help.gif" (with HELP), "find.gif" (with SEARCHURL), then "index.gif",
/// "next.gif", "prev.gif" and "toc.gif". An image already there is kept.
/// False at the first failure; the images after it are not tried. Prints nothing
/// on failure: the caller reports it.
bool SaveImages(const Run& run);

/// Writes one image unless something of that name (file or drawer) exists, which
/// counts as written. With VERBATIM, names the image it creates on standard
/// output. False when the file cannot be created or written.
bool WriteImageFile(const Run& run, const char* name, const std::uint8_t* bytes, std::size_t count);

/// The GIF file of the button saved under `fileName` ("home.gif", ...), encoded
/// from its picture the first time it is asked for; empty for any other name.
const std::vector<std::uint8_t>& ButtonImageFile(std::string_view fileName);

}  // namespace quirlin
