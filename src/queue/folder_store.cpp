#include "queue/folder_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "platform/files/base_folders.h"
#include "platform/files/files.h"
#include "platform/files/lock_holder.h"
#include "queue/folder_watcher.h"

namespace beepline::queue {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJobSuffix = ".job";
constexpr const char* kRunnerLockName = "runner.lock";
constexpr const char* kStoreLockName = "store.lock";
constexpr const char* kDialLogName = "dial.log";
// How often a held runner lock is tried before a runner is turned away.
constexpr int kRegisterTries = 10;
// The dial log is rewritten without the calls of more than a week ago once
// it is larger than this (some ten thousand calls).
constexpr off_t kDialLogPruneBytes = 1 << 20;
// How often Add draws a new id when the one it drew is taken.
constexpr int kIdTries = 16;

std::string ErrnoText() { return std::strerror(errno); }

std::string JobFileName(std::string_view id) { return std::string(id).append(kJobSuffix); }

// The id of a job file's name, or empty for any other name (temporary
// files start with "." and never count).
std::string_view IdOfFileName(std::string_view name) {
  if (!name.ends_with(kJobSuffix)) return {};
  const std::string_view id = name.substr(0, name.size() - kJobSuffix.size());
  return IsValidJobId(id) ? id : std::string_view();
}

// A temporary job file: ".ID.job." and the six characters of mkstemp.
bool IsTempFileName(std::string_view name) {
  if (!name.starts_with('.')) return false;
  const std::size_t mark = name.rfind(".job.");
  return mark != std::string_view::npos && mark > 1 &&
         !IdOfFileName(name.substr(1, mark + kJobSuffix.size() - 1)).empty() &&
         name.size() - (mark + kJobSuffix.size() + 1) == 6;
}

// The text of a job file, or nullopt with the reason in errno (EFBIG for a
// file larger than any job, which is not read).
std::optional<std::string> ReadJobFile(const fs::path& file) {
  return files::ReadWholeFile(file, kMaxJobFileBytes);
}

// Whether anything bears the name: also a link that leads nowhere, which
// stat would not find.
bool NameExists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Creates the queue's folder with mode 0700 when it is missing (its parents
// as usual), and makes the new entry durable. False with the reason in
// error when it is missing and cannot be made, or is no folder.
bool MakePrivateFolder(const fs::path& folder, std::string& error) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    error = "the queue folder " + folder.string() + " is not a folder";
    return false;
  }
  if (errno != ENOENT) {
    error = "cannot use the queue folder " + folder.string() + ": " + ErrnoText();
    return false;
  }
  std::error_code ec;
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create the queue folder " + folder.string() + ": " + ErrnoText();
    return false;
  }
  files::SyncFolder(folder.has_parent_path() ? folder.parent_path() : fs::path("."));
  // A link that leads nowhere stays one; a file may have come meanwhile.
  if (::stat(folder.c_str(), &info) != 0) {
    error = "cannot create the queue folder " + folder.string() + ": " + ErrnoText();
    return false;
  }
  if (S_ISDIR(info.st_mode)) return true;
  error = "the queue folder " + folder.string() + " is not a folder";
  return false;
}

// renameat2's RENAME_NOREPLACE: a new job never replaces another one that
// drew the same id. Where the file system cannot do it, a hard link does
// the same (it fails on an existing name).
int RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

