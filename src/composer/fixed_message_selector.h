// The two fixed-message lists of the composer form and the "追加" rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/window/window.h"
#include "session/app_settings.h"
#include "shared/send_context.h"
#include "shared/types.h"

namespace beepline {

// FixedMessageSelector keeps the rows of the form's drop-down lists 110 (NTT
// DoCoMo) and 112 (Tele Message) in step with the chosen message group,
// display mode and service region, and says what "追加" appends. User rows
// show the user's wording in parentheses after the placeholder, but only the
// placeholder is ever added to the message: the encoder sends its code.
//
// A fill replaces its rows one by one (delete the row, insert the new text
// in its place), so a replaced row loses the selection; the group and mode
// fills select the remembered row again afterwards. The fills write NttGroup
// and TeleMode of the current send, which decide what the encoder accepts.
//
// It works on the controls of the form it is given and reads the settings
// each time a fill builds a user row. It does not run the counter, show the
// region label or touch the message edit: the form does that after each
// fill, because only the form knows the frame and the counter.
class FixedMessageSelector {
 public:
  FixedMessageSelector(window::Window& form, const AppSettings& settings, SendContext& send)
      : m_form(form), m_settings(settings), m_send(send) {}

  // The rows both lists hold when the form is created.
  void FillTemplateRows();

  // Rows 20 to 59 of 110 for group (20 to 49 for the illustration group),
  // the remembered selection again, and NttGroup := group.
  void FillNttGroup(NttPagerGroup group);
  // Rows 30 and up of 112 for mode, the remembered selection again, and
  // TeleMode := mode.
  void FillTeleMode(TeleDisplayMode mode);
  // Rows 30 to 59 of 110 rebuilt as the user rows of slots 40 to 69, with
  // their current wordings, whatever the group; the selection is not restored.
  void RefillNttUserRows();
  // Rows 20 and up of 112 for the TeleMsgNo region in the normal display
  // mode: radio 189 checked, 190 cleared, TeleMode := 1, row 0 selected.
  void FillTeleRegion();
  // The status bar's label of the TeleMsgNo region.
  std::string_view RegionLabel() const;

  // What "追加" appends to the message for the list of the checked carrier:
  // the selected row's text, or only its placeholder for a user row.
  // Nothing when the list has no selected row.
  std::optional<std::string> PieceToAdd() const;

  // The text of a user row: the slot's placeholder, followed by the user's
  // wording in parentheses when it has one. NTT DoCoMo slots 30 to 69, Tele
  // Message slots 31 to 100.
  std::string UserRow(Carrier carrier, int slot) const;

 private:
  // Deletes row of list id if it exists and puts text in its place, or at
  // the end when the list is shorter.
  void ReplaceRow(int id, int row, std::string_view text);

  window::Window& m_form;
  const AppSettings& m_settings;
  SendContext& m_send;
};

}  // namespace beepline
