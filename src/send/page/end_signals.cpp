/*
 * Blocks the signals of one table and notes in a flag whichever one a handler receives.
 * CatchEndSignals has to come first, since it also saves the mask that lets the signals in during
 * a wait. From then on a signal is either noted in endSignal, when such a wait let its handler
 * run, or left pending in the kernel until a wait or a signalfd read takes it.
 */
#include "send/page/end_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace beepline::page {
namespace {

struct SignalNameRow {
  int signal;
  std::string_view name;
};
constexpr std::array<SignalNameRow, 3> kEndSignals = {{
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
}};

// The type a handler may write to. Nothing sets it back to 0, so the latest noted signal stays for
// the rest of the process.
volatile std::sig_atomic_t endSignal = 0;
sigset_t waitMask;
bool waitMaskSet = false;

void NoteEndSignal(int signal) { endSignal = signal; }

sigset_t EndSignalSet() {
  sigset_t ends;
  sigemptyset(&ends);
  for (const SignalNameRow& row : kEndSignals) sigaddset(&ends, row.signal);
  return ends;
}

}  // namespace

void CatchEndSignals() {
  const sigset_t ends = EndSignalSet();
  sigprocmask(SIG_BLOCK, &ends, &waitMask);
  waitMaskSet = true;
  for (const SignalNameRow& row : kEndSignals) {
    struct sigaction old {};
    sigaction(row.signal, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = NoteEndSignal;
    sigemptyset(&action.sa_mask);
    sigaction(row.signal, &action, nullptr);
    // Removed even if the process was started with the signal blocked, as otherwise no wait with
    // this mask could be interrupted by it.
    sigdelset(&waitMask, row.signal);
  }
}

// Null before CatchEndSignals, which makes ppoll leave the current mask alone.
const sigset_t* EndSignalWaitMask() { return waitMaskSet ? &waitMask : nullptr; }

int EndSignal() { return endSignal; }

bool EndSignalCame() { return endSignal != 0; }

bool EndSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  for (const SignalNameRow& row : kEndSignals) {
    if (sigismember(&pending, row.signal) == 1) return true;
  }
  return false;
}

int EndSignalCameOrPending() {
  if (endSignal != 0) return endSignal;
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return 0;
  // With several pending, the table's order decides: SIGINT before SIGTERM before SIGHUP.
  for (const SignalNameRow& row : kEndSignals) {
    if (sigismember(&pending, row.signal) == 1) return row.signal;
  }
  return 0;
}

// SIGTERM stands in when no signal has been noted.
void RaiseEndSignalAgain() {
  // The end signals are blocked outside the waits: this only marks it.
  ::raise(endSignal != 0 ? static_cast<int>(endSignal) : SIGTERM);
}

int OpenEndSignalFd() {
  const sigset_t ends = EndSignalSet();
  return ::signalfd(-1, &ends, SFD_CLOEXEC | SFD_NONBLOCK);
}

int ReadEndSignalFd(int fd) {
  signalfd_siginfo info{};
  // Reading takes the signal off the pending set without setting endSignal, so EndSignalCame does
  // not learn of it. With nothing pending, the non-blocking read fails and the result is 0.
  const ssize_t n = ::read(fd, &info, sizeof info);
  return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

std::string_view EndSignalName(int signal) {
  for (const SignalNameRow& row : kEndSignals) {
    if (row.signal == signal) return row.name;
  }
  return {};
}

}  // namespace beepline::page
