// The phone book picker "電話帳参照" (template 111).
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"

namespace beepline {

// CPhoneBookPickerDlg shows the phone book sorted and lets the user choose
// one entry, by OK or by a double-click. It hands back the entry's text as
// it is stored, padding blanks and all, and never changes the phone book;
// what the entry means for the form is the pick command's business.
//
// While it is open, timer 7 turns the book beside the list open and shut
// once a second; a refused timer costs only the animation.
class CPhoneBookPickerDlg : public window::Window {
 public:
  explicit CPhoneBookPickerDlg(std::vector<std::string> addressList,
                               window::Window* owner = nullptr);

  // After OK: the entry of the selected row, or empty when no row was selected.
  const std::string& Picked() const { return m_picked; }

  void OnInit() override;
  void OnDoubleClick(int id) override;
  void OnTimer(int id) override;
  void OnOk() override;
  void OnDestroy() override;

 private:
  std::vector<std::string> m_addressList;
  std::string m_picked;
  int m_phase = 0;  // 0: the open book shows next, 1: the closed one
};

}  // namespace beepline
