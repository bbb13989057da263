#include "phonebook/phone_book_dlg.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/window/dialog_data.h"
#include "platform/window/radio_group.h"
#include "resources/phonebook_resources.h"
#include "resources/saved_list_resources.h"
#include "resources/strings.h"
#include "session/app_settings.h"
#include "session/phone_book_entry.h"

namespace beepline {
namespace {

using window::MessageKind;

}  // namespace

CPhoneBookDlg::CPhoneBookDlg(std::vector<std::string> addressList, window::Window* owner)
    : Window(res::kPhoneBookTemplate, owner), m_addressList(std::move(addressList)) {}

void CPhoneBookDlg::OnInit() {
  // Empty fields, NTT DoCoMo business; the mode radios are hidden and
  // unchecked (template).
  window::CheckRadioAt(*this, res::kBookCarrierRadios, static_cast<int>(Carrier::kNttDocomo));
  window::CheckRadioAt(*this, res::kBookGroupRadios,
                       static_cast<int>(NttPagerGroup::kBusiness) - 1);
  // The entries go into the list box, which sorts them.
  for (const std::string& entry : m_addressList) AddString(res::kIdcBookEntries, entry);
  // Nothing is being edited yet.
  m_editPosition = -1;
}

void CPhoneBookDlg::OnCommand(int id) {
  switch (id) {
    case res::kIdcBookNtt:
      ShowCarrierRadios(true);
      break;
    case res::kIdcBookTele:
      ShowCarrierRadios(false);
      break;
    case res::kIdcBookAdd:
      Add();
      break;
    case res::kIdcBookDelete:
      Delete();
      break;
    default:
      break;
  }
}

void CPhoneBookDlg::OnDoubleClick(int id) {
  if (id == res::kIdcBookEntries) Edit();
}

void CPhoneBookDlg::ShowCarrierRadios(bool ntt) {
  // The hidden group keeps its check marks.
  for (int id : res::kBookGroupRadios) Show(id, ntt);
  for (int id : res::kBookModeRadios) Show(id, !ntt);
}

std::string CPhoneBookDlg::TypeCode() const {
  if (window::CheckedRadioIndex(*this, res::kBookCarrierRadios) ==
      static_cast<int>(Carrier::kNttDocomo)) {
    const int group = window::CheckedRadioIndex(*this, res::kBookGroupRadios);
    return group < 0 ? std::string() : std::string(NttTypeCode(NttPagerGroup(group + 1)));
  }
  // A mode radio never clicked: no type code at all.
  const int mode = window::CheckedRadioIndex(*this, res::kBookModeRadios);
  return mode < 0 ? std::string() : std::string(TeleTypeCode(TeleDisplayMode(mode + 1)));
}

void CPhoneBookDlg::Add() {
  // A full book refuses before anything typed is looked at.
  if (GetCount(res::kIdcBookEntries) >= kMaxPhoneBookEntries) {
    MessageBox(res::Message(res::kStrBookFull), MessageKind::kExclamation);
    return;
  }
  // The fields are checked name first, then number; lengths count bytes.
  const std::string name = GetText(res::kIdcBookName);
  const std::string number = GetText(res::kIdcBookNumber);
  const auto refuse = [this](std::string_view message, int field) {
    MessageBox(res::Message(message), MessageKind::kExclamation);
    SetFocus(field);
  };
  if (name.empty()) return refuse(res::kStrBookNoName, res::kIdcBookName);
  if (number.empty()) return refuse(res::kStrBookNoNumber, res::kIdcBookNumber);
  if (name.size() > kPhoneBookNameWidth) {
    return refuse(res::kStrBookNameTooLong, res::kIdcBookName);
  }
  if (number.size() > kPhoneBookNumberWidth) {
    return refuse(res::kStrBookNumberTooLong, res::kIdcBookNumber);
  }
  // The new entry goes at the end, or an edited one back where it was taken
  // out; never sorted in.
  const int row = InsertString(res::kIdcBookEntries, m_editPosition,
                               BuildPhoneBookEntry(name, number, TypeCode()));
  if (row < 0) {
    MessageBox(res::Message(res::kStrBookOutOfMemory), MessageKind::kExclamation);
    return;
  }
  // The new row is selected and the fields are cleared for the next entry;
  // the radios keep their state.
  SetCurSel(res::kIdcBookEntries, row);
  SetText(res::kIdcBookName, "");
  SetText(res::kIdcBookNumber, "");
  Enable(res::kIdcBookDelete, true);
  Enable(res::kIdcBookStore, true);
  m_editPosition = -1;
}

void CPhoneBookDlg::Edit() {
  // The selected row is the one being edited; without one, nothing.
  const int row = GetCurSel(res::kIdcBookEntries);
  if (row < 0) return;
  m_editPosition = row;
  // Name and number into the fields; an entry from the file may be shorter
  // than its fields.
  const std::string entry = GetRowText(res::kIdcBookEntries, row);
  const PhoneBookFields fields = SplitPhoneBookEntry(entry);
  SetText(res::kIdcBookName, NameOf(fields.name));
  SetText(res::kIdcBookNumber, PagerNumberOf(fields.number));
  // The carrier, and the group or mode, from the type code.
  const PhoneBookType type = ReadTypeCode(fields.typeCode);
  const bool ntt = type.carrier == Carrier::kNttDocomo;
  window::CheckRadioAt(*this, res::kBookCarrierRadios, static_cast<int>(type.carrier));
  ShowCarrierRadios(ntt);
  if (ntt) {
    // Without a group digit the group radios stay as they were.
    if (type.group) {
      window::CheckRadioAt(*this, res::kBookGroupRadios, static_cast<int>(*type.group) - 1);
    }
  } else {
    window::CheckRadioAt(*this, res::kBookModeRadios, static_cast<int>(type.mode) - 1);
  }
  // The entry now lives only in the fields, until it is added again.
  DeleteString(res::kIdcBookEntries, row);
  Enable(res::kIdcBookDelete, false);
  Enable(res::kIdcBookStore, false);
}

void CPhoneBookDlg::Delete() {
  const int row = GetCurSel(res::kIdcBookEntries);
  if (row < 0) {
    MessageBox(res::Message(res::kStrSelectToDelete), MessageKind::kExclamation);
    return;
  }
  if (MessageBox(res::Message(res::kStrConfirmDelete), MessageKind::kQuestion) == window::kIdYes) {
    DeleteString(res::kIdcBookEntries, row);
  }
}

void CPhoneBookDlg::OnOk() {
  // The list is handed back as it is shown.
  m_addressList.clear();
  const int count = GetCount(res::kIdcBookEntries);
  for (int i = 0; i < count; ++i) m_addressList.push_back(GetRowText(res::kIdcBookEntries, i));
  m_stored = true;
  // Then the dialog's own check of the two fields' lengths, which may keep
  // it open.
  std::string text;
  if (!window::ReadText(*this, res::kIdcBookName, kPhoneBookNameWidth, text)) return;
  if (!window::ReadText(*this, res::kIdcBookNumber, kPhoneBookNumberWidth, text)) return;
  EndDialog(window::kIdOk);
}

}  // namespace beepline
