// The user-defined message editor, and the command that runs it.
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"
#include "session/app_settings.h"

namespace beepline {

// CUserMessagesDlg (template 126) edits the user's wording of the NTT DoCoMo
// user-defined messages 30 to 69 and of the Tele Message self-made messages
// 31 to 100. Each list row is a 12-byte label and the wording; a
// double-click takes a row into the edit below (editing: OK and the carrier
// radios locked), "編集" puts it back (idle). The lists are the working
// copy; after OK, Ntt() and Tele() hand back every slot's wording.
class CUserMessagesDlg : public window::Window {
 public:
  // ntt and tele: the current slots; missing ones show as empty.
  CUserMessagesDlg(const std::vector<std::string>& ntt, const std::vector<std::string>& tele,
                   window::Window* owner = nullptr);

  const std::vector<std::string>& Ntt() const { return m_ntt; }
  const std::vector<std::string>& Tele() const { return m_tele; }

  void OnInit() override;
  void OnCommand(int id) override;
  void OnDoubleClick(int id) override;
  void OnOk() override;

 private:
  enum class State { kIdle, kEditing };

  void EnterState(State state);
  void ApplyEdit();
  int VisibleList() const;

  std::vector<std::string> m_ntt;
  std::vector<std::string> m_tele;
  State m_state = State::kIdle;
  int m_editedRow = -1;
};

// The label of slot k (12 bytes, CP932): the slot's placeholder padded with
// blanks, "ﾕｰｻﾞｰﾃｲｷﾞ30" + one blank ..., and "ｼﾞｻｸ31" + six blanks ...
// "ｼﾞｻｸ00" for code 100.
std::string NttUserLabel(int slot);
std::string TeleUserLabel(int slot);

// Command 32773: runs the editor; on OK stores both lists and tells the
// user that the change counts after a restart. The form's lists are left
// as they are.
void UserMessagesCommand(AppSettings& settings, window::Window* owner);

}  // namespace beepline
