#include "tools/beepline_send/send_command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "send/page/end_signals.h"
#include "send/page/page.h"
#include "shared/sjis.h"
#include "shared/utf8.h"
#include "tools/beepline_send/exit_status.h"
#include "tools/beepline_send/queue_commands.h"
#include "tools/beepline_send/report.h"

namespace beepline::tools {
namespace {

namespace fs = std::filesystem;

// The recipient: the phone book entry of --to, or NUMBER with the options.
std::optional<page::Recipient> RecipientOf(const Options& options, const AppSettings& settings,
                                           Report& report) {
  if (options.to) {
    const page::RecipientLookup lookup =
        page::FindTypedRecipient(settings, sjis::FromUtf8(*options.to));
    if (!lookup.found) report.RecipientNotFound(*options.to, lookup);
    return lookup.found;
  }
  page::Recipient recipient;
  recipient.number = options.positional[0];
  recipient.carrier = options.carrier.value_or(Carrier::kNttDocomo);
  if (options.group) recipient.group = static_cast<NttPagerGroup>(*options.group);
  if (options.mode) recipient.mode = static_cast<TeleDisplayMode>(*options.mode);
  if (options.name) recipient.logName = sjis::FromUtf8(*options.name);
  return recipient;
}

// MESSAGE, or the line of standard input for "-": 0 with it in utf8, else
// the exit status after the reason.
int ReadMessage(const Options& options, Report& report, std::string& utf8) {
  utf8 = options.positional.back();
  if (utf8 == "-") {
    if (!std::getline(std::cin, utf8)) {
      std::fprintf(stderr,
                   "beepline-send: no message on standard input\n"
                   "Try 'beepline-send --help'.\n");
      return kExitUsage;
    }
    if (!utf8.empty() && utf8.back() == '\r') utf8.pop_back();
  }
  if (!SplitUtf8(utf8)) {
    report.Tell("the message is not UTF-8 (byte " + std::to_string(Utf8ErrorAt(utf8) + 1) + ")");
    report.Outcome("refused", kExitRefused);
    return kExitRefused;
  }
  return 0;
}

// A converted text as the user reads it: its CP932 in UTF-8, each "〓"
// given back as the character of given that it stands for. The conversion
// neither makes nor drops a "〓", so the n-th one of converted is the n-th
// character of given that CP932 cannot hold (or a "〓" itself).
std::string ShownConverted(std::string_view given, std::string_view converted) {
  std::vector<std::string_view> unheld;
  for (const Utf8Char& c : SplitUtf8(given).value_or(std::vector<Utf8Char>{})) {
    const std::string_view character = given.substr(c.offset, c.length);
    if (sjis::FromUtf8(character) == sjis::kGeta) unheld.push_back(character);
  }
  std::string shown;
  std::size_t next = 0;
  for (std::size_t i = 0; i < converted.size();) {
    const std::size_t end = sjis::NextCharacter(converted, i);
    const std::string_view character = converted.substr(i, end - i);
    if (character == sjis::kGeta && next < unheld.size()) {
      shown += unheld[next++];
    } else {
      shown += sjis::ToUtf8(character);
    }
    i = end;
  }
  return shown;
}

// The page as the user sees it after the conversion: MESSAGE in UTF-8, and
// NUMBER when it was converted.
struct ShownPage {
  std::string message;
  std::optional<std::string> number;
};

// A typed NUMBER and MESSAGE converted as the window converts what is typed
// into its edits, the change said in one line.
ShownPage ConvertTypedText(const Options& options, const AppSettings& settings, page::Page& page,
                           std::string utf8Message, Report& report) {
  ShownPage shown{std::move(utf8Message), std::nullopt};
  const std::string givenNumber = page.to.number;
  // A number of bytes that are no UTF-8 is left as it came: it is no pager
  // number, and is refused as it was given.
  const bool typedNumber = !options.to && SplitUtf8(givenNumber).has_value();
  page::Page converted = page;
  if (typedNumber) converted.to.number = sjis::FromUtf8(givenNumber);
  const page::PageConversion conversion = page::ConvertPage(
      settings, converted, typedNumber ? page::NumberFrom::kTyped : page::NumberFrom::kPhoneBook);
  if (!conversion.Any()) return shown;

  std::vector<std::string> changes;
  if (conversion.number) {
    page.to.number = converted.to.number;
    shown.number = ShownConverted(givenNumber, page.to.number);
    changes.push_back("\"" + givenNumber + "\" -> \"" + *shown.number + "\"");
  }
  if (conversion.message) {
    page.message = converted.message;
    std::string message = ShownConverted(shown.message, page.message);
    changes.push_back("\"" + shown.message + "\" -> \"" + message + "\"");
    shown.message = std::move(message);
  }
  const std::string what = conversion.number && conversion.message
                               ? "the number and the message were"
                           : conversion.number ? "the number was"
                                               : "the message was";
  std::string line = what + " converted as the window converts typed text: ";
  for (std::size_t i = 0; i < changes.size(); ++i) line += (i ? ", " : "") + changes[i];
  report.Tell(line);
  return shown;
}

fs::path LogPathOf(const Options& options) {
  return options.log ? fs::path(*options.log) : fs::path("bell.log");
}

// --queue and --dry-run: the page is checked, and stored or shown.
int CheckOnly(const Options& options, const page::LoadedSettings& loaded, const page::Page& page,
              Report& report) {
  const page::PageCheck check = page::CheckPage(loaded.settings, page);
  report.Checked(check);
  if (check.Refused()) {
    report.Outcome("refused", kExitRefused);
    return kExitRefused;
  }
  if (options.task == Task::kQueue) return QueuePage(options, loaded, page.to, check, report);
  report.Planned(page::PlanPage(loaded, check));
  report.DryRun(loaded.settings, check.send, LogPathOf(options).string());
  return kExitSent;
}

// The page, sent now.
int SendNow(const Options& options, const page::LoadedSettings& loaded, const page::Page& page,
            Report& report) {
  page::CatchEndSignals();
  page::RunOptions runOptions;
  runOptions.portWait = std::chrono::seconds(options.waitSeconds.value_or(0));
  runOptions.blind = options.noAnswers;
  runOptions.waitingUpdates = report.ShowsWaiting();
  // While a held port is waited for, only the last reason counts.
  report.HoldLineDetails(runOptions.portWait.count() > 0);
  const page::PageResult result =
      page::SendPage(loaded, page, LogPathOf(options), runOptions, report);
  report.HoldLineDetails(false);
  return ExitOf(result);
}

}  // namespace

int SendCommand(const Options& options) {
  Report report(options.quiet, options.json);
  page::LoadedSettings loaded;
  std::string problem;
  if (!page::LoadSettings(options.ini, loaded, problem)) {
    report.Tell(problem);
    report.Outcome("settings", kExitSettings);
    return kExitSettings;
  }
  const std::optional<page::Recipient> recipient = RecipientOf(options, loaded.settings, report);
  if (!recipient) {
    report.Outcome("not-found", kExitRefused);
    return kExitRefused;
  }
  std::string utf8;
  if (const int status = ReadMessage(options, report, utf8); status != 0) return status;
  page::Page page;
  page.to = *recipient;
  page.message = sjis::FromUtf8(utf8);
  page.numeric = options.numeric ? 1 : 0;
  ShownPage shown = ConvertTypedText(options, loaded.settings, page, std::move(utf8), report);
  report.Page(page, std::move(shown.message), std::move(shown.number));
  if (options.task == Task::kQueue || options.dryRun)
    return CheckOnly(options, loaded, page, report);
  return SendNow(options, loaded, page, report);
}

}  // namespace beepline::tools
