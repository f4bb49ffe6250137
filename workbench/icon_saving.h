#pragma once

#include <string>
#include <vector>

#include "engine/option_set.h"

namespace quirlin {

/// The tooltypes that stand for `set`: every switch as its name (in parentheses
/// when off), every text option as its name, "=" and the value (its name and "="
/// in parentheses when unset). The program's own icon gets 30 entries; a project
/// icon also TO and FILE, 32.
std::vector<std::string> BuildToolTypes(const OptionSet& set, bool programIcon);

/// Writes the current OptionSet as tooltypes into the icon of `name` (without the
/// ".info" suffix). `programIcon`: the program's own icon (type and default tool
/// kept, no TO or FILE entry; one made afresh is a tool icon whose default tool
/// is the program's file name); otherwise a project icon with the default tool
/// "quirlin". A file without icon gets the built-in default icon; the old
/// tooltypes are replaced, a NewIcons image kept. A failure is told through
/// ShowMessage. True when the icon was written.
[[nodiscard]] bool SaveToolTypes(const char* name, bool programIcon);

}  // namespace quirlin
