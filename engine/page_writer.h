#pragma once

#include <string>

#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// The second pass over the guide, positioned at its start: writes one page per
/// node into the current directory (or every node into "main.html" in single-file
/// mode). True when every page was written and closed; false after the writer
/// showed its own message, with the pages closed before the failure complete.
bool WritePages(sys::File& guide, Run& run);

/// The name of the page that a node line ("@node " and the rest) creates, as links
/// name it: A-Z lowered; in a quoted name blanks and colons become "_", in a plain
/// one colons become "/"; then ".html" (".htm" with MSDOS). Returns the rest of the
/// line after the character that ended the name, where the title may stand.
const char* PageNameOf(const char* nodeLine, std::string& pageName, const OptionSet& options);

/// False for a page name that would lead out of the destination drawer: one that
/// begins with "/" or has a ".." component.
bool PageNameStaysInside(const std::string& pageName);

}  // namespace quirlin
