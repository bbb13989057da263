// The folder store: a job file is whole or absent whenever its writer is
// killed, a full disk leaves nothing half-written, one runner at a time,
// and a thousand jobs list as they were stored.
#include "queue/folder_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "queue/queue_test_support.h"
#include "support/files.h"
#include "support/unprivileged.h"

namespace beepline::queue {
namespace {

using test::kOwner;
using test::kT0;
using test::Names;
using test::RunInChild;
namespace fs = std::filesystem;

// A hook that kills the process at stage.
std::function<void(WriteStage)> KillAt(WriteStage stage) {
  return [stage](WriteStage now) {
    if (now == stage) ::raise(SIGKILL);
  };
}

constexpr WriteStage kStages[] = {WriteStage::kTempCreated, WriteStage::kHalfWritten,
                                  WriteStage::kTempSynced, WriteStage::kRenamed,
                                  WriteStage::kFolderSynced};

const char* StageName(WriteStage stage) {
  switch (stage) {
    case WriteStage::kTempCreated:
      return "temp created";
    case WriteStage::kHalfWritten:
      return "half written";
    case WriteStage::kTempSynced:
      return "temp synced";
    case WriteStage::kRenamed:
      return "renamed";
    case WriteStage::kFolderSynced:
      return "folder synced";
  }
  return "?";
}

// Every entry of folder that looks like a job file holds a whole job.
void ExpectOnlyWholeJobs(const fs::path& folder) {
  for (const std::string& name : Names(folder)) {
    if (name.starts_with('.') || !name.ends_with(".job")) continue;
    const std::optional<Job> job = ParseJob(beepline::test::ReadFile(folder / name));
    EXPECT_TRUE(job) << name << " is not a whole job";
    if (job) {
      EXPECT_EQ(job->id + ".job", name);
    }
  }
}

bool HasTempFile(const fs::path& folder) {
  for (const std::string& name : Names(folder)) {
    if (name.starts_with('.') && name.find(".job.") != std::string::npos) return true;
  }
  return false;
}

class FolderStoreTest : public testing::Test {
 protected:
  FolderStoreTest() : m_root(m_folder / "state" / "queue") {}

