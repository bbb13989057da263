// The send log "bell.log": one line per message that went out.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/types.h"

namespace beepline {

// What one line of the log says about a send that ended with OK. The
// sender (the composer's send command, the reserved send) fills it from
// what it knows; the log reads no control and no current send.
struct LogEntry {
  std::string recipient;   // the recipient column, see RecipientColumn
  std::string carrier;     // the carrier column, see CarrierColumn
  std::string message;     // the message text as it was sent, CP932
  std::string codeString;  // the code string that was sent
};

inline constexpr std::size_t kLogRecipientWidth = 20;

// The recipient column: with LogNameWrite set and a picked phone book name,
// that name cut or blank-padded to 20 bytes; otherwise the pager number,
// padded to 20 bytes (a longer number is written whole and pushes the later
// columns right).
std::string RecipientColumn(std::string_view pagerNumber,
                            std::optional<std::string_view> pickedName, std::int16_t logNameWrite);
// "NTT  " or "TELE ".
std::string_view CarrierColumn(Carrier carrier);

// The line of entry at the local time when, ending in "\n": date, time,
// recipient, carrier, then the message with its code string in parentheses.
std::string FormatLogLine(const LogEntry& entry, std::time_t when);

// What can keep the pending lines from the file, for the floor that tells
// the user: the log could not be opened (a new one is tried next), nothing
// could be written, or the file has grown past kSizeWarningBytes.
enum class LogProblem { kCannotOpen, kNotWritten, kTooLarge };

class LogReporter {
 public:
  virtual ~LogReporter() = default;
  virtual void ReportLogProblem(LogProblem problem) = 0;
};

// The two header lines at the top of a new or empty log, without line ends.
// The dash groups are 8, 8, 20, 5 and 43 wide; each label starts above its group.
inline constexpr std::string_view kLogHeaderLabels =
    "DATE     TIME     POCKET BELL ( NAME ) TYPE  MESSAGE";
inline constexpr std::string_view kLogHeaderRule =
    "-------- -------- -------------------- ----- -------------------------------------------";

// The user's record of completed sends, a plain CP932 text file that only
// ever grows. SendLog formats the lines and writes them; it does not own
// the lines that wait: the pending lines live in the Session from start-up
// to shut-down.
//
// The window writes a completed send's line at once (AppendAndWrite), as
// beepline-send and the runner do, so that a crash, a kill or a power loss
// loses no send and the writers' lines stay in the order of their sends.
// Only a line that could not be written waits: every later write takes it
// along, the next send's as well as the flushes (the open-log command and
// shut-down), which are also the only moments that tell the user about the
// log (it cannot be opened, nothing could be written, it has grown too
// large). A send never stops at such a box.
//
// Lines end in CR LF in the file, the header's too. A write that fails
// keeps every pending line for the next one, so nothing is lost while the
// program runs. It is not for diagnostics: the program writes none.
class SendLog {
 public:
  // The log's size above which every flush asks the user to tidy it up.
  static constexpr std::int64_t kSizeWarningBytes = 50000;

  // pending belongs to the Session.
  SendLog(std::filesystem::path path, std::vector<std::string>& pending);

  // Formats entry at the local date and time now and appends the line to
  // the pending lines, for the flush that follows.
  void Append(const LogEntry& entry);

  // A completed send's line: appends it as Append does and writes every
  // pending line to the file at once, as FlushLog does, but tells the user
  // nothing (a failure gets a line on stderr). Lines that cannot be written
  // stay pending; the next write and the next flush take them along, and
  // the flush shows the problem if it is still there. The size warning too
  // is left to the flushes. Returns as FlushLog.
  std::int16_t AppendAndWrite(const LogEntry& entry);

  // Appends the pending lines to the file (the header first into a new or
  // empty file) and empties them: the open-log command and shut-down. The
  // file is written under its lock (flock), which every writer of it takes:
  // the program and beepline-send may append to the same log at the same
  // time. Returns the number of lines written, or -1 when nothing could be
  // written; the lines then stay pending. Every problem on the way goes to
  // reporter, in the order it arises.
  std::int16_t FlushLog(LogReporter& reporter);

  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  std::vector<std::string>& m_pending;
};

}  // namespace beepline
