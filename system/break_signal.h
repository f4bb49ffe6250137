#pragma once
// The break signal is SIGINT (Ctrl-C). Its handler only sets a flag, so a break
// never kills a run half way: the run notices it where it polls with SetSignal.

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

}  // namespace sys
