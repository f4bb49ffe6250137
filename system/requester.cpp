#include "system/requester.h"

#include <cstdio>

namespace sys {
namespace {
RequesterHook requesterHook = nullptr;

bool IsControlByte(unsigned char c, bool keepLineFeeds) {
    if (c == '\t' || (c == '\n' && keepLineFeeds))
        return false;
    return c < 32 || (c >= 127 && c <= 159);
}
}  // namespace

bool HasControlBytes(std::string_view text, bool keepLineFeeds) {
    for (char c : text)
        if (IsControlByte(static_cast<unsigned char>(c), keepLineFeeds))
            return true;
    return false;
}

std::string ShowableText(std::string_view text, bool keepLineFeeds) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsControlByte(c, keepLineFeeds)) {
            shown += "\\x";
            shown += kDigits[c >> 4];
            shown += kDigits[c & 15];
        } else {
            shown += ch;
        }
    }
    return shown;
}

void SetRequesterHook(RequesterHook hook) { requesterHook = hook; }

int EasyRequest(const char* title, const char* body, const char* gadget) {
    if (requesterHook)
        return requesterHook(title, body, gadget);
    std::fflush(stdout);  // keep the order of progress lines and messages
    if (HasControlBytes(body, true))
        std::fputs(ShowableText(body, true).c_str(), stderr);
    else
        std::fputs(body, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return 0;
}

}  // namespace sys
