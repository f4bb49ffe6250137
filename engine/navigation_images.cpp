#include "engine/navigation_images.h"

namespace quirlin {

bool SaveImages() { return true; }

bool WriteImageFile(const char* /*name*/, const std::uint8_t* /*bytes*/, std::size_t /*count*/) { return true; }

}  // namespace quirlin
