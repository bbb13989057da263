#include "tools/beepline_pager/pager_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "shared/sjis.h"

namespace beepline::pager {

PagerLine::PagerLine(PtyPort& port, HayesModem::Timing modemTiming,
                     PagingCentre::Timing centreTiming, CarrierRules rules, AppSettings settings,
                     HayesModem::Answers answers)
    : m_port(port),
      m_centre(centreTiming, std::move(rules), std::move(settings)),
      m_modem(modemTiming, m_centre, answers) {}

Nanoseconds PagerLine::Now() {
  return std::chrono::duration_cast<Nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void PagerLine::OnReadable() {
  // At most 256 KiB per call, so one flood of bytes cannot hold up the
  // loop; the rest is read at the next turn.
  char buffer[16384];
  for (int turns = 0; turns < 16; ++turns) {
    const ssize_t n = ::read(m_port.Master(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN, or EIO while no program holds the port
    m_modem.Receive(std::string_view(buffer, static_cast<std::size_t>(n)), Now());
    Flush();
  }
  Flush();
}

void PagerLine::OnWritable() { Flush(); }

void PagerLine::OnDeadline() {
  m_modem.Tick(Now());
  Flush();
}

int PagerLine::MillisecondsToDeadline() const {
  const std::optional<Nanoseconds> deadline = m_modem.NextDeadline();
  if (!deadline) return -1;
  const Nanoseconds wait = *deadline - Now();
  if (wait <= Nanoseconds::zero()) return 0;
  // Rounded up: a wake-up a little late finds the step due, one early
  // would find nothing to do and wait again.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}

void PagerLine::Flush() {
  std::string& out = m_modem.Output();
  while (!out.empty()) {
    const ssize_t n = ::write(m_port.Master(), out.data(), out.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the port is full: the rest waits in the bounded queue
    out.erase(0, static_cast<std::size_t>(n));
  }
  m_outputEmpty = out.empty();
}

namespace {

// The length of the well-formed UTF-8 character at the start of s (no
// overlong form, no surrogate, nothing past U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view s) {
  const auto at = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto trail = [&](std::size_t i) { return i < s.size() && (at(i) & 0xC0) == 0x80; };
  const unsigned char b = at(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return trail(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!trail(1) || !trail(2)) return 0;
    if (b == 0xE0 && at(1) < 0xA0) return 0;   // overlong
    if (b == 0xED && at(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!trail(1) || !trail(2) || !trail(3)) return 0;
    if (b == 0xF0 && at(1) < 0x90) return 0;   // overlong
    if (b == 0xF4 && at(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

void AppendHex(unsigned char b, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 0x0F];
}

}  // namespace

std::string EscapeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto b = static_cast<unsigned char>(text.front());
    std::size_t length = Utf8Length(text);
    const bool c1 = length == 2 && b == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
    if (length == 0 || c1) {
      // Byte by byte: the lead byte now, what follows in the next turns.
      AppendHex(b, out);
      length = 1;
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      AppendHex(b, out);
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string FormatRecord(const CallRecord& record, std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char time[32];
  std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = "call\t";
  line += time;
  line += '\t';
  line += EscapeField(record.outsideLine.empty() ? record.number
                                                 : record.outsideLine + "," + record.number);
  line += '\t';
  line += EscapeField(record.carrier.empty() ? "-" : record.carrier);
  if (!record.pagerName.empty()) line += " " + EscapeField(record.pagerName);
  line += '\t';
  line += EscapeField(record.code);
  line += '\t';
  line += EscapeField(sjis::ToUtf8(record.display));
  line += '\t';
  line += VerdictText(record.verdict);
  if (!record.reason.empty()) line += ": " + EscapeField(record.reason);
  if (!record.notes.empty()) {
    line += "\tnotes: ";
    for (std::size_t i = 0; i < record.notes.size(); ++i) {
      if (i > 0) line += "; ";
      line += EscapeField(record.notes[i]);
    }
  }
  // Last, so that the fields before it keep their places.
  line += '\t';
  line += OutcomeText(record.outcome);
  line += '\n';
  return line;
}

}  // namespace beepline::pager
