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
/// "next.gif", "prev.gif" and "toc.gif". A complete GIF already there is kept
/// (it may be the user's own button). False at the first failure; the images
/// after it are not tried. The caller reports a failure; a name that no picture
/// may be written to is told here.
[[nodiscard]] bool SaveImages(Run& run);

/// Writes one image unless a complete GIF file of that name exists, which counts
/// as written (a file that a full disk cut short is no complete GIF and is
/// written anew). The image is written under a name of its own in the drawer and
/// takes its name only once it is whole, so a failed write leaves nothing. With
/// VERBATIM, names the image it creates on the console. False when the file
/// cannot be created or written (nothing told), or when the name is a symbolic
/// link or anything but a plain file, or the guide or its head or foot file
/// (also by a hard link) lies under it (told, and nothing written).
[[nodiscard]] bool WriteImageFile(Run& run, const char* name, const std::uint8_t* bytes, std::size_t count);

/// The GIF file of the button saved under `fileName` ("home.gif", ...), encoded
/// from its picture the first time it is asked for; empty for any other name.
const std::vector<std::uint8_t>& ButtonImageFile(std::string_view fileName);

}  // namespace quirlin