// flock() on a file of the store, released when the object goes. The lock
// is let go before the descriptor is closed, so that a close that fails
// (and under some faults leaves the descriptor open) cannot keep it.
class FileLock {
 public:
  explicit FileLock(const fs::path& file)
      : m_fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {}
  ~FileLock() {
    if (m_fd < 0) return;
    if (m_held) ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Opened() const { return m_fd >= 0; }
  // One try without waiting: true once held, false with errno set.
  bool TryLock() {
    int result = 0;
    while ((result = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    m_held = result == 0;
    return m_held;
  }
  bool Held() const { return m_held; }
  int Fd() const { return m_fd; }

 private:
  int m_fd;
  bool m_held = false;

 public:
  // The process's own turn at the store, held as long as the lock (see
  // LockStore); empty for the runner's lock.
  std::unique_lock<std::timed_mutex> turn;
};

namespace {

// How often a held store lock is tried again.
constexpr int kLockRetryMs = 20;

// The store's lock for the moment of one change: tried until it is had,
// until waitMs have passed (the reason names its holder) or, when stoppable,
// until stop() says to stop (stopped is then set). A lock that this very
// process holds is not waited for. Null with the reason in error.
std::unique_ptr<FileLock> LockStore(const fs::path& root, int waitMs,
                                    const std::function<bool()>& stop, bool stoppable,
                                    std::string& error, bool& stopped) {
  const fs::path file = root / kStoreLockName;
  stopped = false;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // The threads of this process take their turns first, so that a flock()
  // held by this process's id can only be a descriptor left open (a close
  // that failed), which no wait would ever free.
  static std::timed_mutex processTurn;
  std::unique_lock<std::timed_mutex> turn(processTurn, std::defer_lock);
  while (!turn.try_lock_for(std::chrono::milliseconds(kLockRetryMs))) {
    if (stoppable && stop && stop()) {
      stopped = true;
      error = "stopped while waiting for the lock " + file.string() + ", held by this process";
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= giveUp) {
      error = "cannot lock " + file.string() + ": held by this process for more than " +
              std::to_string(waitMs / 1000) + " s";
      return nullptr;
    }
  }
  auto lock = std::make_unique<FileLock>(file);
  lock->turn = std::move(turn);
  while (lock->Opened() && !lock->TryLock()) {
    if (errno != EWOULDBLOCK) break;
    const std::optional<files::LockHolder> holder = files::FlockHolder(file);
    if (holder && holder->pid == ::getpid()) {
      error = "cannot lock " + file.string() + ": it is held by this process itself";
      return nullptr;
    }
    if (stoppable && stop && stop()) {
      stopped = true;
      error = "stopped while waiting for the lock " + file.string() + ", held by " +
              files::DescribeHolder(holder, "another program");
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= giveUp) {
      error = "cannot lock " + file.string() + ": held by " +
              files::DescribeHolder(holder, "another program") + " for more than " +
              std::to_string(waitMs / 1000) + " s";
      return nullptr;
    }
    const timespec pause{0, kLockRetryMs * 1'000'000L};
    ::nanosleep(&pause, nullptr);
  }
  if (lock->Held()) return lock;
  error = "cannot lock " + file.string() + ": " + ErrnoText();
  return nullptr;
}

class FolderRunnerLock final : public RunnerLock {
 public:
  explicit FolderRunnerLock(std::unique_ptr<FileLock> lock) : m_lock(std::move(lock)) {}

 private:
  std::unique_ptr<FileLock> m_lock;
};

// The queue's folder in the user's state folder, or empty without one.
fs::path QueueFolderIn(const fs::path& stateHome) {
  return stateHome.empty() ? stateHome : stateHome / "beepline" / "queue";
}

// A batch file: ".batch-", the time it was made and the six characters of
// mkstemp, a name that no earlier batch had.
bool IsBatchFileName(std::string_view name) { return name.starts_with(".batch-"); }

// Whether job belongs to a batch that is still being added.
bool InOpenBatch(const fs::path& folder, const Job& job) {
  if (job.batch.empty() || !IsBatchFileName(job.batch)) return false;
  struct stat info {};
  return ::lstat((folder / job.batch).c_str(), &info) == 0;
}

// The id of the job of known whose intake key is that of fresh, created
// less than windowMs before it.
std::optional<std::string> FindIntakeKey(const JobList& known, const Job& fresh, TimeMs windowMs) {
  for (const Job& job : known.jobs) {
    if (job.intakeKey == fresh.intakeKey && job.created > fresh.created - windowMs) return job.id;
  }
  return std::nullopt;
}

bool JobOrder(const Job& a, const Job& b) {
  return a.created != b.created ? a.created < b.created : a.id < b.id;
}

}  // namespace

std::unique_ptr<FileLock> FolderJobStore::LockForChange(bool stoppable) {
  return LockStore(m_root, m_lockWaitMs, m_stop, stoppable, m_lastError, m_stopped);
}

std::filesystem::path QueueFolderFor(const char* xdgStateHome, const char* home,
                                     const char* accountHome) {
  return QueueFolderIn(files::BaseFolderFor(xdgStateHome, home, accountHome, ".local/state"));
}

std::filesystem::path DefaultQueueFolder() {
  return QueueFolderIn(files::BaseFolder("XDG_STATE_HOME", ".local/state"));
}

FolderJobStore::FolderJobStore(std::filesystem::path root)
    : m_root(std::move(root)), m_done(m_root / "done") {}

StoreResult FolderJobStore::Fail(std::string text) {
  m_lastError = std::move(text);
  return StoreResult::kFailed;
}

bool FolderJobStore::EnsureFolders() {
  return MakePrivateFolder(m_root, m_lastError) && MakePrivateFolder(m_done, m_lastError);
}

FolderJobStore::WriteResult FolderJobStore::WriteJobFile(const fs::path& folder,
                                                         const std::string& id,
                                                         std::string_view content, bool mustBeNew) {
  files::IgnoreFileSizeSignal();
  const fs::path target = folder / JobFileName(id);
  std::string temp = (folder / ("." + JobFileName(id) + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    m_lastError = "cannot write in " + folder.string() + ": " + ErrnoText();
    return WriteResult::kFailed;
  }
  // The lock marks the temporary file as in use, so that a clean-up by
  // another process leaves it alone until it has its name.
  ::flock(fd, LOCK_EX | LOCK_NB);
  Stage(WriteStage::kTempCreated);
  const std::string_view head = content.substr(0, content.size() / 2);
  const std::string_view tail = content.substr(head.size());
  bool written = files::WriteAllBytes(fd, head);
  if (written) Stage(WriteStage::kHalfWritten);
  written = written && files::WriteAllBytes(fd, tail) && ::fsync(fd) == 0;
  if (!written) {
    m_lastError = "cannot write " + target.string() + ": " + ErrnoText();
    ::unlink(temp.c_str());
    ::close(fd);
    return WriteResult::kFailed;
  }
  Stage(WriteStage::kTempSynced);
  const int renamed = mustBeNew ? RenameNoReplace(temp.c_str(), target.c_str())
                                : ::rename(temp.c_str(), target.c_str());
  if (renamed != 0) {
    const bool exists = errno == EEXIST;
    m_lastError = "cannot write " + target.string() + ": " + ErrnoText();
    ::unlink(temp.c_str());
    ::close(fd);
    return exists ? WriteResult::kExists : WriteResult::kFailed;
  }
  ::close(fd);
  Stage(WriteStage::kRenamed);
  if (!files::SyncFolder(folder)) {
    m_lastError = "cannot write " + target.string() + ": " + ErrnoText();
    // A new job that may not survive a crash is not queued: the caller is
    // told it failed, so it must not be sent either.
    if (mustBeNew) ::unlink(target.c_str());
    return WriteResult::kFailed;
  }
  Stage(WriteStage::kFolderSynced);
  return WriteResult::kWritten;
}

StoreResult FolderJobStore::AddJobs(std::vector<Job>& jobs, std::vector<bool>& duplicate,
                                    TimeMs keyWindowMs) {
  duplicate.assign(jobs.size(), false);
  if (!EnsureFolders()) return StoreResult::kFailed;
  // The intake keys are looked up and the jobs written under the store's
  // lock, so that two senders of the same key add one job.
  const std::unique_ptr<FileLock> lock = LockForChange();
  if (!lock) return StoreResult::kFailed;
  // A key cannot be looked up in a store that cannot be listed: adding the
  // job then could page twice.
  const bool keyed =
      std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return !job.intakeKey.empty(); });
  const JobList known = keyed ? List(JobSet::kAll) : JobList();
  if (known.failed) return StoreResult::kFailed;
  std::vector<Job*> fresh;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].id.clear();
    jobs[i].batch.clear();
    std::optional<std::string> taken;
    if (!jobs[i].intakeKey.empty()) taken = FindIntakeKey(known, jobs[i], keyWindowMs);
    for (const Job* earlier : fresh) {
      if (!taken && !jobs[i].intakeKey.empty() && earlier->intakeKey == jobs[i].intakeKey) {
        taken = "";  // named below, once the earlier one has its id
      }
    }
    if (taken) {
      duplicate[i] = true;
      jobs[i].id = *taken;
    } else {
      fresh.push_back(&jobs[i]);
    }
  }
  const StoreResult result = WriteFresh(fresh);
  // A duplicate of a job of this batch names it.
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!duplicate[i] || !jobs[i].id.empty()) continue;
    for (const Job* job : fresh) {
      if (job->intakeKey == jobs[i].intakeKey) jobs[i].id = job->id;
    }
  }
  return result;
}

