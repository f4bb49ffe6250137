#include "system/requester.h"

#include <cstdio>

namespace sys {
namespace {
RequesterHook requesterHook = nullptr;
}

void SetRequesterHook(RequesterHook hook) { requesterHook = hook; }

int EasyRequest(const char* title, const char* body, const char* gadget) {
    if (requesterHook)
        return requesterHook(title, body, gadget);
    std::fflush(stdout);  // keep the order of progress lines and messages
    std::fputs(body, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return 0;
}

}  // namespace sys
