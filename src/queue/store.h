// Where the jobs live: the one interface the queue's runners and commands
// use, so that a store shared by runners on several hosts (a database) can
// take the folder store's place (folder_store.h) without a change above it.
//
// Several runners may share one store, each serving one modem. A runner
// registers (Register) with an identity of its own, claims the due jobs one
// at a time (ClaimNext: the store chooses), journals each attempt's stages
// and outcome under a fence that names it and the attempt (Fence), and
// keeps its registration alive (RunnerLock::Renew). A job whose runner's
// registration has lapsed is taken over by any live runner (TakeOverLapsed)
// and ended as far as its stages allow.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "queue/job.h"
#include "queue/retry_rules.h"

namespace beepline::queue {

enum class StoreResult {
  kOk,
  kNotFound,    // no job with that id
  kWrongState,  // the job is not in a state that allows the change
  kDuplicate,   // a job with the same intake key is already in the store
  kFailed,      // the store could not be read or written (a full disk, an
                // unreachable database); the job is as it was before the call
  // The job is no longer the caller's: its claim lapsed and another runner
  // took it over, or its attempt is not the one the fence names. Nothing
  // was changed; the runner tells it and lets the job go.
  kLost,
};

enum class JobSet {
  kActive,  // queued, waiting, dialling and possibly-sent jobs
  kDone,    // ended jobs, until they are removed
  kAll,
};

struct JobList {
  std::vector<Job> jobs;  // oldest first (created, then id)
  // Entries that hold no valid job (a damaged or foreign file): reported,
  // never dropped or sent.
  std::vector<std::string> unreadable;
  // The store could not be listed (LastError says why): the jobs are at most
  // those seen before, so an empty list is no sign of an empty queue.
  bool failed = false;
};

// An intake key stays taken as long as its job is in the store.
inline constexpr TimeMs kKeyKeptForever = kLatestJobTime - kEarliestJobTime;

// Which jobs a runner may take: those pinned to no port, those pinned to its
// port on any host ("COM2") and those pinned to its host's port
// ("HOST:COM2"); see MayTake in job.h.
struct ClaimFilter {
  std::string host;  // the runner's host id
  std::string port;  // the port it serves, "COM1".."COM4"
};

// A runner's hold on one attempt of one job: every change it makes to the
// job names it, and is refused (kLost) once the job is no longer held so.
struct Fence {
  std::string id;
  Claimant owner;
  // The attempt's number: 1 for the job's first journal line, counting
  // every attempt in its journal (job.attempts.size() once claimed).
  int attempt = 0;

  bool operator==(const Fence&) const = default;
};

// What a claim came to: kOk with the job as stored after the claim, kOk
// without one when nothing may be taken now, or kFailed (nothing claimed).
struct Claimed {
  StoreResult result = StoreResult::kOk;
  std::optional<Job> job;
};

// A runner's registration, held while the runner runs and let go when
// destroyed. A second runner for the same host and port is refused while
// it is held.
class RunnerLock {
 public:
  virtual ~RunnerLock() = default;
  // Renews the registration and the leases of the jobs it holds for the
  // lease given to Register, from now by the store's clock. kOk; kLost when
  // the registration lapsed and was taken over (the runner stops claiming,
  // lets its jobs go and registers again); kFailed when the store cannot be
  // reached. May be called from another thread (a heartbeat during a call)
  // at the same time as any call of the store.
  virtual StoreResult Renew() { return StoreResult::kOk; }
};

// Wakes a sleeping runner when jobs may have changed.
class StoreWaker {
 public:
  virtual ~StoreWaker() = default;
  // A descriptor that becomes readable when jobs may have changed, or -1
  // when there is none for now (the runner then sleeps at most PollMs). It
  // may change after each Drain.
  virtual int Fd() = 0;
  // Takes what made Fd readable, without waiting; true when a job may have
  // changed. Reconnects a lost channel, backing off, without waiting.
  virtual bool Drain() = 0;
  // The longest a runner sleeps without a wake-up, so that a lost wake-up
  // costs no more than this; -1: no limit (the wake-ups are never lost).
  virtual int PollMs() const = 0;
};

// Every change is durable when the call returns kOk, and is made whole or not
// at all: a crash at any moment leaves each job as it was before the call or
// as it is after it. Changes to one job made by different processes (the
// runners, a cancel) do not overwrite each other: each reads and writes the
// job as one step, checking its state first.
//
// Times: a call that takes `now` or `when` stamps the change with it; a
// store with a clock of its own (a database server) uses its own clock
// instead, for every time it stores and compares, and the job it returns
// shows the times it used.
class JobStore {
 public:
  virtual ~JobStore() = default;

  // Stores the jobs as new jobs, as they are given (new pages are queued,
  // with no attempts), all of them or none: no reader sees some of them
  // before it sees all, and after a crash either all are there or none is.
  // Each job's id is set to the one it was given, drawn from job.created;
  // an id already in a job is ignored. A job whose intake key is that of a
  // job in the store created less than keyWindowMs before it (active or
  // done), or of an earlier job of the same call, is left out (duplicate[i]
  // is true, jobs[i].id is the one already there) and the others are
  // stored; kOk when the new ones are (there may be none).
  virtual StoreResult AddJobs(std::vector<Job>& jobs, std::vector<bool>& duplicate,
                              TimeMs keyWindowMs) = 0;

  // One job, as AddJobs: kDuplicate, with job.id set to the one already
  // there, for a key that is taken.
  StoreResult Add(Job& job, TimeMs keyWindowMs = kKeyKeptForever);
  StoreResult AddAll(std::vector<Job>& jobs, std::vector<bool>& duplicate,
                     TimeMs keyWindowMs = kKeyKeptForever) {
    return AddJobs(jobs, duplicate, keyWindowMs);
  }

