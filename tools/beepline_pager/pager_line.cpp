#include "pager_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "shared/sjis.h"

namespace beepline::pager {

PagerLine::PagerLine(PtyPort& port, HayesModem::Timing modemTiming,
                     PagingCentre::Timing centreTiming, CarrierRules rules, AppSettings settings)
    : port_(port),
      centre_(centreTiming, std::move(rules), std::move(settings)),
      modem_(modemTiming, centre_) {}

Nanoseconds PagerLine::Now() {
  return std::chrono::duration_cast<Nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void PagerLine::OnReadable() {
  // At most 256 KiB per call, so one flood of bytes cannot hold up the
  // loop; the rest is read at the next turn.
  char buffer[16384];
  for (int turns = 0; turns < 16; ++turns) {
    const ssize_t n = ::read(port_.Master(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN, or EIO while no program holds the port
    modem_.Receive(std::string_view(buffer, static_cast<std::size_t>(n)), Now());
    Flush();
  }
  Flush();
}

void PagerLine::OnWritable() { Flush(); }

void PagerLine::OnDeadline() {
  modem_.Tick(Now());
  Flush();
}

int PagerLine::MillisecondsToDeadline() const {
  const std::optional<Nanoseconds> deadline = modem_.NextDeadline();
  if (!deadline) return -1;
  const Nanoseconds wait = *deadline - Now();
  if (wait <= Nanoseconds::zero()) return 0;
  // Rounded up: a wake-up a little late finds the step due, one early
  // would find nothing to do and wait again.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}

void PagerLine::Flush() {
  std::string& out = modem_.Output();
  while (!out.empty()) {
    const ssize_t n = ::write(port_.Master(), out.data(), out.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the port is full: the rest waits in the bounded queue
    out.erase(0, static_cast<std::size_t>(n));
  }
  outputEmpty_ = out.empty();
}

std::string FormatRecord(const CallRecord& record, std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char time[32];
  std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = "call\t";
  line += time;
  line += '\t';
  line += record.outsideLine.empty() ? "" : record.outsideLine + ",";
  line += record.number;
  line += '\t';
  line += record.carrier.empty() ? "-" : record.carrier;
  if (!record.pagerName.empty()) line += " " + record.pagerName;
  line += '\t';
  line += record.code;
  line += '\t';
  line += sjis::ToUtf8(record.display);
  line += '\t';
  line += VerdictText(record.verdict);
  if (!record.reason.empty()) line += ": " + record.reason;
  if (!record.notes.empty()) {
    line += "\tnotes: ";
    for (std::size_t i = 0; i < record.notes.size(); ++i) {
      if (i > 0) line += "; ";
      line += record.notes[i];
    }
  }
  line += '\n';
  return line;
}

}  // namespace beepline::pager
