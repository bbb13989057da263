// One queued page: what is sent, its window and retry limits, its state and
// the journal of every attempt, and the text form it is stored in.
//
// A job knows nothing of the modem or of where it is stored: the runner
// decides what happens to it (retry_rules.h), a JobStore keeps it
// (queue/store.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/types.h"

namespace beepline::queue {

// Wall-clock time in whole milliseconds since 1970-01-01 00:00:00 UTC. Jobs
// outlive the process and the machine's uptime, so their times are wall
// time, never a monotonic clock.
using TimeMs = std::int64_t;

inline constexpr TimeMs kMsPerSecond = 1000;
inline constexpr TimeMs kMsPerMinute = 60 * kMsPerSecond;

// The times a job file may hold: 0001-01-01 00:00:00 to 9999-12-31
// 23:59:59.999 UTC. A file with a time outside them is no job, so that a
// job's times plus its window or retry delay never leave the range of
// TimeMs, and every one of them has a date to show.
inline constexpr TimeMs kEarliestJobTime = -62'135'596'800'000;
inline constexpr TimeMs kLatestJobTime = 253'402'300'799'999;

// The defaults of a job's window and retries.
inline constexpr int kDefaultExpireMinutes = 60;
inline constexpr int kDefaultMaxAttempts = 3;
inline constexpr int kDefaultRetryDelaySeconds = 180;

enum class JobState {
  kQueued,        // not tried yet
  kWaiting,       // tried, waiting for its next try
  kDialling,      // an attempt is under way (or the runner died during one)
  kSent,          // ended: the page went out
  kFailed,        // ended: out of attempts, a refusal, a modem error or expired
  kPossiblySent,  // found dialling by a runner that started: never resent unasked
  kCancelled,     // ended: the user cancelled it
};

// What one attempt came to, as the sender reports it.
enum class SendOutcome {
  kSent,
  kBusy,
  kNoAnswer,
  kNoDialtone,
  kNoCarrier,
  kModemError,   // the modem answered ERROR
  kRefused,      // the message cannot be sent as it is
  kPortHeld,     // another program (the window) holds the port: no call was made
  kInterrupted,  // stopped once the codes were on their way: possibly sent
  kModemSilent,  // the modem gave no answer
  kStopped,      // stopped after the dial, before the codes: tried again
  kNotDialled,   // ended before the dial (a runner that died, say): no call
  // The codes went out, but the modem never confirmed them (or the line
  // failed after them): possibly sent, as after a stop, but the runner goes on.
  kPossiblySent,
  // The dial had not finished when the codes were due (its pauses outlast
  // the alert wait): every try would end so, until the settings change.
  kDialUnfinished,
};

// The names in the job file, the status and the on-done environment:
// "queued", "waiting", "dialling", "sent", "failed", "possibly-sent",
// "cancelled"; "sent", "busy", "no-answer", "no-dialtone", "no-carrier",
// "error", "refused", "port-held", "interrupted", "modem-silent",
// "stopped", "not-dialled", "possibly-sent", "dial-unfinished".
std::string_view StateName(JobState state);
std::string_view OutcomeName(SendOutcome outcome);
std::optional<JobState> ParseStateName(std::string_view name);
std::optional<SendOutcome> ParseOutcomeName(std::string_view name);

// Sent, failed and cancelled jobs have ended: they go to the done jobs.
constexpr bool IsEnded(JobState state) {
  return state == JobState::kSent || state == JobState::kFailed || state == JobState::kCancelled;
}

// How far an attempt got, journalled as it goes: a page is never dialled
// without the record that it is being dialled, nor its codes sent without
// the record that they are.
enum class AttemptStage {
  kClaimed,   // a runner took the job; nothing dialled yet
  kDialling,  // the dial command is about to go out, or has
  kCodes,     // the code command is about to go out, or has
};

// "claimed", "dialling", "codes".
std::string_view StageName(AttemptStage stage);
std::optional<AttemptStage> ParseStageName(std::string_view name);

// One attempt: journalled when it starts (the job is dialling), at each
// stage, and again when the sender has reported its outcome.
struct Attempt {
  TimeMs start = 0;
  std::optional<TimeMs> end;
  std::optional<SendOutcome> outcome;
  AttemptStage stage = AttemptStage::kClaimed;

  bool operator==(const Attempt&) const = default;
};

// The runner that claims a job: its host, the port it serves (empty: any)
// and its incarnation, a number of its own for each run of it.
struct Claimant {
  std::string host;
  std::string port;
  std::int64_t incarnation = 0;

  bool operator==(const Claimant&) const = default;
};

// "host port incarnation", the port "-" when empty; the host's blanks and
// control bytes become "_".
std::string FormatClaimant(const Claimant& claimant);
std::optional<Claimant> ParseClaimant(std::string_view text);

struct Job {
  std::string id;  // given by the store when the job is added
  TimeMs created = 0;
  // Where the page came from ("beepline-send", a gateway's intake) and the
  // key its sender gave it: a second job with the same key is a duplicate.
  std::string origin;
  std::string intakeKey;  // empty: none
  // The batch of jobs that was added with it while that batch is being
  // added: such a job is not seen until all of its batch is there.
  std::string batch;

  // The page, as the sender checked it when it was queued. Texts are CP932.
  std::string number;
  Carrier carrier = Carrier::kNttDocomo;
  std::int16_t numeric = 0;
  NttPagerGroup nttGroup = NttPagerGroup::kBusiness;
  TeleDisplayMode teleMode = TeleDisplayMode::kNormal;
  std::string logName;  // the recipient's phone book name, empty when typed
  std::string message;
  std::string codeString;

