#pragma once
// Icons as files: NAME.info beside NAME, read whole and replaced atomically. What
// the bytes mean is icon_format's; this header brings it along for callers.

#include <string>

#include "system/icon_format.h"

namespace sys {

/// Reads the icon of `name` (the file name + ".info"; a leading "PROGDIR:" is
/// expanded). Null when there is no such file, or when the file is not an icon
/// that can be read completely (a GNU Info manual, a truncated or damaged icon).
/// With `failIfUnavailable` false and no file NAME.info at all, the built-in
/// default project icon instead. Reports nothing: the caller does.
[[nodiscard]] DiskObjectHandle GetIconTags(const char* name, bool failIfUnavailable);

/// Writes `icon` as the icon of `name` (NAME.info; "PROGDIR:" expanded), through
/// NAME.info.tmp and a rename, so that a failed write never leaves a broken icon.
/// An existing NAME.info that is not a readable icon is never replaced. False on
/// failure, with the reason in words in `why` when given; reports nothing itself.
[[nodiscard]] bool PutIconTags(const char* name, const DiskObject& icon, std::string* why = nullptr);

}  // namespace sys
