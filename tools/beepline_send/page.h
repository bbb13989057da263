// One page of beepline-send, shared by a single send and the queue: the
// settings it is read with, its recipient, the check that refuses it before
// any port is opened, and the send itself with its bell.log line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modem/comm_line.h"
#include "platform/profile/ini_document.h"
#include "report.h"
#include "send_run.h"
#include "session/app_settings.h"
#include "shared/send_context.h"

namespace beepline::tools {

enum Exit {
  kExitSent = 0,
  kExitUsage = 1,
  kExitSettings = 2,
  kExitPort = 3,
  kExitRefused = 4,
  kExitModem = 5,
  kExitInterrupted = 6,
  kExitQueue = 7,  // the queue's folder cannot be read or written
};

// The settings of BEEPLINE.INI, the devices of its [Ports] and the whole
// document (for the sections the program itself does not read).
struct LoadedSettings {
  AppSettings settings;
  comm::PortMap ports;
  profile::IniDocument doc;
};

// The settings of ini (which must exist) or of the program's own file (whose
// absence means the defaults, as for the program). False after the reason.
bool LoadSettings(const std::optional<std::string>& ini, LoadedSettings& loaded, Report& report);

// Whether number holds only what a pager number is made of.
bool IsDialable(std::string_view number);

// Where the send goes and how the log names it.
struct Recipient {
  std::string number;
  Carrier carrier = Carrier::kNttDocomo;
  NttPagerGroup group = NttPagerGroup::kBusiness;
  TeleDisplayMode mode = TeleDisplayMode::kNormal;
  std::optional<std::string> logName;  // CP932, the 20-byte field of a picked entry
};

// The phone book entry named name exactly; every other outcome is reported
// with the entries that may have been meant.
std::optional<Recipient> FindRecipient(const AppSettings& settings, const std::string& name,
                                       Report& report);

// Builds send's code string as the window's counter does, opening nothing.
// False after the refusal has been reported (chars are the message's
// characters, for pointing at the one that cannot be sent).
bool CheckPage(const AppSettings& settings, SendContext& send, const std::vector<Utf8Char>& chars,
               Report& report);

// Opens the port of settings, runs the schedule and, when the page went
// out, appends the window's bell.log line at logPath (logged says whether it
// was written). The end signals must be caught (CatchEndSignals).
RunResult SendPage(const LoadedSettings& loaded, SendContext& send, const Recipient& recipient,
                   const std::filesystem::path& logPath, const RunOptions& options, Report& report,
                   bool& logged);

// The exit status of a send that ended so.
int ExitOf(RunEnd end);

}  // namespace beepline::tools
