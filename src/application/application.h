// The application object: start-up, shut-down and what lives for the whole run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modem/comm_line.h"
#include "modem/dialogs/line_messages.h"
#include "platform/window/frame_window.h"
#include "queue/folder_store.h"
#include "send/window_line.h"
#include "session/send_log.h"
#include "session/session.h"
#include "session/settings_file.h"

namespace beepline {

class CMainFrame;
class CBeeplineView;

// Where the application keeps its files.
struct AppEnvironment {
  std::filesystem::path profilePath;           // BEEPLINE.INI
  std::filesystem::path logPath = "bell.log";  // the send log
  std::filesystem::path deviceRoot = "/";      // where the serial devices are looked for
  // The page queue that shares the modem with the window: its jobs are
  // shown, and the window's marks for the port are left there.
  std::filesystem::path queueFolder = queue::DefaultQueueFolder();
};

// CBeeplineApp is constructed before anything else and lives for the run. It
// owns what more than one part of the program touches: the Session (the
// settings record, the current send, the hang-up wait, the send-log lines
// that could not be written yet), the serial line and the send log; and the main frame with its
// form. It hands each window what it uses and carries out the commands that
// open the settings dialogs, the help and the about box.
//
// Start-up (InitInstance) shows the window before the settings are loaded;
// the form builds what depends on them at its first clock tick. Shut-down
// is the main frame closing, after which Run saves the settings and flushes
// the log (ExitInstance).
class CBeeplineApp : public window::CommandTarget {
 public:
  explicit CBeeplineApp(AppEnvironment environment);
  ~CBeeplineApp() override;

  // The start-up sequence. False when another run of the program holds the
  // same settings file (after a message box and a line on stderr) or when
  // the main window cannot be created; the caller then ends the process.
  bool InitInstance();
  // The main loop until the main frame has closed, then ExitInstance.
  int Run();
  int ExitInstance();

  Session& RunSession() { return m_session; }
  AppSettings& Settings() { return m_session.settings; }
  SendContext& Send() { return m_session.send; }
  std::vector<std::string>& PendingLogLines() { return m_session.pendingLog; }
  CommLine& Line() { return m_line; }
  CMainFrame* Frame() { return m_frame.get(); }
  CBeeplineView* View() { return m_view.get(); }

  bool HandlesCommand(int id) const override;
  void OnCommand(int id) override;

 private:
  void ReportAlreadyRunning();
  // At start-up, once the window shows: the settings and the devices behind
  // COM1..COM4 from the one read of the settings file.
  void LoadSettings();
  // At start-up, after the settings: checks the serial line (opens it,
  // resets the modem, lets it go); a failure shows its message and start-up
  // goes on. A port that a Beepline sender has now shows no message.
  void OpenLine();
  void ShowHelp(const char* anchor);
  void EditPhoneBook();  // command 32768
  // Command 32776. The shell runs the options dialog (it is the shell's) and
  // then brings the form's reserve button up to date itself.
  void OptionsCommand();

  AppEnvironment m_environment;
  SettingsFile m_settingsFile;  // BEEPLINE.INI: one read at start-up, one write at shut-down
  Session m_session;
  LineMessageBoxes m_lineMessages;
  CommLine m_line{m_session.settings, m_session.hangUpWait, m_lineMessages};
  WindowLine m_windowLine{m_line, m_environment.queueFolder};
  SendLog m_log{m_environment.logPath, m_session.pendingLog};
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<CBeeplineView> m_view;
  bool m_loaded = false;
  bool m_exited = false;
};

}  // namespace beepline
