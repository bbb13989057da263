/*
 * Reads the time from one replaceable source shared by the whole process, and formats times in the
 * local zone.
 */
#include "platform/clock/clock.h"

namespace beepline::platform {
namespace {
std::function<std::time_t()>& Source() {
  static std::function<std::time_t()> source;
  return source;
}
}  // namespace

std::time_t Now() { return Source() ? Source()() : std::time(nullptr); }

void SetTimeSource(std::function<std::time_t()> source) { Source() = std::move(source); }

std::string FormatLocalTime(std::time_t time, const char* format) {
  std::tm local{};
  localtime_r(&time, &local);
  char buffer[64];
  // A result that needs more than 64 bytes with its terminator makes n 0 and the string empty.
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

}  // namespace beepline::platform
