// Starting other programs: the editor for the send log, the browser for help.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace beepline::platform {

// True for the editor setting that means the desktop's own viewer: the
// Windows default "NOTEPAD.EXE", in any case.
bool IsDefaultEditor(std::string_view program);

// Starts program with exactly one argument, detached from this process (it
// outlives Beepline and is never waited for). program is a name looked up on
// PATH, or a path. No shell is involved, so neither string can run anything
// else. The Windows default "NOTEPAD.EXE" (any case) means the desktop's
// default text editor, opened through xdg-open. Returns false when the
// program cannot be started.
bool StartProgram(std::string_view program, std::string_view argument);

// The folder of the running executable.
std::filesystem::path ExecutableDirectory();

// The help page of the executable in folder: beside it (help/beepline.html,
// as in the build folder), else where the installation puts it relative to
// the executable (../share/beepline/help/beepline.html under the usual
// layout), else in the source tree for a program that was built elsewhere,
// such as a test.
std::filesystem::path HelpPageFor(const std::filesystem::path& folder);

// The help page of the running executable: HelpPageFor(ExecutableDirectory()).
std::filesystem::path HelpPage();

// The desktop's opener (xdg-open) at work on one file or URL. It runs
// detached, like a program started by StartProgram, so that Beepline never
// waits for it: with no desktop environment xdg-open runs the viewer itself
// and returns only when the user closes it. Whether it found anything to
// open the file with is known only once it gives up, which it does at once
// when there is nothing; Poll looks, without blocking.
//
// A failure counts only within kDecisionTime of the start: later, the
// opener's status is the viewer's own, which ran and was closed.
class DesktopOpening {
 public:
  enum class State { kWorking, kOpened, kNothingCanOpen };
  static constexpr std::chrono::milliseconds kDecisionTime{10'000};

  // Starts xdg-open on target; nullopt when it cannot be started at all.
  static std::optional<DesktopOpening> Start(std::string_view target);

  DesktopOpening(DesktopOpening&& other) noexcept;
  DesktopOpening& operator=(DesktopOpening&& other) noexcept;
  DesktopOpening(const DesktopOpening&) = delete;
  DesktopOpening& operator=(const DesktopOpening&) = delete;
  ~DesktopOpening();

  // kWorking until the opener has decided (or kDecisionTime has passed:
  // then kOpened); the decision stays.
  State Poll();

 private:
  DesktopOpening(int report, std::chrono::steady_clock::time_point started)
      : m_report(report), m_started(started) {}
  void Decide(State state);

  int m_report = -1;  // read end of the pipe the watcher reports on
  std::chrono::steady_clock::time_point m_started;
  State m_state = State::kWorking;
};

// Opens the help page (anchor "" for the contents, "using-help" for the
// section on using the help) in the desktop's browser; nullopt when the
// opener cannot be started.
std::optional<DesktopOpening> OpenHelp(std::string_view anchor);

}  // namespace beepline::platform
