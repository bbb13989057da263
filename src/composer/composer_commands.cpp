// The form's commands on the message as a whole and on the recipient: test,
// saved list and phone book pick.
#include <cstddef>
#include <string>
#include <string_view>

#include "composer/composer_form.h"
#include "composer/message_confirm_dlg.h"
#include "composer/saved_list_dlg.h"
#include "encoding/dialogs/over_limit_box.h"
#include "encoding/encoder.h"
#include "phonebook/phone_book_picker_dlg.h"
#include "platform/window/radio_group.h"
#include "resources/composer_resources.h"
#include "resources/saved_list_resources.h"
#include "resources/strings.h"
#include "session/phone_book_entry.h"
#include "shared/sjis.h"

namespace beepline {
namespace {

constexpr std::string_view kRecipientPrefix = "To ";

// The byte offset of the first character of text that is the one-byte
// rejected character, or -1. The search goes character by character: the
// second byte of a full-width character may have the value of an ASCII
// character and is never taken for one.
int FirstCharacter(std::string_view text, std::string_view rejected) {
  if (rejected.size() != 1) return -1;
  for (std::size_t i = 0; i < text.size(); i = sjis::NextCharacter(text, i)) {
    if (text[i] == rejected[0]) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void CBeeplineView::TestCommand() {
  SendContext& send = m_session.send;
  // The message as typed is the current send's; an empty one is not counted.
  send.MessageText = GetText(res::kIdcMessage);
  if (send.MessageText.empty()) return;
  // Counted for the carrier of the radios, for this count only: the send's
  // own carrier is set when it is sent.
  OverLimitMessageBox overLimit;
  const std::int16_t count =
      PagerEncoder(m_session.settings, send, overLimit)
          .EncodeForCount(send.MessageText, CheckedCarrier(), GetCheck(res::kIdcNumeric) ? 1 : 0);
  // A character without a code: the caret goes before it and the focus
  // stays in the message.
  // The edit counts bytes here and the backend shows characters.
  if (count < 0) {
    const int at = FirstCharacter(send.MessageText, send.RejectedChar);
    if (at >= 0) {
      SetEditSel(res::kIdcMessage, at, at);
    } else {
      const int caret = EditSel(res::kIdcMessage).second;
      SetEditSel(res::kIdcMessage, caret, caret);
    }
    return;
  }
  // The confirmation closed with anything but "戻る" saves the message into
  // the saved list, while there is room.
  std::vector<std::string>& saved = m_session.settings.UserMsgList;
  CMessageConfirmDlg confirm(send.MessageText, send.CodeString, static_cast<int>(saved.size()),
                             this);
  if (confirm.DoModal() != window::kIdOk &&
      saved.size() < static_cast<std::size_t>(kMaxSavedMessages)) {
    saved.push_back(send.MessageText);
    MessageBox(res::Message(res::kStrRegistered), window::MessageKind::kInformation);
  }
  SetFocus(res::kIdcSend);
}

void CBeeplineView::ShowSavedList() {
  CSavedListDlg list(m_session.settings.UserMsgList, this);
  if (list.DoModal() != window::kIdOk) return;
  m_session.settings.UserMsgList = list.SavedMessages();
  // The text change runs the counter.
  if (!list.m_strChosen.empty()) SetText(res::kIdcMessage, list.m_strChosen);
}

void CBeeplineView::PickRecipient() {
  // A cancelled pick clears the recipient label and unlocks the carrier,
  // and changes nothing else.
  CPhoneBookPickerDlg picker(m_session.settings.AddressList, this);
  if (picker.DoModal() != window::kIdOk) {
    SetText(res::kIdcRecipient, "");
    Enable(res::kIdcNttRadio, true);
    Enable(res::kIdcTeleRadio, true);
    return;
  }
  // An OK with no row picked changes nothing.
  const std::string entry = picker.Picked();
  if (entry.empty()) return;
  // The entry's fields, cut by bytes; an entry from the file may be short.
  const PhoneBookFields fields = SplitPhoneBookEntry(entry);
  // The number first: its change event ends the lock of an earlier pick,
  // which the carrier below then sets again.
  SetText(res::kIdcNumber, PagerNumberOf(fields.number));
  const PhoneBookType type = ReadTypeCode(fields.typeCode);
  if (type.carrier == Carrier::kNttDocomo) {
    // NTT DoCoMo, locked; without a group digit the group and its list stay
    // as they are.
    window::CheckRadioAt(*this, res::kCarrierRadios, static_cast<int>(Carrier::kNttDocomo));
    Enable(res::kIdcNttRadio, false);
    Enable(res::kIdcTeleRadio, false);
    ApplyLayout(Carrier::kNttDocomo);
    if (type.group) {
      window::CheckRadioAt(*this, res::kNttGroupRadios, static_cast<int>(*type.group) - 1);
      FillNttGroup(*type.group);
    }
  } else {
    // Tele Message, locked, with the entry's display mode: any other type
    // code, an empty one included.
    window::CheckRadioAt(*this, res::kCarrierRadios, static_cast<int>(Carrier::kTeleMessage));
    Enable(res::kIdcNttRadio, false);
    Enable(res::kIdcTeleRadio, false);
    ApplyLayout(Carrier::kTeleMessage);
    window::CheckRadioAt(*this, res::kTeleModeRadios, static_cast<int>(type.mode) - 1);
    FillTeleMode(type.mode);
  }
  // The recipient label shows the whole name field, padding blanks
  // included; the user goes on with the message.
  SetText(res::kIdcRecipient, std::string(kRecipientPrefix) + std::string(fields.name));
  SetFocus(res::kIdcMessage);
}

}  // namespace beepline
