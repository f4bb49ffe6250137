#pragma once
// Whole files and folders inside a locked drawer, for a collection's own files
// (its search index): made, replaced, read and listed by the drawer's lock,
// never through a symbolic link and never outside it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_files.h"

namespace sys {

/// The folder `name` (one part, no "/") of the locked drawer, made when it is
/// missing, and locked; null when it cannot be made, or a link or anything but
/// a folder has the name.
[[nodiscard]] LockHandle MakeFolderIn(const FileLock& drawer, const char* name);

/// Writes `text` as the whole file `name` (one part) of the drawer, through
/// ReplaceFileWith: a reader never sees half of it and a link under the name is
/// replaced, never followed. False when that failed.
[[nodiscard]] bool ReplaceFileIn(const FileLock& drawer, const char* name, std::string_view text);

/// The whole plain file `name` of the drawer (not through a link); false when
/// there is none or it cannot be read.
[[nodiscard]] bool ReadFileIn(const FileLock& drawer, const char* name, std::string& text);

/// The names of the plain files (no links, no folders) of the locked drawer;
/// no value when it cannot be read.
[[nodiscard]] std::optional<std::vector<std::string>> PlainFilesIn(const FileLock& drawer);

}  // namespace sys
