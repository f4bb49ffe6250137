/*
 * Shows a message through the installed hook or, without one, on standard error with control bytes
 * written out as hex. HasControlBytes is a quick test that lets EasyRequest print a clean body
 * without copying it; it must agree with IsControlByte, which ShowableText uses to choose the
 * bytes it rewrites. The hook is one plain global shared by all callers.
 */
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
    // Blocks without a branch a byte, which the compiler turns into vector code:
    // a warning may quote a line of many megabytes.
    constexpr std::size_t kBlock = 64;
    // Without line feeds to keep, this repeats the tab, so the loop below needs no branch on the
    // flag.
    const unsigned char alsoKept = keepLineFeeds ? '\n' : '\t';
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t k = 0;
    for (; k + kBlock <= text.size(); k += kBlock) {
        unsigned char found = 0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            const unsigned char c = bytes[k + i];
            // One unsigned comparison covers 127 to 159: 127 gives 0 and 159 gives 32, while 126
            // wraps round to 255 and fails.
            found |= static_cast<unsigned char>((c < 32) & (c != '\t') & (c != alsoKept)) |
                     static_cast<unsigned char>(static_cast<unsigned char>(c - 127) <= 32);
        }
        if (found)
            return true;
    }
    // Tests the tail of fewer than 64 bytes that fills no block.
    for (; k < text.size(); ++k)
        if (IsControlByte(static_cast<unsigned char>(text[k]), keepLineFeeds))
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
            // An escape byte, 27, becomes the four characters "\x1b".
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
    // The hook gets the body as it is, control bytes included.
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
