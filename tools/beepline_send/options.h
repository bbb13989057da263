// beepline-send's command line: what it is asked to do and with what.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/types.h"

namespace beepline::tools {

// What the tool is asked to do. A new task (or option) gets its name in
// options.cpp's table of commands and joins the rows of the options that it
// takes in the table of combinations.
enum class Task { kSend, kQueue, kRunQueue, kStatus, kCancel, kResend, kInitStore };

struct Options {
  Task task = Task::kSend;

  // The page and how it is sent.
  std::optional<std::string> ini;
  std::optional<std::string> to;
  std::optional<std::string> name;
  std::optional<std::string> log;
  std::optional<Carrier> carrier;
  std::optional<int> group;
  std::optional<int> mode;
  std::optional<int> waitSeconds;
  bool numeric = false;
  bool dryRun = false;
  bool quiet = false;
  bool json = false;
  bool noAnswers = false;
  std::vector<std::string> positional;

  // The queue.
  std::string jobId;  // --cancel, --resend
  bool once = false;
  // A queued job's window, retries and command; unset: the defaults.
  std::optional<std::pair<int, int>> notBefore;  // hour, minute
  std::optional<int> expireMinutes;
  std::optional<int> attempts;
  std::optional<int> retryDelayMinutes;
  std::optional<std::string> onDone;
  std::optional<std::string> via;  // --via [HOST:]COMn, as typed

  // Where the queue is and who runs it.
  std::optional<std::string> store;   // --store: a folder or a database
  std::optional<std::string> port;    // --port COMn: the modem a runner serves
  std::optional<std::string> hostId;  // --host-id: the host's name for runners and pins
};

// Reads the command line into options: 0 when they are good, -1 after
// --help or --version has been printed, else the exit status after the
// usage error.
int ParseArguments(int argc, char** argv, Options& options);

}  // namespace beepline::tools
