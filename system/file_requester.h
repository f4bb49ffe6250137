#pragma once
// The file requester. A front end with a display installs its own; without one
// every request is cancelled.

#include <optional>
#include <string>

namespace sys {

struct FileRequest {
    std::string title;          // "Quirlin", "Save As..."
    std::string initialDrawer;
    std::string initialFile;
    std::string pattern;        // an AmigaDOS pattern such as "#?.guide"; empty for all files
    std::string patternName;    // what the pattern's files are ("AmigaGuide documents"); may be empty
    bool saveMode = false;
    bool drawersOnly = false;
};

/// What the user chose: the drawer and the file name in it (empty when only a
/// drawer was asked for).
struct FileChoice {
    std::string drawer;
    std::string file;
};

using FileRequesterHook = std::optional<FileChoice> (*)(const FileRequest& request);

void SetFileRequesterHook(FileRequesterHook hook);

/// Shows the requester and waits; nothing when the user cancelled.
[[nodiscard]] std::optional<FileChoice> AslRequest(const FileRequest& request);

}  // namespace sys
