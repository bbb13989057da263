// The job store in a folder of this machine: one file per job.
//
//   ROOT/ID.job          an active job (queued, waiting, dialling, possibly-sent)
//   ROOT/done/ID.job     an ended job, removed a week after it ended
//   ROOT/runner-COMn.lock  flock()ed by the runner of port COMn, holds its
//                        process id: one runner per port, and the claims of
//                        a runner whose lock is free have lapsed
//   ROOT/runner.lock     the same for a runner that names no port
//   ROOT/store.lock      flock()ed for the moment of each change to a job
//   ROOT/dial.log        one line per call, appended under store.lock before
//                        the dial: "START NUMBER ID ATTEMPT HOST PORT N";
//                        every runner counts the call limit from it
//   ROOT/.ID.job.XXXXXX  a job file being written (the same in done/)
//   ROOT/.batch-T-XXXXXX a batch of jobs being added under store.lock: its
//                        jobs carry its name and stay unseen while it
//                        exists; one found outside the lock was left by a
//                        killed writer and goes with its jobs
//
// Every job file is written whole to a temporary file beside it, fsynced,
// renamed over the old one and the folder fsynced, so after a crash or on a
// full disk a job file is the old one or the new one, never a mix or a
// part. A temporary file that a killed writer left behind is never read as
// a job and is removed by the next clean-up. The folders and files are the
// user's alone (0700, 0600): they hold pager numbers and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "queue/change_source.h"
#include "queue/job_cache.h"
#include "queue/retry_rules.h"
#include "queue/store.h"

namespace beepline::queue {

// The most a job file is read of. A job is a few hundred bytes; the longest
// one that can arise holds a week's window of attempts made while the window
// held the port (one every 30 seconds: 20 160 lines of about 54 bytes, 1.1
// MB) and texts of the longest a command line passes (128 KiB each, up to
// four times that once escaped). 16 MiB leaves room for several such
// windows after resends; a larger file is listed as unreadable, unread.
inline constexpr std::size_t kMaxJobFileBytes = std::size_t{16} << 20;

// $XDG_STATE_HOME/beepline/queue (an absolute XDG_STATE_HOME only), else
// HOME/.local/state/beepline/queue, HOME from the environment or else the
// user's account; empty when there is no home folder either.
std::filesystem::path QueueFolderFor(const char* xdgStateHome, const char* home,
                                     const char* accountHome);
// The same for this process's environment and user.
std::filesystem::path DefaultQueueFolder();

// The steps of one job file write, in order.
enum class WriteStage {
  kTempCreated,   // the temporary file exists, empty
  kHalfWritten,   // half of the job is in it
  kTempSynced,    // all of it, on disk
  kRenamed,       // the temporary file has taken the job file's name
  kFolderSynced,  // the rename is on disk
};

// How long a change waits for the store's lock by default.
inline constexpr int kStoreLockWaitMs = 10'000;

// The file a runner of port locks ("runner-COM2.lock"; "runner.lock" for
// none).
std::string RunnerLockName(std::string_view port);

class FileLock;

class FolderJobStore final : public JobStore {
 public:
  // root need not exist yet: the first change creates it.
  explicit FolderJobStore(std::filesystem::path root);

  const std::filesystem::path& Root() const { return m_root; }

  // Makes the folders where they are missing. False, with the reason in
  // LastError, when they cannot be made or a name of theirs is no folder;
  // every change calls it first.
  bool EnsureFolders();

  StoreResult AddJobs(std::vector<Job>& jobs, std::vector<bool>& duplicate,
                      TimeMs keyWindowMs) override;
  JobList List(JobSet which) override;
  std::optional<Job> Read(std::string_view id) override;
  std::unique_ptr<RunnerLock> Register(Claimant& owner, TimeMs leaseMs,
                                       std::string* reason) override;
  Claimed ClaimNext(const Claimant& owner, const ClaimFilter& filter, const CallRule& rule,
                    TimeMs now) override;
  std::optional<TimeMs> NextEventTime(const ClaimFilter& filter, const CallRule& rule,
                                      TimeMs now) override;
  StoreResult ExpireDue(TimeMs now, std::vector<Job>& ended) override;
  StoreResult JournalStage(const Fence& fence, AttemptStage stage, TimeMs now) override;
  StoreResult JournalAttemptEnd(const Fence& fence, TimeMs when, std::optional<SendOutcome> outcome,
                                const StateChange& next) override;
  StoreResult ReplayOutcome(const Fence& fence, TimeMs when, SendOutcome outcome,
                            const StateChange& next) override;
  StoreResult TakeOverLapsed(const Claimant& owner, TimeMs now, std::vector<Job>& taken) override;
  StoreResult SetState(std::string_view id, const std::vector<JobState>& from,
                       const StateChange& change) override;
  StoreResult MoveToDone(std::string_view id) override;
  int RemoveOldDone(TimeMs endedBefore) override;
  std::unique_ptr<StoreWaker> Watch(std::string* reason) override;
  void WallClockStepped(TimeMs delta) override;
  std::string LastError() const override { return m_lastError; }

  // The lock of a runner that names no port, as Register takes it.
  std::unique_ptr<RunnerLock> TakeRunnerLock(std::string* reason);

