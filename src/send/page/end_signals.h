// SIGINT, SIGTERM and SIGHUP for a sender without a window: they are noted,
// never acted on inside a handler, and let in only while a send or a runner
// waits, so that a line to the modem is never cut in two.
#pragma once

#include <signal.h>

#include <string_view>

namespace beepline::page {

// Blocks the end signals and notes them from now on. A signal that whoever
// started the process ignores (nohup) stays ignored.
void CatchEndSignals();

// The mask to wait with (ppoll): the one the process started with, so that
// the caught end signals come in only there.
const sigset_t* EndSignalWaitMask();

// The end signal that came, or 0.
int EndSignal();
bool EndSignalCame();

// Whether an end signal is pending while blocked (it came outside a wait).
bool EndSignalPending();
// The end signal that came, else the one that is pending, else 0.
int EndSignalCameOrPending();

// Marks the end signal that came as pending again, so that the next wait
// that watches the end signals (the runner's sleep) ends at once.
void RaiseEndSignalAgain();

// A signalfd that becomes readable on an end signal (blocked by
// CatchEndSignals), or -1. The caller closes it.
int OpenEndSignalFd();
// Reads the signal that made fd readable: its number, or 0.
int ReadEndSignalFd(int fd);

// "SIGINT", "SIGTERM", "SIGHUP"; empty for any other number.
std::string_view EndSignalName(int signal);

}  // namespace beepline::page