StoreResult FolderJobStore::WriteFresh(std::vector<Job*>& fresh) {
  if (fresh.size() <= 1) return WriteNewJobs(fresh, std::string());
  // Several jobs: a batch file stands while they are written, and they are
  // unseen until it is gone.
  std::string batch =
      (m_root / (".batch-" + std::to_string(fresh.front()->created) + "-XXXXXX")).string();
  const int fd = ::mkostemp(batch.data(), O_CLOEXEC);
  if (fd < 0) return Fail("cannot write in " + m_root.string() + ": " + ErrnoText());
  const std::string name = fs::path(batch).filename().string();
  StoreResult result = files::SyncFolder(m_root)
                           ? WriteNewJobs(fresh, name)
                           : Fail("cannot write " + m_root.string() + ": " + ErrnoText());
  // Removing the batch file shows all of its jobs at once.
  if (::unlink(batch.c_str()) != 0 || !files::SyncFolder(m_root)) {
    if (result == StoreResult::kOk) {
      result = Fail("cannot write " + m_root.string() + ": " + ErrnoText());
    }
  }
  ::close(fd);
  return result;
}

StoreResult FolderJobStore::WriteNewJobs(std::vector<Job*>& jobs, const std::string& batch) {
  std::vector<Job*> written;
  for (Job* job : jobs) {
    job->batch = batch;
    WriteResult result = WriteResult::kExists;
    for (int i = 0; i < kIdTries && result == WriteResult::kExists; ++i) {
      job->id = NewJobId(job->created);
      result = WriteJobFile(m_root, job->id, FormatJob(*job), true);
    }
    if (result != WriteResult::kWritten) {
      if (result == WriteResult::kExists) {
        m_lastError = "cannot find a free job id in " + m_root.string();
      }
      // None of them, then: the ones written go again.
      for (Job* done : written) ::unlink((m_root / JobFileName(done->id)).c_str());
      if (!written.empty()) files::SyncFolder(m_root);
      for (Job* each : jobs) each->id.clear();
      return StoreResult::kFailed;
    }
    written.push_back(job);
  }
  for (Job* job : jobs) job->batch.clear();
  return StoreResult::kOk;
}

JobList FolderJobStore::List(JobSet which) {
  JobList list;
  const auto scan = [this, &list](const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that was never made holds no jobs; one that cannot be read
    // (no folder, a loop of links, no right to read it, a failing disk) is
    // no empty queue.
    if (ec == std::errc::no_such_file_or_directory && !NameExists(folder)) return;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::string_view id = IdOfFileName(name);
      if (id.empty()) continue;
      const std::optional<std::string> text = ReadJobFile(it->path());
      // A job removed between the listing and the read is simply gone;
      // anything else under a job's name that holds no job (a link that
      // leads nowhere, a file too large to be one) is listed.
      if (!text && !NameExists(it->path())) continue;
      std::optional<Job> job = text ? ParseJob(*text) : std::nullopt;
      if (job && job->id == id) {
        if (InOpenBatch(folder, *job)) continue;
        job->batch.clear();
        list.jobs.push_back(std::move(*job));
      } else {
        list.unreadable.push_back(it->path().string());
      }
    }
    if (ec) {
      m_lastError = "cannot read " + folder.string() + ": " + ec.message();
      list.failed = true;
    }
  };
  if (which != JobSet::kDone) scan(m_root);
  if (which != JobSet::kActive && !list.failed) scan(m_done);
  std::sort(list.jobs.begin(), list.jobs.end(), JobOrder);
  // A job moved to the done jobs between the two scans was seen in both;
  // it counts once, as it is now.
  std::vector<Job> once;
  once.reserve(list.jobs.size());
  for (Job& job : list.jobs) {
    if (once.empty() || once.back().id != job.id) {
      once.push_back(std::move(job));
    } else if (IsEnded(job.state)) {
      once.back() = std::move(job);
    }
  }
  list.jobs = std::move(once);
  std::sort(list.unreadable.begin(), list.unreadable.end());
  return list;
}

