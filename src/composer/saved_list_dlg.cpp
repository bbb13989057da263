#include "composer/saved_list_dlg.h"

#include <utility>

#include "resources/saved_list_resources.h"
#include "resources/strings.h"

namespace beepline {

CSavedListDlg::CSavedListDlg(std::vector<std::string> savedMessages, window::Window* owner)
    : Window(res::kSavedListTemplate, owner), m_savedMessages(std::move(savedMessages)) {}

void CSavedListDlg::OnInit() {
  // No row is selected: the list is empty when m_strChosen (empty) would be
  // looked for, and stays so while the messages go in, sorted.
  for (const std::string& message : m_savedMessages) AddString(res::kIdcSavedMessages, message);
}

void CSavedListDlg::OnCommand(int id) {
  if (id == res::kIdcSavedDelete) Delete();
}

void CSavedListDlg::OnDoubleClick(int id) {
  // The row is selected already.
  if (id == res::kIdcSavedMessages) OnOk();
}

void CSavedListDlg::Delete() {
  const int row = GetCurSel(res::kIdcSavedMessages);
  if (row < 0) {
    MessageBox(res::Message(res::kStrSelectToDelete), window::MessageKind::kExclamation);
    return;
  }
  // Only the list box changes; the saved messages follow on OK.
  if (MessageBox(res::Message(res::kStrConfirmDelete), window::MessageKind::kQuestion) ==
      window::kIdYes) {
    DeleteString(res::kIdcSavedMessages, row);
  }
}

void CSavedListDlg::OnOk() {
  m_savedMessages.clear();
  const int count = GetCount(res::kIdcSavedMessages);
  for (int i = 0; i < count; ++i) m_savedMessages.push_back(GetRowText(res::kIdcSavedMessages, i));
  m_strChosen = GetRowText(res::kIdcSavedMessages, GetCurSel(res::kIdcSavedMessages));
  EndDialog(window::kIdOk);
}

}  // namespace beepline
