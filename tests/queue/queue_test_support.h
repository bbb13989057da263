// What the queue's tests share: a folder of their own, a virtual clock, a
// scripted sender and a listener that records ended jobs.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "queue/folder_store.h"
#include "queue/job.h"
#include "queue/runner.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"
#include "support/test_text.h"

namespace beepline::queue::test {

namespace fs = std::filesystem;

// 2026-12-20 09:30:00 UTC, the moment every test starts at.
inline constexpr TimeMs kT0 = 1'797'759'000'000;

// The runner that the store tests claim jobs for.
inline const Claimant kOwner{"host-a", "COM1", 4242};

// A fresh folder for each test, removed afterwards.
using beepline::test::TempFolder;

class VirtualClock final : public QueueClock {
 public:
  TimeMs Now() override { return now; }
  // Follows the wall clock unless a test sets the two apart.
  TimeMs Monotonic() override { return mono.value_or(now); }
  TimeMs now = kT0;
  std::optional<TimeMs> mono;
};

// A page to 0312345678 with a short message, created at created.
inline Job MakeJob(TimeMs created, std::string number = "0312345678") {
  Job job;
  job.created = created;
  job.number = std::move(number);
  job.message = beepline::test::Sj("ｵﾂｶﾚｻﾏ");
  job.codeString = "*2*2931451132#";
  return job;
}

// Answers each send with the next outcome scripted for the job's number
// (sent when none is left) and moves the clock on by the time a dial takes.
class ScriptedSender final : public PageSender {
 public:
  static constexpr TimeMs kDialMs = 30 * kMsPerSecond;

  explicit ScriptedSender(VirtualClock& clock) : m_clock(clock) {}

  struct Call {
    std::string id;
    std::string number;
    TimeMs start;
    JobState stateOnDisk;  // as the store held the job during the dial
  };

  SendOutcome Send(const Job& job, StageRecorder& stages) override {
    calls.push_back({job.id, job.number, m_clock.now, job.state});
    SendOutcome outcome = SendOutcome::kSent;
    auto& script = outcomes[job.number];
    if (!script.empty()) {
      outcome = script.front();
      script.pop_front();
    }
    // The stages a modem's call goes through before it ends so; a stage
    // that cannot be journalled ends the call before its line.
    const bool dialled = outcome != SendOutcome::kPortHeld && outcome != SendOutcome::kNotDialled &&
                         outcome != SendOutcome::kModemSilent && outcome != SendOutcome::kRefused;
    const bool codes = outcome == SendOutcome::kSent || outcome == SendOutcome::kInterrupted;
    if (dialled && !stages.Record(AttemptStage::kDialling)) return SendOutcome::kNotDialled;
    // The call itself, once its dial is on record.
    if (duringSend) duringSend(job);
    if (codes && !stages.Record(AttemptStage::kCodes)) return SendOutcome::kStopped;
    // A held port is found at once; every call takes the same time.
    if (outcome != SendOutcome::kPortHeld) m_clock.now += kDialMs;
    return outcome;
  }

  std::map<std::string, std::deque<SendOutcome>> outcomes;
  std::vector<Call> calls;
  std::function<void(const Job&)> duringSend;

 private:
  VirtualClock& m_clock;
};

class RecordingListener final : public JobEndListener {
 public:
  void JobEnded(const Job& job) override { ended.push_back(job); }
  std::vector<Job> ended;
};

// Runs body in a child process and returns how it ended: the signal that
// killed it, or 0 for an exit.
inline int RunInChild(const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The names in folder (not recursing), sorted.
inline std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace beepline::queue::test
