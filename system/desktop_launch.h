#pragma once
// Handing things to the desktop: a page to the user's web browser through
// xdg-open, a message to the desktop's notifications through notify-send. Both
// commands are looked up on the search path, as a desktop session sets it.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

/// The file:// address of an absolute path: every byte that is not a letter, a
/// digit or one of "/-._~" written as "%" and two hex digits.
std::string FileUrl(const std::string& path);

/// Runs `program` (looked up on PATH) with the arguments, its standard input
/// from /dev/null and its output to it, and waits for it to end. True when it ended with status 0;
/// otherwise false, with the reason in `why` (not found, not started, its status
/// or the signal that ended it).
[[nodiscard]] bool RunAndWait(const std::string& program, const std::vector<std::string>& args, std::string& why);

/// Starts `program` (looked up on PATH) with the arguments in a session of its
/// own, its standard input, output and error on /dev/null, and does not wait
/// for it: only for `grace`, so that a program that fails at once is told. True
/// when it ended with status 0 or still runs after the grace; otherwise false
/// with the reason.
[[nodiscard]] bool StartAndLeave(const std::string& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds grace, std::string& why);

/// How long the browser opener is given to fail before it is left to run: it
/// may run for as long as the browser it starts.
constexpr std::chrono::milliseconds kBrowserGrace{1000};

/// Opens the address in the desktop's web browser (xdg-open), without waiting
/// for the browser. False, with the reason, when it could not be handed over.
[[nodiscard]] bool OpenInBrowser(const std::string& url, std::string& why);

/// The body of a notification showing `text` as it is: the notifier reads
/// mark-up there, so "&", "<" and ">" become references, and control bytes are
/// written out as ShowableText does.
std::string NotificationBody(std::string_view text);

/// Shows a desktop notification (notify-send) of the application `app` with
/// the icon `icon`; the summary and the body are plain text (NotificationBody).
/// False, with the reason, when none could be shown.
[[nodiscard]] bool ShowNotification(const std::string& app, const std::string& icon, const std::string& summary,
                      const std::string& body, std::string& why);

}  // namespace sys
