// The pager service settings dialog, and the command that runs it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/window.h"
#include "session/app_settings.h"
#include "session/session.h"

namespace beepline {

// The seven settings that the dialog edits are PagerServiceSettings, a value
// of their own inside AppSettings.

// CPagerSettingsDlg (template 118) sets the commands that the encoder writes
// around the codes: the NTT DoCoMo leading "*", the Tele Message region with
// its three commands, the free-word end string and the "?" preference. The
// regions Tokyo, Chubu and Kansai bring their own commands (edits greyed);
// region other takes the user's, which the dialog remembers only while it
// is open and only when it opened with region other.
//
// It works on a copy and hands back Values() after OK. The one exception is
// the phrase dialog behind "ｶｽﾀﾑ": its OK stores the phrases in settings at
// once, so they stand even if this dialog is cancelled.
class CPagerSettingsDlg : public window::Window {
 public:
  CPagerSettingsDlg(PagerServiceSettings values, AppSettings& phrasesOwner,
                    window::Window* owner = nullptr);

  const PagerServiceSettings& Values() const { return m_values; }

  void OnInit() override;
  void OnCommand(int id) override;
  void OnOk() override;

 private:
  // The preset of region 0..2, or the user's commands for 3.
  void ShowRegion(int region);
  bool ReadControls(PagerServiceSettings& out);

  PagerServiceSettings m_values;
  AppSettings& m_phrasesOwner;
  // Region other's commands: the current ones when the dialog opened with
  // region other, else empty.
  std::string m_userFreeWord;
  std::string m_userTeikei;
  std::string m_userMsgEnd;
};

// Command 32770: runs the dialog on the session's settings; on OK stores the
// values and marks the composer's lists stale, so that the form rebuilds
// them at its next clock tick; so do phrases confirmed behind "ｶｽﾀﾑ" when the
// dialog itself is cancelled.
void PagerSettingsCommand(Session& session, window::Window* owner);

}  // namespace beepline
