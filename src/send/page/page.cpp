/*
 * Takes a page from settings and phone book look-up to a finished send with its log line. A caller
 * loads the settings, finds a recipient, converts the typed text and calls SendPage, which checks
 * the page, tells the plan, runs the schedule and logs. CheckPage runs the real encoder against a
 * dialer that does nothing, so a page is refused before the port is touched. Its PageCheck then
 * feeds the plan, the run and the log line. Failures come back in the result structs and through
 * the observer.
 */
#include "send/page/page.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "encoding/encoder.h"
#include "encoding/input_conversion.h"
#include "platform/files/files.h"
#include "platform/profile/private_profile.h"
#include "send/page/end_signals.h"
#include "session/phone_book_entry.h"
#include "session/settings_store.h"
#include "shared/dialer.h"
#include "shared/text.h"

namespace beepline::page {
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
  void ReportOverLimit(std::string_view message) override { m_message = message; }
  const std::string& Message() const { return m_message; }

 private:
  std::string m_message;
};

// The log's problems, handed to the observer with the log's path.
class LogObserver : public LogReporter {
 public:
  LogObserver(PageObserver& observer, fs::path path)
      : m_observer(observer), m_path(std::move(path)) {}
  void ReportLogProblem(LogProblem problem) override { m_observer.LogFailed(m_path, problem); }

 private:
  PageObserver& m_observer;
  fs::path m_path;
};

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLowerAscii(c);
  return lower;
}

// Splits a phone book entry into its fields and reads carrier, group and mode from the type code.
// The number passes through PagerNumberOf, the same reduction FindNumberRecipient compares with.
Recipient RecipientOf(const std::string& entry) {
  const PhoneBookFields fields = SplitPhoneBookEntry(entry);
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

bool StepRan(const RunResult& result, SendStep step) {
  for (const StepTiming& timing : result.steps) {
    if (timing.step == step) return true;
  }
  return false;
}

// Appends the window's line for a page that went out; false when the log
// could not take it.
bool LogSentPage(const AppSettings& settings, const PageCheck& check, const Recipient& to,
                 const fs::path& logPath, PageObserver& observer) {
  // Starts empty, so the flush below concerns this one entry and its result tells about this page
  // alone.
  std::vector<std::string> pending;
  SendLog log(logPath, pending);
  log.Append({RecipientColumn(to.number, to.logName, settings.LogNameWrite),
              std::string(CarrierColumn(check.send.Carrier)), check.send.MessageText,
              check.send.CodeString});
  LogObserver logObserver(observer, logPath);
  // A negative result means the line was not written; the reason has gone to the observer through
  // logObserver.
  return log.FlushLog(logObserver) >= 0;
}

}  // namespace

bool LoadSettings(const std::optional<std::string>& ini, LoadedSettings& loaded,
                  std::string& problem) {
  const fs::path path = ini ? fs::path(*ini) : profile::DefaultProfilePath();
  std::error_code error;
  // symlink_status counts a dangling link as existing. Such a file then fails to be read and is
  // reported, instead of being passed over in favour of the defaults.
  const bool exists = fs::exists(fs::symlink_status(path, error)) || fs::exists(path, error);
  loaded.doc = profile::IniDocument();
  // A file named by the caller is read even when it is missing, so that its absence becomes a
  // problem. Only the default path may be absent, which leaves an empty document.
  if (exists || ini) {
    const std::optional<std::string> bytes = files::ReadWholeFile(path);
    if (!bytes) {
      // ReadWholeFile gives no reason, so access is asked for one. When access succeeds the cause
      // is unknown and the message ends after the path.
      const int why = ::access(path.c_str(), R_OK) == 0 ? 0 : errno;
      problem = "cannot read " + path.string() +
                (why ? ": " + std::string(std::strerror(why)) : std::string());
      return false;
    }
    loaded.doc = profile::IniDocument::Parse(*bytes);
  }
  // Reset before loading, so values from an earlier load cannot survive. On the failed read above,
  // settings and ports keep what they held while doc is already empty.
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
    // "03-1234,5#" passes; "123;4" and "12 34" do not.
    if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',' || c == '-')) return false;
  }
  return true;
}

RecipientLookup FindRecipient(const AppSettings& settings, std::string_view name) {
  RecipientLookup lookup;
  std::vector<const std::string*> exact;
  std::vector<const std::string*> similar;
  const std::string lowerName = LowerAscii(name);
  for (const std::string& entry : settings.AddressList) {
    const std::string_view entryName = NameOf(SplitPhoneBookEntry(entry).name);
    if (entryName == name) exact.push_back(&entry);
    // An empty name is found in every entry, so the whole book then counts as similar. An exact
    // match lands in this list too, which is why exact is looked at first below.
    if (LowerAscii(entryName).find(lowerName) != std::string::npos) similar.push_back(&entry);
  }
  lookup.exactMatches = exact.size();
  // Only a single exact match settles the recipient. Two entries of the same name give
  // exactMatches 2, no found, and both entries as candidates for the caller to choose from.
  if (exact.size() == 1) {
    lookup.found = RecipientOf(*exact[0]);
    return lookup;
  }
  // Several of that name, or else the names that hold it, or else all.
  lookup.similar = exact.empty() && !similar.empty();
  const std::vector<const std::string*>& shown = !exact.empty() ? exact : similar;
  for (const std::string* entry : shown) lookup.candidates.push_back(*entry);
  // Here similar stays false, which tells the caller that these candidates are the whole book and
  // not near names.
  if (shown.empty()) lookup.candidates = settings.AddressList;
  return lookup;
}