std::optional<Job> FolderJobStore::Read(std::string_view id) {
  if (!IsValidJobId(id)) return std::nullopt;
  for (const fs::path& folder : {m_root, m_done}) {
    const std::optional<std::string> text = ReadJobFile(folder / JobFileName(id));
    if (!text) continue;
    std::optional<Job> job = ParseJob(*text);
    if (job && job->id == id && !InOpenBatch(folder, *job)) {
      job->batch.clear();
      return job;
    }
  }
  return std::nullopt;
}

StoreResult FolderJobStore::ReadActive(std::string_view id, Job& job) {
  const fs::path file = m_root / JobFileName(id);
  const std::optional<std::string> text = ReadJobFile(file);
  if (!text) {
    const std::string reason = ErrnoText();
    if (!NameExists(file)) {
      return NameExists(m_done / JobFileName(id)) ? StoreResult::kWrongState
                                                  : StoreResult::kNotFound;
    }
    return Fail("cannot read " + file.string() + ": " + reason);
  }
  std::optional<Job> parsed = ParseJob(*text);
  if (!parsed || parsed->id != id) return Fail(file.string() + " holds no valid job");
  if (InOpenBatch(m_root, *parsed)) return StoreResult::kNotFound;
  // A job that is changed was seen: its batch is whole.
  parsed->batch.clear();
  job = std::move(*parsed);
  return StoreResult::kOk;
}

StoreResult FolderJobStore::Update(std::string_view id,
                                   const std::function<StoreResult(Job&)>& change, bool stoppable) {
  if (!IsValidJobId(id)) return StoreResult::kNotFound;
  if (!EnsureFolders()) return StoreResult::kFailed;
  const std::unique_ptr<FileLock> lock = LockForChange(stoppable);
  if (!lock) return StoreResult::kFailed;
  Job job;
  if (const StoreResult read = ReadActive(id, job); read != StoreResult::kOk) return read;
  const StoreResult result = change(job);
  if (result != StoreResult::kOk) return result;
  return WriteJobFile(m_root, job.id, FormatJob(job), false) == WriteResult::kWritten
             ? StoreResult::kOk
             : StoreResult::kFailed;
}

StoreResult FolderJobStore::Claim(std::string_view id, const Claimant& owner, TimeMs when) {
  return Update(id, [&](Job& job) {
    if (job.state != JobState::kQueued && job.state != JobState::kWaiting) {
      return StoreResult::kWrongState;
    }
    job.state = JobState::kDialling;
    job.nextTry.reset();
    job.claimant = owner;
    job.attempts.push_back(Attempt{when, std::nullopt, std::nullopt, AttemptStage::kClaimed});
    return StoreResult::kOk;
  });
}

StoreResult FolderJobStore::JournalStage(std::string_view id, const Claimant& owner,
                                         AttemptStage stage) {
  return Update(id, [&](Job& job) {
    if (job.state != JobState::kDialling || job.attempts.empty() || job.attempts.back().outcome ||
        job.claimant != owner || job.attempts.back().stage >= stage) {
      return StoreResult::kWrongState;
    }
    job.attempts.back().stage = stage;
    return StoreResult::kOk;
  });
}

StoreResult FolderJobStore::JournalAttemptEnd(std::string_view id, TimeMs when, SendOutcome outcome,
                                              const StateChange& next) {
  return Update(
      id,
      [&](Job& job) {
        if (job.state != JobState::kDialling || job.attempts.empty() ||
            job.attempts.back().outcome) {
          return StoreResult::kWrongState;
        }
        job.attempts.back().end = when;
        job.attempts.back().outcome = outcome;
        ApplyStateChange(job, next);
        return StoreResult::kOk;
      },
      false);
}

StoreResult FolderJobStore::SetState(std::string_view id, const std::vector<JobState>& from,
                                     const StateChange& change) {
  return Update(id, [&](Job& job) {
    if (std::find(from.begin(), from.end(), job.state) == from.end()) {
      return StoreResult::kWrongState;
    }
    ApplyStateChange(job, change);
    return StoreResult::kOk;
  });
}

StoreResult FolderJobStore::MoveToDone(std::string_view id) {
  if (!IsValidJobId(id)) return StoreResult::kNotFound;
  if (!EnsureFolders()) return StoreResult::kFailed;
  const std::unique_ptr<FileLock> lock = LockForChange();
  if (!lock) return StoreResult::kFailed;
  Job job;
  const StoreResult read = ReadActive(id, job);
  // A job that is done already is not among the active ones to move.
  if (read == StoreResult::kWrongState) return StoreResult::kNotFound;
  if (read != StoreResult::kOk) return read;
  if (!IsEnded(job.state)) return StoreResult::kWrongState;
  const fs::path file = m_root / JobFileName(id);
  // One rename: the job is in exactly one of the two folders at any moment.
  // The done folder is synced first, so that after a crash the job is never
  // in neither.
  const fs::path target = m_done / JobFileName(id);
  if (::rename(file.c_str(), target.c_str()) != 0) {
    return Fail("cannot move " + file.string() + " to " + m_done.string() + ": " + ErrnoText());
  }
  if (!files::SyncFolder(m_done) || !files::SyncFolder(m_root)) {
    return Fail("cannot write " + m_done.string() + ": " + ErrnoText());
  }
  return StoreResult::kOk;
}

