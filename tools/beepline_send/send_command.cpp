#include "tools/beepline_send/send_command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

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
    const page::RecipientLookup lookup = page::FindRecipient(settings, sjis::FromUtf8(*options.to));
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
  report.Page(page, utf8);
  if (options.task == Task::kQueue || options.dryRun)
    return CheckOnly(options, loaded, page, report);
  return SendNow(options, loaded, page, report);
}

}  // namespace beepline::tools