  test::TempFolder m_folder{"queue"};
  fs::path m_root;
};

TEST_F(FolderStoreTest, ANewJobIsWholeOrAbsentWhereverItsWriterIsKilled) {
  for (const WriteStage stage : kStages) {
    SCOPED_TRACE(StageName(stage));
    fs::remove_all(m_root);
    const int signal = RunInChild([&] {
      FolderJobStore store(m_root);
      store.SetWriteStageHook(KillAt(stage));
      Job job = test::MakeJob(kT0);
      store.Add(job);
    });
    ASSERT_EQ(signal, SIGKILL);

    FolderJobStore store(m_root);
    const JobList list = store.List(JobSet::kAll);
    EXPECT_TRUE(list.unreadable.empty());
    ExpectOnlyWholeJobs(m_root);
    // Once renamed, the job is there; before, it is not, and only its
    // temporary file is left.
    const bool renamed = stage == WriteStage::kRenamed || stage == WriteStage::kFolderSynced;
    EXPECT_EQ(list.jobs.size(), renamed ? 1u : 0u);
    EXPECT_EQ(HasTempFile(m_root), !renamed);
    // The next runner removes the leftover.
    EXPECT_TRUE(store.TakeRunnerLock(nullptr));
    EXPECT_FALSE(HasTempFile(m_root));
    EXPECT_EQ(store.List(JobSet::kAll).jobs.size(), renamed ? 1u : 0u);
  }
}

TEST_F(FolderStoreTest, AChangedJobIsTheOldOrTheNewWhereverItsWriterIsKilled) {
  for (const WriteStage stage : kStages) {
    SCOPED_TRACE(StageName(stage));
    fs::remove_all(m_root);
    FolderJobStore store(m_root);
    Job job = test::MakeJob(kT0);
    ASSERT_EQ(store.Add(job), StoreResult::kOk);
    const int signal = RunInChild([&] {
      FolderJobStore child(m_root);
      child.SetWriteStageHook(KillAt(stage));
      child.Claim(job.id, kOwner, kT0 + 5);
    });
    ASSERT_EQ(signal, SIGKILL);

    ExpectOnlyWholeJobs(m_root);
    const std::optional<Job> after = store.Read(job.id);
    ASSERT_TRUE(after) << "the job is lost";
    const bool renamed = stage == WriteStage::kRenamed || stage == WriteStage::kFolderSynced;
    if (renamed) {
      EXPECT_EQ(after->state, JobState::kDialling);
      ASSERT_EQ(after->attempts.size(), 1u);
      EXPECT_EQ(after->attempts[0].start, kT0 + 5);
    } else {
      EXPECT_EQ(*after, job);
    }
    // A leftover is never read as a job, nor reported as a damaged one.
    const JobList list = store.List(JobSet::kAll);
    EXPECT_EQ(list.jobs.size(), 1u);
    EXPECT_TRUE(list.unreadable.empty());
    store.RemoveOldDone(kT0);
    EXPECT_FALSE(HasTempFile(m_root));
  }
}

TEST_F(FolderStoreTest, KilledAtAnyMomentOfABusyQueueNoJobIsLostOrCut) {
  // A writer that adds, journals, ends and moves jobs without pause, killed
  // after a different time each round. Whenever it dies, every job it had
  // added is there, whole, in one of the two folders.
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(m_root);
    FolderJobStore(m_root).TakeRunnerLock(nullptr);  // makes the folders
    int added[2];
    ASSERT_EQ(::pipe(added), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(added[0]);
      FolderJobStore store(m_root);
      for (TimeMs i = 0;; ++i) {
        Job job = test::MakeJob(kT0 + i);
        if (store.Add(job) != StoreResult::kOk) ::_exit(1);
        const std::string line = job.id + "\n";
        if (::write(added[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
          ::_exit(1);
        }
        store.Claim(job.id, kOwner, kT0 + i);
        StateChange sent;
        sent.state = JobState::kSent;
        sent.ended = kT0 + i;
        store.JournalAttemptEnd(job.id, kT0 + i, SendOutcome::kSent, sent);
        store.MoveToDone(job.id);
      }
    }
    ::close(added[1]);
    ::usleep(static_cast<useconds_t>(3000 + round * 4000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::string ids;
    char buffer[4096];
    for (ssize_t n; (n = ::read(added[0], buffer, sizeof buffer)) > 0;) ids.append(buffer, n);
    ::close(added[0]);

    ExpectOnlyWholeJobs(m_root);
    ExpectOnlyWholeJobs(m_root / "done");
    FolderJobStore store(m_root);
    const JobList list = store.List(JobSet::kAll);
    EXPECT_TRUE(list.unreadable.empty());
    std::set<std::string> found;
    for (const Job& job : list.jobs) {
      EXPECT_TRUE(found.insert(job.id).second) << job.id << " twice";
    }
    for (std::size_t at = 0, end; (end = ids.find('\n', at)) != std::string::npos; at = end + 1) {
      EXPECT_TRUE(found.contains(ids.substr(at, end - at))) << ids.substr(at, end - at) << " lost";
    }
  }
}

TEST_F(FolderStoreTest, AFullDiskLeavesNothingHalfWritten) {
  FolderJobStore store(m_root);
  Job queued = test::MakeJob(kT0);
  ASSERT_EQ(store.Add(queued), StoreResult::kOk);
  // The store's lock file may appear; no job or temporary file may.
  const auto jobFiles = [this] {
    std::vector<std::string> names = Names(m_root);
    std::erase(names, "store.lock");
    return names;
  };
  const std::vector<std::string> before = jobFiles();
  {
    // Room for no job file: every write fails as on a full disk.
    beepline::test::FileSizeLimit limit(64);
    Job job = test::MakeJob(kT0 + 1);
    EXPECT_EQ(store.Add(job), StoreResult::kFailed);
    EXPECT_TRUE(job.id.empty());
    EXPECT_NE(store.LastError().find("File too large"), std::string::npos) << store.LastError();
    // A change to a stored job fails the same way and keeps it as it was.
    EXPECT_EQ(store.Claim(queued.id, kOwner, kT0 + 2), StoreResult::kFailed);
  }
  EXPECT_EQ(jobFiles(), before);
  EXPECT_EQ(store.Read(queued.id), queued);
  const JobList list = store.List(JobSet::kAll);
  EXPECT_EQ(list.jobs.size(), 1u);
  EXPECT_TRUE(list.unreadable.empty());
}

TEST_F(FolderStoreTest, OneRunnerAtATime) {
  FolderJobStore first(m_root);
  FolderJobStore second(m_root);
  std::unique_ptr<RunnerLock> held = first.TakeRunnerLock(nullptr);
  ASSERT_TRUE(held);
  std::string reason;
  EXPECT_FALSE(second.TakeRunnerLock(&reason));
  EXPECT_EQ(reason, "the queue in " + m_root.string() + " already has a runner (process " +
                        std::to_string(::getpid()) + ")");
  // Another process is kept out the same way.
  EXPECT_EQ(RunInChild([&] {
              if (FolderJobStore(m_root).TakeRunnerLock(nullptr)) ::raise(SIGTERM);
            }),
            0);
  held.reset();
  EXPECT_TRUE(second.TakeRunnerLock(nullptr));
}

TEST_F(FolderStoreTest, ARunnerThatDiedLeavesNoLockBehind) {
  ASSERT_EQ(RunInChild([&] {
              auto lock = FolderJobStore(m_root).TakeRunnerLock(nullptr);
              ::raise(SIGKILL);
            }),
            SIGKILL);
  EXPECT_TRUE(FolderJobStore(m_root).TakeRunnerLock(nullptr));
}

TEST_F(FolderStoreTest, ChangesCheckTheStateFirst) {
  FolderJobStore store(m_root);
  Job job = test::MakeJob(kT0);
  ASSERT_EQ(store.Add(job), StoreResult::kOk);
  StateChange cancel;
  cancel.state = JobState::kCancelled;
  cancel.ended = kT0 + 1;
  ASSERT_EQ(store.SetState(job.id, {JobState::kQueued}, cancel), StoreResult::kOk);
  // A cancelled job is never dialled, nor ended again.
  EXPECT_EQ(store.Claim(job.id, kOwner, kT0 + 2), StoreResult::kWrongState);
  EXPECT_EQ(store.JournalAttemptEnd(job.id, kT0 + 2, SendOutcome::kSent, StateChange{}),
            StoreResult::kWrongState);
  ASSERT_EQ(store.MoveToDone(job.id), StoreResult::kOk);
  EXPECT_EQ(store.SetState(job.id, {JobState::kCancelled}, StateChange{}), StoreResult::kWrongState)
      << "done jobs do not change";
  EXPECT_EQ(Names(m_root / "done"), std::vector<std::string>{job.id + ".job"});
  EXPECT_EQ(store.Read(job.id)->state, JobState::kCancelled);
  // Ids that are no ids lead nowhere.
  EXPECT_EQ(store.SetState("../done/" + job.id, {JobState::kCancelled}, StateChange{}),
            StoreResult::kNotFound);
  EXPECT_FALSE(store.Read("../queue/done/" + job.id));
  EXPECT_EQ(store.MoveToDone("nosuchjob"), StoreResult::kNotFound);
}

TEST_F(FolderStoreTest, AJobSeenInBothFoldersCountsOnce) {
  // What a listing can meet while a job is moved to the done jobs: the
  // active folder read before the move, the done folder after it.
  Job job = test::MakeJob(kT0);
  job.id = "job-1";
  beepline::test::WriteFile(m_root / "job-1.job", FormatJob(job));
  job.state = JobState::kSent;
  job.ended = kT0 + 1;
  beepline::test::WriteFile(m_root / "done" / "job-1.job", FormatJob(job));
  const JobList list = FolderJobStore(m_root).List(JobSet::kAll);
  ASSERT_EQ(list.jobs.size(), 1u);
  EXPECT_EQ(list.jobs[0], job);
}

TEST_F(FolderStoreTest, DoneJobsGoAfterTheirTime) {
  FolderJobStore store(m_root);
  std::vector<std::string> ids;
  for (const TimeMs ended : {kT0, kT0 + 10 * kMsPerSecond}) {
    Job job = test::MakeJob(kT0);
    ASSERT_EQ(store.Add(job), StoreResult::kOk);
    StateChange sent;
    sent.state = JobState::kSent;
    sent.ended = ended;
    ASSERT_EQ(store.SetState(job.id, {JobState::kQueued}, sent), StoreResult::kOk);
    ASSERT_EQ(store.MoveToDone(job.id), StoreResult::kOk);
    ids.push_back(job.id);
  }
  EXPECT_EQ(store.RemoveOldDone(kT0 + 5 * kMsPerSecond), 1);
  EXPECT_FALSE(store.Read(ids[0]));
  EXPECT_TRUE(store.Read(ids[1]));
}

TEST_F(FolderStoreTest, TheFolderAndItsFilesAreTheUsersAlone) {
  FolderJobStore store(m_root);
  Job job = test::MakeJob(kT0);
  ASSERT_EQ(store.Add(job), StoreResult::kOk);
  struct stat info {};
  ASSERT_EQ(::stat(m_root.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((m_root / (job.id + ".job")).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FolderStoreTest, AThousandJobsListAsStored) {
  // Written straight as files: the listing is under test, not the adding.
  constexpr int kJobs = 1000;
  fs::create_directories(m_root / "done");
  std::vector<Job> stored;
  for (int i = 0; i < kJobs; ++i) {
    // Created in a shuffled order, so that the listing has to sort.
    const int order = (i * 389) % kJobs;
    Job job = test::MakeJob(kT0 + order, "03" + std::to_string(10000000 + i));
    job.id = "job-" + std::to_string(i);
    job.state = i % 3 == 0 ? JobState::kWaiting : JobState::kQueued;
    if (job.state == JobState::kWaiting) {
      job.nextTry = kT0 + 180'000;
      job.attempts = {{kT0, kT0 + 30'000, SendOutcome::kBusy}};
    }
    beepline::test::WriteFile(m_root / (job.id + ".job"), FormatJob(job));
    stored.push_back(job);
  }
  beepline::test::WriteFile(m_root / "job-x.job", "beepline-queue-job=1\nid=job-x\n");
  beepline::test::WriteFile(m_root / "notes.txt", "not a job");

  FolderJobStore store(m_root);
  const JobList list = store.List(JobSet::kActive);
  ASSERT_EQ(list.jobs.size(), static_cast<std::size_t>(kJobs));
  EXPECT_EQ(list.unreadable, std::vector<std::string>{(m_root / "job-x.job").string()});
  std::sort(stored.begin(), stored.end(),
            [](const Job& a, const Job& b) { return a.created < b.created; });
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(list.jobs[i], stored[i]) << i;
  EXPECT_TRUE(store.List(JobSet::kDone).jobs.empty());
}

// Whatever bears a job file's name and holds no job is listed as unreadable,
// never dropped, and never read further than the longest job could be: a
// file of any size costs the listing no more than that.
TEST_F(FolderStoreTest, AnythingUnderAJobsNameThatHoldsNoJobIsListedUnreadable) {
  FolderJobStore store(m_root);
  Job queued = test::MakeJob(kT0);
  ASSERT_EQ(store.Add(queued), StoreResult::kOk);
  // A job padded with a key no reader knows to the most that is read of a
  // file, and one byte more.
  const auto padded = [](const std::string& id, std::size_t size) {
    Job job = test::MakeJob(kT0 + 1);
    job.id = id;
    std::string text = FormatJob(job);
    const std::size_t head = text.find('\n') + 1;
    text.insert(head, "pad=" + std::string(size - text.size() - 5, 'x') + "\n");
    return std::pair{job, text};
  };
  const auto [atCap, atCapText] = padded("at-cap", kMaxJobFileBytes);
  ASSERT_EQ(atCapText.size(), kMaxJobFileBytes);
  beepline::test::WriteFile(m_root / "at-cap.job", atCapText);

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"sparse.job",
       [](const fs::path& file) {
         ASSERT_TRUE(beepline::test::MakeSparseFile(file, std::uint64_t{1} << 40));  // 1 TiB
       }},
      {"over-cap.job",
       [&](const fs::path& file) {
         beepline::test::WriteFile(file, padded("over-cap", kMaxJobFileBytes + 1).second);
       }},
      {"dangling.job", [](const fs::path& file) { fs::create_symlink("missing.job", file); }},
      {"loop.job", [](const fs::path& file) { fs::create_symlink("loop.job", file); }},
      {"folder.job", [](const fs::path& file) { fs::create_directory(file); }},
  };
  std::vector<std::string> unreadable;
  for (const Case& c : cases) {
    c.make(m_root / c.name);
    unreadable.push_back((m_root / c.name).string());
  }
  std::sort(unreadable.begin(), unreadable.end());

  const JobList list = store.List(JobSet::kAll);
  EXPECT_EQ(list.jobs, (std::vector<Job>{queued, atCap}));
  EXPECT_EQ(list.unreadable, unreadable);
  // Asked for by id, they are no job either, and a change to one fails
  // with the reason.
  for (const char* id : {"sparse", "over-cap", "dangling", "loop"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(store.Read(id));
    EXPECT_EQ(store.SetState(id, {JobState::kQueued}, StateChange{}), StoreResult::kFailed);
    EXPECT_NE(store.LastError().find(id), std::string::npos) << store.LastError();
  }
  EXPECT_NE(store.LastError().find("Too many levels of symbolic links"), std::string::npos)
      << store.LastError();
  EXPECT_EQ(store.SetState("sparse", {JobState::kQueued}, StateChange{}), StoreResult::kFailed);
  EXPECT_NE(store.LastError().find("File too large"), std::string::npos) << store.LastError();
}

// A queue folder that was never made is an empty queue; one that cannot be
// read is not, and says why.
TEST_F(FolderStoreTest, AQueueFolderThatCannotBeReadIsNoEmptyQueue) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& root)> make;
    const char* error;  // after "cannot read "; empty: an empty queue
  };
  const Case cases[] = {
      {"never made", [](const fs::path&) {}, ""},
      {"a file", [](const fs::path& root) { beepline::test::WriteFile(root, "x"); },
       ": Not a directory"},
      {"a loop of links", [](const fs::path& root) { fs::create_symlink(root, root); },
       ": Too many levels of symbolic links"},
      {"a link that leads nowhere",
       [](const fs::path& root) { fs::create_symlink(root.parent_path() / "missing", root); },
       ": No such file or directory"},
      {"done is a file",
       [](const fs::path& root) { beepline::test::WriteFile(root / "done", "x"); },
       "/done: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_root);
    fs::create_directories(m_root.parent_path());
    c.make(m_root);
    FolderJobStore store(m_root);
    const JobList list = store.List(JobSet::kAll);
    EXPECT_TRUE(list.jobs.empty());
    EXPECT_EQ(list.failed, *c.error != '\0');
    if (list.failed) {
      EXPECT_EQ(store.LastError(), "cannot read " + m_root.string() + c.error);
    }
  }
}

// A folder the user may enter and write but not read: nothing can be
// listed, so nothing can be told apart from what is there, and a job
// whose intake key may be taken is not added.
TEST_F(FolderStoreTest, AQueueFolderThatCannotBeReadAddsNoJobWhoseKeyMayBeTaken) {
  FolderJobStore store(m_root);
  Job first = test::MakeJob(kT0);
  first.intakeKey = "alert-1";
  ASSERT_EQ(store.Add(first), StoreResult::kOk);
  // Open to the user the test drops to, except for the queue's listing.
  for (fs::path folder = m_root.parent_path(); folder != m_folder.Path().parent_path();
       folder = folder.parent_path()) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec);
  }
  fs::permissions(m_root, fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec);
  fs::permissions(m_root / "store.lock", fs::perms::all);
  const int status = beepline::test::RunUnprivileged([&] {
    FolderJobStore unread(m_root);
    const JobList list = unread.List(JobSet::kAll);
    if (!list.failed) return 1;
    if (unread.LastError() != "cannot read " + m_root.string() + ": Permission denied") return 2;
    Job again = test::MakeJob(kT0 + 1);
    again.intakeKey = "alert-1";
    if (unread.Add(again) != StoreResult::kFailed) return 3;
    return 0;
  });
  if (status == beepline::test::kCannotDropPrivileges) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(status, 0) << "1: listed as empty, 2: another reason, 3: added";
  fs::permissions(m_root, fs::perms::owner_all);
  EXPECT_EQ(store.List(JobSet::kAll).jobs, std::vector<Job>{first});
}

TEST(QueueFolderTest, FollowsTheXdgStateHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* account;
    const char* folder;
  };
  const Case cases[] = {
      {"/xdg/state", "/home/u", "/acct", "/xdg/state/beepline/queue"},
      {"relative/state", "/home/u", "/acct", "/home/u/.local/state/beepline/queue"},
      {"", "/home/u", "/acct", "/home/u/.local/state/beepline/queue"},
      {nullptr, nullptr, "/acct", "/acct/.local/state/beepline/queue"},
      {nullptr, "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueueFolderFor(c.xdg, c.home, c.account), fs::path(c.folder)) << c.folder;
  }
}

// A process that holds a file of the store flock()ed until it is killed;
// the lock is held when the constructor returns.
class OtherHolder {
 public:
  explicit OtherHolder(const fs::path& file, bool writePid = false) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
      if (held && writePid) {
        [[maybe_unused]] const ssize_t w = ::write(fd, "999999\n", 7);
      }
      [[maybe_unused]] const ssize_t n = ::write(ready[1], held ? "y" : "n", 1);
      ::pause();
      ::_exit(0);
    }
    char answer = 0;
    m_held = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~OtherHolder() { Release(); }
  void Release() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  bool Held() const { return m_held; }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  bool m_held = false;
};

TEST_F(FolderStoreTest, AHeldStoreLockIsWaitedForWithADeadlineAndEndsWhenAStopIsAsked) {
  FolderJobStore store(m_root);
  Job job = test::MakeJob(kT0);
  ASSERT_EQ(store.Add(job), StoreResult::kOk);
  OtherHolder holder(m_root / "store.lock");
  ASSERT_TRUE(holder.Held());

  // Past the deadline the change fails, naming who holds the lock.
  store.SetLockWait(200);
  EXPECT_EQ(store.Claim(job.id, kOwner, kT0 + 1), StoreResult::kFailed);
  EXPECT_FALSE(store.WasStopped());
  EXPECT_NE(store.LastError().find("(pid " + std::to_string(holder.Pid()) + ")"), std::string::npos)
      << store.LastError();

  // A stop ends the wait at once (the deadline is far), and says so.
  store.SetLockWait(60'000);
  store.SetStopCheck([] { return true; });
  EXPECT_EQ(store.Claim(job.id, kOwner, kT0 + 1), StoreResult::kFailed);
  EXPECT_TRUE(store.WasStopped());
  EXPECT_NE(store.LastError().find("stopped while waiting"), std::string::npos)
      << store.LastError();
  EXPECT_EQ(store.Read(job.id)->state, JobState::kQueued) << "the job is as it was";

  // Free again, the same store goes on.
  holder.Release();
  EXPECT_EQ(store.Claim(job.id, kOwner, kT0 + 1), StoreResult::kOk);
  EXPECT_FALSE(store.WasStopped());
}

TEST_F(FolderStoreTest, AStoreLockThisProcessHoldsIsNotWaitedFor) {
  FolderJobStore store(m_root);
  Job job = test::MakeJob(kT0);
  ASSERT_EQ(store.Add(job), StoreResult::kOk);
  // A descriptor of this process's own holds the lock, as one that a
  // failed close left open would.
  const int fd = ::open((m_root / "store.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  store.SetLockWait(60'000);
  EXPECT_EQ(store.Claim(job.id, kOwner, kT0 + 1), StoreResult::kFailed);
  EXPECT_NE(store.LastError().find("held by this process itself"), std::string::npos)
      << store.LastError();
  ::close(fd);
  EXPECT_EQ(store.Claim(job.id, kOwner, kT0 + 1), StoreResult::kOk);
}

// Another thread of this process holding the store's lock is waited for:
// only a lock that no thread of this process is using is left-over.
TEST_F(FolderStoreTest, AnotherThreadsStoreLockIsWaitedFor) {
  FolderJobStore store(m_root);
  Job job = test::MakeJob(kT0);
  ASSERT_EQ(store.Add(job), StoreResult::kOk);
  FolderJobStore slow(m_root);
  std::promise<void> inside;
  bool told = false;
  // The other thread stays inside the lock for a moment while it writes.
  slow.SetWriteStageHook([&](WriteStage stage) {
    if (stage != WriteStage::kTempCreated || told) return;
    told = true;
    inside.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  Job other = test::MakeJob(kT0 + 1);
  std::thread writer([&] { EXPECT_EQ(slow.Add(other), StoreResult::kOk); });
  inside.get_future().wait();
  EXPECT_EQ(store.Claim(job.id, kOwner, kT0 + 2), StoreResult::kOk) << store.LastError();
  writer.join();
}

TEST_F(FolderStoreTest, ASecondRunnerNamesTheFirstEvenBeforeItHasWrittenItsProcessId) {
  FolderJobStore store(m_root);
  ASSERT_TRUE(store.TakeRunnerLock(nullptr)) << "the folders exist";
  for (const bool writesPid : {false, true}) {
    SCOPED_TRACE(writesPid ? "with its pid written" : "before it writes its pid");
    fs::remove(m_root / "runner.lock");
    OtherHolder first(m_root / "runner.lock", writesPid);
    ASSERT_TRUE(first.Held());
    std::string reason;
    EXPECT_FALSE(store.TakeRunnerLock(&reason));
    // The kernel's word wins over what the file says.
    EXPECT_NE(reason.find("already has a runner (process " + std::to_string(first.Pid())),
              std::string::npos)
        << reason;
  }
}

}  // namespace
}  // namespace beepline::queue
