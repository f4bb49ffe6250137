#include "system/break_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sys {
namespace {

// Lock-free, so the handler may set it; atomic, so that runs on several
// threads may test it at once.
std::atomic<int> breakPending{0};
static_assert(std::atomic<int>::is_always_lock_free);
int notifyPipe[2] = {-1, -1};

extern "C" void OnInterrupt(int) {
    int saved = errno;
    breakPending = 1;
    if (notifyPipe[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(notifyPipe[1], &c, 1);
    }
    errno = saved;
}

}  // namespace

void InstallBreakHandler() {
    if (notifyPipe[0] < 0 && ::pipe2(notifyPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        notifyPipe[0] = notifyPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that waits (a console that is not read) must give
    // up when the user breaks, not start waiting again.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
}

long SetSignal(long newSignals, long mask) {
    const int value = (newSignals & SIGBREAKF_CTRL_C) ? 1 : 0;
    const int old = (mask & SIGBREAKF_CTRL_C) ? breakPending.exchange(value) : breakPending.load();
    return old ? SIGBREAKF_CTRL_C : 0;
}

int BreakNotificationFd() { return notifyPipe[0]; }

void DrainBreakNotifications() {
    if (notifyPipe[0] < 0)
        return;
    char buffer[64];
    while (::read(notifyPipe[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace sys
