// The saved message list "メッセージ登録リスト" (template 121).
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"

namespace beepline {

// CSavedListDlg shows the saved messages sorted, lets the user delete some
// and choose one. It gets a copy of the saved messages; OK (or a
// double-click) hands back the rows in the list box's order, which from
// then on is the order of the saved messages, and the chosen row. Cancel
// and Esc drop every deletion. Putting the chosen text into the message
// field is the composer's business.
class CSavedListDlg : public window::Window {
 public:
  explicit CSavedListDlg(std::vector<std::string> savedMessages, window::Window* owner = nullptr);

  // After OK: the saved messages as the list box holds them.
  const std::vector<std::string>& SavedMessages() const { return m_savedMessages; }

  void OnInit() override;
  void OnCommand(int id) override;
  void OnDoubleClick(int id) override;
  void OnOk() override;

  // After OK: the text of the selected row, or empty when none was selected.
  std::string m_strChosen;

 private:
  void Delete();

  std::vector<std::string> m_savedMessages;
};

}  // namespace beepline
