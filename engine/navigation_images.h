#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quirlin {

/// Writes the button images that the options call for into the current directory;
/// an image already there is kept. False at the first failure.
bool SaveImages();

/// Writes one image unless something of that name exists. False on failure.
bool WriteImageFile(const char* name, const std::uint8_t* bytes, std::size_t count);

}  // namespace quirlin
