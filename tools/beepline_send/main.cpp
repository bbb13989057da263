// beepline-send: a page from a script, on the same road as the window.
//
//   beepline-send [OPTIONS] [--ntt | --tele] [--numeric] [--group 1-5]
//                 [--mode 1-2] [--name TEXT] NUMBER MESSAGE
//   beepline-send [OPTIONS] --to NAME MESSAGE
//
// It reads BEEPLINE.INI (never writes it), encodes MESSAGE as the window's
// counter does, opens the same COM port through the same CommLine under the
// same lock, runs the same schedule and appends the same bell.log line. Its
// exit status says what happened:
//
//   0 sent, 1 usage, 2 settings file, 3 port cannot be opened or is held
//   (or fails during the send), 4 message refused or recipient not found,
//   5 the modem answered a failure or did not answer, 6 interrupted.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "modem/comm_line.h"
#include "platform/files/files.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/private_profile.h"
#include "report.h"
#include "send/schedule/send_schedule.h"
#include "send_run.h"
#include "session/app_settings.h"
#include "session/phone_book_entry.h"
#include "session/send_log.h"
#include "session/settings_store.h"
#include "shared/dialer.h"
#include "shared/send_context.h"
#include "shared/sjis.h"
#include "shared/text.h"
#include "shared/version.h"

namespace beepline::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: beepline-send [OPTIONS] [--ntt | --tele] [--numeric] [--group 1-5] [--mode 1-2] "
    "[--name TEXT] NUMBER MESSAGE\n"
    "       beepline-send [OPTIONS] --to NAME MESSAGE\n"
    "       beepline-send --help | --version\n"
    "\n"
    "Sends MESSAGE (UTF-8; - reads one line from standard input) to the pager\n"
    "NUMBER through the modem of BEEPLINE.INI, as Beepline's send button does,\n"
    "and says by its exit status what happened.\n"
    "\n"
    "  --ini PATH     the settings file (default ~/.config/beepline/BEEPLINE.INI);\n"
    "                 it is only read\n"
    "  --ntt, --tele  the pager's carrier: NTT DoCoMo (default) or Tele Message\n"
    "  --numeric      a numbers-only message (the window's 数字 box)\n"
    "  --group N      NTT DoCoMo message group: 1 business (default), 2 personal,\n"
    "                 3 face, 4 illustration, 5 none\n"
    "  --mode N       Tele Message display: 1 normal (default), 2 expanded\n"
    "  --name TEXT    the name for the log (with LogNameWrite=1)\n"
    "  --to NAME      the phone book entry of that exact name: its number,\n"
    "                 carrier, group or mode and name\n"
    "  --log PATH     the send log (default bell.log in the working folder)\n"
    "  --wait S       wait up to S seconds for a port that another program holds\n"
    "  --no-answers   send to a modem that does not answer its reset, on the\n"
    "                 timers alone (a busy line then goes unnoticed)\n"
    "  --dry-run      print the code string, the port and the schedule; open nothing\n"
    "  --quiet        print nothing but usage errors\n"
    "  --json         print one JSON object with the outcome at the end\n"
    "\n"
    "Exit status: 0 sent, 1 usage, 2 settings file, 3 port cannot be opened,\n"
    "is held or fails, 4 message refused or recipient not found, 5 the modem\n"
    "answered a failure or did not answer, 6 interrupted.\n";

constexpr std::string_view kVersion = "beepline-send " BEEPLINE_VERSION "\n";

enum Exit {
  kExitSent = 0,
  kExitUsage = 1,
  kExitSettings = 2,
  kExitPort = 3,
  kExitRefused = 4,
  kExitModem = 5,
  kExitInterrupted = 6,
};

struct Options {
  std::optional<std::string> ini;
  std::optional<std::string> to;
  std::optional<std::string> name;
  std::optional<std::string> log;
  std::optional<Carrier> carrier;
  std::optional<int> group;
  std::optional<int> mode;
  bool numeric = false;
  bool dryRun = false;
  bool quiet = false;
  bool json = false;
  bool noAnswers = false;
  int waitSeconds = 0;
  std::vector<std::string> positional;
};

int Usage(std::string_view problem) {
  std::fprintf(stderr, "beepline-send: %.*s\nTry 'beepline-send --help'.\n",
               static_cast<int>(problem.size()), problem.data());
  return kExitUsage;
}

