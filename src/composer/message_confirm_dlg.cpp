#include "composer/message_confirm_dlg.h"

#include <utility>

#include "resources/saved_list_resources.h"
#include "session/app_settings.h"

namespace beepline {

CMessageConfirmDlg::CMessageConfirmDlg(std::string messageText, std::string codeString,
                                       int savedCount, window::Window* owner)
    : Window(res::kMessageConfirmTemplate, owner),
      messageText_(std::move(messageText)),
      codeString_(std::move(codeString)),
      savedCount_(savedCount) {}

void CMessageConfirmDlg::OnInit() {
  SetText(res::kIdcConfirmMessage, messageText_);
  SetText(res::kIdcConfirmCode, codeString_);
  if (savedCount_ >= kMaxSavedMessages) Enable(res::kIdcConfirmRegister, false);
}

void CMessageConfirmDlg::OnCommand(int id) {
  if (id == res::kIdcConfirmRegister) EndDialog(window::kIdCancel);
}

}  // namespace beepline
