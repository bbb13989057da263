#include "application/application.h"

#include <cstdio>

#include "application/about_dlg.h"
#include "application/main_frame.h"
#include "application/options_dlg.h"
#include "composer/composer_form.h"
#include "composer/send_log_messages.h"
#include "encoding/dialogs/pager_settings_dlg.h"
#include "encoding/dialogs/user_messages_dlg.h"
#include "modem/dialogs/modem_settings_dlg.h"
#include "phonebook/phone_book_dlg.h"
#include "platform/shell/shell.h"
#include "platform/window/backend.h"
#include "platform/window/message_box.h"
#include "resources/app_resources.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "resources/strings.h"
#include "session/settings_store.h"
#include "shared/sjis.h"

namespace beepline {

CBeeplineApp::CBeeplineApp(AppEnvironment environment)
    : m_environment(std::move(environment)), m_settingsFile(m_environment.profilePath) {}

CBeeplineApp::~CBeeplineApp() {
  // A frame closed without the exit step (a failed start, a test that
  // never ran the loop) still gets its bar keys into the file.
  m_view.reset();
  m_frame.reset();
  if (m_settingsFile.HasShutdownKeys()) m_settingsFile.WriteAtShutdown(nullptr);
}

bool CBeeplineApp::InitInstance() {
  // One run per settings file, claimed before anything else: a second run
  // would write its whole record over the first's at shut-down, or the
  // first over the second's. It says so and ends before it shows a window,
  // opens the line or writes the file.
  if (!m_settingsFile.ClaimForThisRun()) {
    ReportAlreadyRunning();
    return false;
  }
  // The grey dialog colours, the document template and the 3-D look are the
  // backend's: every window it shows already has them.
  // The main frame (its bars from BarSet) and the form, on the screen.
  m_frame = std::make_unique<CMainFrame>(m_settingsFile);
  m_frame->SetApplication(this);
  if (!m_frame->Create()) return false;
  m_view = std::make_unique<CBeeplineView>(m_session, m_windowLine, m_log, *m_frame);
  if (!m_frame->CreateClient(*m_view)) {
    m_frame->Close();
    m_settingsFile.WriteAtShutdown(nullptr);
    return false;
  }
  // The settings, read only now that the window shows.
  LoadSettings();
  // The serial line; a failure has shown its message and start-up goes on.
  OpenLine();
  return true;
}

void CBeeplineApp::ReportAlreadyRunning() {
  std::fprintf(stderr, "beepline: Beepline is already running with the settings file %s\n",
               m_settingsFile.File().c_str());
  window::MessageBox(nullptr, res::Message(res::kStrAlreadyRunning),
                     window::MessageKind::kExclamation);
}

void CBeeplineApp::LoadSettings() {
  // The one read of start-up (the frame's bars came from it too): the
  // settings, and the devices behind COM1..COM4.
  const profile::IniDocument& ini = m_settingsFile.StartupDocument();
  Load(ini, m_session.settings);
  m_loaded = true;
  m_line.SetPortMap(comm::PortMap::WithDevices(ReadPortsSection(ini)));
  m_settingsFile.EndStartup();
}

void CBeeplineApp::OpenLine() {
  // The message asks the user to change the settings and start again; at
  // start-up it also says where the device is chosen, which a new user with
  // no [Ports] section cannot know.
  m_lineMessages.SetOpenMoment(OpenMoment::kStartUp);
  // A port that a Beepline sender has now shows no box: the status bar's
  // queue pane says that the line is in use.
  m_windowLine.Check();
  m_lineMessages.SetOpenMoment(OpenMoment::kSend);
}

int CBeeplineApp::Run() {
  window::CurrentBackend().RunMainLoop();
  return ExitInstance();
}

int CBeeplineApp::ExitInstance() {
  if (m_exited) return 0;
  m_exited = true;
  // Save without a message on failure: the profile writes are never checked.
  // A run that never loaded the settings must not write its empty record
  // over the user's file.
  // One read and one write: the frame's bar keys, then every setting.
  m_settingsFile.WriteAtShutdown(m_loaded ? &m_session.settings : nullptr);
  LogMessageBoxes messages(nullptr);
  m_log.FlushLog(messages);
  return 0;
}

bool CBeeplineApp::HandlesCommand(int id) const {
  switch (id) {
    case res::kCmdAppAbout:
    case res::kCmdHelpIndex:
    case res::kCmdHelpUsing:
    case res::kCmdModemSettings:
    case res::kCmdPagerSettings:
    case res::kCmdUserMessages:
    case res::kCmdOptions:
    case res::kCmdPhoneBook:
      return true;
    default:
      return false;
  }
}

void CBeeplineApp::OnCommand(int id) {
  switch (id) {
    case res::kCmdAppAbout: {
      CAboutDlg about(m_view.get());
      about.DoModal();
      break;
    }
    case res::kCmdPhoneBook:
      EditPhoneBook();
      break;
    case res::kCmdHelpIndex:
      ShowHelp("");
      break;
    case res::kCmdHelpUsing:
      ShowHelp("using-help");
      break;
    case res::kCmdModemSettings:
      m_lineMessages.SetOpenMoment(OpenMoment::kDeviceChosen);
      ModemSettingsCommand(m_session.settings, m_line, m_settingsFile, m_environment.deviceRoot,
                           m_view.get());
      m_lineMessages.SetOpenMoment(OpenMoment::kSend);
      // A port the dialog opened to check it goes back: the window opens
      // it for each send.
      m_windowLine.LetGo();
      break;
    case res::kCmdPagerSettings:
      PagerSettingsCommand(m_session, m_view.get());
      break;
    case res::kCmdUserMessages:
      UserMessagesCommand(m_session.settings, m_view.get());
      break;
    case res::kCmdOptions:
      OptionsCommand();
      break;
    default:
      break;
  }
}

void CBeeplineApp::EditPhoneBook() {
  // The editor hands back the list it stored on "戻る"; Esc stores nothing.
  CPhoneBookDlg editor(Settings().AddressList, m_view.get());
  editor.DoModal();
  if (editor.Stored()) Settings().AddressList = editor.AddressList();
}

void CBeeplineApp::OptionsCommand() {
  COptionsDlg dialog(OptionSettings::From(m_session.settings), m_view.get());
  if (dialog.DoModal() != window::kIdOk) return;
  dialog.Values().StoreInto(m_session.settings);
  // Every OK: the reserve button follows at once, the lists at the form's
  // next clock tick.
  if (m_view) m_view->Show(res::kIdcReserve, m_session.settings.Reservation == 1);
  m_session.composerLists = ComposerLists::kStale;
}

void CBeeplineApp::ShowHelp(const char* anchor) {
  // The box names the page, so that the user can open it some other way.
  std::string noViewer =
      res::Message(res::kStrNoHelp) + "\n" + sjis::FromUtf8(platform::HelpPage().string());
  std::optional<platform::DesktopOpening> opening = platform::OpenHelp(anchor);
  if (!opening) {
    window::MessageBox(m_view.get(), noViewer, window::MessageKind::kExclamation);
  } else if (m_view) {
    m_view->Viewers().Watch(std::move(*opening), std::move(noViewer));
  }
}

}  // namespace beepline
