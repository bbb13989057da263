#include "phonebook/phone_book_dlg.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/window/dialog_data.h"
#include "resources/phonebook_resources.h"
#include "resources/saved_list_resources.h"
#include "resources/strings.h"
#include "session/app_settings.h"
#include "session/phone_book_entry.h"

namespace beepline {
namespace {

using window::MessageKind;

// The group radios by NttPagerGroup (index + 1); the ids are not one range.
constexpr std::array<int, 5> kGroupRadios = {res::kIdcBookBusiness, res::kIdcBookPersonal,
                                             res::kIdcBookFace, res::kIdcBookIllustration,
                                             res::kIdcBookNoGroup};

}  // namespace

CPhoneBookDlg::CPhoneBookDlg(std::vector<std::string> addressList, window::Window* owner)
    : Window(res::kPhoneBookTemplate, owner), addressList_(std::move(addressList)) {}

void CPhoneBookDlg::OnInit() {
  // 1. Empty fields, NTT DoCoMo business; the mode radios are hidden and
  // unchecked (template).
  CheckRadioButton(res::kIdcBookNtt, res::kIdcBookTele, res::kIdcBookNtt);
  SetCheck(res::kIdcBookBusiness, 1);
  // 2. The list box sorts them.
  for (const std::string& entry : addressList_) AddString(res::kIdcBookEntries, entry);
  // 3. Nothing is being edited yet.
  editPosition_ = -1;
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
  for (int id : kGroupRadios) Show(id, ntt);
  Show(res::kIdcBookNormal, !ntt);
  Show(res::kIdcBookExpanded, !ntt);
}

std::string CPhoneBookDlg::TypeCode() const {
  if (GetCheck(res::kIdcBookNtt)) {
    for (std::size_t i = 0; i < kGroupRadios.size(); ++i) {
      if (GetCheck(kGroupRadios[i])) return std::string(NttTypeCode(NttPagerGroup(i + 1)));
    }
    return {};
  }
  if (GetCheck(res::kIdcBookNormal)) return std::string(TeleTypeCode(TeleDisplayMode::kNormal));
  if (GetCheck(res::kIdcBookExpanded)) return std::string(TeleTypeCode(TeleDisplayMode::kExpanded));
  return {};
}

void CPhoneBookDlg::Add() {
  // 1. The limit comes before anything typed is looked at.
  if (GetCount(res::kIdcBookEntries) >= kMaxPhoneBookEntries) {
    MessageBox(res::Message(res::kStrBookFull), MessageKind::kExclamation);
    return;
  }
  // 2. The fields, in this order; lengths count bytes.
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
  // 3-5. At the end, or back where it was taken out; never sorted in.
  const int row = InsertString(res::kIdcBookEntries, editPosition_,
                               BuildPhoneBookEntry(name, number, TypeCode()));
  if (row < 0) {
    MessageBox(res::Message(res::kStrBookOutOfMemory), MessageKind::kExclamation);
    return;
  }
  // 6. The radios keep their state for the next entry.
  SetCurSel(res::kIdcBookEntries, row);
  SetText(res::kIdcBookName, "");
  SetText(res::kIdcBookNumber, "");
  Enable(res::kIdcBookDelete, true);
  Enable(res::kIdcBookStore, true);
  editPosition_ = -1;
}

void CPhoneBookDlg::Edit() {
  // 1. The selected row is the one being edited; without one, nothing.
  const int row = GetCurSel(res::kIdcBookEntries);
  if (row < 0) return;
  editPosition_ = row;
  // 2. An entry from the file may be shorter than its fields.
  const std::string entry = GetRowText(res::kIdcBookEntries, row);
  const PhoneBookFields fields = SplitPhoneBookEntry(entry);
  SetText(res::kIdcBookName, NameOf(fields.name));
  SetText(res::kIdcBookNumber, PagerNumberOf(fields.number));
  // 3. The carrier, and the group or mode, from the type code.
  const PhoneBookType type = ReadTypeCode(fields.typeCode);
  const bool ntt = type.carrier == Carrier::kNttDocomo;
  CheckRadioButton(res::kIdcBookNtt, res::kIdcBookTele, ntt ? res::kIdcBookNtt : res::kIdcBookTele);
  ShowCarrierRadios(ntt);
  if (ntt) {
    // Without a group digit the group radios stay as they were.
    if (type.group) {
      for (std::size_t i = 0; i < kGroupRadios.size(); ++i) {
        SetCheck(kGroupRadios[i], NttPagerGroup(i + 1) == *type.group ? 1 : 0);
      }
    }
  } else {
    const bool expanded = type.mode == TeleDisplayMode::kExpanded;
    SetCheck(res::kIdcBookNormal, expanded ? 0 : 1);
    SetCheck(res::kIdcBookExpanded, expanded ? 1 : 0);
  }
  // 4. The entry now lives only in the fields.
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
  // 1. The list as it is shown.
  addressList_.clear();
  const int count = GetCount(res::kIdcBookEntries);
  for (int i = 0; i < count; ++i) addressList_.push_back(GetRowText(res::kIdcBookEntries, i));
  stored_ = true;
  // 2. Then the dialog's own check of the two fields.
  std::string text;
  if (!window::ReadText(*this, res::kIdcBookName, kPhoneBookNameWidth, text)) return;
  if (!window::ReadText(*this, res::kIdcBookNumber, kPhoneBookNumberWidth, text)) return;
  EndDialog(window::kIdOk);
}

}  // namespace beepline
