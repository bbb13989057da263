/*
 * Flushes the pending log lines, then hands the log to the user's own editor or to the desktop's
 * viewer. Flush problems come back through LogMessageBoxes and do not stop the opening. A viewer
 * that has started goes to ViewerWatch, because its failure shows only later.
 */
#include "composer/send_log_messages.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/shell/shell.h"
#include "platform/window/message_box.h"
#include "resources/send_log_resources.h"
#include "resources/strings.h"
#include "session/log_files.h"
#include "shared/sjis.h"

namespace beepline {
namespace {

std::string_view TextOf(LogProblem problem) {
  switch (problem) {
    case LogProblem::kCannotOpen:
      return res::kStrLogCannotOpen;
    case LogProblem::kNotWritten:
      return res::kStrLogNotWritten;
    case LogProblem::kTooLarge:
      return res::kStrLogTooLarge;
  }
  // Reached only by a value outside the cases above, which gets the not-written text.
  return res::kStrLogNotWritten;
}

}  // namespace

void LogMessageBoxes::ReportLogProblem(LogProblem problem) {
  window::MessageBox(m_owner, res::Message(TextOf(problem)), window::MessageKind::kExclamation);
}

std::int16_t OpenLogInEditor(SendLog& log, std::string_view editExeFile, ViewerWatch& viewers,
                             window::Window* owner) {
  LogMessageBoxes messages(owner);
  log.FlushLog(messages);
  // The editor gets the very file the flush wrote, as an absolute path: it
  // may resolve names against another folder, and a name that began with
  // "-" would read as an option.
  std::error_code error;
  std::filesystem::path file = std::filesystem::absolute(log.Path(), error);
  // On an error absolute() returns an empty path, so the log's path goes out as it was given.
  if (error) file = log.Path();
  if (!platform::IsDefaultEditor(editExeFile)) {
    if (!platform::StartProgram(sjis::ToUtf8(editExeFile), file.native())) {
      window::MessageBox(owner, res::Message(res::kStrEditorNotFound),
                         window::MessageKind::kExclamation);
      return -1;
    }
    return 0;
  }

  std::optional<std::filesystem::path> copy;
  if (const std::optional<std::filesystem::path> folder = PrivateCopyFolder()) {
    copy = WriteReadableCopy(file, *folder);
  }
  if (!copy) {
    std::fprintf(stderr, "beepline: no readable copy of %s could be made; it is shown as it is\n",
                 file.c_str());
  }
  // Needed on both failure paths: shown at once when the opener does not start, or later from the
  // watcher's timer. It names the log itself, even when the viewer was given the copy.
  std::string noViewer = res::Message(res::kStrNoLogViewer) + "\n" + sjis::FromUtf8(file.string());
  std::optional<platform::DesktopOpening> opening =
      platform::DesktopOpening::Start(copy.value_or(file).native());
  if (!opening) {
    window::MessageBox(owner, noViewer, window::MessageKind::kExclamation);
    return -1;
  }
  viewers.Watch(std::move(*opening), std::move(noViewer));
  // Means only that the opener was started; whether anything can show the file is still undecided.
  return 0;
}

}  // namespace beepline
