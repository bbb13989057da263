// When a job is dialled and what an attempt's outcome makes of it: pure
// functions of the jobs and a time, so that a virtual clock can run them.
//
//   - Busy, no answer, no dial tone, no carrier and a silent modem are
//     tried again retryDelaySeconds after the attempt ended, at most
//     maxAttempts calls in all.
//   - A modem ERROR, a refused message or a dial whose pauses outlast the
//     alert wait fails the job at once.
//   - A job is never dialled at or after its expiry (ExpiryTime); one that
//     reaches it unsent fails, and so does one whose next try would fall
//     there.
//   - One number is called at most twice within three minutes, whichever
//     jobs the calls belong to.
//   - An attempt stopped once its codes were on their way, and one whose
//     codes the modem never confirmed, may have reached the pager: the job
//     is possibly sent, and only a resend dials it again. One stopped after
//     the dial but before the codes is tried again.
//   - A held port, or an attempt that ended before its dial, made no call:
//     the job stays due, nothing is counted.
//   - The oldest job that is due goes first; a job that waits for its
//     retry or for its number holds up no other job.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "queue/job.h"

namespace beepline::queue {

inline constexpr int kCallsPerNumber = 2;
inline constexpr TimeMs kNumberWindowMs = 3 * kMsPerMinute;

// A number as the call limit compares it: without the blanks, hyphens and
// brackets that people write into numbers and the modem ignores.
std::string NumberKey(std::string_view number);

// The call limit: at most maxCalls calls to one number (NumberKey) whose
// starts lie within any windowMs.
struct CallRule {
  int maxCalls = kCallsPerNumber;
  TimeMs windowMs = kNumberWindowMs;

  bool operator==(const CallRule&) const = default;
};

// The most calls per window a rule may allow.
inline constexpr int kMostCallsPerWindow = 16;

// The recent calls to each number, as far as the call limit needs them,
// and the calls held for jobs that are claimed and about to dial.
class CallHistory {
 public:
  explicit CallHistory(CallRule rule = {});

  // Every call in the journals of jobs.
  static CallHistory FromJobs(const std::vector<Job>& jobs, CallRule rule = {});

  const CallRule& Rule() const { return m_rule; }

  void Record(std::string_view number, TimeMs start);

  // A call that job id is about to make, counted until it is let go (when
  // the call is recorded, or came to nothing). Holding it again moves it.
  void Hold(std::string_view id, std::string_view number, TimeMs start);
  void Release(std::string_view id);
  void ReleaseAll() {
    m_held.clear();
    m_heldBy.clear();
  }

  // The earliest moment at or after t at which number may be called again.
  TimeMs EarliestCall(std::string_view number, TimeMs t) const;

  // Moves every call by delta: the wall clock was set by -delta, and the
  // calls keep their distance from now.
  void Shift(TimeMs delta);

  // Forgets the recorded calls (not the held ones).
  void ClearRecorded() { m_latest.clear(); }

 private:
  struct Held {
    std::string number;  // NumberKey
    TimeMs start = 0;
  };

  CallRule m_rule;
  // The starts of the latest maxCalls calls, latest first.
  std::unordered_map<std::string, std::vector<TimeMs>> m_latest;
  std::unordered_map<std::string, Held> m_held;                        // by job id
  std::unordered_map<std::string, std::vector<std::string>> m_heldBy;  // number -> job ids
};

// When job is next to be dialled by its own times (not-before, retry), or
// nullopt for a job that is not to be dialled (dialling, possibly sent or
// ended). A queued job without a not-before time is due at once.
std::optional<TimeMs> OwnDueTime(const Job& job);

// The same, no earlier than the call limit allows.
std::optional<TimeMs> NextDialTime(const Job& job, const CallHistory& calls);

// A queued or waiting job whose window has closed at now.
bool HasExpired(const Job& job, TimeMs now);

// What an expired job becomes at now.
StateChange ExpireChange(TimeMs now);

// What job becomes when its last attempt, still open in job.attempts, ends
// at end with outcome.
StateChange AfterAttempt(const Job& job, SendOutcome outcome, TimeMs end);

// The job to dial at now: the oldest (jobs are oldest first) whose next dial
// time has come and that has not expired; nullptr when there is none.
const Job* PickDueJob(const std::vector<Job>& jobs, TimeMs now, const CallHistory& calls);

}  // namespace beepline::queue