  // The single runner's forms of the journal, without a fence: the store's
  // own tests drive a job through them step by step. Claim takes the job
  // with id when it is queued or waiting; JournalStage refuses an owner that
  // is not the claimant; JournalAttemptEnd ends whatever attempt is open.
  StoreResult Claim(std::string_view id, const Claimant& owner, TimeMs when);
  StoreResult JournalStage(std::string_view id, const Claimant& owner, AttemptStage stage);
  StoreResult JournalAttemptEnd(std::string_view id, TimeMs when, SendOutcome outcome,
                                const StateChange& next);

  // Where the store learns of changes to the job files for its claims.
  // Without one it reads every active job before each claim; with one it
  // keeps the jobs in memory and rereads only what changed (all of them
  // after an overflow). Watch sets its own; a source set here must outlive
  // the store or be set back to null.
  void SetChangeSource(JobChangeSource* source) {
    m_changes = source;
    m_reload = true;
  }

  // How long a change waits for the store's lock that another process
  // holds before it fails, naming the holder.
  void SetLockWait(int milliseconds) { m_lockWaitMs = milliseconds; }
  // Asked while the store's lock is waited for: true ends the wait (an end
  // signal, say), and the change fails with WasStopped() true. An outcome
  // after a call waits on, so that what happened is recorded.
  void SetStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }
  bool WasStopped() const override { return m_stopped; }

  // Called at every step of every job file write. Only the crash tests set
  // it, to kill their process at a chosen step.
  void SetWriteStageHook(std::function<void(WriteStage)> hook) { m_hook = std::move(hook); }

 private:
  enum class WriteResult { kWritten, kExists, kFailed };

  WriteResult WriteJobFile(const std::filesystem::path& folder, const std::string& id,
                           std::string_view content, bool mustBeNew);
  // Reads the active job id, the store's lock held: kWrongState when it is
  // done, kNotFound when it is not there or its batch is still open.
  StoreResult ReadActive(std::string_view id, Job& job);
  // Reads the active job id under the store lock, lets change alter it and
  // writes it back when change returns kOk.
  // An outcome after a call is written even while a stop is asked for: it is
  // what happened (stoppable false).
  StoreResult Update(std::string_view id, const std::function<StoreResult(Job&)>& change,
                     bool stoppable = true);
  // Update for a runner: the job must be held as fence says (else kLost).
  StoreResult FencedUpdate(const Fence& fence, TimeMs now,
                           const std::function<StoreResult(Job&)>& change, bool stoppable);
  void RemoveLeftovers(const std::filesystem::path& folder);
  // The names of the batch files in the folder.
  std::vector<std::string> BatchFiles() const;
  // Removes the batches that a killed writer left open, with their jobs.
  void RemoveAbandonedBatches();
  // Writes the jobs that are new, as one batch when there are several.
  StoreResult WriteFresh(std::vector<Job*>& fresh);
  // Writes jobs as new job files of batch (empty: none); on a failure the
  // ones written are removed again.
  StoreResult WriteNewJobs(std::vector<Job*>& jobs, const std::string& batch);
  StoreResult Fail(std::string text);
  // The store's lock for the moment of one change, waited for as long as
  // SetLockWait says and, when stoppable, until the stop check says to stop
  // (WasStopped); null with the reason in LastError.
  std::unique_ptr<FileLock> LockForChange(bool stoppable = true);
  void Stage(WriteStage stage) const {
    if (m_hook) m_hook(stage);
  }

  // The picture of the active jobs and of the calls, for the claims.
  // Brings it up to date: every active job without a change source or after
  // an overflow, else the ones that changed; and the dial log's new lines.
  // False when the store could not be read.
  bool Refresh(TimeMs now);
  bool Reload(TimeMs now);
  void Reread(std::string_view id, TimeMs now);
  // Puts job into the picture, holding its call while it is claimed and not
  // yet dialled.
  void Remember(const Job& job, TimeMs now);
  void Forget(std::string_view id);
  // A call rule other than the one counted so far: the calls are counted
  // again from the dial log.
  void UseRule(const CallRule& rule);
  // Reads the dial log's lines that came since the last look.
  bool ReadDialLog();
  // Appends the call of job's attempt to the dial log, on disk when true.
  bool AppendDialLine(const Job& job, const Fence& fence, TimeMs now);
  // Whether the claim of a job that claimant holds has lapsed for owner.
  bool Lapsed(const std::optional<Claimant>& claimant, const Claimant& owner) const;
  // Drops the dial log's lines of calls that started before before, once
  // the log has grown large.
  void PruneDialLog(TimeMs before);
  // Moves the ended jobs that the picture found among the active ones.
  void MoveEndedLeftovers();

  std::filesystem::path m_root;
  std::filesystem::path m_done;
  std::function<void(WriteStage)> m_hook;
  std::function<bool()> m_stop;
  int m_lockWaitMs = kStoreLockWaitMs;
  bool m_stopped = false;
  std::string m_lastError;

  JobChangeSource* m_changes = nullptr;
  bool m_reload = true;
  JobCache m_cache;
  CallHistory m_calls;
  bool m_callsFromJournals = false;  // no dial log yet: counted from the journals
  std::uint64_t m_dialLogInode = 0;
  std::uint64_t m_dialLogOffset = 0;
  std::vector<std::string> m_endedLeftovers;
};

}  // namespace beepline::queue
