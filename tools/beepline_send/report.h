// What beepline-send tells: the status on standard error (one line updated
// in place on a terminal, one line per stage otherwise, nothing with
// --quiet), the refusals and problems, and with --json one object at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modem/comm_line.h"
#include "send/page/page.h"
#include "send/schedule/send_schedule.h"
#include "session/app_settings.h"
#include "session/send_log.h"
#include "shared/send_context.h"

namespace beepline::tools {

class Report : public page::PageObserver {
 public:
  Report(bool quiet, bool json);

  // A line "beepline-send: text" on standard error (not with --quiet): a
  // problem, a refusal, the last word of a send.
  void Tell(const std::string& text);
  // The same whatever --quiet says.
  void TellAlways(const std::string& text);

  // The page to be sent, with its message as the user reads it (UTF-8) and
  // its number when it was converted from what was given, for the status
  // and the object.
  void Page(const page::Page& page, std::string utf8Message,
            std::optional<std::string> utf8Number = std::nullopt);

  // The queued job the send is for: the object names it as "job".
  void SetJob(std::string id) { m_job = std::move(id); }

  // No phone book entry is named name (UTF-8), or several are.
  void RecipientNotFound(const std::string& name, const page::RecipientLookup& lookup);

  // --dry-run: the code string, the port and the schedule on standard output.
  void DryRun(const AppSettings& settings, const SendContext& send, const std::string& logPath);

  // An early end, before any send: the object (with --json) says outcome.
  void Outcome(std::string outcome, int exitStatus);

  // Whether the waiting status is updated in place (a terminal).
  bool ShowsWaiting() const { return m_terminal; }
  // While true, the line's details are kept, not shown; the last one kept is
  // shown when it turns false without the port having been opened.
  void HoldLineDetails(bool hold);

  // PageObserver: the refusals with the reasons the window gives, the port
  // and the schedule, the log's problems and the end of a send (the last
  // status line and the object).
  void Checked(const page::PageCheck& check) override;
  void Planned(const page::PagePlan& plan) override;
  void LogFailed(const std::filesystem::path& path, LogProblem problem) override;
  void Finished(const page::PageResult& result) override;

  // RunObserver
  void Opened() override;
  void ResetAnswered(bool talks) override;
  void StepRan(SendStep step) override;
  void Waiting(std::optional<SendStep> next, page::Clock::duration left) override;

  // LineReporter: the details become the tool's lines.
  void ReportLineProblem(LineProblem) override {}
  void ReportLineDetail(const std::string& text) override;

 private:
  // A stage line: printed as it is, or in place of the status on a terminal.
  void Stage(const std::string& text);
  void ClearStatus();
  void Unsendable(std::size_t rejectedAt);
  void OverLimit(const std::string& message);
  void Finish(const page::RunResult& run, bool logged, const std::string& logPath, int endSignal);
  // The line that ends a send's status; empty when the line has said why.
  std::string LastWord(const page::RunResult& run, bool logged, const std::string& logPath,
                       int endSignal) const;
  void PrintJson(const std::string& outcome, int exitStatus, const page::RunResult* run,
                 bool logged, const std::string& logPath);

  bool m_quiet;
  bool m_json;
  bool m_terminal;
  bool m_statusShown = false;
  bool m_holding = false;
  bool m_opened = false;
  std::string m_held;
  std::string m_stage = "resetting the modem";
  SendContext m_send;
  std::string m_message;                // UTF-8
  std::optional<std::string> m_number;  // UTF-8, when the number was converted
  std::string m_code;
  page::PagePlan m_plan;
  std::string m_reason;  // of a refusal, for the object
  std::string m_job;     // the queued job's id, when the runner sends it
};

}  // namespace beepline::tools