void FolderJobStore::RemoveLeftovers(const fs::path& folder) {
  files::RemoveAbandonedFiles(folder, [](std::string_view name) { return IsTempFileName(name); });
}

std::vector<std::string> FolderJobStore::BatchFiles() const {
  std::vector<std::string> batches;
  std::error_code ec;
  for (fs::directory_iterator it(m_root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (IsBatchFileName(name)) batches.push_back(std::move(name));
  }
  return batches;
}

void FolderJobStore::RemoveAbandonedBatches() {
  if (BatchFiles().empty()) return;
  // A batch is written whole under the store's lock: one that is still
  // there once the lock is had was left by a writer that died.
  const std::unique_ptr<FileLock> lock = LockForChange();
  if (!lock) return;
  const std::vector<std::string> abandoned = BatchFiles();
  std::error_code ec;
  for (fs::directory_iterator it(m_root, ec), end; !ec && it != end; it.increment(ec)) {
    if (IdOfFileName(it->path().filename().string()).empty()) continue;
    const std::optional<Job> job = ParseJob(ReadJobFile(it->path()).value_or(""));
    if (job && std::find(abandoned.begin(), abandoned.end(), job->batch) != abandoned.end()) {
      ::unlink(it->path().c_str());
    }
  }
  files::SyncFolder(m_root);
  for (const std::string& name : abandoned) ::unlink((m_root / name).c_str());
  files::SyncFolder(m_root);
}

int FolderJobStore::RemoveOldDone(TimeMs endedBefore) {
  RemoveAbandonedBatches();
  RemoveLeftovers(m_root);
  RemoveLeftovers(m_done);
  int removed = 0;
  for (const Job& job : List(JobSet::kDone).jobs) {
    if (job.ended.value_or(job.created) >= endedBefore) continue;
    if (::unlink((m_done / JobFileName(job.id)).c_str()) == 0) ++removed;
  }
  if (removed > 0) files::SyncFolder(m_done);
  PruneDialLog(endedBefore);
  return removed;
}

void FolderJobStore::PruneDialLog(TimeMs before) {
  const fs::path file = m_root / kDialLogName;
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || info.st_size <= kDialLogPruneBytes) return;
  // Rewritten under the store's lock, whole, so that no line that counts
  // goes and no append is lost; readers see a new file and count afresh.
  const std::unique_ptr<FileLock> lock = LockForChange();
  if (!lock) return;
  const std::optional<std::string> text = files::ReadWholeFile(file);
  if (!text) return;
  std::string kept;
  std::size_t at = 0;
  for (std::size_t end = text->find('\n'); end != std::string::npos; end = text->find('\n', at)) {
    const std::string_view line = std::string_view(*text).substr(at, end - at + 1);
    at = end + 1;
    TimeMs start = 0;
    const auto parsed = std::from_chars(line.data(), line.data() + line.size(), start);
    if (parsed.ec == std::errc() && start >= before) kept.append(line);
  }
  files::IgnoreFileSizeSignal();
  if (files::ReplaceFileAtomically(file, kept)) files::SyncFolder(m_root);
}

std::string RunnerLockName(std::string_view port) {
  return port.empty() ? std::string(kRunnerLockName) : "runner-" + std::string(port) + ".lock";
}

std::unique_ptr<RunnerLock> FolderJobStore::TakeRunnerLock(std::string* reason) {
  Claimant owner;
  return Register(owner, 0, reason);
}

std::unique_ptr<RunnerLock> FolderJobStore::Register(Claimant& owner, TimeMs /*leaseMs*/,
                                                     std::string* reason) {
  const auto refuse = [reason](std::string text) -> std::unique_ptr<RunnerLock> {
    if (reason) *reason = std::move(text);
    return nullptr;
  };
  if (!owner.port.empty() &&
      (owner.port.find(':') != std::string::npos || ParseVia(owner.port) != owner.port)) {
    return refuse("'" + owner.port + "' is no port: COM1 to COM4");
  }
  if (!EnsureFolders()) return refuse(m_lastError);
  const fs::path file = m_root / RunnerLockName(owner.port);
  auto lock = std::make_unique<FileLock>(file);
  // Another runner may look at the lock for a moment (TakeOverLapsed), so
  // a held lock is tried a few times before the runner is turned away.
  bool held = lock->Opened() && lock->TryLock();
  for (int i = 0; i < kRegisterTries && !held && lock->Opened() && errno == EWOULDBLOCK; ++i) {
    const timespec pause{0, kLockRetryMs * 1'000'000L};
    ::nanosleep(&pause, nullptr);
    held = lock->TryLock();
  }
  if (!held) {
    if (errno != EWOULDBLOCK) return refuse("cannot lock " + file.string() + ": " + ErrnoText());
    // The kernel knows the runner that holds the lock even in the moment
    // before it has written its process id into the file.
    std::string text = (owner.port.empty() ? std::string() : owner.port + " of ") +
                       "the queue in " + m_root.string() + " already has a runner";
    if (const std::optional<files::LockHolder> holder = files::FlockHolder(file)) {
      text += " (process " + std::to_string(holder->pid) + ")";
    } else {
      const std::string pid(files::ReadWholeFile(file).value_or(std::string()));
      const std::string_view digits = std::string_view(pid).substr(0, pid.find('\n'));
      if (!digits.empty()) text.append(" (process ").append(digits).append(")");
    }
    return refuse(std::move(text));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock->Fd(), 0) == 0) {
    [[maybe_unused]] const bool written = files::WriteAllBytes(lock->Fd(), pid);
  }
  RemoveAbandonedBatches();
  RemoveLeftovers(m_root);
  RemoveLeftovers(m_done);
  m_reload = true;
  return std::make_unique<FolderRunnerLock>(std::move(lock));
}

