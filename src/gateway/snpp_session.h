// One SNPP session (RFC 1861, levels 1 and 2) without its socket: bytes in,
// replies out, and the jobs of a SEND handed to whoever stores them. The
// server (snpp_server.h) moves the bytes; the fuzz target and the tests
// drive a session directly.
//
// A transaction is the PAGE, MESS or DATA, HOLD, LEVE, CALL and SUBJ since
// the last RESE or SEND. Nothing of it outlives RESE or SEND, nor the
// session: jobs reach the store only after SEND, all of them or none.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/access.h"
#include "gateway/intake.h"
#include "gateway/metrics.h"
#include "gateway/settings.h"
#include "queue/job.h"

namespace beepline::gateway {

struct SnppPeer {
  std::string address;  // "127.0.0.1"
  bool loopback = true;
};

// The expiry of a page of service level 0 to 11, in minutes.
int ServiceLevelMinutes(int level);

// A HOLD argument, "YYMMDDHHMMSS" (or "YYMMDDHHMM") with an optional GMT
// offset ("+0900", "-0530", "+9", "+09:00") after a blank: the moment it
// names; without an offset, in local time. nullopt when it names none.
std::optional<queue::TimeMs> ParseHoldTime(std::string_view argument);

class SnppSession {
 public:
  SnppSession(const GatewaySettings& settings, const Secrets& secrets, Intake& intake,
              Metrics& metrics, SnppPeer peer);

  // Puts the greeting into the output.
  void Start();
  // Takes what the peer sent and answers its whole lines, until a SEND
  // waits for the store (StorePending) or the session closes; the rest is
  // kept for later.
  void Receive(std::string_view bytes);
  // Answers the lines kept while the store was waited for.
  void Continue() { Process(); }

  // A SEND's jobs, ready for Intake::Submit; the session waits for Stored.
  bool StorePending() const { return m_storing && !m_jobs.empty() && !m_jobsTaken; }
  bool Storing() const { return m_storing; }
  std::vector<queue::Job> TakeJobs();
  // What the store made of them: the SEND's reply.
  void Stored(IntakeStatus status, const std::vector<queue::Job>& jobs, const std::string& reason);

  // 421 and close: the server stops, or the peer was silent too long.
  void Shutdown(std::string_view why);

  std::string& Output() { return m_out; }
  // Close once the output is written.
  bool Closing() const { return m_closing; }
  // Whole lines taken so far (the idle timer restarts at each).
  std::size_t LinesSeen() const { return m_lines; }
  const SnppPeer& Peer() const { return m_peer; }
  // The transaction's message so far (MESS, or DATA once ended).
  const std::optional<std::string>& Message() const { return m_message; }

 private:
  void Process();
  void Line(std::string_view line);
  void Command(std::string_view line);
  void DataLine(std::string_view line);
  void Reply(int code, std::string_view text, std::string_view line = {});
  void Bad(int code, std::string_view text, std::string_view line);
  bool MayPage(std::string_view line);
  bool TextOk(std::string_view text, std::string_view what, std::string_view line);
  void SetMessage(std::string text, std::string_view line);
  void Send(std::string_view line);
  void Login(std::string_view argument, std::string_view line);
  void Help();
  void ResetTransaction();

  const GatewaySettings& m_settings;
  const Secrets& m_secrets;
  Intake& m_intake;
  Metrics& m_metrics;
  SnppPeer m_peer;

  std::string m_in;
  std::string m_out;
  bool m_discarding = false;  // the rest of a line over the limit
  bool m_closing = false;
  std::size_t m_lines = 0;
  int m_badCommands = 0;
  int m_failedLogins = 0;
  std::optional<std::string> m_user;

  // The transaction.
  std::vector<std::string> m_pagers;
  std::optional<std::string> m_message;
  std::optional<queue::TimeMs> m_hold;
  std::optional<int> m_level;
  std::string m_caller, m_subject;
  bool m_inData = false;
  bool m_dataTooLong = false;
  std::string m_data;
  bool m_storing = false;
  bool m_jobsTaken = false;
  std::vector<queue::Job> m_jobs;
};

}  // namespace beepline::gateway
