// The send log "bell.log": one line per message that went out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_settings.h"
#include "platform/window/window.h"
#include "shared/send_context.h"

namespace beepline {

// What a log line takes from the composer form at the moment it is built:
// the carrier radios and the recipient label ("To " and the picked phone
// book name, or empty when the number was typed).
struct LogFormState {
  bool nttChecked = false;     // radio 102
  bool teleChecked = false;    // radio 103
  std::string recipientLabel;  // label 107, CP932
};

// Reads that state from the form's controls.
LogFormState ReadLogFormState(const window::Window& form);

// The user's record of completed sends, a plain CP932 text file that only
// ever grows. SendLog builds the lines and writes them; it does not own
// them: the pending lines live on the application object from start-up to
// shut-down, and reach the file only when they are flushed (the open-log
// command and shut-down). A SendLog is cheap, made where it is needed.
//
// Lines end in CR LF in the file, the header's too. A flush that cannot
// write keeps every pending line for the next one, so nothing is lost while
// the program runs. It is not for diagnostics: the program writes none.
class SendLog {
 public:
  // The log's size above which every flush asks the user to tidy it up.
  static constexpr std::int64_t kSizeWarningBytes = 50000;
  static constexpr std::size_t kRecipientWidth = 20;

  // path, pending, settings and send belong to the application object.
  SendLog(std::filesystem::path path, std::vector<std::string>& pending,
          const AppSettings& settings, const SendContext& send);

  // Builds the line of the send that has just ended with OK and appends it
  // to the pending lines: the local date and time now, the recipient (the
  // picked name when LogNameWrite is set, else pagerNumber), the carrier of
  // the form's radios, messageText and the CodeString that was sent.
  void AppendLogLine(std::string_view pagerNumber, std::string_view messageText,
                     const LogFormState& form);

  // Appends the pending lines to the file (the header first into a new or
  // empty file) and empties them. Returns the number of lines written, or -1
  // when nothing could be written; the lines then stay pending and a message
  // has been shown. Messages go to owner (may be null).
  std::int16_t FlushLog(window::Window* owner);

  // The open-log command: flushes, then starts the EditExeFile program with
  // the log's path. 0, or -1 when the editor could not be started (after
  // the message).
  std::int16_t OpenLogInEditor(window::Window* owner);

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::vector<std::string>& pending_;
  const AppSettings& settings_;
  const SendContext& send_;
};

}  // namespace beepline