// A whole number in [low, high], or nullopt.
std::optional<int> Number(std::string_view text, int low, int high) {
  int value = 0;
  if (text.empty() || text.size() > 6) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// 0 when the options are good, -1 after --help or --version, else the exit status.
int ParseArguments(int argc, char** argv, Options& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      options.positional.emplace_back(arg);
      continue;
    }
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--ntt" || arg == "--tele") {
      const Carrier carrier = arg == "--ntt" ? Carrier::kNttDocomo : Carrier::kTeleMessage;
      if (options.carrier && *options.carrier != carrier) {
        return Usage("--ntt and --tele exclude each other");
      }
      options.carrier = carrier;
    } else if (arg == "--numeric") {
      options.numeric = true;
    } else if (arg == "--dry-run") {
      options.dryRun = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--no-answers") {
      options.noAnswers = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? -1 : kExitUsage;
    } else if (arg == "--version") {
      std::fwrite(kVersion.data(), 1, kVersion.size(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? -1 : kExitUsage;
    } else if (arg == "--group" || arg == "--mode" || arg == "--wait") {
      const std::optional<std::string_view> text = value();
      if (!text) return Usage(std::string(arg) + " needs a value");
      const int high = arg == "--group" ? 5 : arg == "--mode" ? 2 : 86400;
      const std::optional<int> n = Number(*text, arg == "--wait" ? 0 : 1, high);
      if (!n) {
        return Usage(std::string(arg) + " takes a whole number from " +
                     (arg == "--wait" ? "0" : "1") + " to " + std::to_string(high) + ", not '" +
                     std::string(*text) + "'");
      }
      if (arg == "--group") options.group = *n;
      if (arg == "--mode") options.mode = *n;
      if (arg == "--wait") options.waitSeconds = *n;
    } else if (arg == "--ini" || arg == "--to" || arg == "--name" || arg == "--log") {
      const std::optional<std::string_view> text = value();
      if (!text) return Usage(std::string(arg) + " needs a value");
      std::optional<std::string>& field = arg == "--ini"    ? options.ini
                                          : arg == "--to"   ? options.to
                                          : arg == "--name" ? options.name
                                                            : options.log;
      field = std::string(*text);
    } else {
      return Usage("unknown option '" + std::string(arg) + "'");
    }
  }

  if (options.to) {
    if (options.carrier || options.group || options.mode || options.name) {
      return Usage("--to takes the carrier, group or mode and name from the phone book entry");
    }
    if (options.positional.size() != 1) return Usage("--to NAME takes one MESSAGE and no NUMBER");
  } else if (options.positional.size() != 2) {
    return Usage(options.positional.size() < 2 ? "NUMBER and MESSAGE are needed"
                                               : "only NUMBER and MESSAGE are taken");
  }
  const Carrier carrier = options.carrier.value_or(Carrier::kNttDocomo);
  if (options.group && carrier != Carrier::kNttDocomo) {
    return Usage("--group is for NTT DoCoMo pagers");
  }
  if (options.mode && carrier != Carrier::kTeleMessage) {
    return Usage("--mode is for Tele Message pagers (--tele)");
  }
  if (options.name) {
    for (const char c : *options.name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        return Usage("--name may not hold line ends or other control characters");
      }
    }
  }
  return 0;
}

// The settings of the file named by --ini (which must exist) or of the
// program's own file (whose absence means the defaults, as for the
// program). ports gets the [Ports] devices. False after the reason.
bool LoadSettings(const Options& options, AppSettings& settings, comm::PortMap& ports,
                  Report& report) {
  const fs::path path = options.ini ? fs::path(*options.ini) : profile::DefaultProfilePath();
  profile::IniDocument doc;
  std::error_code error;
  const bool exists = fs::exists(fs::symlink_status(path, error)) || fs::exists(path, error);
  if (exists || options.ini) {
    const std::optional<std::string> bytes = files::ReadWholeFile(path);
    if (!bytes) {
      const int why = ::access(path.c_str(), R_OK) == 0 ? 0 : errno;
      report.Tell("cannot read " + path.string() +
                  (why ? ": " + std::string(std::strerror(why)) : std::string()));
      return false;
    }
    doc = profile::IniDocument::Parse(*bytes);
  }
  Load(doc, settings);
  ports = comm::PortMap::WithDevices(ReadPortsSection(doc));
  return true;
}

