/*
 * Edits two lists of user wordings whose rows join a fixed-width label and the wording in one
 * string. Row k stands for slot k from filling to confirmation, so the code relies on the row
 * order and on the label width to find each wording again. A double-click copies a row into the
 * edit controls and locks OK and the carrier radios; applying writes it back to the same place and
 * unlocks them. Only a confirmed dialog copies the rows into the member vectors, which the command
 * then stores in the settings.
 */
#include "encoding/dialogs/user_messages_dlg.h"

#include <algorithm>
#include <cstddef>

#include "encoding/catalogue.h"
#include "platform/window/radio_group.h"
#include "resources/strings.h"
#include "resources/user_messages_resources.h"

namespace beepline {
namespace {

constexpr std::size_t kLabelBytes = res::kUserRowLabelBytes;

// label padded with blanks to the label width.
std::string Padded(std::string label) {
  if (label.size() < kLabelBytes) label.append(kLabelBytes - label.size(), ' ');
  return label;
}

// The wording of a row: everything after the label.
std::string Wording(const std::string& row) {
  // Cuts by bytes: "ｼﾞｻｸ31", six blanks and "ABC" make 15 bytes, of which the last 3 are returned.
  // A row with nothing after its label gives an empty wording.
  return row.size() > kLabelBytes ? row.substr(kLabelBytes) : std::string();
}

// Brings a stored list to exactly count entries: surplus entries are dropped and missing ones
// become empty strings, so the loops over the slots can index without a check.
std::vector<std::string> SlotsOf(const std::vector<std::string>& given, int count) {
  std::vector<std::string> slots(given.begin(),
                                 given.begin() + std::min<std::size_t>(given.size(), count));
  slots.resize(static_cast<std::size_t>(count));
  return slots;
}

}  // namespace

std::string NttUserLabel(int slot) {
  return Padded(std::string(UserSlotPlaceholder(Carrier::kNttDocomo, kNttUserFirstCode + slot)));
}

std::string TeleUserLabel(int slot) {
  return Padded(std::string(UserSlotPlaceholder(Carrier::kTeleMessage, kTeleUserFirstCode + slot)));
}

CUserMessagesDlg::CUserMessagesDlg(const std::vector<std::string>& ntt,
                                   const std::vector<std::string>& tele, window::Window* owner)
    : Window(res::kUserMessagesTemplate, owner),
      m_ntt(SlotsOf(ntt, kNttUserSlots)),
      m_tele(SlotsOf(tele, kTeleUserSlots)) {}

void CUserMessagesDlg::OnInit() {
  window::CheckRadioAt(*this, res::kUserCarrierRadios, static_cast<int>(Carrier::kNttDocomo));
  Show(res::kIdcUserNttList, true);
  Show(res::kIdcUserTeleList, false);
  // Index -1 appends, which puts slot k at row k; OnOk reads the rows back by that number.
  for (int k = 0; k < kNttUserSlots; ++k) {
    InsertString(res::kIdcUserNttList, -1, NttUserLabel(k) + m_ntt[k]);
  }
  for (int k = 0; k < kTeleUserSlots; ++k) {
    InsertString(res::kIdcUserTeleList, -1, TeleUserLabel(k) + m_tele[k]);
  }
}

int CUserMessagesDlg::VisibleList() const {
  return window::CheckedRadioIndex(*this, res::kUserCarrierRadios) ==
                 static_cast<int>(Carrier::kNttDocomo)
             ? res::kIdcUserNttList
             : res::kIdcUserTeleList;
}

void CUserMessagesDlg::OnCommand(int id) {
  switch (id) {
    case res::kIdcUserNttRadio:
    case res::kIdcUserTeleRadio: {
      const bool ntt = id == res::kIdcUserNttRadio;
      Show(res::kIdcUserNttList, ntt);
      Show(res::kIdcUserTeleList, !ntt);
      break;
    }
    case res::kIdcUserApply:
      ApplyEdit();
      break;
    default:
      break;
  }
}

void CUserMessagesDlg::OnDoubleClick(int id) {
  // A double-click counts only in the list of the checked carrier, because ApplyEdit asks
  // VisibleList again for the place to write to.
  if (id != VisibleList()) return;
  const int row = GetCurSel(id);
  if (row < 0) return;
  // Another row before "編集" starts over: the pending change is dropped.
  m_editedRow = row;
  const std::string text = GetRowText(id, row);
  SetText(res::kIdcUserLabel, text.substr(0, std::min(text.size(), kLabelBytes)));
  SetText(res::kIdcUserEdit, Wording(text));
  EnterState(State::kEditing);
}

void CUserMessagesDlg::ApplyEdit() {
  if (m_state != State::kEditing || m_editedRow < 0) return;
  const int list = VisibleList();
  // The label control still holds its padding blanks, so the joined row keeps its wording at the
  // offset where Wording looks for it.
  const std::string row = GetText(res::kIdcUserLabel) + GetText(res::kIdcUserEdit);
  // Delete before insert at the same index: the later rows move up and then down again, and each
  // keeps its slot number.
  DeleteString(list, m_editedRow);
  InsertString(list, m_editedRow, row);
  SetText(res::kIdcUserLabel, "");
  SetText(res::kIdcUserEdit, "");
  m_editedRow = -1;
  EnterState(State::kIdle);
}

void CUserMessagesDlg::EnterState(State state) {
  m_state = state;
  const bool idle = state == State::kIdle;
  // The radios are locked along with OK, since changing the carrier during an edit would send the
  // pending row to the other list.
  Enable(window::kIdOk, idle);
  Enable(res::kIdcUserApply, !idle);
  Enable(res::kIdcUserNttRadio, idle);
  Enable(res::kIdcUserTeleRadio, idle);
}

void CUserMessagesDlg::OnOk() {
  // Enter while a row is being edited must not confirm behind the user's back.
  if (m_state != State::kIdle) return;
  for (int k = 0; k < kNttUserSlots; ++k) m_ntt[k] = Wording(GetRowText(res::kIdcUserNttList, k));
  for (int k = 0; k < kTeleUserSlots; ++k) {
    m_tele[k] = Wording(GetRowText(res::kIdcUserTeleList, k));
  }
  EndDialog(window::kIdOk);
}

void UserMessagesCommand(AppSettings& settings, window::Window* owner) {
  CUserMessagesDlg dialog(settings.AddMsgListNtt, settings.AddMsgListTele, owner);
  if (dialog.DoModal() != window::kIdOk) return;
  settings.AddMsgListNtt = dialog.Ntt();
  settings.AddMsgListTele = dialog.Tele();
  window::MessageBox(owner, res::Message(res::kStrRestartNotice),
                     window::MessageKind::kExclamation);
}

}  // namespace beepline
