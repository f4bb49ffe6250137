#pragma once

#include <string>
#include <string_view>

#include "system/dos_files.h"

namespace quirlin {

/// Converts one body line of a node (with its line feed, if any) and writes it to
/// the page. Returns false on a write failure or a malformed link command; the
/// caller reports it. A warning about a skipped command goes to the console, or
/// to `warnings` when given, for the caller to show in its turn.
class WarningSink {
public:
    /// Called at the moment the console would show the text.
    virtual void Warn(std::string text) = 0;

protected:
    ~WarningSink() = default;
};

bool ConvertTextLine(sys::File& page, std::string_view line, long lineNumber, WarningSink* warnings = nullptr);

}  // namespace quirlin
