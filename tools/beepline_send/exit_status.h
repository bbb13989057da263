// beepline-send's exit statuses, and the status of a send that ended so.
#pragma once

#include "send/page/page.h"

namespace beepline::tools {

enum Exit {
  kExitSent = 0,
  kExitUsage = 1,
  kExitSettings = 2,
  kExitPort = 3,
  kExitRefused = 4,
  kExitModem = 5,
  kExitInterrupted = 6,
  kExitQueue = 7,         // the queue's folder cannot be read or written
  kExitPossiblySent = 8,  // the codes went out unconfirmed: possibly sent, not logged
};

constexpr int ExitOf(page::RunEnd end) {
  switch (end) {
    case page::RunEnd::kSent:
      return kExitSent;
    case page::RunEnd::kPortHeld:
    case page::RunEnd::kPortFailed:
    case page::RunEnd::kLineFailed:
      return kExitPort;
    case page::RunEnd::kModemFailed:
    case page::RunEnd::kModemSilent:
    case page::RunEnd::kDialUnfinished:
    case page::RunEnd::kDialUnanswered:
      return kExitModem;
    case page::RunEnd::kPossiblySent:
      return kExitPossiblySent;
    case page::RunEnd::kInterrupted:
      return kExitInterrupted;
    case page::RunEnd::kNotRecorded:
      return kExitQueue;
  }
  return kExitPort;
}

// The status of a whole send: a refused page is 4 whatever else.
inline int ExitOf(const page::PageResult& result) {
  return result.check.Refused() ? kExitRefused : ExitOf(result.run.end);
}

}  // namespace beepline::tools