// A pager number goes into the dial command as it is: only what a number
// is made of may be in it, so that nothing from outside can add a command
// of its own (a ";" or a line end would).
bool IsDialable(std::string_view number) {
  if (number.empty()) return false;
  for (const char c : number) {
    if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',' || c == '-')) return false;
  }
  return true;
}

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
                                       Report& report) {
  const std::string wanted = sjis::FromUtf8(name);
  std::vector<const std::string*> exact;
  std::vector<const std::string*> similar;
  for (const std::string& entry : settings.AddressList) {
    const std::string_view entryName = NameOf(SplitPhoneBookEntry(entry).name);
    if (entryName == wanted) exact.push_back(&entry);
    std::string lower(entryName), lowerWanted(wanted);
    for (char& c : lower) c = ToLowerAscii(c);
    for (char& c : lowerWanted) c = ToLowerAscii(c);
    if (lower.find(lowerWanted) != std::string::npos) similar.push_back(&entry);
  }
  if (exact.size() == 1) {
    const PhoneBookFields fields = SplitPhoneBookEntry(*exact[0]);
    const PhoneBookType type = ReadTypeCode(fields.typeCode);
    Recipient recipient;
    recipient.number = std::string(PagerNumberOf(fields.number));
    recipient.carrier = type.carrier;
    // An entry without a group digit keeps the group the form starts with.
    if (type.group) recipient.group = *type.group;
    recipient.mode = type.mode;
    recipient.logName = std::string(fields.name);
    return recipient;
  }
  // Several of that name, or else the names that hold it, or else all.
  const std::vector<const std::string*>& shown = !exact.empty() ? exact : similar;
  std::vector<std::string> candidates;
  for (const std::string* entry : shown) candidates.push_back(*entry);
  if (shown.empty()) candidates = settings.AddressList;
  report.RecipientNotFound(name, exact.size(), exact.empty() && !similar.empty(), candidates);
  return std::nullopt;
}

// Records nothing and always succeeds: the message is checked and its code
// string built before any port is opened.
class NoDialer : public Dialer {
 public:
  std::int16_t Dial(std::string_view, std::string_view, Carrier) override { return 0; }
};

// The encoder's over-limit message, kept for the refusal.
class KeptOverLimit : public OverLimitReporter {
 public:
  void ReportOverLimit(std::string_view message) override { m_message = sjis::ToUtf8(message); }
  const std::string& Message() const { return m_message; }

 private:
  std::string m_message;
};

// The log's problems in the program's words, on standard error.
class ToolLogReporter : public LogReporter {
 public:
  ToolLogReporter(Report& report, std::string path) : m_report(report), m_path(std::move(path)) {}
  void ReportLogProblem(LogProblem problem) override { m_report.LogProblem(m_path, problem); }

 private:
  Report& m_report;
  std::string m_path;
};

int ExitOf(RunEnd end) {
  switch (end) {
    case RunEnd::kSent:
      return kExitSent;
    case RunEnd::kPortHeld:
    case RunEnd::kPortFailed:
    case RunEnd::kLineFailed:
      return kExitPort;
    case RunEnd::kModemFailed:
    case RunEnd::kModemSilent:
      return kExitModem;
    case RunEnd::kInterrupted:
      return kExitInterrupted;
  }
  return kExitPort;
}

