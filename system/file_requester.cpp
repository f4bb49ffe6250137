/*
 * Forwards each file request to one process-wide hook, and answers with no choice while none is
 * set.
 */
#include "system/file_requester.h"

namespace sys {
namespace {
FileRequesterHook fileRequesterHook = nullptr;
}

void SetFileRequesterHook(FileRequesterHook hook) { fileRequesterHook = hook; }

std::optional<FileChoice> AslRequest(const FileRequest& request) {
    if (!fileRequesterHook)
        return std::nullopt;
    return fileRequesterHook(request);
}

}  // namespace sys