  virtual JobList List(JobSet which) = 0;

  // The job with id, active or done.
  virtual std::optional<Job> Read(std::string_view id) = 0;

  // Registers owner as a runner of the store for owner.port, with a lease
  // of leaseMs: the store may set owner.incarnation to a number no earlier
  // registration had. Null with the reason in *reason when another live
  // runner holds the same host and port ("COM2 is served by the runner of
  // process 1234"), or when the store cannot be reached.
  virtual std::unique_ptr<RunnerLock> Register(Claimant& owner, TimeMs leaseMs,
                                               std::string* reason) = 0;

  // The runner's claim path: among the queued and waiting jobs that filter
  // lets through, whose own due time (OwnDueTime) has come at now and whose
  // window has not closed (now < ExpiryTime), and whose number has had
  // fewer than rule.maxCalls calls in the window before now, it takes the
  // oldest (created, then id), in one step: the job becomes dialling,
  // claimed by owner, next try cleared, with a new attempt that starts at
  // now (stage kClaimed), held while owner's registration is. The calls
  // counted are the dial log's rows for the number within
  // (now - windowMs, now] and the jobs of the number that are claimed and
  // not yet dialled; two claims for one number never both pass the count.
  // The cost does not grow with the number of queued jobs.
  virtual Claimed ClaimNext(const Claimant& owner, const ClaimFilter& filter, const CallRule& rule,
                            TimeMs now) = 0;

  // The earliest moment after now at which ClaimNext with the same filter
  // and rule or ExpireDue could find something (a due or retry time, no
  // earlier than its number's call limit allows; the end of any queued or
  // waiting job's window), or nullopt when no job waits for anything. It
  // may come early, never late, and is never at or before now when neither
  // would find anything at now.
  virtual std::optional<TimeMs> NextEventTime(const ClaimFilter& filter, const CallRule& rule,
                                              TimeMs now) = 0;

  // Fails every queued or waiting job whose window has closed at now
  // (expired, ended at now), whatever its pin, and appends them to ended as
  // stored.
  virtual StoreResult ExpireDue(TimeMs now, std::vector<Job>& ended) = 0;

  // During a dial: the fenced attempt has reached stage, durable before the
  // call returns kOk; kDialling adds the call's row to the dial log (the
  // number, now, the owner, the job and attempt) in the same write. kLost
  // when the job is not dialling with that attempt open and that owner;
  // kWrongState for a stage that is not later than the attempt's.
  virtual StoreResult JournalStage(const Fence& fence, AttemptStage stage, TimeMs now) = 0;

  // After a dial: the fenced attempt ends at when with outcome and the job
  // takes next, in one write (the dial log's row of the attempt, when there
  // is one, takes the outcome in it too). kLost as JournalStage. Without an
  // outcome the attempt stays open (the end of a call whose codes may have
  // gone out is not known) and only the state changes.
  virtual StoreResult JournalAttemptEnd(const Fence& fence, TimeMs when,
                                        std::optional<SendOutcome> outcome,
                                        const StateChange& next) = 0;

  // An outcome kept while the store could not be written, written now: as
  // JournalAttemptEnd, and also accepted when the job is possibly sent with
  // the fenced attempt as its last, still open (another runner took the job
  // over while the outcome waited and found its codes begun). kLost when
  // neither holds: the job has moved on, and the outcome is only told.
  virtual StoreResult ReplayOutcome(const Fence& fence, TimeMs when, SendOutcome outcome,
                                    const StateChange& next) = 0;

  // Takes over every dialling job whose claim has lapsed (its runner's
  // registration ran out, or owner has registered for the port of the
  // runner that held it): each one's claimant becomes owner, its attempt
  // and stage unchanged, held as a claim of owner's, so that a late change
  // by the runner that lapsed is kLost. Appends them to taken as stored;
  // the runner then ends each under its new fence.
  virtual StoreResult TakeOverLapsed(const Claimant& owner, TimeMs now,
                                     std::vector<Job>& taken) = 0;

  // Applies change to the job when it is in one of the states from (the
  // user's commands: a cancel, a resend; never a dialling job's change).
  virtual StoreResult SetState(std::string_view id, const std::vector<JobState>& from,
                               const StateChange& change) = 0;

  // Moves an ended job to the done jobs.
  virtual StoreResult MoveToDone(std::string_view id) = 0;

  // Removes the done jobs that ended before endedBefore, and whatever an
  // interrupted write left behind. Returns how many jobs went.
  virtual int RemoveOldDone(TimeMs endedBefore) = 0;

  // What wakes a runner when jobs change, or null with the reason.
  virtual std::unique_ptr<StoreWaker> Watch(std::string* reason) = 0;

  // The wall clock was set back by -delta (delta < 0) under a store that
  // keeps this machine's times: the calls it counts keep their distance
  // from now, and retries are planned again at most their delay from now.
  virtual void WallClockStepped(TimeMs /*delta*/) {}

  // Whether the last call that returned kFailed was stopped while it waited
  // for the store (an end signal), rather than failing.
  virtual bool WasStopped() const { return false; }

  // What went wrong in the last call that returned kFailed or a failed
  // list, for the user:
  // e.g. "cannot write /home/u/.local/state/beepline/queue: No space left
  // on device".
  virtual std::string LastError() const = 0;
};

inline StoreResult JobStore::Add(Job& job, TimeMs keyWindowMs) {
  std::vector<Job> jobs{job};
  std::vector<bool> duplicate;
  const StoreResult result = AddJobs(jobs, duplicate, keyWindowMs);
  job.id = jobs[0].id;
  if (result == StoreResult::kOk && duplicate[0]) return StoreResult::kDuplicate;
  return result;
}

}  // namespace beepline::queue
