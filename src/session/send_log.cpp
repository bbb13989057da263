#include "session/send_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/clock/clock.h"
#include "platform/files/files.h"
#include "shared/sjis.h"

namespace beepline {
namespace {

// The file holds text lines that end in CR LF, as a text-mode write of the
// LF-terminated lines gives them.
void AppendAsText(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

// True (with a line on stderr) when something other than a regular file
// stands where the log should be: a FIFO would block the open until a reader
// comes, and a device would get the lines. It is never opened.
bool IsSpecialFile(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return false;
  std::fprintf(stderr, "beepline: %s is not a regular file; the send log is not written there\n",
               name.c_str());
  return true;
}

// Opens the log for appending without ever blocking; -1 for anything but a
// regular file (one swapped in after the check included).
int OpenForAppend(const std::string& name, int extraFlags) {
  const int fd =
      ::open(name.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
  return fd;
}

// Takes the log's lock: every writer of bell.log (the program, each
// beepline-send) holds it while it decides about the header and appends, so
// that two of them never both write a header or cut each other's lines. A
// holder that keeps it longer than a few seconds is not waited for: the
// lines then go out without it (appends do not mix within one write) rather
// than freeze the window or stay unwritten.
void LockLog(int fd, const std::string& name) {
  constexpr int kTries = 200;  // 10 ms apart: two seconds
  for (int i = 0; i < kTries; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR)
      return;  // no locks here (some network file systems)
    ::usleep(10000);
  }
  std::fprintf(stderr, "beepline: %s stays locked by another program; written without the lock\n",
               name.c_str());
}

// Takes the problems of a send's own write. A box there would stop the
// send; the lines that were not written stay pending, and the next flush,
// where the user expects to hear about the log, meets the problem again and
// shows it. A failure is noted on stderr all the same.
class QuietReporter : public LogReporter {
 public:
  explicit QuietReporter(const std::string& name) : m_name(name) {}
  void ReportLogProblem(LogProblem problem) override {
    if (problem != LogProblem::kNotWritten) return;
    std::fprintf(stderr, "beepline: %s could not be written; the line is kept for the next write\n",
                 m_name.c_str());
  }

 private:
  const std::string& m_name;
};

}  // namespace

std::string RecipientColumn(std::string_view pagerNumber,
                            std::optional<std::string_view> pickedName, std::int16_t logNameWrite) {
  if (logNameWrite != 0 && pickedName) {
    return sjis::PadRight(sjis::Left(*pickedName, kLogRecipientWidth), kLogRecipientWidth);
  }
  return sjis::PadRight(pagerNumber, kLogRecipientWidth);
}

std::string_view CarrierColumn(Carrier carrier) {
  return carrier == Carrier::kNttDocomo ? "NTT  " : "TELE ";
}

std::string FormatLogLine(const LogEntry& entry, std::time_t when) {
  // One reading of the clock, so that date and time belong together.
  std::string line = platform::FormatLocalTime(when, "%y/%m/%d");
  line += ' ';
  line += platform::FormatLocalTime(when, "%H:%M:%S");
  line += ' ';
  line += entry.recipient;
  line += ' ';
  line += entry.carrier;
  line += ' ';
  line += entry.message;
  line += '(';
  line += entry.codeString;
  line += ")\n";
  return line;
}

SendLog::SendLog(std::filesystem::path path, std::vector<std::string>& pending)
    : m_path(std::move(path)), m_pending(pending) {}

void SendLog::Append(const LogEntry& entry) {
  m_pending.push_back(FormatLogLine(entry, platform::Now()));
}

std::int16_t SendLog::AppendAndWrite(const LogEntry& entry) {
  Append(entry);
  QuietReporter quiet(m_path.native());
  return FlushLog(quiet);
}

std::int16_t SendLog::FlushLog(LogReporter& reporter) {
  files::IgnoreFileSizeSignal();
  const std::string& name = m_path.native();
  const bool special = IsSpecialFile(name);
  int fd = special ? -1 : OpenForAppend(name, 0);
  if (fd < 0) {
    reporter.ReportLogProblem(LogProblem::kCannotOpen);
    // A new file only where there is none: a log that exists but cannot be
    // appended to is the user's record and is never emptied.
    fd = special ? -1 : OpenForAppend(name, O_EXCL);
  }
  if (fd < 0) {
    reporter.ReportLogProblem(LogProblem::kNotWritten);
    return -1;
  }
  const auto sizeNow = [fd] {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : std::int64_t{0};
  };
  std::string header;
  AppendAsText(header, kLogHeaderLabels);
  AppendAsText(header, "\n");
  AppendAsText(header, kLogHeaderRule);
  AppendAsText(header, "\n");
  // The warning comes before the lock is taken: the box may stay up for a
  // while, and another sender must not wait for the user meanwhile.
  const std::int64_t sizeSeen = sizeNow();
  if (sizeSeen + (sizeSeen == 0 ? static_cast<std::int64_t>(header.size()) : 0) >
      kSizeWarningBytes) {
    reporter.ReportLogProblem(LogProblem::kTooLarge);
  }

  // Under the lock the file is as the other writers left it: the header
  // goes into a file that is still empty, and a failed write is cut back
  // to where this one began. Closing the file lets the lock go.
  LockLog(fd, name);
  const std::int64_t sizeBefore = sizeNow();
  std::string bytes = sizeBefore == 0 ? header : std::string();

  // Timers run while the warning is up, and a reserved send may have added
  // a line meanwhile: write what is pending now, and remove only that.
  const std::size_t count = m_pending.size();
  for (std::size_t i = 0; i < count; ++i) AppendAsText(bytes, m_pending[i]);

  if (!files::WriteAllBytes(fd, bytes)) {
    // Part of the block may be in the file: cut it off again, so that the
    // lines, still pending, are not written twice or half.
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(sizeBefore));
    ::close(fd);
    reporter.ReportLogProblem(LogProblem::kNotWritten);
    return -1;
  }
  ::close(fd);
  const std::size_t written = std::min(count, m_pending.size());
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(written));
  return static_cast<std::int16_t>(std::min<std::size_t>(count, 0x7FFF));
}

}  // namespace beepline
