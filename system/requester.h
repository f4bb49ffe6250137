#pragma once
// The requester: a message for the user with one answer gadget. A front end with
// a display installs its own; without one the text goes to standard error.

#include <string>
#include <string_view>

namespace sys {

/// The text as a terminal may be shown it: every control byte (below 32 but the
/// tab, 127, and 128 to 159, the controls of ISO 8859-1 that a terminal obeys)
/// as "\x" and two hex digits, so a document cannot move the cursor, set the
/// window's title or answer for the user. Line feeds stay when `keepLineFeeds`:
/// the console's own lines end in them; text from a document is shown with its
/// line feeds written out.
std::string ShowableText(std::string_view text, bool keepLineFeeds);

/// True when ShowableText would change the text.
[[nodiscard]] bool HasControlBytes(std::string_view text, bool keepLineFeeds);

using RequesterHook = int (*)(const char* title, const char* body, const char* gadget);

/// Installs the requester of a front end (null restores the console form).
void SetRequesterHook(RequesterHook hook);

/// Shows `body` literally (a percent sign stays a percent sign) and waits for the
/// answer; 0 for the only gadget. Several gadgets are separated by "|"
/// ("Stop and Quit|Cancel"): the first answers 1, the next 2, and the last 0,
/// which is also the answer of a requester closed without a choice. The console form writes the body (as
/// ShowableText keeping line feeds) and a newline to standard error.
int EasyRequest(const char* title, const char* body, const char* gadget);

}  // namespace sys
