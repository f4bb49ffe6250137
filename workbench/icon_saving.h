#pragma once

namespace quirlin {

/// Writes the current OptionSet as tooltypes into the icon of `name` (without the
/// ".info" suffix). `programIcon`: the program's own icon (type and default tool
/// kept, no TO or FILE entry); otherwise a project icon with the default tool
/// "quirlin". A failure is told through ShowMessage. True when the icon was written.
bool SaveToolTypes(const char* name, bool programIcon);

}  // namespace quirlin
