// Where the jobs live: the one interface the queue's runner and commands use,
// so that a store shared by runners on several hosts can take the folder
// store's place (folder_store.h) without a change above it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "queue/job.h"

namespace beepline::queue {

enum class StoreResult {
  kOk,
  kNotFound,    // no job with that id
  kWrongState,  // the job is not in a state that allows the change
  kDuplicate,   // a job with the same intake key is already in the store
  kFailed,      // the store could not be read or written (a full disk, say);
                // the job is as it was before the call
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

// Held while the runner runs; a second runner cannot take it. Released when
// destroyed.
class RunnerLock {
 public:
  virtual ~RunnerLock() = default;
};

// Every change is durable when the call returns kOk, and is made whole or not
// at all: a crash at any moment leaves each job as it was before the call or
// as it is after it. Changes to one job made by different processes (the
// runner, a cancel) do not overwrite each other: each reads and writes the
// job as one step, checking its state first.
class JobStore {
 public:
  virtual ~JobStore() = default;

  // Stores job as a new job, as it is given (a new page is queued, with no
  // attempts), and sets job.id to the id it was given, drawn from
  // job.created; an id already in job is ignored. A job whose intakeKey
  // is that of a job in the store, active or done, is not stored again:
  // kDuplicate, with job.id set to the one already there.
  virtual StoreResult Add(Job& job) = 0;

  // Stores the jobs as Add does, all of them or none: no reader sees some of
  // them before it sees all, and after a crash either all are there or none
  // is. A job whose intake key is taken is left out (duplicate[i] is true,
  // jobs[i].id is the one already there) and the others are stored; kOk
  // when the new ones are (there may be none).
  virtual StoreResult AddAll(std::vector<Job>& jobs, std::vector<bool>& duplicate) = 0;

  virtual JobList List(JobSet which) = 0;

  // The job with id, active or done.
  virtual std::optional<Job> Read(std::string_view id) = 0;

  // Before a dial: a queued or waiting job becomes dialling, claimed by
  // owner, with a new attempt that starts at when (stage kClaimed).
  // kWrongState for a job in any other state (cancelled meanwhile, or
  // claimed by another runner): it must not be dialled.
  virtual StoreResult Claim(std::string_view id, const Claimant& owner, TimeMs when) = 0;

  // During a dial: the dialling job's open attempt has reached stage, on
  // disk before the call returns kOk. Stages only go forward: kWrongState
  // for an earlier one, a job that is not dialling, or one that another
  // owner has claimed since.
  virtual StoreResult JournalStage(std::string_view id, const Claimant& owner,
                                   AttemptStage stage) = 0;

  // After a dial: the dialling job's last attempt ends at when with outcome,
  // and the job takes next, in the same write.
  virtual StoreResult JournalAttemptEnd(std::string_view id, TimeMs when, SendOutcome outcome,
                                        const StateChange& next) = 0;

  // Applies change to the job when it is in one of the states from.
  virtual StoreResult SetState(std::string_view id, const std::vector<JobState>& from,
                               const StateChange& change) = 0;

  // Moves an ended job to the done jobs.
  virtual StoreResult MoveToDone(std::string_view id) = 0;

  // Removes the done jobs that ended before endedBefore, and whatever an
  // interrupted write left behind. Returns how many jobs went.
  virtual int RemoveOldDone(TimeMs endedBefore) = 0;

  // The runner's lock, or null with the reason in *reason ("the queue in
  // ... already has a runner (process 1234)").
  virtual std::unique_ptr<RunnerLock> TakeRunnerLock(std::string* reason) = 0;

  // Whether the last call that returned kFailed was stopped while it waited
  // for the store (an end signal), rather than failing.
  virtual bool WasStopped() const { return false; }

  // What went wrong in the last call that returned kFailed or a failed
  // list, for the user:
  // e.g. "cannot write /home/u/.local/state/beepline/queue: No space left
  // on device".
  virtual std::string LastError() const = 0;
};

}  // namespace beepline::queue
