#pragma once
// The icon that a file gets when it has none of its own: a small page, drawn here,
// as a classic project icon that every Amiga icon reader accepts.

#include <string>

namespace sys {

/// The bytes of the default project icon file: one 2-plane image, type project,
/// no default tool, no tooltypes, no position (Workbench places it).
std::string DefaultProjectIconBytes();

}  // namespace sys
