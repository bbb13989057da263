// The composer form: the one view of the main window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "composer/fixed_message_selector.h"
#include "composer/queue_view.h"
#include "composer/viewer_watch.h"
#include "encoding/input_conversion.h"
#include "platform/window/frame_window.h"
#include "platform/window/window.h"
#include "queue/on_done.h"
#include "send/window_line.h"
#include "session/send_log.h"
#include "session/session.h"
#include "shared/types.h"

namespace beepline {

// CBeeplineView is the form of template 101 on which a message is composed
// and sent: the pager number, the carrier with its NTT DoCoMo group or Tele
// Message display mode, the message with its live counter, the fixed-message
// lists, a clock, and the buttons of the send commands. It also carries out
// the exit command of the file menu.
//
// Its handlers read the controls every time they run; the data members only
// give the controls their first values. While the user works it keeps
// MessageText, Numeric, NttGroup and TeleMode of the current send up to
// date, and the send command fills the rest. Everything that depends on the
// settings (the lists, the region label, the reserve button) waits for the
// first tick of the clock timer, because the form is created before the
// settings are loaded; a later tick builds it again whenever the session's
// composerLists has been made stale. What the user types or pastes into the
// number and the message is converted as it comes in: an input method's
// full-width text and lower-case letters become what the pager shows
// (input_conversion.h). The form keeps no settings of its own: it works on
// the run's Session, sends through the line, logs into the send log and
// writes the frame's status pane, all given at construction.
class CBeeplineView : public window::Window {
 public:
  CBeeplineView(Session& session, WindowLine& line, SendLog& log, window::FrameWindow& frame);

  bool HandlesCommand(int id) const override;
  // The initial update: first values, clock, timer 1, group and mode 1.
  void OnInit() override;
  void OnCommand(int id) override;
  void OnChange(int id) override;
  // What the user types or pastes into the message or the number is
  // converted to the half-width characters the pager shows.
  void OnEditInput(int id, window::EditInput& input) override;
  void OnTimer(int id) override;
  void OnDestroy() override;

  // Counts the message for the checked carrier into label 114 and enables
  // send and reserve only with a number and an encodable message.
  void UpdateCounter();
  // The carrier layouts: the carrier's list and radios shown, the other's
  // hidden (without taking the focus), then the counter.
  void ShowNttLayout();
  void ShowTeleLayout();
  // The list fills of the group and display-mode radios, each followed by
  // the counter. The caller has already checked the matching radio.
  void FillNttGroup(NttPagerGroup group);
  void FillTeleMode(TeleDisplayMode mode);

  // The desktop's viewers started over the form (the log, the help), which
  // its timer watches.
  ViewerWatch& Viewers() { return m_viewers; }

  // Command 32775: posts the framework's exit command to the main window.
  void Exit();
  // The main window is closing: stop the clock and close the serial line.
  void CloseForm();

 private:
  // The data members' values into the controls, once.
  void DoDataExchange();
  void ClockTick();
  void RefillLists();
  void FillTeleRegion();
  void ApplyLayout(Carrier carrier);
  void NumberChanged();
  // Tells in the status bar what the conversion of input changed, for each
  // kind of change the first time it happens in the run.
  void ReportConversion(const InputChanges& changes);
  void Clear();
  void AddFixedMessage();
  // Steps shared by the send and the reserve button: the current send from
  // the controls (asking before a call without a message) and its log line;
  // nothing when the user declined.
  std::optional<LogEntry> PrepareSend();
  void SendCommand();
  // Button 113: counts the message, marks the character without a code, or
  // shows it with its code string and may save it (composer_commands.cpp).
  void TestCommand();
  // Button 115: the saved messages; the one chosen replaces the message.
  void ShowSavedList();
  // Button 127: a recipient from the phone book sets number, carrier, group
  // or mode and the recipient label, which locks the carrier.
  void PickRecipient();
  // Button 165: the same send at a chosen hour and minute.
  void ReserveCommand();
  // The status bar's queue pane, brought up to date when the queue changed
  // (or always, with force); what the line is doing is looked at each time.
  void UpdateQueuePane(bool force);
  // Command 32777: the list of the queue's jobs.
  void ShowQueueList();
  // The name picked from the phone book for the recipient label, if any.
  std::optional<std::string> PickedName() const;

  // The carrier of the checked radio (NTT DoCoMo unless only 103 is checked).
  Carrier CheckedCarrier() const;
  void EnableSendButtons(bool enable);

  Session& m_session;
  WindowLine& m_line;
  SendLog& m_log;
  window::FrameWindow& m_frame;
  FixedMessageSelector m_selector;
  ViewerWatch m_viewers{*this};
  bool m_busyCursor = false;  // shown from timer start until the first tick
  QueueView m_queue;
  queue::OnDoneCommands m_onDone;  // of the jobs the user cancels here
  QueueCounts m_queueCounts;
  int m_queueTicks = 0;     // clock ticks since the queue was last read whole
  InputChanges m_reported;  // the kinds of conversion told in the status bar

  // First values of the controls (index of the checked radio in its group,
  // selected row, check state).
  std::string m_strMessage;       // edit 109
  std::int16_t m_nCarrier = 0;    // radios 102, 103
  std::int16_t m_nNttFixed = 0;   // combo 110
  std::int16_t m_nTeleFixed = 0;  // combo 112
  std::string m_strNumber;        // edit 108
  std::int16_t m_bNumeric = 0;    // check box 130
  std::int16_t m_nGroup = 0;      // radios 145, 146, 147, 168, 169
  std::int16_t m_nTeleMode = 0;   // radios 189, 190
};

}  // namespace beepline