  // The window: not dialled before notBefore, never after the expiry (see
  // ExpiryTime).
  std::optional<TimeMs> notBefore;
  int expireMinutes = kDefaultExpireMinutes;
  int maxAttempts = kDefaultMaxAttempts;
  int retryDelaySeconds = kDefaultRetryDelaySeconds;
  std::string onDone;  // a shell command run when the job ends; empty: none
  // The port the job is pinned to, "COM2" (on any host) or "HOST:COM2";
  // empty: any runner takes it (see MayTake).
  std::string via;

  JobState state = JobState::kQueued;
  std::optional<TimeMs> nextTry;  // waiting: not dialled before it
  std::optional<TimeMs> ended;    // when it reached its final state
  bool expired = false;           // failed because its window closed
  // A resend counts attempts afresh: the journal keeps the earlier ones,
  // but only those from this index on count against maxAttempts.
  std::size_t countFrom = 0;
  std::vector<Attempt> attempts;
  std::optional<Claimant> claimant;  // who took it last

  bool operator==(const Job&) const = default;
};

// A job's new state and the facts that go with it.
struct StateChange {
  JobState state = JobState::kQueued;
  std::optional<TimeMs> nextTry;  // replaces the job's
  std::optional<TimeMs> ended;    // replaces the job's
  bool expired = false;           // replaces the job's
  // A resend: the attempts so far stop counting against maxAttempts and
  // the job's window opens afresh at reopenAt.
  bool restart = false;
  TimeMs reopenAt = 0;
};

// Applies change to job.
void ApplyStateChange(Job& job, const StateChange& change);

// A port that was held by another program, or an attempt that ended before
// its dial, made no call: such an attempt counts neither against the job's
// attempts nor as a call to the number.
constexpr bool MadeACall(const Attempt& attempt) {
  return attempt.outcome != SendOutcome::kPortHeld && attempt.outcome != SendOutcome::kNotDialled;
}

// The attempts that count against maxAttempts.
int CountedAttempts(const Job& job);

// The end of the job's window: expireMinutes after the later of its
// creation and its not-before time.
TimeMs ExpiryTime(const Job& job);

// The last attempt with an outcome, or nullopt.
std::optional<SendOutcome> LastOutcome(const Job& job);

// The job file: one "key=value" line each, in this order, then "end":
//
//   beepline-queue-job=2          the format's version
//   id=20261220-093000-1a2b3c
//   created=1797759000000         times: milliseconds since 1970 UTC,
//                                 from kEarliestJobTime to kLatestJobTime
//   origin=beepline-send          may be empty
//   intake_key=                   may be empty
//   batch=                        empty once its batch is whole
//   number=0312345678
//   carrier=0                     0 NTT DoCoMo, 1 Tele Message
//   numeric=0                     the "数字" box, 0 or 1
//   group=1                       NTT DoCoMo group 1..5
//   mode=1                        Tele Message display mode 1..2
//   log_name=...                  may be empty
//   message=...
//   code=...                      the code string as checked when queued
//   not_before=                   empty: none
//   expire_minutes=60
//   max_attempts=3
//   retry_delay_seconds=180
//   on_done=...                   may be empty
//   via=                          the job's pin (COM2, HOST:COM2); empty: none
//   state=waiting
//   next_try=1797759213500        empty: none
//   ended=                        empty: not ended
//   expired=0
//   count_from=0
//   claimant=HOST PORT N          empty: never claimed
//   attempt=START END OUTCOME STAGE  one line per attempt, oldest first;
//                                 END and OUTCOME are "-" while it runs
//   end
//
// Format 1, which came first, has no origin, intake_key, batch or claimant
// line and no STAGE in its attempts; it is read as a job from nowhere in
// particular whose attempts got as far as the dial. Every job is written
// in format 2.
//
// Values are the bytes of the field (CP932 for the texts) with "\\" for a
// backslash, "\n" and "\r" for line breaks and "\xHH" for every other byte
// below 0x20 and 0x7F, so that one value is always one line. The closing
// "end" line tells a whole file from a cut one. A reader ignores keys it does
// not know, so later versions can add fields.
std::string FormatJob(const Job& job);

// The job in text, or nullopt when it is not a whole, valid job file.
std::optional<Job> ParseJob(std::string_view text);

// A host id as a runner names its host and a pin names it: 1 to 64
// letters, digits, ".", "-" and "_".
bool IsValidHostId(std::string_view host);

// A pin as typed, "COMn" or "HOST:COMn" (n from 1 to 4, any case), in its
// stored form ("com2" becomes "COM2"), or nullopt when it is none.
std::optional<std::string> ParseVia(std::string_view text);

// Whether the runner of host and port may take a job pinned to via: an
// unpinned job, one pinned to port on any host, or to host's port.
bool MayTake(std::string_view via, std::string_view host, std::string_view port);

// Ids are letters, digits and "-", 1 to 64 of them: an id names a file, and
// one typed by a user must not lead anywhere else.
bool IsValidJobId(std::string_view id);

// The id of a job created at created: its UTC date and time and six random
// hex digits, e.g. "20261220-093000-1a2b3c". A store that finds the id taken
// asks for another one.
std::string NewJobId(TimeMs created);

}  // namespace beepline::queue
