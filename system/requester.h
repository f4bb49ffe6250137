#pragma once
// The requester: a message for the user with one answer gadget. A front end with
// a display installs its own; without one the text goes to standard error.

namespace sys {

using RequesterHook = int (*)(const char* title, const char* body, const char* gadget);

/// Installs the requester of a front end (null restores the console form).
void SetRequesterHook(RequesterHook hook);

/// Shows `body` literally (a percent sign stays a percent sign) and waits for the
/// answer; 0 for the only gadget. The console form writes the body and a newline
/// to standard error.
int EasyRequest(const char* title, const char* body, const char* gadget);

}  // namespace sys
