// The message confirmation "メッセージ確認" (template 120).
#pragma once

#include <string>

#include "platform/window/window.h"

namespace beepline {

// CMessageConfirmDlg shows a message that the test command has counted,
// with the code string the encoder made of it, on one clipped line each. It
// ends with OK on "戻る" and with Cancel on "登録" or Esc; what a result
// means (the test command saves the message on anything but OK) is the
// caller's business. "登録" is disabled while savedCount says the list of
// saved messages is full.
class CMessageConfirmDlg : public window::Window {
 public:
  CMessageConfirmDlg(std::string messageText, std::string codeString, int savedCount,
                     window::Window* owner = nullptr);

  void OnInit() override;
  void OnCommand(int id) override;

 private:
  std::string m_messageText;
  std::string m_codeString;
  int m_savedCount;
};

}  // namespace beepline
