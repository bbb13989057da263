// The page queue of beepline-send through its real binary, against
// beepline-pager: jobs queued with --queue, sent by --run-queue, read back
// with --status. Every run reads an INI whose [Ports] lead to the pager's
// line or nowhere, and keeps its queue in the test's own folder
// (XDG_STATE_HOME).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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
      {{"--queue", kGood, "a~"}, 4},                          // no NTT DoCoMo code for "a"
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

TEST(BeeplineQueue, ARunnerKilledDuringTheCallLeavesAPossiblySentJobThatIsNotSentAgain) {
  Folder folder;
  Pager pager(folder);
  ASSERT_TRUE(fs::is_symlink(folder.Link()));
  folder.WriteIni();
  const std::string id = Queue(folder, {kGood, "ｱｲｳ"});

  {
    Tool runner(WithIni(folder, {"--run-queue"}));
    ASSERT_TRUE(WaitFor([&] { return folder.StateOf(id) == "dialling"; })) << folder.StateOf(id);
    // A second runner beside it is turned away with a clear line.
    Tool second(WithIni(folder, {"--run-queue", "--once"}));
    EXPECT_EQ(second.Wait(), 3);
    EXPECT_TRUE(Contains(second.Err(), "already has a runner")) << second.Err();
    ::kill(runner.Pid(), SIGKILL);
    EXPECT_EQ(runner.Wait(), 1000 + SIGKILL);
  }
  EXPECT_EQ(folder.StateOf(id), "dialling");

  Tool next(WithIni(folder, {"--run-queue", "--once"}));
  ASSERT_EQ(next.Wait(), 0) << next.Err();
  EXPECT_EQ(folder.StateOf(id), "possibly-sent");
  const std::string job = JobInStatus(StatusJson(), id);
  EXPECT_TRUE(Contains(job, "\"state\":\"possibly-sent\"")) << job;
  // One attempt in the journal: the killed one. The next runner dialled
  // nothing (it journals every attempt before its dial).
  EXPECT_TRUE(Contains(job, "\"attempts\":1,")) << job;
  EXPECT_FALSE(fs::exists(folder.Log()));

  // Asked for, it goes out again.
  Tool resend({"--resend", id});
  EXPECT_EQ(resend.Wait(), 0) << resend.Err();
  EXPECT_EQ(folder.StateOf(id), "queued");
  Tool last(WithIni(folder, {"--run-queue", "--once"}));
  ASSERT_EQ(last.Wait(), 0) << last.Err();
  EXPECT_EQ(folder.StateOf(id), "sent");
  EXPECT_TRUE(Contains(test::ReadFile(folder.Log()), sjis::FromUtf8("ｱｲｳ(*111213##)")));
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
      return fs::exists(folder.Queue() / "runner.lock", error) &&
             test::ReadFile(folder.Queue() / "runner.lock")
                 .starts_with(std::to_string(runner.Pid()));
    }));
    const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
    ASSERT_TRUE(WaitFor([&] { return folder.StateOf(id) == "sent"; })) << folder.StateOf(id);
    ::kill(runner.Pid(), signal);
    EXPECT_EQ(runner.Wait(), 0) << runner.Err();
    EXPECT_TRUE(Contains(runner.Err(), "stopped by SIG")) << runner.Err();
  }
}

TEST(BeeplineQueue, ARunnerStoppedDuringTheCallHangsUpAndLeavesThePagePossiblySent) {
  Folder folder;
  Pager pager(folder);
  ASSERT_TRUE(fs::is_symlink(folder.Link()));
  // The hang-up half a minute after the codes: the signal comes between.
  folder.WriteIni("",
                  "ExtCommand=ATE1\nAlertTime=1\nOffTime=30\nAlertTime2=1\nOffTime2=30\n"
                  "DefaultOffTime=30\n");
  const std::string id = Queue(folder, {kGood, "ｱｲｳ"});
  Tool runner(WithIni(folder, {"--run-queue"}));
  ASSERT_TRUE(WaitFor([&] { return Contains(runner.ErrNow(), "sending the codes"); }))
      << runner.Err();
  ::kill(runner.Pid(), SIGTERM);
  EXPECT_EQ(runner.Wait(), 6) << runner.Err();
  EXPECT_TRUE(Contains(runner.Err(), "possibly sent")) << runner.Err();
  EXPECT_EQ(folder.StateOf(id), "possibly-sent");
  EXPECT_FALSE(fs::exists(folder.Log()));
  // The modem was put on hook: the centre saw the call end.
  const std::vector<std::string> calls = pager.Calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(Contains(calls[0], kGood)) << calls[0];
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

// The window holds its port for the whole run: a CommLine in this process
// stands for it.
TEST(BeeplineQueue, APortHeldByTheWindowMakesTheJobWaitWithoutCountingAnAttempt) {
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
    EXPECT_TRUE(Contains(job, "\"last_outcome\":\"port-held\"")) << job;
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

}  // namespace
}  // namespace beepline
