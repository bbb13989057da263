/*
 * Puts the two texts into their controls when the dialog is initialised and reports the register
 * button to the caller purely as a dialog result; nothing is saved here.
 */
#include "composer/message_confirm_dlg.h"

#include <utility>

#include "resources/saved_list_resources.h"
#include "session/app_settings.h"

namespace beepline {

CMessageConfirmDlg::CMessageConfirmDlg(std::string messageText, std::string codeString,
                                       int savedCount, window::Window* owner)
    : Window(res::kMessageConfirmTemplate, owner),
      m_messageText(std::move(messageText)),
      m_codeString(std::move(codeString)),
      m_savedCount(savedCount) {}

void CMessageConfirmDlg::OnInit() {
  SetText(res::kIdcConfirmMessage, m_messageText);
  SetText(res::kIdcConfirmCode, m_codeString);
  // The test is >=, so a count already above the limit disables the button too.
  if (m_savedCount >= kMaxSavedMessages) Enable(res::kIdcConfirmRegister, false);
}

void CMessageConfirmDlg::OnCommand(int id) {
  if (id == res::kIdcConfirmRegister) EndDialog(window::kIdCancel);
}

}  // namespace beepline
