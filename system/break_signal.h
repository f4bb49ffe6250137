#pragma once
// The break signal is SIGINT (Ctrl-C). Its handler only sets a flag, so a break
// never kills a run half way: the run notices it where it polls with SetSignal.

#include <signal.h>

namespace sys {

constexpr long SIGBREAKF_CTRL_C = 0x1000;

/// Installs the SIGINT handler; may be called more than once.
void InstallBreakHandler();

/// Returns the signals that were set (SIGBREAKF_CTRL_C after a break), then sets
/// `newSignals` and clears every other signal named in `mask`.
long SetSignal(long newSignals, long mask);

/// A descriptor that becomes readable when a break arrives, for event loops that
/// wait on descriptors; reading it is left to SetSignal's caller (drain with
/// DrainBreakNotifications).
int BreakNotificationFd();
void DrainBreakNotifications();

/// Keeps the break with the thread that polls for it: while the object lives,
/// the calling thread blocks every signal it can, so that the threads it starts
/// meanwhile, which inherit that mask, never take one; its own mask comes back
/// when the object goes.
class SignalsHeldForNewThreads {
public:
    SignalsHeldForNewThreads();
    ~SignalsHeldForNewThreads();
    SignalsHeldForNewThreads(const SignalsHeldForNewThreads&) = delete;
    SignalsHeldForNewThreads& operator=(const SignalsHeldForNewThreads&) = delete;

private:
    sigset_t previous_;
    bool held_ = false;
};

}  // namespace sys
