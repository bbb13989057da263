#include "page.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/files/files.h"
#include "platform/profile/private_profile.h"
#include "send/schedule/send_schedule.h"
#include "session/phone_book_entry.h"
#include "session/send_log.h"
#include "session/settings_store.h"
#include "shared/dialer.h"
#include "shared/sjis.h"
#include "shared/text.h"

namespace beepline::tools {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

bool LoadSettings(const std::optional<std::string>& ini, LoadedSettings& loaded, Report& report) {
  const fs::path path = ini ? fs::path(*ini) : profile::DefaultProfilePath();
  std::error_code error;
  const bool exists = fs::exists(fs::symlink_status(path, error)) || fs::exists(path, error);
  loaded.doc = profile::IniDocument();
  if (exists || ini) {
    const std::optional<std::string> bytes = files::ReadWholeFile(path);
    if (!bytes) {
      const int why = ::access(path.c_str(), R_OK) == 0 ? 0 : errno;
      report.Tell("cannot read " + path.string() +
                  (why ? ": " + std::string(std::strerror(why)) : std::string()));
      return false;
    }
    loaded.doc = profile::IniDocument::Parse(*bytes);
  }
  loaded.settings = AppSettings();
  Load(loaded.doc, loaded.settings);
  loaded.ports = comm::PortMap::WithDevices(ReadPortsSection(loaded.doc));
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

bool CheckPage(const AppSettings& settings, SendContext& send, const std::vector<Utf8Char>& chars,
               Report& report) {
  KeptOverLimit overLimit;
  PagerEncoder encoder(settings, send, overLimit);
  NoDialer noDialer;
  send.RejectedChar.clear();
  if (encoder.BuildAndDial(send.PagerNumber, send.MessageText, send.Carrier, send.Numeric,
                           noDialer) >= 0) {
    return true;
  }
  if (!send.RejectedChar.empty()) {
    report.Unsendable(chars, encoder.RejectedAt(), send);
  } else {
    report.OverLimit(overLimit.Message(), send);
  }
  return false;
}

RunResult SendPage(const LoadedSettings& loaded, SendContext& send, const Recipient& recipient,
                   const fs::path& logPath, const RunOptions& options, Report& report,
                   bool& logged) {
  const AppSettings& settings = loaded.settings;
  std::int16_t hangUpWait = 0;
  CommLine line(settings, hangUpWait, report, loaded.ports);
  KeptOverLimit overLimit;
  // While a held port is waited for, only the last reason counts.
  report.HoldLineDetails(options.portWait.count() > 0);
  const RunResult result = RunSend(settings, send, line, hangUpWait, overLimit, options, report);
  line.Close();
  report.HoldLineDetails(false);

  logged = false;
  if (result.end == RunEnd::kSent) {
    // The same line as the window's, written at once under the log's lock.
    std::vector<std::string> pending;
    SendLog log(logPath, pending);
    log.Append({RecipientColumn(recipient.number, recipient.logName, settings.LogNameWrite),
                std::string(CarrierColumn(send.Carrier)), send.MessageText, send.CodeString});
    ToolLogReporter logReporter(report, logPath.string());
    logged = log.FlushLog(logReporter) >= 0;
  }
  return result;
}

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

}  // namespace beepline::tools
