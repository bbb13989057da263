/*
 * Starts a shell command for an ended job and later collects its exit status without blocking.
 * JobEnded first reaps what has finished, then starts the new command through StartOnDoneCommand
 * and keeps its process id in m_running. A finished command stays a zombie until the next Reap,
 * which runs with the next ended job or when called directly.
 */
#include "queue/on_done.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "queue/status.h"
#include "shared/sjis.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace beepline::queue {
namespace {

constexpr std::string_view kPrefix = "BEEPLINE_JOB_";

// An environment value ends at its first NUL byte; none is left in it.
std::string Variable(std::string_view name, std::string_view value) {
  std::string text(kPrefix);
  text.append(name).append(1, '=');
  for (const char c : value) {
    // The spawn call reads each variable as a C string, so a NUL would hide the rest: the bytes A,
    // NUL, B are passed on as "AB".
    if (c != '\0') text += c;
  }
  return text;
}

}  // namespace

std::vector<std::string> OnDoneVariables(const Job& job) {
  std::string lastOutcome;
  // Expiry takes precedence over the last attempt's outcome. A job with neither gets an empty
  // value.
  if (job.expired) {
    lastOutcome = "expired";
  } else if (const std::optional<SendOutcome> last = LastOutcome(job)) {
    lastOutcome = OutcomeName(*last);
  }
  // The list is fixed, so a fact that is not there gives an empty variable, not a missing one.
  return {
      Variable("ID", job.id),
      Variable("STATE", StateName(job.state)),
      Variable("NUMBER", sjis::ToUtf8(job.number)),
      Variable("CARRIER", IsTeleMessage(job.carrier) ? "tele-message" : "ntt-docomo"),
      Variable("NAME", sjis::ToUtf8(job.logName)),
      Variable("MESSAGE", sjis::ToUtf8(job.message)),
      Variable("CODE", job.codeString),
      Variable("ATTEMPTS", std::to_string(CountedAttempts(job))),
      Variable("MAX_ATTEMPTS", std::to_string(job.maxAttempts)),
      Variable("LAST_OUTCOME", lastOutcome),
      Variable("CREATED", FormatIsoTime(job.created)),
      Variable("ENDED", job.ended ? FormatIsoTime(*job.ended) : std::string()),
  };
}

pid_t StartOnDoneCommand(const Job& job) {
  if (job.onDone.empty()) return -1;
  std::vector<std::string> variables = OnDoneVariables(job);
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) {
    // Inherited variables with the prefix are left out, since with two of one name it is not
    // certain which the command would see.
    if (!std::string_view(*e).starts_with(kPrefix)) envp.push_back(*e);
  }
  // envp holds bare pointers into these strings, so variables must stay alive and unchanged until
  // posix_spawn returns.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::string command = job.onDone;
  char* argv[] = {shell.data(), dashC.data(), command.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The runner may ignore or block signals (SIGPIPE, SIGXFSZ, the ones it
  // waits for); the user's command starts as from a shell.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // The signal set and the mask take effect only with these flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // posix_spawn returns the error number itself. Success means only that the shell was started: a
  // command it cannot find still yields a process id here.
  const int error = ::posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

void OnDoneCommands::JobEnded(const Job& job) {
  Reap();
  const pid_t pid = StartOnDoneCommand(job);
  if (pid > 0) m_running.push_back(pid);
}

void OnDoneCommands::Reap() {
  std::erase_if(m_running, [](pid_t pid) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // waitpid gives 0 while the command runs, which keeps it in the list. ECHILD means there is no
    // such child left to collect; without that test its id would stay in the list for good.
    return done == pid || (done < 0 && errno == ECHILD);
  });
}

}  // namespace beepline::queue
