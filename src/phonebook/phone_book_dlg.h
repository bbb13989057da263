// The phone book editor "電話帳の設定" (template 110).
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"

namespace beepline {

// CPhoneBookDlg lets the user add, change and delete the entries of the
// phone book: up to 50 recipients, each one 45-byte string of name, pager
// number and type code (40 bytes for a Tele Message recipient whose display
// mode was never chosen). It works on its list box only and never on the
// settings: it gets a copy of the phone book and hands the list back when
// "戻る" stores it. It does not read entries for the composer; the picker
// and the pick command do.
//
// The list box shows the entries sorted; entries added during one run of
// the dialog go in at the end (or back where they were taken out) and are
// sorted in when the dialog opens again. Double-clicking an entry takes it
// out of the list into the fields, and "追加" puts it back; while it is out,
// "削除" and "戻る" are disabled. Esc ends the dialog without storing.
class CPhoneBookDlg : public window::Window {
 public:
  explicit CPhoneBookDlg(std::vector<std::string> addressList, window::Window* owner = nullptr);

  // Whether "戻る" stored the list, and the list it stored (the rows in the
  // order the list box shows them). Storing happens before the length check
  // of the two fields, so a run that then ends with Esc has stored too.
  bool Stored() const { return m_stored; }
  const std::vector<std::string>& AddressList() const { return m_addressList; }

  void OnInit() override;
  void OnCommand(int id) override;
  void OnDoubleClick(int id) override;
  void OnOk() override;  // "戻る"

 private:
  void ShowCarrierRadios(bool ntt);
  void Add();
  void Edit();
  void Delete();
  // The type code of the checked radios; empty for a Tele Message entry
  // whose mode was never chosen.
  std::string TypeCode() const;

  std::vector<std::string> m_addressList;
  bool m_stored = false;
  // -1 while a new entry is typed; otherwise the row an entry was taken
  // out of for editing, where "追加" puts it back.
  int m_editPosition = -1;
};

}  // namespace beepline
