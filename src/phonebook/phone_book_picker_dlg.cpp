#include "phonebook/phone_book_picker_dlg.h"

#include <utility>

#include "resources/phonebook_resources.h"
#include "resources/strings.h"

namespace beepline {

CPhoneBookPickerDlg::CPhoneBookPickerDlg(std::vector<std::string> addressList,
                                         window::Window* owner)
    : Window(res::kPhoneBookPickerTemplate, owner), m_addressList(std::move(addressList)) {}

void CPhoneBookPickerDlg::OnInit() {
  // The entries, with no row selected.
  for (const std::string& entry : m_addressList) AddString(res::kIdcPickerEntries, entry);
  // The book's animation: until the first tick both pictures show, one on
  // top of the other.
  m_phase = 0;
  if (!SetTimer(res::kTimerPickerBook, res::kPickerBookPeriodMs)) {
    MessageBox(res::Message(res::kStrNoTimer), window::MessageKind::kExclamation);
  }
}

void CPhoneBookPickerDlg::OnDoubleClick(int id) {
  // The row is selected already.
  if (id == res::kIdcPickerEntries) OnOk();
}

void CPhoneBookPickerDlg::OnTimer(int id) {
  if (id != res::kTimerPickerBook) return;
  // With m_phase 0 the open book shows and the closed one hides; 1 - 0 = 1 then makes the next
  // tick do the opposite.
  Show(res::kIdcPickerOpenBook, m_phase == 0);
  Show(res::kIdcPickerClosedBook, m_phase != 0);
  m_phase = 1 - m_phase;
}

void CPhoneBookPickerDlg::OnOk() {
  // The dialog ends with kIdOk even without a selection, so a caller must test Picked() for empty.
  m_picked = GetRowText(res::kIdcPickerEntries, GetCurSel(res::kIdcPickerEntries));
  EndDialog(window::kIdOk);
}

void CPhoneBookPickerDlg::OnDestroy() { KillTimer(res::kTimerPickerBook); }

}  // namespace beepline