void FolderJobStore::Remember(const Job& job, TimeMs now) {
  if (IsEnded(job.state)) {
    Forget(job.id);
    return;
  }
  m_cache.Put(job, now);
  const bool claimed = job.state == JobState::kDialling && !job.attempts.empty() &&
                       !job.attempts.back().outcome &&
                       job.attempts.back().stage == AttemptStage::kClaimed;
  if (claimed) {
    m_calls.Hold(job.id, job.number, job.attempts.back().start);
  } else {
    m_calls.Release(job.id);
  }
}

void FolderJobStore::Forget(std::string_view id) {
  m_cache.Remove(id);
  m_calls.Release(id);
}

void FolderJobStore::UseRule(const CallRule& rule) {
  if (m_calls.Rule() == rule) return;
  m_calls = CallHistory(rule);
  m_dialLogInode = 0;
  m_dialLogOffset = 0;
  m_callsFromJournals = false;
  m_reload = true;
}

bool FolderJobStore::Reload(TimeMs now) {
  const JobList list = List(JobSet::kActive);
  // A queue that cannot be read is not an empty one.
  if (list.failed) return false;
  m_cache.Clear();
  m_calls.ReleaseAll();
  for (const Job& job : list.jobs) {
    if (IsEnded(job.state)) {
      // Ended, not yet moved: the listener has heard of it then.
      m_endedLeftovers.push_back(job.id);
    } else {
      Remember(job, now);
    }
  }
  m_reload = false;
  return true;
}

void FolderJobStore::Reread(std::string_view id, TimeMs now) {
  const std::optional<Job> job = Read(id);
  if (job && !IsEnded(job->state)) {
    Remember(*job, now);
  } else {
    // Gone, or ended (in the done jobs, or about to be moved there).
    Forget(id);
  }
}

bool FolderJobStore::Refresh(TimeMs now) {
  std::vector<std::string> changed;
  if (m_changes && !m_changes->TakeChanged(changed)) m_reload = true;
  if (!m_changes || m_reload) {
    if (!Reload(now)) return false;
  } else {
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (const std::string& id : changed) Reread(id, now);
  }
  return ReadDialLog();
}

bool FolderJobStore::ReadDialLog() {
  const fs::path file = m_root / kDialLogName;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT) {
      Fail("cannot read " + file.string() + ": " + ErrnoText());
      return false;
    }
    // A queue from before the dial log: its calls are in the journals.
    if (!m_callsFromJournals) {
      const JobList all = List(JobSet::kAll);
      if (all.failed) return false;
      for (const Job& job : all.jobs) {
        for (const Attempt& attempt : job.attempts) {
          if (MadeACall(attempt)) m_calls.Record(job.number, attempt.start);
        }
      }
      m_callsFromJournals = true;
    }
    return true;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    Fail("cannot read " + file.string() + ": " + ErrnoText());
    ::close(fd);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (info.st_ino != m_dialLogInode || size < m_dialLogOffset) {
    // A new log (pruned, or the first): counted afresh. Calls counted from
    // the journals before the log existed are in the log's place.
    if (m_dialLogInode != 0) m_calls.ClearRecorded();
    m_dialLogInode = info.st_ino;
    m_dialLogOffset = 0;
  }
  std::string text;
  if (size > m_dialLogOffset) {
    text.resize(size - m_dialLogOffset);
    const ssize_t n = ::pread(fd, text.data(), text.size(), static_cast<off_t>(m_dialLogOffset));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  // Only whole lines: one being appended is read once it is whole.
  std::size_t at = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', at)) {
    const std::string_view line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    const std::size_t blank = line.find(' ');
    const std::size_t next = blank == std::string_view::npos ? blank : line.find(' ', blank + 1);
    if (next == std::string_view::npos) continue;
    TimeMs start = 0;
    const std::string_view digits = line.substr(0, blank);
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), start);
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) continue;
    m_calls.Record(line.substr(blank + 1, next - blank - 1), start);
  }
  m_dialLogOffset += at;
  return true;
}

bool FolderJobStore::AppendDialLine(const Job& job, const Fence& fence, TimeMs now) {
  const fs::path file = m_root / kDialLogName;
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    Fail("cannot write " + file.string() + ": " + ErrnoText());
    return false;
  }
  std::string key = NumberKey(job.number);
  for (char& c : key) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) c = '_';
  }
  const std::string line = std::to_string(now) + " " + (key.empty() ? "-" : key) + " " + job.id +
                           " " + std::to_string(fence.attempt) + " " + FormatClaimant(fence.owner) +
                           "\n";
  files::IgnoreFileSizeSignal();
  const bool written = files::WriteAllBytes(fd, line) && ::fsync(fd) == 0;
  const std::string reason = ErrnoText();
  ::close(fd);
  if (!written) {
    Fail("cannot write " + file.string() + ": " + reason);
    return false;
  }
  return true;
}

void FolderJobStore::MoveEndedLeftovers() {
  std::vector<std::string> ids;
  std::swap(ids, m_endedLeftovers);
  for (const std::string& id : ids) MoveToDone(id);
}

