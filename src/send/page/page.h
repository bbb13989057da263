// One page sent without a window, by whatever asks for it (beepline-send,
// the queue's runner, and next the gateway's checks): the settings it is
// read with, its recipient, the check that refuses it before any port is
// opened, and the send itself on the one schedule with its bell.log line.
//
// It prints nothing: what there is to tell goes to a PageObserver, which
// the caller implements in its own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modem/comm_line.h"
#include "modem/dial_pauses.h"
#include "platform/comm/comm_driver.h"
#include "platform/profile/ini_document.h"
#include "send/page/page_run.h"
#include "send/schedule/send_schedule.h"
#include "session/app_settings.h"
#include "session/send_log.h"
#include "shared/send_context.h"

namespace beepline::page {

// The settings of BEEPLINE.INI, the devices of its [Ports] and the whole
// document (for the sections the window itself does not read: [Queue]).
struct LoadedSettings {
  AppSettings settings;
  comm::PortMap ports;
  profile::IniDocument doc;
};

// The settings of ini (which must exist) or of the program's own file (whose
// absence means the defaults, as for the window). The file is only read.
// False with the reason in problem.
bool LoadSettings(const std::optional<std::string>& ini, LoadedSettings& loaded,
                  std::string& problem);

// Whether number holds only what a pager number is made of.
bool IsDialable(std::string_view number);

// The longest pager number a page may have, in characters: far more than any
// number with its pauses needs, and a bound on the dial command a peer's
// number can make.
inline constexpr std::size_t kMaxNumberLength = 32;

// Where a page goes and how the log names it.
struct Recipient {
  std::string number;
  Carrier carrier = Carrier::kNttDocomo;
  NttPagerGroup group = NttPagerGroup::kBusiness;
  TeleDisplayMode mode = TeleDisplayMode::kNormal;
  std::optional<std::string> logName;  // CP932, the 20-byte field of a picked entry
};

// What a look-up in the phone book found: the one entry of that exact name,
// or the entries that may have been meant.
struct RecipientLookup {
  std::optional<Recipient> found;
  std::size_t exactMatches = 0;
  bool similar = false;                 // candidates are the names that hold it
  std::vector<std::string> candidates;  // the entries; the whole book when none is near
};
// name is CP932, compared byte for byte (ASCII letters in either case for
// the near ones).
RecipientLookup FindRecipient(const AppSettings& settings, std::string_view name);

// A name as a user types it: the entry of exactly that name or, when no
// entry has it, of the name as the window converts typed text (ﾀﾅｶ for
// タナカ). A full-width name that is an entry of its own is found as it is.
RecipientLookup FindTypedRecipient(const AppSettings& settings, std::string_view name);

// The entry whose pager number is number (byte for byte, as the phone book
// holds it): found when exactly one entry has it; the entries that have it
// are the candidates otherwise.
RecipientLookup FindNumberRecipient(const AppSettings& settings, std::string_view number);

// One page: its recipient, its message (CP932) and the window's "数字" box.
struct Page {
  Recipient to;
  std::string message;
  std::int16_t numeric = 0;
};

// Where a page's number comes from: typed (an argument, a peer's request)
// or from a phone book entry, which holds it as it was typed into the book.
enum class NumberFrom { kTyped, kPhoneBook };

// What ConvertPage changed.
struct PageConversion {
  bool number = false;   // the number changed
  bool message = false;  // the message changed

  bool Any() const { return number || message; }
};

// Converts a page given from outside as the window's composer converts what
// is typed or pasted into its edits (encoding/input_conversion.h): the
// message with the fixed texts of its carrier and group kept, a typed number
// with none. A number from the phone book is used as it is, as the window
// uses a picked one; a recipient's name is never converted, since the phone
// book keeps names as they were typed. Anything still unsendable afterwards
// is refused by CheckPage as before.
PageConversion ConvertPage(const AppSettings& settings, Page& page, NumberFrom numberFrom);

enum class Refusal {
  kNone,
  kNotDialable,    // the number holds more than a pager number is made of
  kNumberTooLong,  // the number is longer than kMaxNumberLength
  kUnsendable,     // a character has no code (see rejectedAt)
  kOverLimit,      // too many characters for the carrier
};

// A page checked as the window's counter checks it, before any port is
// opened: the send's context with its code string, or why it is refused.
struct PageCheck {
  SendContext send;
  Refusal refusal = Refusal::kNone;
  std::size_t rejectedAt = 0;    // kUnsendable: the byte of send.MessageText
  std::string overLimitMessage;  // kOverLimit: the encoder's message, CP932

  bool Refused() const { return refusal != Refusal::kNone; }
};

PageCheck CheckPage(const AppSettings& settings, const Page& page);

// Where and when a checked page would go: the port the settings name and
// the moments of the schedule's steps.
struct PagePlan {
  std::string comName;  // "COM1".."COM4"
  std::string device;   // what [Ports] maps it to
  std::vector<PlannedStep> steps;
  std::string prefixCommand;  // ExtCommand, CP932
  DialPauses pauses;          // of the dial command
  int alertSeconds = 0;       // the carrier's alert wait
};
PagePlan PlanPage(const LoadedSettings& loaded, const PageCheck& check);

// How a send of a page went.
struct PageResult {
  PageCheck check;
  RunResult run;  // end kPortFailed and nothing else when the check refused it
  bool logged = false;
  std::filesystem::path logPath;
  int endSignal = 0;  // the end signal that interrupted it, or 0
};

// What a send tells as it goes. Every call comes from the thread that sends.
class PageObserver : public RunObserver, public LineReporter {
 public:
  // The check: refused, or the code string is known (check.send).
  virtual void Checked(const PageCheck& check) { (void)check; }
  // The port and the moments of the steps, before the port is opened.
  virtual void Planned(const PagePlan& plan) { (void)plan; }
  // The page went out, but its line could not be appended to the log.
  virtual void LogFailed(const std::filesystem::path& path, LogProblem problem) {
    (void)path;
    (void)problem;
  }
  // The end of the send, refused ones included.
  virtual void Finished(const PageResult& result) { (void)result; }

  // LineReporter: the line's problems and details, which the caller shows
  // or not.
  void ReportLineProblem(LineProblem) override {}
  void ReportLineDetail(const std::string&) override {}
};

// The one road of a page: checks it, opens the port of loaded, runs the
// schedule and, when the page went out, appends the window's bell.log line
// at logPath at once under the log's lock. The end signals must be caught
// (CatchEndSignals).
PageResult SendPage(const LoadedSettings& loaded, const Page& page,
                    const std::filesystem::path& logPath, const RunOptions& options,
                    PageObserver& observer);

// Whether the run wrote the dial command: after it the call may have
// reached the centre.
bool Dialled(const RunResult& result);

}  // namespace beepline::page
