/*
 * Drives one SNPP session through a complete exchange and checks what it writes after each piece
 * of input. The bytes go in through Receive; whenever a SEND is pending, the loop takes its jobs,
 * answers with Stored and lets the session go on with Continue. Output only grows here, so an
 * offset marks what has been checked, and a flag carried between the checks remembers that a
 * closing reply was seen.
 */
#include "snpp_session_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "gateway/intake.h"
#include "gateway/snpp_session.h"
#include "send/page/page.h"

namespace beepline::fuzz {
namespace {

using gateway::IntakeStatus;

// The settings of a small phone book, read once from a file of their own.
const page::LoadedSettings& Loaded() {
  // The static is filled by a lambda, so the file is written, loaded and removed once per process,
  // not for each input. If it can't be created or written in full, the result stays as
  // default-constructed.
  static const page::LoadedSettings loaded = [] {
    page::LoadedSettings result;
    char path[] = "/tmp/beepline-fuzz-snpp-XXXXXX";
    const int fd = ::mkstemp(path);
    const std::string_view ini =
        "[Ports]\nCOM1=/nonexistent/1\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\n"
        "COM4=/nonexistent/4\n[AddressList]\nAddressSeting=1\n"
        "Address0=Tanaka              0312345678          NTT1 \n"
        "Address1=Suzuki              0398765432          TELE1\n";
    // A short write counts as failure, so a truncated phone book is never loaded.
    if (fd >= 0 && ::write(fd, ini.data(), ini.size()) == static_cast<ssize_t>(ini.size())) {
      std::string problem;
      page::LoadSettings(std::string(path), result, problem);
    }
    if (fd >= 0) ::close(fd);
    ::unlink(path);
    return result;
  }();
  return loaded;
}

gateway::GatewaySettings Settings() {
  gateway::GatewaySettings settings;
  settings.aliases["ops"] = "Suzuki";
  settings.rawNumbers = true;
  // Low limits let short inputs reach them: a line passes its limit at 65 bytes, and a fourth
  // recipient is one too many.
  settings.limits.snppLineMax = 64;
  settings.limits.snppMessageMax = 128;
  settings.limits.snppBadCommands = 10;
  settings.limits.snppFailedLogins = 3;
  settings.limits.maxRecipients = 3;
  return settings;
}

// The reply lines of output from `from` on, checked.
std::string CheckReplies(const std::string& output, std::size_t from, bool& ended) {
  // Any code outside this set fails the check, so a new reply code in the session has to be added
  // here too.
  static const std::set<int> kCodes = {214, 220, 221, 250, 354, 421, 500, 503, 550, 552, 554};
  std::size_t at = from;
  while (at < output.size()) {
    const std::size_t eol = output.find("\r\n", at);
    if (eol == std::string::npos) return "a reply without its line end";
    const std::string_view line(output.data() + at, eol - at);
    // Tested before this line's own code is read, so the 421 or 221 itself passes and only a line
    // after it fails. The caller keeps the flag, which makes this hold across pieces as well.
    if (ended) return "a reply after the session ended: " + std::string(line);
    // Demands three characters and a space, so "250 " is the shortest reply accepted and a
    // continued "250-" is refused. Letters in place of digits make atoi give 0, which is not in
    // the set.
    if (line.size() < 4 || line[3] != ' ') return "a reply that is no code: " + std::string(line);
    const int code = std::atoi(std::string(line.substr(0, 3)).c_str());
    if (!kCodes.count(code)) return "an unknown code: " + std::string(line);
    // The search above splits only at a full CR LF pair, so a lone CR or LF would still be inside
    // the line and is caught here.
    for (const char c : line) {
      if (c == '\r' || c == '\n' || c == '\0') return "a control byte in a reply";
    }
    if (line.size() > 2048) return "a reply longer than any should be";
    if (code == 421 || code == 221) ended = true;
    at = eol + 2;
  }
  return {};
}

}  // namespace

std::string CheckSnppSession(const std::uint8_t* data, std::size_t size) {
  static const gateway::GatewaySettings settings = Settings();
  gateway::Intake intake(settings, Loaded(), nullptr);
  gateway::Metrics metrics;
  gateway::Secrets secrets;
  secrets.SetUser("alice", "$6$fuzz$unreachable");
  // The first byte only chooses whether the peer counts as loopback; the pieces start at the
  // second.
  const bool loopback = size > 0 && (data[0] & 1) != 0;
  gateway::SnppSession session(settings, secrets, intake, metrics,
                               gateway::SnppPeer{"192.0.2.1", loopback});
  session.Start();
  bool ended = false;
  std::size_t checked = 0;
  int sends = 0;
  std::size_t at = size > 0 ? 1 : 0;
  while (at < size) {
    // Each piece is led by a byte giving its size, 1 to 97: a byte of 100 gives 1 + 100 % 97 = 4.
    // The size is cut again once that byte is skipped, so a size byte at the very end feeds an
    // empty piece.
    const std::size_t piece = std::min<std::size_t>(size - at, 1 + data[at] % 97);
    ++at;
    const std::size_t take = std::min(piece, size - at);
    // Read before Receive, because the piece that closes the session may still bring its last
    // reply.
    const bool wasClosing = session.Closing();
    session.Receive(std::string_view(reinterpret_cast<const char*>(data + at), take));
    at += take;
    while (session.StorePending()) {
      std::vector<queue::Job> jobs = session.TakeJobs();
      if (jobs.empty() || jobs.size() > static_cast<std::size_t>(settings.limits.maxRecipients)) {
        return "a SEND with " + std::to_string(jobs.size()) + " jobs";
      }
      for (queue::Job& job : jobs) {
        if (job.number.empty() || job.codeString.empty()) return "a job that was not checked";
        if (!page::IsDialable(job.number)) return "a job to a number no pager has";
        job.id = "20300105-000000-" + std::to_string(sends);
      }
      // The first SEND is stored, the second refused, and so on, so both answers get exercised in
      // one session.
      session.Stored(++sends % 2 ? IntakeStatus::kQueued : IntakeStatus::kStoreFailed, jobs,
                     "full");
      session.Continue();
    }
    if (wasClosing && session.Output().size() != checked) {
      return "output after the session closed";
    }
    if (std::string failure = CheckReplies(session.Output(), checked, ended); !failure.empty()) {
      return failure;
    }
    checked = session.Output().size();
    // Checked both ways: a closing code must close the session, and a session that closes must
    // have sent one.
    if (ended != session.Closing()) return "a 421 or 221 without the session closing, or back";
  }
  return {};
}

}  // namespace beepline::fuzz