RecipientLookup FindNumberRecipient(const AppSettings& settings, std::string_view number) {
  RecipientLookup lookup;
  for (const std::string& entry : settings.AddressList) {
    // An empty number matches nothing, so entries without a number are not picked by accident.
    if (number.empty() || PagerNumberOf(SplitPhoneBookEntry(entry).number) != number) continue;
    ++lookup.exactMatches;
    lookup.candidates.push_back(entry);
  }
  // Unlike in FindRecipient, candidates also holds the entry when it is the one found.
  if (lookup.exactMatches == 1) lookup.found = RecipientOf(lookup.candidates.front());
  return lookup;
}

PageConversion ConvertPage(const AppSettings& settings, Page& page, NumberFrom numberFrom) {
  PageConversion conversion;
  if (numberFrom == NumberFrom::kTyped) {
    std::string number = ConvertInput(page.to.number);
    conversion.number = number != page.to.number;
    page.to.number = std::move(number);
  }
  // The kept texts depend on carrier and group, so page.to must hold its final values before the
  // conversion.
  const std::vector<std::string_view> kept =
      KeptFixedTexts(settings, page.to.carrier, page.to.group);
  std::string message = ConvertInput(page.message, kept);
  conversion.message = message != page.message;
  page.message = std::move(message);
  return conversion;
}

RecipientLookup FindTypedRecipient(const AppSettings& settings, std::string_view name) {
  RecipientLookup asTyped = FindRecipient(settings, name);
  // Several exact matches stop here as well: the doubt is about which entry is meant, and
  // converting the name would not settle it.
  if (asTyped.exactMatches > 0) return asTyped;
  bool changed = false;
  const std::string converted = ConvertInput(name, &changed);
  if (!changed) return asTyped;
  RecipientLookup asConverted = FindRecipient(settings, converted);
  // When the converted name finds nothing either, the look-up of the name as typed is returned,
  // with its candidates.
  return asConverted.exactMatches > 0 ? asConverted : asTyped;
}

PageCheck CheckPage(const AppSettings& settings, const Page& page) {
  PageCheck check;
  check.send.PagerNumber = page.to.number;
  check.send.MessageText = page.message;
  check.send.Carrier = page.to.carrier;
  check.send.Numeric = page.numeric;
  check.send.NttGroup = page.to.group;
  check.send.TeleMode = page.to.mode;
  // Both number checks come before the encoder, so a bad number is reported even if the message is
  // unsendable too.
  if (!IsDialable(page.to.number)) {
    check.refusal = Refusal::kNotDialable;
    return check;
  }
  // 32 characters still pass, 33 are refused.
  if (page.to.number.size() > kMaxNumberLength) {
    check.refusal = Refusal::kNumberTooLong;
    return check;
  }
  KeptOverLimit overLimit;
  PagerEncoder encoder(settings, check.send, overLimit);
  NoDialer noDialer;
  // Must be empty before encoding: afterwards a character in it is what tells an unsendable
  // message from one over the limit.
  check.send.RejectedChar.clear();
  if (encoder.BuildAndDial(check.send.PagerNumber, check.send.MessageText, check.send.Carrier,
                           check.send.Numeric, noDialer) >= 0) {
    return check;
  }
  if (!check.send.RejectedChar.empty()) {
    check.refusal = Refusal::kUnsendable;
    check.rejectedAt = encoder.RejectedAt();
  } else {
    check.refusal = Refusal::kOverLimit;
    check.overLimitMessage = overLimit.Message();
  }
  return check;
}

PagePlan PlanPage(const LoadedSettings& loaded, const PageCheck& check) {
  PagePlan plan;
  // CommPort counts from 0, so 0 names COM1 and 3 names COM4.
  plan.comName = "COM" + std::to_string(loaded.settings.CommPort + 1);
  plan.device = std::string(loaded.ports.DeviceFor(plan.comName));
  // The step moments depend on the length of the code string, so check has to come from a
  // CheckPage that did not refuse.
  plan.steps =
      SendSchedule::Plan(loaded.settings, check.send.Carrier, check.send.CodeString.size());
  plan.prefixCommand = loaded.settings.ExtCommand;
  plan.pauses = DialPausesOf(loaded.settings, check.send.PagerNumber);
  plan.alertSeconds = AlertSecondsOf(loaded.settings, check.send.Carrier);
  return plan;
}

PageResult SendPage(const LoadedSettings& loaded, const Page& page, const fs::path& logPath,
                    const RunOptions& options, PageObserver& observer) {
  const AppSettings& settings = loaded.settings;
  PageResult result;
  result.logPath = logPath;
  result.check = CheckPage(settings, page);
  observer.Checked(result.check);
  if (result.check.Refused()) {
    observer.Finished(result);
    return result;
  }
  observer.Planned(PlanPage(loaded, result.check));

  // Shared by reference between the line and the run, and declared first so that it outlives the
  // line.
  std::int16_t hangUpWait = 0;
  CommLine line(settings, hangUpWait, observer, loaded.ports);
  KeptOverLimit overLimit;
  // The run gets its own copy. The check handed to the observer and to the log line stays as
  // CheckPage left it.
  SendContext send = result.check.send;
  result.run = RunSend(settings, send, line, hangUpWait, overLimit, options, observer);
  // Closed before logging, so the port is not held while the log is being written.
  line.Close();
  result.endSignal = EndSignal();
  // A possibly sent page gets no log line. logged is therefore false both for a page not known to
  // have gone out and for one whose line could not be written; run.end tells them apart.
  if (result.run.end == RunEnd::kSent) {
    result.logged = LogSentPage(settings, result.check, page.to, logPath, observer);
  }
  observer.Finished(result);
  return result;
}

// A step is listed once it has run and is taken out again when a modem failure kept its line back,
// so a listed dial step means the command was tried.
bool Dialled(const RunResult& result) { return StepRan(result, SendStep::kDial); }

}  // namespace beepline::page