Claimed FolderJobStore::ClaimNext(const Claimant& owner, const ClaimFilter& filter,
                                  const CallRule& rule, TimeMs now) {
  Claimed claimed;
  {
    if (!EnsureFolders()) return {StoreResult::kFailed, std::nullopt};
    const std::unique_ptr<FileLock> lock = LockForChange();
    if (!lock) return {StoreResult::kFailed, std::nullopt};
    UseRule(rule);
    if (!Refresh(now)) return {StoreResult::kFailed, std::nullopt};
    const auto may = [&filter](const Job& job) {
      return MayTake(job.via, filter.host, filter.port);
    };
    // The picture is a hint: the file, read under the lock, decides. A job
    // that changed meanwhile is put in afresh and the next one looked at.
    std::set<std::string> skip;
    while (const Job* due = m_cache.PickDue(now, m_calls, skip, may)) {
      const std::string id = due->id;
      Job job;
      const StoreResult read = ReadActive(id, job);
      if (read == StoreResult::kFailed) return {StoreResult::kFailed, std::nullopt};
      if (read != StoreResult::kOk) {
        Forget(id);
        continue;
      }
      Remember(job, now);
      const Job* fresh = m_cache.Find(id);
      const std::optional<TimeMs> dialAt = fresh ? NextDialTime(*fresh, m_calls) : std::nullopt;
      if (!fresh || !may(*fresh) || !dialAt || *dialAt > now || HasExpired(*fresh, now)) {
        skip.insert(id);
        continue;
      }
      job.state = JobState::kDialling;
      job.nextTry.reset();
      job.claimant = owner;
      job.attempts.push_back(Attempt{now, std::nullopt, std::nullopt, AttemptStage::kClaimed});
      if (WriteJobFile(m_root, job.id, FormatJob(job), false) != WriteResult::kWritten) {
        return {StoreResult::kFailed, std::nullopt};
      }
      Remember(job, now);
      claimed.job = std::move(job);
      break;
    }
  }
  MoveEndedLeftovers();
  return claimed;
}

std::optional<TimeMs> FolderJobStore::NextEventTime(const ClaimFilter& filter, const CallRule& rule,
                                                    TimeMs now) {
  UseRule(rule);
  if (!Refresh(now)) return std::nullopt;
  MoveEndedLeftovers();
  return m_cache.NextEvent(
      m_calls, 0, [&filter](const Job& job) { return MayTake(job.via, filter.host, filter.port); });
}

StoreResult FolderJobStore::ExpireDue(TimeMs now, std::vector<Job>& ended) {
  // Most passes find nothing expired: that is seen without the lock.
  if (!Refresh(now)) return StoreResult::kFailed;
  if (m_cache.Expired(now).empty()) {
    MoveEndedLeftovers();
    return StoreResult::kOk;
  }
  {
    if (!EnsureFolders()) return StoreResult::kFailed;
    const std::unique_ptr<FileLock> lock = LockForChange();
    if (!lock) return StoreResult::kFailed;
    if (!Refresh(now)) return StoreResult::kFailed;
    for (const std::string& id : m_cache.Expired(now)) {
      Job job;
      const StoreResult read = ReadActive(id, job);
      if (read == StoreResult::kFailed) return read;
      if (read != StoreResult::kOk) {
        Forget(id);
        continue;
      }
      if (!HasExpired(job, now)) {
        Remember(job, now);
        continue;
      }
      ApplyStateChange(job, ExpireChange(now));
      if (WriteJobFile(m_root, job.id, FormatJob(job), false) != WriteResult::kWritten) {
        return StoreResult::kFailed;
      }
      Forget(id);
      ended.push_back(std::move(job));
    }
  }
  MoveEndedLeftovers();
  return StoreResult::kOk;
}

StoreResult FolderJobStore::FencedUpdate(const Fence& fence, TimeMs now,
                                         const std::function<StoreResult(Job&)>& change,
                                         bool stoppable) {
  bool read = false;
  bool changed = false;
  Job written;
  const StoreResult result = Update(
      fence.id,
      [&](Job& job) {
        read = true;
        const StoreResult verdict = change(job);
        if (verdict == StoreResult::kOk) {
          changed = true;
          written = job;
        }
        return verdict;
      },
      stoppable);
  if (result == StoreResult::kOk && changed) Remember(written, now);
  // A job that is gone or done is no longer the runner's either.
  if (!read && (result == StoreResult::kNotFound || result == StoreResult::kWrongState)) {
    return StoreResult::kLost;
  }
  return result;
}

namespace {

// Whether job is held as fence says: dialling, claimed by its owner, with
// the fenced attempt as its last and still open.
bool Holds(const Job& job, const Fence& fence) {
  return job.state == JobState::kDialling && job.claimant == fence.owner &&
         job.attempts.size() == static_cast<std::size_t>(fence.attempt) &&
         (job.attempts.empty() || !job.attempts.back().outcome);
}

}  // namespace

StoreResult FolderJobStore::JournalStage(const Fence& fence, AttemptStage stage, TimeMs now) {
  return FencedUpdate(
      fence, now,
      [&](Job& job) {
        if (!Holds(job, fence) || job.attempts.empty()) return StoreResult::kLost;
        if (job.attempts.back().stage >= stage) return StoreResult::kWrongState;
        // The call is in the dial log before the job says it is dialled: a
        // crash between the two counts a call too many, never one too few.
        if (stage == AttemptStage::kDialling && !AppendDialLine(job, fence, now)) {
          return StoreResult::kFailed;
        }
        job.attempts.back().stage = stage;
        return StoreResult::kOk;
      },
      true);
}

