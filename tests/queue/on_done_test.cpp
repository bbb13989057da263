// The on-done command through a real /bin/sh: the job's facts reach it in
// its environment only, it starts clean, and whatever it does, the queue
// goes on.
#include "queue/on_done.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "queue/queue_test_support.h"
#include "support/files.h"

namespace beepline::queue {
namespace {

using beepline::test::ReadFile;
using beepline::test::Sj;
using test::kT0;
namespace fs = std::filesystem;

// No wait here is longer than this; past it the test fails instead of hanging.
constexpr int kPatienceMs = 10'000;

// The exit status of the command started as pid.
int WaitFor(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OnDoneTest : public testing::Test {
 protected:
  OnDoneTest() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }

  // A sent job whose command is command.
  Job EndedJob(std::string command) {
    Job job = test::MakeJob(kT0, "03-1234-5678");
    job.id = "20261220-093000-1a2b3c";
    job.carrier = Carrier::kTeleMessage;
    job.logName = Sj("ﾀﾅｶ");
    job.state = JobState::kSent;
    job.ended = kT0 + 90'000;
    job.attempts = {{kT0, kT0 + 30'000, SendOutcome::kBusy},
                    {kT0 + 60'000, kT0 + 90'000, SendOutcome::kSent}};
    job.onDone = std::move(command);
    return job;
  }

  // A path inside the test's folder, quoted for the shell.
  std::string Quoted(const char* name) const { return "'" + (m_folder / name).string() + "'"; }

  test::TempFolder m_folder{"queue"};
};

TEST_F(OnDoneTest, TheJobsFactsArriveInTheEnvironment) {
  const Job job = EndedJob("env | grep ^BEEPLINE_JOB_ | sort > " + Quoted("env"));
  ASSERT_EQ(WaitFor(StartOnDoneCommand(job)), 0);
  EXPECT_EQ(ReadFile(m_folder / "env"),
            "BEEPLINE_JOB_ATTEMPTS=2\n"
            "BEEPLINE_JOB_CARRIER=tele-message\n"
            "BEEPLINE_JOB_CODE=*2*2931451132#\n"
            "BEEPLINE_JOB_CREATED=2026-12-20T09:30:00+00:00\n"
            "BEEPLINE_JOB_ENDED=2026-12-20T09:31:30+00:00\n"
            "BEEPLINE_JOB_ID=20261220-093000-1a2b3c\n"
            "BEEPLINE_JOB_LAST_OUTCOME=sent\n"
            "BEEPLINE_JOB_MAX_ATTEMPTS=3\n"
            "BEEPLINE_JOB_MESSAGE=ｵﾂｶﾚｻﾏ\n"
            "BEEPLINE_JOB_NAME=ﾀﾅｶ\n"
            "BEEPLINE_JOB_NUMBER=03-1234-5678\n"
            "BEEPLINE_JOB_STATE=sent\n");
}

TEST_F(OnDoneTest, NoFactOfTheJobBecomesPartOfTheCommand) {
  // A message and a name written to break out of a command line.
  Job job = EndedJob("printf '%s|%s' \"$BEEPLINE_JOB_MESSAGE\" \"$BEEPLINE_JOB_NAME\" > " +
                     Quoted("out"));
  const std::string attack = "$(touch " + Quoted("pwned") + ")`touch " + Quoted("pwned2") +
                             "`'; touch " + Quoted("pwned3") + "; '\"";
  job.message = attack;
  job.logName = "\n; touch " + Quoted("pwned4");
  ASSERT_EQ(WaitFor(StartOnDoneCommand(job)), 0);
  EXPECT_EQ(ReadFile(m_folder / "out"), attack + "|" + job.logName);
  for (const char* name : {"pwned", "pwned2", "pwned3", "pwned4"}) {
    EXPECT_FALSE(fs::exists(m_folder / name)) << name;
  }
}

TEST_F(OnDoneTest, OlderJobVariablesOfTheRunnerDoNotLeakIn) {
  ::setenv("BEEPLINE_JOB_ID", "stale", 1);
  ::setenv("BEEPLINE_JOB_EXTRA", "stale", 1);
  ::setenv("BEEPLINE_QUEUE_TEST_KEPT", "kept", 1);
  const Job job = EndedJob(
      "printf '%s|%s|%s' \"$BEEPLINE_JOB_ID\" \"${BEEPLINE_JOB_EXTRA-unset}\" "
      "\"$BEEPLINE_QUEUE_TEST_KEPT\" > " +
      Quoted("out"));
  const int status = WaitFor(StartOnDoneCommand(job));
  ::unsetenv("BEEPLINE_JOB_ID");
  ::unsetenv("BEEPLINE_JOB_EXTRA");
  ::unsetenv("BEEPLINE_QUEUE_TEST_KEPT");
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadFile(m_folder / "out"), job.id + "|unset|kept");
}

TEST_F(OnDoneTest, TheCommandStartsWithDefaultSignalsAndNoInput) {
  // The runner ignores SIGXFSZ (full-disk writes) and may block signals it
  // waits for; the command must not inherit either, nor the runner's input.
  sigset_t blocked;
  sigset_t old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &old);
  const auto oldXfsz = std::signal(SIGXFSZ, SIG_IGN);
  const Job job = EndedJob("grep -E '^Sig(Blk|Ign)' /proc/self/status > " + Quoted("signals") +
                           "; cat > " + Quoted("input"));
  const pid_t pid = StartOnDoneCommand(job);
  std::signal(SIGXFSZ, oldXfsz);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_EQ(WaitFor(pid), 0);
  // The masks in hex, signal n at bit n - 1; glibc keeps its own real-time
  // signals (32 and up) as they are, so only the standard ones are checked.
  const std::string signals = ReadFile(m_folder / "signals");
  const auto mask = [&signals](const std::string& name) {
    const std::size_t at = signals.find(name + ":\t");
    EXPECT_NE(at, std::string::npos) << signals;
    return at == std::string::npos ? ~0ULL
                                   : std::stoull(signals.substr(at + name.size() + 2), nullptr, 16);
  };
  constexpr unsigned long long kStandardSignals = 0x7FFFFFFFULL;
  EXPECT_EQ(mask("SigBlk") & kStandardSignals, 0u) << signals;
  EXPECT_EQ(mask("SigIgn") & kStandardSignals, 0u) << signals;
  EXPECT_EQ(ReadFile(m_folder / "input"), "");
}

TEST_F(OnDoneTest, NoCommandStartsNothing) { EXPECT_EQ(StartOnDoneCommand(EndedJob("")), -1); }

TEST_F(OnDoneTest, AFailingCommandChangesNothingInTheQueue) {
  FolderJobStore store(m_folder / "queue");
  test::VirtualClock clock;
  test::ScriptedSender sender(clock);
  OnDoneCommands commands;
  std::vector<std::string> ids;
  const std::vector<std::string> failing = {"exit 3", "/nonexistent/command", "kill -KILL $$",
                                            "touch " + Quoted("ran")};
  for (const std::string& command : failing) {
    Job job = test::MakeJob(clock.now, "0312345678" + std::to_string(ids.size()));
    job.onDone = command;
    ASSERT_EQ(store.Add(job), StoreResult::kOk);
    ids.push_back(job.id);
    clock.now += 1;
  }
  QueueRunner runner(store, clock, sender, commands);
  ASSERT_TRUE(runner.Start(nullptr));
  EXPECT_EQ(runner.RunOnce(), RunResult::kIdle);
  EXPECT_EQ(sender.calls.size(), ids.size());
  for (const std::string& id : ids) EXPECT_EQ(store.Read(id)->state, JobState::kSent) << id;

  // The commands are collected as they end, never waited for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!commands.Running().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    commands.Reap();
  }
  EXPECT_TRUE(commands.Running().empty());
  EXPECT_TRUE(fs::exists(m_folder / "ran"));
}

}  // namespace
}  // namespace beepline::queue
