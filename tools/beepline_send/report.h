// What beepline-send tells: the status on standard error (one line updated
// in place on a terminal, one line per stage otherwise, nothing with
// --quiet), the refusals and problems, and with --json one object at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modem/comm_line.h"
#include "send/schedule/send_schedule.h"
#include "send_run.h"
#include "session/app_settings.h"
#include "session/send_log.h"
#include "shared/send_context.h"

namespace beepline::tools {

// One character of a UTF-8 text: where it is and what it is.
struct Utf8Char {
  std::size_t offset;
  std::size_t length;
  char32_t code;
};
// The characters of text, or nullopt when it is not UTF-8.
std::optional<std::vector<Utf8Char>> SplitUtf8(std::string_view text);
// The offset of the first byte where text stops being UTF-8.
std::size_t Utf8ErrorAt(std::string_view text);

class Report : public RunObserver, public LineReporter {
 public:
  Report(bool quiet, bool json);

  // A line "beepline-send: text" on standard error (not with --quiet): a
  // problem, a refusal, the last word of a send.
  void Tell(const std::string& text);

  // What the send is, as it becomes known, for the status and the object.
  void Send(const SendContext& send, std::string utf8Message);
  void Code(std::string code) { m_code = std::move(code); }
  void Port(std::string comName, std::string device);
  void Plan(std::vector<PlannedStep> plan) { m_plan = std::move(plan); }

  // The refusals, with the reasons the window gives.
  // candidates are the entries of that name (several), or those whose names
  // hold it (similar), or else the whole phone book.
  void RecipientNotFound(const std::string& name, std::size_t exactMatches, bool similar,
                         const std::vector<std::string>& candidates);
  void Unsendable(const std::vector<Utf8Char>& chars, std::size_t rejectedAt,
                  const SendContext& send);
  void OverLimit(const std::string& message, const SendContext& send);
  void LogProblem(const std::string& path, beepline::LogProblem problem);

  // --dry-run: the code string, the port and the schedule on standard output.
  void DryRun(const AppSettings& settings, const SendContext& send, const std::string& logPath);

  // An early end, before any send: the object (with --json) says outcome.
  void Outcome(std::string outcome, int exitStatus);

  // The end of a send: the last status line and the object.
  void Finish(const RunResult& result, bool logged, const std::string& logPath,
              const std::string& signalName);

  // Whether the waiting status is updated in place (a terminal).
  bool ShowsWaiting() const { return m_terminal; }
  // While true, the line's details are kept, not shown; the last one kept is
  // shown when it turns false without the port having been opened.
  void HoldLineDetails(bool hold);

  // RunObserver
  void Opened() override;
  void ResetAnswered(bool talks) override;
  void StepRan(SendStep step) override;
  void Waiting(std::optional<SendStep> next, Clock::duration left) override;

  // LineReporter: the details become the tool's lines.
  void ReportLineProblem(LineProblem) override {}
  void ReportLineDetail(const std::string& text) override;

 private:
  // A stage line: printed as it is, or in place of the status on a terminal.
  void Stage(const std::string& text);
  void ClearStatus();
  void PrintJson(const std::string& outcome, int exitStatus, const RunResult* result, bool logged,
                 const std::string& logPath);

  bool m_quiet;
  bool m_json;
  bool m_terminal;
  bool m_statusShown = false;
  bool m_holding = false;
  bool m_opened = false;
  std::string m_held;
  std::string m_stage = "resetting the modem";
  SendContext m_send;
  std::string m_message;  // UTF-8
  std::string m_code;
  std::string m_comName;
  std::string m_device;
  std::vector<PlannedStep> m_plan;
  std::string m_reason;  // of a refusal, for the object
};

}  // namespace beepline::tools
