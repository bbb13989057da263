#include "composer/message_confirm_dlg.h"

#include <utility>

#include "resources/saved_list_resources.h"

namespace beepline {
namespace {

// The list of saved messages holds at most ten.
constexpr int kMaxSaved = 10;

}  // namespace

CMessageConfirmDlg::CMessageConfirmDlg(std::string messageText, std::string codeString,
                                       int savedCount, window::Window* owner)
    : Window(res::kMessageConfirmTemplate, owner),
      messageText_(std::move(messageText)),
      codeString_(std::move(codeString)),
      savedCount_(savedCount) {}

void CMessageConfirmDlg::OnInit() {
  SetText(res::kIdcConfirmMessage, messageText_);
  SetText(res::kIdcConfirmCode, codeString_);
  if (savedCount_ >= kMaxSaved) Enable(res::kIdcConfirmRegister, false);
}

void CMessageConfirmDlg::OnCommand(int id) {
  if (id == res::kIdcConfirmRegister) EndDialog(window::kIdCancel);
}

}  // namespace beepline