int Run(const Options& options) {
  Report report(options.quiet, options.json);
  AppSettings settings;
  comm::PortMap ports;
  if (!LoadSettings(options, settings, ports, report)) {
    report.Outcome("settings", kExitSettings);
    return kExitSettings;
  }

  // The recipient.
  Recipient recipient;
  if (options.to) {
    std::optional<Recipient> found = FindRecipient(settings, *options.to, report);
    if (!found) {
      report.Outcome("not-found", kExitRefused);
      return kExitRefused;
    }
    recipient = *found;
  } else {
    recipient.number = options.positional[0];
    recipient.carrier = options.carrier.value_or(Carrier::kNttDocomo);
    if (options.group) recipient.group = static_cast<NttPagerGroup>(*options.group);
    if (options.mode) recipient.mode = static_cast<TeleDisplayMode>(*options.mode);
    if (options.name) recipient.logName = sjis::FromUtf8(*options.name);
  }
  if (!IsDialable(recipient.number)) {
    report.Tell("'" + recipient.number +
                "' is no pager number: only digits, '*', '#', ',' and '-' are dialled");
    report.Outcome("refused", kExitRefused);
    return kExitRefused;
  }

  // The message, as the message edit would hand it over.
  std::string utf8 = options.positional.back();
  if (utf8 == "-") {
    if (!std::getline(std::cin, utf8)) {
      return Usage("no message on standard input");
    }
    if (!utf8.empty() && utf8.back() == '\r') utf8.pop_back();
  }
  const std::optional<std::vector<Utf8Char>> chars = SplitUtf8(utf8);
  if (!chars) {
    report.Tell("the message is not UTF-8 (byte " + std::to_string(Utf8ErrorAt(utf8) + 1) + ")");
    report.Outcome("refused", kExitRefused);
    return kExitRefused;
  }
  SendContext send;
  send.PagerNumber = recipient.number;
  send.MessageText = sjis::FromUtf8(utf8);
  send.Carrier = recipient.carrier;
  send.Numeric = options.numeric ? 1 : 0;
  send.NttGroup = recipient.group;
  send.TeleMode = recipient.mode;
  report.Send(send, utf8);

  // Refused here as the window refuses it: nothing is opened for it.
  {
    KeptOverLimit overLimit;
    PagerEncoder encoder(settings, send, overLimit);
    NoDialer noDialer;
    send.RejectedChar.clear();
    if (encoder.BuildAndDial(send.PagerNumber, send.MessageText, send.Carrier, send.Numeric,
                             noDialer) < 0) {
      if (!send.RejectedChar.empty()) {
        report.Unsendable(*chars, encoder.RejectedAt(), send);
      } else {
        report.OverLimit(overLimit.Message(), send);
      }
      report.Outcome("refused", kExitRefused);
      return kExitRefused;
    }
  }
  const std::string code = send.CodeString;
  report.Code(code);

  const std::string comName = "COM" + std::to_string(settings.CommPort + 1);
  const std::string device(ports.DeviceFor(comName));
  report.Port(comName, device);
  const std::vector<PlannedStep> plan = SendSchedule::Plan(settings, send.Carrier, code.size());
  report.Plan(plan);
  const fs::path logPath = options.log ? fs::path(*options.log) : fs::path("bell.log");
  if (options.dryRun) {
    report.DryRun(settings, send, logPath.string());
    return kExitSent;
  }

  // The send.
  CatchEndSignals();
  std::int16_t hangUpWait = 0;
  CommLine line(settings, hangUpWait, report, ports);
  KeptOverLimit overLimit;
  RunOptions runOptions;
  runOptions.portWait = std::chrono::seconds(options.waitSeconds);
  runOptions.blind = options.noAnswers;
  runOptions.waitingUpdates = report.ShowsWaiting();
  // While a held port is waited for, only the last reason counts.
  report.HoldLineDetails(options.waitSeconds > 0);
  const RunResult result = RunSend(settings, send, line, hangUpWait, overLimit, runOptions, report);
  line.Close();
  report.HoldLineDetails(false);

  bool logged = false;
  if (result.end == RunEnd::kSent) {
    // The same line as the window's, written at once under the log's lock.
    std::vector<std::string> pending;
    SendLog log(logPath, pending);
    log.Append({RecipientColumn(recipient.number, recipient.logName, settings.LogNameWrite),
                std::string(CarrierColumn(send.Carrier)), send.MessageText, send.CodeString});
    ToolLogReporter logReporter(report, logPath.string());
    logged = log.FlushLog(logReporter) >= 0;
  }
  report.Finish(result, logged, logPath.string(), EndSignalName());
  return ExitOf(result.end);
}

}  // namespace
}  // namespace beepline::tools

int main(int argc, char** argv) {
  using namespace beepline::tools;
  // A reader of the object that went away must not end a send half-way.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  if (const int status = ParseArguments(argc, argv, options); status != 0) {
    return status < 0 ? 0 : status;
  }
  return Run(options);
}