StoreResult FolderJobStore::JournalAttemptEnd(const Fence& fence, TimeMs when,
                                              std::optional<SendOutcome> outcome,
                                              const StateChange& next) {
  return FencedUpdate(
      fence, when,
      [&](Job& job) {
        if (!Holds(job, fence)) return StoreResult::kLost;
        if (outcome && !job.attempts.empty()) {
          job.attempts.back().end = when;
          job.attempts.back().outcome = outcome;
        }
        ApplyStateChange(job, next);
        return StoreResult::kOk;
      },
      false);
}

StoreResult FolderJobStore::ReplayOutcome(const Fence& fence, TimeMs when, SendOutcome outcome,
                                          const StateChange& next) {
  return FencedUpdate(
      fence, when,
      [&](Job& job) {
        // Taken over meanwhile and found with its codes begun: the outcome
        // that waited tells what became of them.
        const bool foundPossiblySent =
            job.state == JobState::kPossiblySent &&
            job.attempts.size() == static_cast<std::size_t>(fence.attempt) &&
            !job.attempts.empty() && !job.attempts.back().outcome;
        if (!Holds(job, fence) && !foundPossiblySent) return StoreResult::kLost;
        if (!job.attempts.empty()) {
          job.attempts.back().end = when;
          job.attempts.back().outcome = outcome;
        }
        ApplyStateChange(job, next);
        return StoreResult::kOk;
      },
      false);
}

bool FolderJobStore::Lapsed(const std::optional<Claimant>& claimant, const Claimant& owner) const {
  if (!claimant) return true;
  // The owner holds its own port's lock: any other claim of that port is
  // an earlier runner's.
  if (claimant->port == owner.port) return *claimant != owner;
  // A claim lives as long as its runner's lock is held. Trying the lock
  // tells that without a doubt; it is let go at once.
  FileLock probe(m_root / RunnerLockName(claimant->port));
  if (!probe.Opened()) return false;
  return probe.TryLock();
}

StoreResult FolderJobStore::TakeOverLapsed(const Claimant& owner, TimeMs now,
                                           std::vector<Job>& taken) {
  // Most passes find nothing lapsed: that is seen without the lock.
  if (!Refresh(now)) return StoreResult::kFailed;
  const auto lapsed = [&] {
    for (const std::string& id : m_cache.InCall()) {
      const Job* cached = m_cache.Find(id);
      if (cached && Lapsed(cached->claimant, owner)) return true;
    }
    return false;
  };
  if (!lapsed()) {
    MoveEndedLeftovers();
    return StoreResult::kOk;
  }
  {
    if (!EnsureFolders()) return StoreResult::kFailed;
    const std::unique_ptr<FileLock> lock = LockForChange();
    if (!lock) return StoreResult::kFailed;
    if (!Refresh(now)) return StoreResult::kFailed;
    const std::set<std::string> inCall = m_cache.InCall();
    for (const std::string& id : inCall) {
      const Job* cached = m_cache.Find(id);
      if (!cached || !Lapsed(cached->claimant, owner)) continue;
      Job job;
      const StoreResult read = ReadActive(id, job);
      if (read == StoreResult::kFailed) return read;
      if (read != StoreResult::kOk) {
        Forget(id);
        continue;
      }
      if (job.state != JobState::kDialling || job.claimant != cached->claimant) {
        Remember(job, now);
        continue;
      }
      job.claimant = owner;
      if (WriteJobFile(m_root, job.id, FormatJob(job), false) != WriteResult::kWritten) {
        return StoreResult::kFailed;
      }
      Remember(job, now);
      taken.push_back(std::move(job));
    }
  }
  MoveEndedLeftovers();
  return StoreResult::kOk;
}

namespace {

// The folder's wake-ups: its inotify events, which are never lost (an
// overflow has every job read again), and the store's change source while
// it lives.
class FolderWaker final : public StoreWaker {
 public:
  // Watches store's folder, which must exist, and becomes its change source.
  explicit FolderWaker(FolderJobStore& store) : m_store(store), m_watcher(store.Root()) {
    if (m_watcher.Ok()) m_store.SetChangeSource(&m_watcher);
  }
  ~FolderWaker() override {
    if (m_watcher.Ok()) m_store.SetChangeSource(nullptr);
  }
  FolderWaker(const FolderWaker&) = delete;
  FolderWaker& operator=(const FolderWaker&) = delete;
  bool Ok() const { return m_watcher.Ok(); }
  int Fd() override { return m_watcher.Fd(); }
  bool Drain() override { return m_watcher.DrainEvents(); }
  int PollMs() const override { return -1; }

 private:
  FolderJobStore& m_store;
  QueueWatcher m_watcher;
};

}  // namespace

std::unique_ptr<StoreWaker> FolderJobStore::Watch(std::string* reason) {
  if (!EnsureFolders()) {
    if (reason) *reason = m_lastError;
    return nullptr;
  }
  auto waker = std::make_unique<FolderWaker>(*this);
  if (waker->Ok()) return waker;
  if (reason) *reason = "cannot watch " + m_root.string() + " for new jobs";
  return nullptr;
}

void FolderJobStore::WallClockStepped(TimeMs delta) {
  m_calls.Shift(delta);
  // Every retry is planned afresh from the files, at most its delay from
  // now.
  m_reload = true;
}

}  // namespace beepline::queue
