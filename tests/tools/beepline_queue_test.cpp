// The page queue of beepline-send through its real binary, against
// beepline-pager: jobs queued with --queue, sent by --run-queue, read back
// with --status. Every run reads an INI whose [Ports] lead to the pager's
// line or nowhere, and keeps its queue in the test's own folder
// (XDG_STATE_HOME).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "modem/comm_line.h"
#include "session/settings_store.h"
#include "shared/sjis.h"
#include "support/files.h"
#include "support/pty.h"
#include "support/temp_folder.h"
#include "support/test_text.h"
#include "support/unprivileged.h"
#include "tools/pager_process.h"
#include "tools/sender_process.h"

extern char** environ;

namespace beepline {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kGood = "0312345678";
constexpr const char* kBusy = "0399999999";
using test::kShortWaits;
// Generous: the runs are under the sanitizers on a machine that may be busy.
constexpr int kDeadlineMs = 60000;

using test::Contains;

// Waits until done() holds, up to kDeadlineMs.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = Clock::now() + milliseconds(kDeadlineMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// A folder of its own for each test: the INI, the log, the pagers file and
// the queue.
class Folder {
 public:
  Folder() { ::setenv("XDG_STATE_HOME", (m_path / "state").c_str(), 1); }
  const fs::path& Path() const { return m_path; }
  fs::path Ini() const { return m_path / "BEEPLINE.INI"; }
  fs::path Log() const { return m_path / "bell.log"; }
  fs::path Link() const { return m_path / "modem"; }
  fs::path Queue() const { return m_path / "state/beepline/queue"; }

  // COM1 is the pager's line, the other ports lead nowhere; waits are the
  // lines of [Setting], more further sections.
  void WriteIni(const std::string& more = "", const std::string& waits = kShortWaits) const {
    test::WriteFile(Ini(), sjis::FromUtf8(test::SenderIni(Link().string(), waits, more)));
  }

  // The job files, active and done.
  std::vector<fs::path> JobFiles() const {
    std::vector<fs::path> files;
    for (const fs::path& folder : {Queue(), Queue() / "done"}) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".job") files.push_back(entry.path());
      }
    }
    return files;
  }

  // The stage of job id's last attempt ("claimed", "dialling", "codes");
  // empty while there is none.
  std::string StageOf(const std::string& id) const {
    const std::string text = test::ReadFile(Queue() / (id + ".job"));
    if (!text.ends_with("end\n")) return {};
    const std::size_t at = text.rfind("\nattempt=");
    if (at == std::string::npos) return {};
    const std::size_t eol = text.find('\n', at + 1);
    const std::size_t blank = text.rfind(' ', eol);
    return blank == std::string::npos || blank < at ? std::string()
                                                    : text.substr(blank + 1, eol - blank - 1);
  }

  // The state line of job id, wherever it is; empty while there is none.
  std::string StateOf(const std::string& id) const {
    for (const fs::path& file : {Queue() / (id + ".job"), Queue() / "done" / (id + ".job")}) {
      std::error_code error;
      if (!fs::exists(file, error)) continue;
      const std::string text = test::ReadFile(file);
      const std::size_t at = text.find("\nstate=");
      if (at == std::string::npos || !text.ends_with("end\n")) continue;
      return text.substr(at + 7, text.find('\n', at + 7) - at - 7);
    }
    return {};
  }

 private:
  test::TempFolder m_folder{"queue"};
  fs::path m_path = m_folder.Path();
};

// One run of beepline-send with its standard streams, the end signals as a
// shell gives them.
using test::Tool;

class Pager {
 public:
  explicit Pager(const Folder& folder, std::vector<std::string> more = {})
      : m_process(Args(folder, std::move(more))) {
    WaitFor([&] { return fs::is_symlink(folder.Link()); });
  }

  // The "call" lines so far, waiting up to kDeadlineMs for at least count.
  std::vector<std::string> Calls(std::size_t count) { return m_process.Calls(count, kDeadlineMs); }
  // The same, waiting only timeoutMs: for calls that should not come.
  std::vector<std::string> Calls(std::size_t count, int timeoutMs) {
    return m_process.Calls(count, timeoutMs);
  }
  // The simulator dies: its line goes away.
  void Kill() { m_process.Kill(); }

 private:
  // The simulator's command line, with its pagers file: kGood answers,
  // kBusy is busy; more options after them.
  static std::vector<std::string> Args(const Folder& folder, std::vector<std::string> more) {
    const fs::path pagers = folder.Path() / "pagers.tsv";
    test::WriteFile(
        pagers, std::string(kGood) + "\tntt\t1\tgood\tanswer\n" + kBusy + "\tntt\t1\tbusy\tbusy\n");
    std::vector<std::string> args = {
        BEEPLINE_PAGER_EXE, "--no-window",   "--link",      folder.Link().string(),
        "--pagers",         pagers.string(), "--ring-time", "0.2",
        "--prompt-time",    "0.3",           "--busy-time", "0.2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  test::PagerProcess m_process;
};

std::vector<std::string> WithIni(const Folder& folder, std::vector<std::string> more) {
  std::vector<std::string> args = {"--ini", folder.Ini().string(), "--log", folder.Log().string()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Queues a page and gives its id.
std::string Queue(const Folder& folder, std::vector<std::string> more) {
  more.insert(more.begin(), "--queue");
  Tool tool(WithIni(folder, more));
  EXPECT_EQ(tool.Wait(), 0) << tool.Err();
  std::string id = tool.Out();
  if (!id.empty() && id.back() == '\n') id.pop_back();
  EXPECT_FALSE(id.empty());
  return id;
}

// --status --json.
std::string StatusJson() {
  Tool tool({"--status", "--json"});
  EXPECT_EQ(tool.Wait(), 0) << tool.Err();
  return tool.Out();
}

// The part of the status object that is job id's.
std::string JobInStatus(const std::string& status, const std::string& id) {
  const std::size_t at = status.find("{\"id\":\"" + id + "\"");
  if (at == std::string::npos) return {};
  const std::size_t next = status.find("{\"id\":", at + 1);
  return status.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

TEST(BeeplineQueue, ARefusedPageIsRefusedAtOnceAndNeverQueued) {
  Folder folder;
  folder.WriteIni();
  struct Case {
    std::vector<std::string> args;
    int exitStatus;
  };
  const Case cases[] = {
      {{"--queue", kGood, "a~"}, 4},                          // no NTT DoCoMo code for "~"
      {{"--queue", kGood, "あ漢"}, 4},                        // no code for a kanji
      {{"--queue", "03;ATH", "ｱｲｳ"}, 4},                      // no pager number
      {{"--queue", std::string(33, '1'), "ｱｲｳ"}, 4},          // too long for a pager number
      {{"--queue", "--to", "nobody", "ｱｲｳ"}, 4},              // no such entry
      {{"--queue", "--attempts", "0", kGood, "ｱｲｳ"}, 1},      // out of range
      {{"--queue", "--not-before", "25:00", kGood, "ｱ"}, 1},  // no time of day
      {{"--not-before", "07:00", kGood, "ｱｲｳ"}, 1},           // a job's option without --queue
  };
  for (const Case& c : cases) {
    Tool tool(WithIni(folder, c.args));
    EXPECT_EQ(tool.Wait(), c.exitStatus) << c.args[1] << " " << tool.Err();
    EXPECT_TRUE(tool.Out().empty()) << tool.Out();
  }
  EXPECT_TRUE(folder.JobFiles().empty());
  EXPECT_TRUE(Contains(StatusJson(), "\"jobs\":[]"));
}

TEST(BeeplineQueue, ABusyNumberWaitsWhileTheGoodOneQueuedAfterItGoesOut) {
  Folder folder;
  Pager pager(folder);
  ASSERT_TRUE(fs::is_symlink(folder.Link()));
  folder.WriteIni();
  const std::string busy = Queue(folder, {kBusy, "ｱｲｳ"});
  const std::string good = Queue(folder, {kGood, "ｱｲｳ"});
  EXPECT_EQ(folder.StateOf(busy), "queued");
  EXPECT_EQ(folder.StateOf(good), "queued");

  Tool runner(WithIni(folder, {"--run-queue", "--once"}));
  ASSERT_EQ(runner.Wait(), 0) << runner.Err();

  const std::vector<std::string> calls = pager.Calls(2);
  ASSERT_EQ(calls.size(), 2u);
  // The older job was tried first; it did not hold up the other one.
  EXPECT_TRUE(Contains(calls[0], kBusy) && calls[0].ends_with("\tbusy")) << calls[0];
  EXPECT_TRUE(Contains(calls[1], kGood) && Contains(calls[1], "\tdelivered")) << calls[1];
  EXPECT_TRUE(Contains(test::ReadFile(folder.Log()), sjis::FromUtf8("ｱｲｳ(*111213##)")));

  const std::string status = StatusJson();
  const std::string busyJob = JobInStatus(status, busy);
  EXPECT_TRUE(Contains(busyJob, "\"state\":\"waiting\"")) << status;
  EXPECT_TRUE(Contains(busyJob, "\"attempts\":1,\"max_attempts\":3")) << status;
  EXPECT_TRUE(Contains(busyJob, "\"last_outcome\":\"busy\"")) << status;
  const std::string goodJob = JobInStatus(status, good);
  EXPECT_TRUE(Contains(goodJob, "\"state\":\"sent\"")) << status;
  EXPECT_TRUE(Contains(goodJob, "\"last_outcome\":\"sent\"")) << status;
  EXPECT_TRUE(fs::exists(folder.Queue() / "done" / (good + ".job")));

  // A second pass finds nothing due: the busy one waits for its retry.
  Tool again(WithIni(folder, {"--run-queue", "--once"}));
  ASSERT_EQ(again.Wait(), 0) << again.Err();
  EXPECT_EQ(folder.StateOf(busy), "waiting");

  // Cancelled, it ends; a job that has ended cannot be cancelled again.
  Tool cancel({"--cancel", busy});
  EXPECT_EQ(cancel.Wait(), 0) << cancel.Err();
  EXPECT_EQ(folder.StateOf(busy), "cancelled");
  Tool twice({"--cancel", busy});
  EXPECT_EQ(twice.Wait(), 4) << twice.Err();
  EXPECT_TRUE(Contains(twice.Err(), "cancelled")) << twice.Err();
  Tool unknown({"--cancel", "20261220-093000-000000"});
  EXPECT_EQ(unknown.Wait(), 4) << unknown.Err();
  EXPECT_TRUE(Contains(JobInStatus(StatusJson(), busy), "\"state\":\"cancelled\""));
}

// The queue stores the page as the window would have converted it while it
// was typed, and sends that.
TEST(BeeplineQueue, AFullWidthNumberAndHiraganaAreQueuedConverted) {
  Folder folder;
  Pager pager(folder);
  folder.WriteIni();
  const std::string id = Queue(folder, {"０３１２３４５６７８", "あいう"});
  const std::string job = JobInStatus(StatusJson(), id);
  EXPECT_TRUE(Contains(job, "\"number\":\"" + std::string(kGood) + "\"")) << job;
  EXPECT_TRUE(Contains(job, "\"message\":\"ｱｲｳ\"")) << job;

  Tool runner(WithIni(folder, {"--run-queue", "--once"}));
  ASSERT_EQ(runner.Wait(), 0) << runner.Err();
  const std::vector<std::string> calls = pager.Calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(Contains(calls[0], kGood) && Contains(calls[0], "\tdelivered")) << calls[0];
  EXPECT_TRUE(Contains(test::ReadFile(folder.Log()), sjis::FromUtf8("ｱｲｳ(*111213##)")));
}

// A job queued by a version that wrote the first job file format is sent
// as it was queued, and its file is format 2 from then on.
TEST(BeeplineQueue, AJobFileOfTheFirstFormatIsSentAsQueued) {
  Folder folder;
  Pager pager(folder);
  folder.WriteIni();
  const auto now =
      std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::string id = "20261220-093000-abcdef";
  test::WriteFile(
      folder.Queue() / (id + ".job"),
      "beepline-queue-job=1\nid=" + id + "\ncreated=" + std::to_string(now) + "\nnumber=" + kGood +
          "\ncarrier=0\nnumeric=0\ngroup=1\nmode=1\nlog_name=\nmessage=" + sjis::FromUtf8("ｱｲｳ") +
          "\ncode=*111213##\nnot_before=\nexpire_minutes=60\nmax_attempts=3\n"
          "retry_delay_seconds=180\non_done=\nstate=queued\nnext_try=\nended=\n"
          "expired=0\ncount_from=0\nend\n");
  Tool runner(WithIni(folder, {"--run-queue", "--once"}));
  ASSERT_EQ(runner.Wait(), 0) << runner.Err();
  const std::vector<std::string> calls = pager.Calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(Contains(calls[0], kGood) && Contains(calls[0], "\tdelivered")) << calls[0];
  EXPECT_EQ(folder.StateOf(id), "sent");
  const std::string text = test::ReadFile(folder.Queue() / "done" / (id + ".job"));
  EXPECT_TRUE(text.starts_with("beepline-queue-job=2\n")) << text;
  EXPECT_TRUE(Contains(text, "\nattempt=")) << text;
}

// A file of a terabyte (all holes) and a link that leads nowhere under job
// names: both are listed as unreadable, and the job beside them is sent.
TEST(BeeplineQueue, AHugeJobFileOrALinkThatLeadsNowhereStopsNoOtherJob) {
  Folder folder;
  Pager pager(folder);
  folder.WriteIni();
  const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
  ASSERT_TRUE(test::MakeSparseFile(folder.Queue() / "huge.job", std::uint64_t{1} << 40));
  fs::create_symlink("gone.job", folder.Queue() / "dangling.job");
  const auto expectListed = [&] {
    Tool status({"--status", "--json"});
    EXPECT_EQ(status.Wait(), 0) << status.Err();
    EXPECT_TRUE(Contains(status.Out(), "\"unreadable\":[\"" +
                                           (folder.Queue() / "dangling.job").string() + "\",\"" +
                                           (folder.Queue() / "huge.job").string() + "\"]"))
        << status.Out();
    return status.Out();
  };
  EXPECT_TRUE(Contains(JobInStatus(expectListed(), id), "\"state\":\"queued\""));

  Tool runner(WithIni(folder, {"--run-queue", "--once"}));
  ASSERT_EQ(runner.Wait(), 0) << runner.Err();
  const std::vector<std::string> calls = pager.Calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(Contains(calls[0], kGood) && Contains(calls[0], "\tdelivered")) << calls[0];
  EXPECT_TRUE(Contains(JobInStatus(expectListed(), id), "\"state\":\"sent\""));
}

// A runner killed at each stage of a call, and what the next runner makes of
// the job: no page goes out without its codes, so only a job whose codes may
// have gone out is left possibly sent; one that was dialled but got no codes
// waits for its retry; one that was never dialled is sent by the next runner.
TEST(BeeplineQueue, ARunnerKilledAtEachStageLeavesTheJobAsFarAsTheCallGot) {
  struct Case {
    const char* stage;     // killed once the job's journal shows it
    const char* after;     // the job once the next runner has run
    bool nextRunnerCalls;  // the next runner makes the call
  };
  const Case cases[] = {
      {"claimed", "sent", true},
      {"dialling", "waiting", false},
      {"codes", "possibly-sent", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    Folder folder;
    Pager pager(folder);
    ASSERT_TRUE(fs::is_symlink(folder.Link()));
    // Three seconds at each stage: the dial 3.5 s after the start, the codes
    // 3 s later, the hang-up 3 s after them.
    folder.WriteIni("",
                    "ExtCommand=ATE1\nAlertTime=3\nOffTime=3\nAlertTime2=3\nOffTime2=3\n"
                    "DefaultOffTime=3\n");
    const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
    std::string killedAt;
    {
      Tool runner(WithIni(folder, {"--run-queue"}));
      ASSERT_TRUE(WaitFor([&] { return folder.StageOf(id) == c.stage; })) << folder.StageOf(id);
      if (std::string(c.stage) == "claimed") {
        // A second runner beside it is turned away with a clear line.
        Tool second(WithIni(folder, {"--run-queue", "--once"}));
        EXPECT_EQ(second.Wait(), 3);
        EXPECT_TRUE(Contains(second.Err(), "already has a runner")) << second.Err();
      }
      ::kill(runner.Pid(), SIGKILL);
      EXPECT_EQ(runner.Wait(), 1000 + SIGKILL);
      killedAt = folder.StageOf(id);
    }
    // On a machine slow enough the call may have moved on before the kill;
    // what the next runner does follows what the journal says.
    EXPECT_EQ(folder.StateOf(id), "dialling");
    const Case& now = *std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case& row) { return killedAt == row.stage; });

    Tool next(WithIni(folder, {"--run-queue", "--once"}));
    ASSERT_EQ(next.Wait(), 0) << next.Err();
    EXPECT_EQ(folder.StateOf(id), now.after) << next.Err();
    // The centre records a call when it ends: the next runner's at its
    // hang-up, the killed runner's only once its line is used again. So a
    // next runner that dialled shows one delivered call; one that did not
    // leaves no second record however long it is waited for (2 s here).
    if (now.nextRunnerCalls) {
      const std::vector<std::string> calls = pager.Calls(1);
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_TRUE(Contains(calls[0], "\tdelivered")) << calls[0];
    } else {
      EXPECT_LE(pager.Calls(2, 2000).size(), 1u);
    }
    EXPECT_EQ(fs::exists(folder.Log()), now.nextRunnerCalls);
    const std::string job = JobInStatus(StatusJson(), id);
    EXPECT_TRUE(Contains(job, "\"state\":\"" + std::string(now.after) + "\"")) << job;
    if (std::string(now.after) == "possibly-sent") {
      // Asked for, it goes out again.
      Tool resend({"--resend", id});
      EXPECT_EQ(resend.Wait(), 0) << resend.Err();
      EXPECT_EQ(folder.StateOf(id), "queued");
      Tool last(WithIni(folder, {"--run-queue", "--once"}));
      ASSERT_EQ(last.Wait(), 0) << last.Err();
      EXPECT_EQ(folder.StateOf(id), "sent");
      EXPECT_TRUE(Contains(test::ReadFile(folder.Log()), sjis::FromUtf8("ｱｲｳ(*111213##)")));
    }
  }
}

// A job pinned to another port waits for that port's runner; the runner of
// the settings file's port sends the others, and the status shows the pin.
TEST(BeeplineQueue, AJobPinnedToAnotherPortIsLeftToThatPortsRunner) {
  Folder folder;
  Pager pager(folder);
  ASSERT_TRUE(fs::is_symlink(folder.Link()));
  folder.WriteIni();
  const std::string pinned = Queue(folder, {"--via", "com2", kGood, "ｱｲｳ"});
  const std::string free = Queue(folder, {kGood, "ｱｲｳ"});
  Tool runner(WithIni(folder, {"--run-queue", "--once"}));
  EXPECT_EQ(runner.Wait(), 0) << runner.Err();
  EXPECT_EQ(folder.StateOf(free), "sent");
  EXPECT_EQ(folder.StateOf(pinned), "queued");
  const std::string job = JobInStatus(StatusJson(), pinned);
  EXPECT_TRUE(Contains(job, "\"via\":\"COM2\"")) << job;
}

TEST(BeeplineQueue, TheWaitingRunnerSendsANewJobAndEndsCleanlyOnEachEndSignal) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    Folder folder;
    Pager pager(folder);
    ASSERT_TRUE(fs::is_symlink(folder.Link()));
    folder.WriteIni();
    Tool runner(WithIni(folder, {"--run-queue"}));
    // Its lock holds its process id once it has started.
    ASSERT_TRUE(WaitFor([&] {
      std::error_code error;
      return fs::exists(folder.Queue() / "runner-COM1.lock", error) &&
             test::ReadFile(folder.Queue() / "runner-COM1.lock")
                 .starts_with(std::to_string(runner.Pid()));
    }));
    const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
    ASSERT_TRUE(WaitFor([&] { return folder.StateOf(id) == "sent"; })) << folder.StateOf(id);
    ::kill(runner.Pid(), signal);
    EXPECT_EQ(runner.Wait(), 0) << runner.Err();
    EXPECT_TRUE(Contains(runner.Err(), "stopped by SIG")) << runner.Err();
  }
}

// SIGTERM during a call: the runner hangs up and ends with 6; the job is
// possibly sent once its codes were on their way, else it waits for its
// retry.
TEST(BeeplineQueue, ARunnerStoppedDuringTheCallHangsUpAndLeavesTheJobAsFarAsItGot) {
  struct Case {
    const char* stage;  // the signal comes once the job's journal shows it
    const char* after;
    const char* said;
  };
  const Case cases[] = {
      {"dialling", "waiting", "before the codes: the job waits for its retry"},
      {"codes", "possibly-sent", "the page is possibly sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    Folder folder;
    Pager pager(folder);
    ASSERT_TRUE(fs::is_symlink(folder.Link()));
    // The codes 3 s after the dial, the hang-up half a minute after them:
    // the signal comes between.
    folder.WriteIni("",
                    "ExtCommand=ATE1\nAlertTime=3\nOffTime=30\nAlertTime2=3\nOffTime2=30\n"
                    "DefaultOffTime=30\n");
    const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
    Tool runner(WithIni(folder, {"--run-queue"}));
    ASSERT_TRUE(WaitFor([&] { return folder.StageOf(id) == c.stage; })) << runner.Err();
    ::kill(runner.Pid(), SIGTERM);
    EXPECT_EQ(runner.Wait(), 6) << runner.Err();
    // A slow machine may have moved on to the codes before the signal.
    const bool codes = folder.StageOf(id) == "codes" || folder.StateOf(id) == "possibly-sent";
    const Case& now = codes ? cases[1] : cases[0];
    EXPECT_TRUE(Contains(runner.Err(), now.said)) << runner.Err();
    EXPECT_EQ(folder.StateOf(id), now.after);
    EXPECT_FALSE(fs::exists(folder.Log()));
    // The modem was put on hook: the centre saw the call end.
    const std::vector<std::string> calls = pager.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(Contains(calls[0], kGood)) << calls[0];
  }
}

// Another process holding the store's lock stalls no runner for ever: an
// end signal ends its wait with 6, naming who holds the lock, and nothing
// was dialled.
TEST(BeeplineQueue, AnEndSignalEndsAWaitForTheStoresLock) {
  Folder folder;
  Pager pager(folder);
  ASSERT_TRUE(fs::is_symlink(folder.Link()));
  folder.WriteIni();
  const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open((folder.Queue() / "store.lock").c_str(), O_RDWR | O_CREAT, 0600);
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    [[maybe_unused]] const ssize_t n = ::write(ready[1], held ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  Tool runner(WithIni(folder, {"--run-queue"}));
  // It has started and is waiting: its lock names it.
  EXPECT_TRUE(WaitFor([&] {
    return test::ReadFile(folder.Queue() / "runner-COM1.lock")
        .starts_with(std::to_string(runner.Pid()));
  }));
  ::kill(runner.Pid(), SIGTERM);
  EXPECT_EQ(runner.Wait(), 6) << runner.Err();
  EXPECT_TRUE(Contains(runner.Err(), "stopped by SIGTERM")) << runner.Err();
  EXPECT_TRUE(Contains(runner.Err(), "(pid " + std::to_string(holder) + ")")) << runner.Err();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(folder.StateOf(id), "queued");
  EXPECT_TRUE(pager.Calls(0).empty());
}

// The outside-line prefix's comma lasts 3 s (S8=3 in the prefix command),
// the alert wait 1 s: every try would end the same way, so the job fails at
// its first, with the reason on the runner's standard error.
TEST(BeeplineQueue, AJobWhoseDialPausesOutlastTheAlertWaitFailsAtOnce) {
  Folder folder;
  Pager pager(folder);
  ASSERT_TRUE(fs::is_symlink(folder.Link()));
  folder.WriteIni("",
                  "ExtCommand=ATE1S8=3\nAlertTime=1\nOffTime=0\nAlertTime2=1\nOffTime2=0\n"
                  "DefaultOffTime=1\nCKExtension=1\nExtension=0,\n");
  const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
  Tool runner(WithIni(folder, {"--run-queue", "--once"}));
  EXPECT_EQ(runner.Wait(), 0) << runner.Err();
  EXPECT_TRUE(Contains(runner.Err(), "are not shorter than the alert wait")) << runner.Err();
  EXPECT_EQ(folder.StateOf(id), "failed");
  const std::string job = JobInStatus(StatusJson(), id);
  EXPECT_TRUE(Contains(job, "\"attempts\":1,")) << job;
  EXPECT_TRUE(Contains(job, "\"last_outcome\":\"dial-unfinished\"")) << job;
  EXPECT_FALSE(fs::exists(folder.Log()));
}

// A modem that says nothing (sent to with --no-answers) is gone once the
// codes went out, long before the hang-up: whether they were played is not
// known. The job is possibly sent, nothing is logged, and the runner goes
// on.
TEST(BeeplineQueue, ALineThatGoesAwayAfterTheCodesLeavesThePagePossiblySent) {
  Folder folder;
  Pager pager(folder, {"--silent"});
  ASSERT_TRUE(fs::is_symlink(folder.Link()));
  folder.WriteIni("",
                  "ExtCommand=ATE1\nAlertTime=1\nOffTime=30\nAlertTime2=1\nOffTime2=30\n"
                  "DefaultOffTime=30\n");
  const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
  Tool runner(WithIni(folder, {"--run-queue", "--once", "--no-answers"}));
  ASSERT_TRUE(WaitFor([&] { return Contains(runner.ErrNow(), "sending the codes"); }))
      << runner.Err();
  pager.Kill();
  EXPECT_EQ(runner.Wait(), 0) << runner.Err();
  EXPECT_TRUE(Contains(runner.Err(), "possibly sent")) << runner.Err();
  EXPECT_EQ(folder.StateOf(id), "possibly-sent");
  const std::string job = JobInStatus(StatusJson(), id);
  EXPECT_TRUE(Contains(job, "\"last_outcome\":\"possibly-sent\"")) << job;
  EXPECT_FALSE(fs::exists(folder.Log()));
}

// Another program holds the port (a CommLine in this process stands for
// it): the runner sees its lock before the claim and leaves the job alone.
TEST(BeeplineQueue, APortHeldByAnotherProgramMakesTheJobWaitWithoutCountingAnAttempt) {
  Folder folder;
  Pager pager(folder);
  ASSERT_TRUE(fs::is_symlink(folder.Link()));
  folder.WriteIni();
  const std::string id = Queue(folder, {"--attempts", "1", kGood, "ｱｲｳ"});
  {
    AppSettings settings = DefaultSettings();
    std::int16_t hangUpWait = 0;
    struct Quiet : LineReporter {
      void ReportLineProblem(LineProblem) override {}
    } reporter;
    comm::PortMap ports;
    for (auto& device : ports.devices) device = test::kNoDevice;
    ports.devices[0] = folder.Link().string();
    CommLine window(settings, hangUpWait, reporter, ports);
    ASSERT_EQ(window.Open(), 1);

    Tool runner(WithIni(folder, {"--run-queue", "--once"}));
    EXPECT_EQ(runner.Wait(), 3) << runner.Err();
    EXPECT_TRUE(Contains(runner.Err(), "held by ")) << runner.Err();
    EXPECT_EQ(folder.StateOf(id), "queued");
    const std::string job = JobInStatus(StatusJson(), id);
    EXPECT_TRUE(Contains(job, "\"attempts\":0,")) << job;
    EXPECT_TRUE(Contains(job, "\"last_outcome\":null")) << job;
  }
  // Its one attempt is still there once the window lets the port go.
  Tool runner(WithIni(folder, {"--run-queue", "--once"}));
  EXPECT_EQ(runner.Wait(), 0) << runner.Err();
  EXPECT_EQ(folder.StateOf(id), "sent");
}

// A queue that cannot be written (here its folder's parent is a file): the
// page is not queued, and no id is printed.
TEST(BeeplineQueue, AQueueThatCannotBeWrittenEndsWithSevenAndPrintsNoId) {
  Folder folder;
  folder.WriteIni();
  test::WriteFile(folder.Path() / "state", "a file, not a folder");
  Tool tool(WithIni(folder, {"--queue", kGood, "ｱｲｳ"}));
  EXPECT_EQ(tool.Wait(), 7) << tool.Err();
  EXPECT_TRUE(tool.Out().empty()) << tool.Out();
  EXPECT_TRUE(Contains(tool.Err(), "not queued")) << tool.Err();
}

// A queue folder that is no folder: every command that reads or runs the
// queue ends with 7 and says why, in words of its own.
TEST(BeeplineQueue, AQueueFolderThatIsNoFolderEndsWithSevenAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(const Folder&)> make;
    std::string listing;  // what --status says
    std::string running;  // what the runner says
  };
  const Case cases[] = {
      {"a file", [](const Folder& f) { test::WriteFile(f.Queue(), "x"); }, "Not a directory",
       "is not a folder"},
      {"a loop of links",
       [](const Folder& f) {
         fs::create_directories(f.Queue().parent_path());
         fs::create_symlink(f.Queue(), f.Queue());
       },
       "Too many levels of symbolic links", "Too many levels of symbolic links"},
      {"done is a file", [](const Folder& f) { test::WriteFile(f.Queue() / "done", "x"); },
       "/done: Not a directory", "/done is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    folder.WriteIni();
    c.make(folder);
    const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
        {{"--status"}, c.listing},
        {{"--status", "--json"}, c.listing},
        {WithIni(folder, {"--run-queue", "--once"}), c.running},
        {WithIni(folder, {"--run-queue"}), c.running},
    };
    for (const auto& [args, error] : runs) {
      SCOPED_TRACE(args[args.size() - 1]);
      Tool tool(args);
      EXPECT_EQ(tool.Wait(), 7) << tool.Err();
      EXPECT_TRUE(tool.Out().empty()) << tool.Out();
      EXPECT_TRUE(Contains(tool.Err(), folder.Queue().string()) && Contains(tool.Err(), error))
          << tool.Err();
    }
  }
}

// Runs beepline-send with args as a user without privileges when the test
// runs as root (whom file permissions do not hold back): its exit status,
// or test::kCannotDropPrivileges, and its standard output and error.
int RunUnprivilegedTool(const std::vector<std::string>& args, std::string& out, std::string& err) {
  int streams[2];
  if (::pipe(streams) != 0) return -1;
  const int status = test::RunUnprivileged([&] {
    ::close(streams[0]);
    Tool tool(args);
    const int exit = tool.Wait();
    const std::string both = tool.Out() + '\0' + tool.Err();
    const bool written =
        ::write(streams[1], both.data(), both.size()) == static_cast<ssize_t>(both.size());
    return written ? exit : -1;
  });
  ::close(streams[1]);
  std::string both;
  char buffer[4096];
  for (ssize_t n; (n = ::read(streams[0], buffer, sizeof buffer)) > 0;) both.append(buffer, n);
  ::close(streams[0]);
  out = both.substr(0, both.find('\0'));
  err = both.find('\0') == std::string::npos ? "" : both.substr(both.find('\0') + 1);
  return status;
}

// A queue folder whose list cannot be read (here: the user may enter it
// and write in it, not list it) is no empty queue: the runner and the
// status end with 7 and the reason, and the due job stays queued.
TEST(BeeplineQueue, AQueueFolderThatCannotBeListedIsNoEmptyQueue) {
  Folder folder;
  folder.WriteIni();
  const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
  fs::permissions(folder.Ini(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  for (fs::path up = folder.Queue().parent_path(); up != folder.Path().parent_path();
       up = up.parent_path()) {
    fs::permissions(up, fs::perms::owner_all | fs::perms::others_exec);
  }
  fs::permissions(folder.Queue(),
                  fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--status"}, WithIni(folder, {"--run-queue", "--once"})}) {
    SCOPED_TRACE(args.back());
    std::string out, err;
    const int status = RunUnprivilegedTool(args, out, err);
    if (status == test::kCannotDropPrivileges) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(status, 7) << err;
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_TRUE(Contains(err, "cannot read " + folder.Queue().string() + ": Permission denied"))
        << err;
  }
  fs::permissions(folder.Queue(), fs::perms::owner_all);
  EXPECT_EQ(folder.StateOf(id), "queued");
}

// A stored job is a queued page whatever becomes of its id: with standard
// output full, closed or a pipe that nobody reads, --queue ends with 0 and
// tells the id on standard error, so that a script that retries on a
// failure does not page twice.
TEST(BeeplineQueue, AStoredJobIsQueuedEvenWhenStandardOutputCannotTakeItsId) {
  Folder folder;
  folder.WriteIni();
  struct Case {
    const char* name;
    std::function<int()> open;  // the descriptor for standard output
    std::vector<std::string> more;
    const char* reason;
  };
  const Case cases[] = {
      {"full",
       [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); },
       {},
       "No space left on device"},
      {"full, with --json",
       [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); },
       {"--json"},
       "No space left on device"},
      {"closed", [] { return test::kClosedStream; }, {}, "Bad file descriptor"},
      {"a pipe whose reader has gone",
       [] {
         int ends[2];
         if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
         ::close(ends[0]);
         return ends[1];
       },
       {},
       "Broken pipe"},
  };
  std::size_t queued = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int out = c.open();
    ASSERT_NE(out, -1);
    std::vector<std::string> args = {"--queue"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    args.insert(args.end(), {kGood, "ｱｲｳ"});
    Tool tool(WithIni(folder, args), "", {}, -1, out);
    if (out >= 0) ::close(out);
    EXPECT_EQ(tool.Wait(), 0) << tool.Err();
    const std::size_t at = tool.Err().find("queued as job ");
    ASSERT_NE(at, std::string::npos) << tool.Err();
    const std::size_t from = at + std::string_view("queued as job ").size();
    const std::string id = tool.Err().substr(from, tool.Err().find(';', from) - from);
    EXPECT_EQ(folder.StateOf(id), "queued") << tool.Err();
    EXPECT_TRUE(Contains(tool.Err(), c.reason)) << tool.Err();
    EXPECT_EQ(folder.JobFiles().size(), ++queued);
  }
}

TEST(BeeplineQueue, TheQueueSectionGivesTheDefaultsOfNewJobs) {
  Folder folder;
  folder.WriteIni("[Queue]\nAttempts=5\nRetryDelay=10\nOnDone=true\n");
  const std::string fromIni = Queue(folder, {kGood, "ｱｲｳ"});
  const std::string given = Queue(folder, {"--attempts", "2", "--retry-delay", "4", "--on-done",
                                           "echo done", "--expire", "30", kGood, "ｱｲｳ"});
  const std::string a = test::ReadFile(folder.Queue() / (fromIni + ".job"));
  EXPECT_TRUE(Contains(a, "\nmax_attempts=5\nretry_delay_seconds=600\non_done=true\n")) << a;
  EXPECT_TRUE(Contains(a, "\nexpire_minutes=60\n")) << a;
  const std::string b = test::ReadFile(folder.Queue() / (given + ".job"));
  EXPECT_TRUE(Contains(b,
                       "\nexpire_minutes=30\nmax_attempts=2\nretry_delay_seconds=240\n"
                       "on_done=echo done\n"))
      << b;
}

// --ini, --quiet and --json go with every command on the queue: each reads
// the settings file (one that cannot be read is status 2), --quiet keeps
// its problems off standard error but prints what it is asked for, and
// --json ends it with one object.
TEST(BeeplineQueue, EveryQueueCommandTakesIniQuietAndJson) {
  Folder folder;
  folder.WriteIni();
  const std::string ini = folder.Ini().string();
  const std::string missing = ini + ".missing";
  const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
  const std::string refusal =
      "\"reason\":\"job " + id + " is cancelled: only a possibly sent job is sent again\"}\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // standard output begins with it; "" for nothing
    std::string err;  // standard error holds it; "" for nothing at all
  };
  // In this order: the cancel changes what the later rows find.
  const Case cases[] = {
      {"status with --ini", {"--status", "--ini", ini}, 0, "ID", ""},
      {"status with --ini, --quiet and --json",
       {"--status", "--ini", ini, "--quiet", "--json"},
       0,
       "{\"jobs\":",
       ""},
      {"status with a missing --ini",
       {"--status", "--ini", missing},
       2,
       "",
       "beepline-send: cannot read " + missing + ": No such file or directory\n"},
      {"status with a missing --ini, --json: no status",
       {"--status", "--ini", missing, "--json"},
       2,
       "",
       "cannot read"},
      {"cancel with a missing --ini, --json",
       {"--cancel", id, "--ini", missing, "--json"},
       2,
       "{\"outcome\":\"settings\",\"exit\":2,\"id\":\"" + id + "\",\"reason\":\"cannot read " +
           missing,
       "cannot read"},
      {"cancel with --ini and --json",
       {"--cancel", id, "--ini", ini, "--json"},
       0,
       "{\"outcome\":\"cancelled\",\"exit\":0,\"id\":\"" + id + "\"}\n",
       "job " + id + " cancelled"},
      {"cancel with --quiet", {"--cancel", id, "--ini", ini, "--quiet"}, 4, "", ""},
      {"resend with --json",
       {"--resend", id, "--json"},
       4,
       "{\"outcome\":\"refused\",\"exit\":4,\"id\":\"" + id + "\"," + refusal,
       "is cancelled"},
      {"resend of no job with --quiet and --json",
       {"--resend", "no-such-job", "--quiet", "--json"},
       4,
       "{\"outcome\":\"not-found\",\"exit\":4,\"id\":\"no-such-job\",\"reason\":\"there is no job "
       "no-such-job in the queue\"}\n",
       ""},
      {"resend with a missing --ini", {"--resend", id, "--ini", missing, "--quiet"}, 2, "", ""},
      {"the runner with --json and nothing due",
       {"--run-queue", "--once", "--ini", ini, "--json"},
       0,
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tool tool(c.args);
    EXPECT_EQ(tool.Wait(), c.status) << tool.Err();
    if (c.out.empty()) {
      EXPECT_EQ(tool.Out(), "");
    } else {
      EXPECT_TRUE(tool.Out().starts_with(c.out)) << tool.Out();
    }
    if (c.err.empty()) {
      EXPECT_EQ(tool.Err(), "");
    } else {
      EXPECT_TRUE(Contains(tool.Err(), c.err)) << tool.Err();
    }
  }
  // The status that standard output cannot take says why.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  Tool status({"--status", "--ini", ini}, "", {}, -1, full);
  ::close(full);
  EXPECT_EQ(status.Wait(), 7);
  EXPECT_EQ(status.Err(),
            "beepline-send: standard output cannot take the status: No space left on device\n");
}

// The runner's --json: one object per call, as a send prints it, naming
// the job.
TEST(BeeplineQueue, TheRunnerPrintsAnObjectPerCallWithJson) {
  Folder folder;
  folder.WriteIni();
  Pager pager(folder);
  const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
  Tool runner(WithIni(folder, {"--run-queue", "--once", "--quiet", "--json"}));
  EXPECT_EQ(runner.Wait(), 0) << runner.Err();
  EXPECT_TRUE(runner.Out().starts_with("{\"outcome\":\"sent\",\"exit\":0,\"job\":\"" + id +
                                       "\",\"number\":\"" + kGood + "\","))
      << runner.Out();
  EXPECT_EQ(std::count(runner.Out().begin(), runner.Out().end(), '\n'), 1) << runner.Out();
  EXPECT_EQ(folder.StateOf(id), "sent");
}

// Each option goes with the commands of its row; any other command refuses
// it by name before anything is read or opened.
TEST(BeeplineQueue, AnOptionOfAnotherCommandIsRefusedByName) {
  Folder folder;
  folder.WriteIni();
  const std::string ini = folder.Ini().string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--status", "--log", "x"},
       "--log goes with a send, --queue and --run-queue, not with --status"},
      {{"--cancel", "a1", "--once"}, "--once goes with --run-queue, not with --cancel"},
      {{"--resend", "a1", "--no-answers"},
       "--no-answers goes with a send, --queue and --run-queue, not with --resend"},
      {{"--queue", "--dry-run", kGood, "x"}, "--dry-run goes with a send, not with --queue"},
      {{"--queue", "--wait", "5", kGood, "x"},
       "--wait goes with a send, not with --queue (the runner waits for the port)"},
      {{"--status", kGood}, "a NUMBER or MESSAGE goes with a send and --queue, not with --status"},
      {{"--run-queue", "--to", "ﾀﾅｶ"}, "--to goes with a send and --queue, not with --run-queue"},
      {{"--attempts", "2", kGood, "x"}, "--attempts goes with --queue, not with a send"},
      {{"--run-queue", "--tele"},
       "--ntt or --tele goes with a send and --queue, not with --run-queue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"--ini", ini};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Tool tool(args);
    EXPECT_EQ(tool.Wait(), 1);
    EXPECT_EQ(tool.Err(), "beepline-send: " + c.err + "\nTry 'beepline-send --help'.\n");
    EXPECT_EQ(tool.Out(), "");
  }
  EXPECT_TRUE(folder.JobFiles().empty());
}

}  // namespace
}  // namespace beepline
