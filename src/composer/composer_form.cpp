#include "composer/composer_form.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "composer/queue_list_dlg.h"
#include "composer/send_log_messages.h"
#include "encoding/dialogs/over_limit_box.h"
#include "encoding/encoder.h"
#include "platform/clock/clock.h"
#include "platform/window/backend.h"
#include "platform/window/radio_group.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "resources/strings.h"
#include "send/one_send.h"
#include "send/reservation.h"

namespace beepline {
namespace {

using window::MessageKind;

constexpr const char* kClockFormat = "%H:%M:%S";
constexpr int kClockPeriodMs = 1000;

// The radio groups in template order; a radio's index is the value of its
// data member, and index + 1 is its NttPagerGroup or TeleDisplayMode.
constexpr const auto& kGroupRadios = res::kNttGroupRadios;
constexpr const auto& kModeRadios = res::kTeleModeRadios;

}  // namespace

CBeeplineView::CBeeplineView(Session& session, WindowLine& line, SendLog& log,
                             window::FrameWindow& frame)
    : Window(res::kFormTemplate),
      m_session(session),
      m_line(line),
      m_log(log),
      m_frame(frame),
      m_selector(*this, session.settings, session.send),
      m_queue(line.QueueFolder()) {}

bool CBeeplineView::HandlesCommand(int id) const {
  return id == res::kCmdExit || id == res::kCmdOpenLog || id == res::kCmdQueueList;
}

// ---- the initial update ----

void CBeeplineView::OnInit() {
  // The combo boxes' rows come with the template.
  m_selector.FillTemplateRows();
  // The controls take the data members' values.
  DoDataExchange();
  // Sizing the frame around the form is CreateClient's, and every control's
  // 3-D look is the backend's; neither is done here.
  // The lists are rebuilt at the first tick, after the settings are loaded.
  m_session.composerLists = ComposerLists::kStale;
  // The clock shows the time at once, before the timer first fires.
  SetText(res::kIdcClock, platform::FormatLocalNow(kClockFormat));
  // The clock timer, with the hourglass until it first fires; without a
  // timer the clock stays blank and the lists are never built.
  if (SetTimer(res::kTimerClock, kClockPeriodMs)) {
    window::CurrentBackend().SetBusyCursor(true);
    m_busyCursor = true;
  } else {
    MessageBox(res::Message(res::kStrNoClockTimer), MessageKind::kExclamation);
    SetText(res::kIdcClock, "");
  }
  // The current send takes the group and display mode that the radios show.
  SendContext& send = m_session.send;
  send.NttGroup = NttPagerGroup::kBusiness;
  send.TeleMode = TeleDisplayMode::kNormal;
}

void CBeeplineView::DoDataExchange() {
  // As the framework's exchange does, a text that is already in the edit is
  // not set again; so the first values raise no change event, and the
  // counter and the number rule stay as the template left them until the
  // first tick.
  if (GetText(res::kIdcMessage) != m_strMessage) SetText(res::kIdcMessage, m_strMessage);
  window::CheckRadioAt(*this, res::kCarrierRadios, m_nCarrier);
  SetCurSel(res::kIdcNttFixed, m_nNttFixed);
  SetCurSel(res::kIdcTeleFixed, m_nTeleFixed);
  if (GetText(res::kIdcNumber) != m_strNumber) SetText(res::kIdcNumber, m_strNumber);
  SetCheck(res::kIdcNumeric, m_bNumeric);
  window::CheckRadioAt(*this, kGroupRadios, m_nGroup);
  window::CheckRadioAt(*this, kModeRadios, m_nTeleMode);
}

// ---- events ----

void CBeeplineView::OnCommand(int id) {
  if (const int group = window::RadioIndex(kGroupRadios, id); group >= 0) {
    FillNttGroup(static_cast<NttPagerGroup>(group + 1));
    return;
  }
  switch (id) {
    case res::kIdcSend:
      SendCommand();
      break;
    case res::kIdcTest:
      TestCommand();
      break;
    case res::kIdcSavedList:
      ShowSavedList();
      break;
    case res::kIdcPhoneBook:
      PickRecipient();
      break;
    case res::kIdcReserve:
      ReserveCommand();
      break;
    case res::kIdcNttRadio:
      ShowNttLayout();
      break;
    case res::kIdcTeleRadio:
      ShowTeleLayout();
      break;
    case res::kIdcClear:
      Clear();
      break;
    case res::kIdcAddFixed:
      AddFixedMessage();
      break;
    case res::kIdcTeleNormal:
      FillTeleMode(TeleDisplayMode::kNormal);
      break;
    case res::kIdcTeleExpanded:
      FillTeleMode(TeleDisplayMode::kExpanded);
      break;
    case res::kIdcNumeric:
      UpdateCounter();
      break;
    case res::kCmdExit:
      Exit();
      break;
    case res::kCmdOpenLog:
      OpenLogInEditor(m_log, m_session.settings.EditExeFile, m_viewers, this);
      break;
    case res::kCmdQueueList:
      ShowQueueList();
      break;
    default:
      break;
  }
}

void CBeeplineView::OnChange(int id) {
  if (id == res::kIdcNumber) {
    NumberChanged();
  } else if (id == res::kIdcMessage) {
    UpdateCounter();
  }
}

void CBeeplineView::OnEditInput(int id, window::EditInput& input) {
  if (id != res::kIdcMessage && id != res::kIdcNumber) return;
  // In the message the fixed messages of the checked carrier keep their
  // lower-case letters ("(^o^)"); the number has none.
  std::vector<std::string_view> kept;
  if (id == res::kIdcMessage) {
    kept = KeptFixedTexts(m_session.settings, CheckedCarrier(), m_session.send.NttGroup);
  }
  TypedInput converted = ConvertTyped(input.before, input.inserted, kept);
  input.inserted = std::move(converted.text);
  input.replacesBefore = converted.reopened;
  ReportConversion(converted.changes);
}

void CBeeplineView::OnTimer(int id) {
  if (id == res::kTimerClock) ClockTick();
  if (id == res::kTimerViewers) m_viewers.OnTimer();
}

void CBeeplineView::OnDestroy() { CloseForm(); }

// ---- the clock and the deferred lists ----

void CBeeplineView::ClockTick() {
  SetText(res::kIdcClock, platform::FormatLocalNow(kClockFormat));
  if (m_session.composerLists == ComposerLists::kStale) {
    // Marked built first: a message box inside the refill runs a nested
    // loop in which this timer fires again.
    m_session.composerLists = ComposerLists::kBuilt;
    if (m_busyCursor) {
      window::CurrentBackend().SetBusyCursor(false);
      m_busyCursor = false;
    }
    RefillLists();
  }
  UpdateQueuePane(false);
}

// ---- the page queue ----

void CBeeplineView::UpdateQueuePane(bool force) {
  // Read whole once a minute as well: failures older than a day drop out.
  constexpr int kWholeEveryTicks = 60;
  if (force || ++m_queueTicks >= kWholeEveryTicks || m_queue.Changed()) {
    m_queueTicks = 0;
    const queue::JobList all = m_queue.ListAll();
    // A queue that cannot be read now keeps what the pane said.
    if (!all.failed) m_queueCounts = CountQueue(all, queue::SystemClock().Now());
  }
  // The on-done commands of jobs cancelled here are collected once they end.
  m_onDone.Reap();
  const std::string text = QueuePaneText(m_queueCounts, m_line.SenderOnLine());
  if (m_frame.PaneText(res::kQueuePane) != text) m_frame.SetPaneText(res::kQueuePane, text);
}

void CBeeplineView::ShowQueueList() {
  CQueueListDlg list(m_queue, m_onDone, this);
  list.DoModal();
  UpdateQueuePane(true);
}

void CBeeplineView::RefillLists() {
  m_selector.RefillNttUserRows();
  FillTeleRegion();
  Show(res::kIdcReserve, m_session.settings.Reservation == 1);
  // Only ever disables: with a number the buttons keep what the counter said.
  if (GetText(res::kIdcNumber).empty()) EnableSendButtons(false);
}

// ---- layouts and fills ----

void CBeeplineView::ApplyLayout(Carrier carrier) {
  const bool ntt = carrier == Carrier::kNttDocomo;
  Show(res::kIdcNttFixed, ntt);
  for (int id : kGroupRadios) Show(id, ntt);
  Show(res::kIdcTeleFixed, !ntt);
  for (int id : kModeRadios) Show(id, !ntt);
}

void CBeeplineView::ShowNttLayout() {
  ApplyLayout(Carrier::kNttDocomo);
  UpdateCounter();
}

void CBeeplineView::ShowTeleLayout() {
  ApplyLayout(Carrier::kTeleMessage);
  UpdateCounter();
}

void CBeeplineView::FillNttGroup(NttPagerGroup group) {
  m_selector.FillNttGroup(group);
  UpdateCounter();
}

void CBeeplineView::FillTeleMode(TeleDisplayMode mode) {
  m_selector.FillTeleMode(mode);
  UpdateCounter();
}

void CBeeplineView::FillTeleRegion() {
  m_selector.FillTeleRegion();
  UpdateCounter();
  m_frame.SetPaneText(2, m_selector.RegionLabel());
}

void CBeeplineView::AddFixedMessage() {
  const std::string text = GetText(res::kIdcMessage);
  const std::optional<std::string> piece = m_selector.PieceToAdd();
  if (!piece) return;
  // Always at the end, whatever the caret; the counter reports a message
  // that has grown too long.
  SetText(res::kIdcMessage, text + *piece);
}

// ---- counter, number and clear ----

Carrier CBeeplineView::CheckedCarrier() const {
  // Neither radio checked counts as NTT DoCoMo.
  return window::CheckedRadioIndex(*this, res::kCarrierRadios) ==
                 static_cast<int>(Carrier::kTeleMessage)
             ? Carrier::kTeleMessage
             : Carrier::kNttDocomo;
}

void CBeeplineView::EnableSendButtons(bool enable) {
  Enable(res::kIdcSend, enable);
  Enable(res::kIdcReserve, enable);
}

void CBeeplineView::UpdateCounter() {
  SendContext& send = m_session.send;
  send.MessageText = GetText(res::kIdcMessage);
  const Carrier carrier = CheckedCarrier();
  // "/24" or "/30": the limit the encoder counts against.
  const std::string suffix =
      "/" + std::to_string(IsTeleMessage(carrier) ? kTeleCountLimit : kNttCountLimit);
  const bool haveNumber = !GetText(res::kIdcNumber).empty();

  bool enable = haveNumber;
  if (send.MessageText.empty()) {
    SetText(res::kIdcCounter, "0" + suffix);
  } else {
    // The encoder reads the stored flag too, so it is stored first.
    send.Numeric = GetCheck(res::kIdcNumeric) ? 1 : 0;
    OverLimitMessageBox overLimit;
    const std::int16_t count = PagerEncoder(m_session.settings, send, overLimit)
                                   .EncodeForCount(send.MessageText, carrier, send.Numeric);
    if (count < 0) {
      SetText(res::kIdcCounter, res::kCounterError);
      enable = false;
    } else {
      SetText(res::kIdcCounter, std::to_string(count) + suffix);
    }
  }
  EnableSendButtons(enable);
}

void CBeeplineView::NumberChanged() {
  // A new number is no longer the picked recipient: the lock ends.
  if (!GetText(res::kIdcRecipient).empty()) {
    Enable(res::kIdcNttRadio, true);
    Enable(res::kIdcTeleRadio, true);
    SetText(res::kIdcRecipient, "");
  }
  // The number alone decides here, even while the counter shows "ERROR".
  EnableSendButtons(!GetText(res::kIdcNumber).empty());
}

void CBeeplineView::ReportConversion(const InputChanges& changes) {
  std::string told;  // UTF-8
  auto tell = [&told](bool happened, bool& reported, std::string_view what) {
    if (!happened || reported) return;
    reported = true;
    if (!told.empty()) told += res::kStrConvertedJoin;
    told += what;
  };
  tell(changes.fullWidth, m_reported.fullWidth, res::kStrConvertedFullWidth);
  tell(changes.hiragana, m_reported.hiragana, res::kStrConvertedHiragana);
  tell(changes.lowerCase, m_reported.lowerCase, res::kStrConvertedLowerCase);
  if (!told.empty()) m_frame.SetPaneText(0, res::Message(told + std::string(res::kStrConverted)));
}

void CBeeplineView::Clear() {
  SetText(res::kIdcMessage, "");  // runs the counter
  SetFocus(res::kIdcMessage);
}

// ---- the send command ----

std::optional<LogEntry> CBeeplineView::PrepareSend() {
  SendContext& send = m_session.send;
  // Kept here as well: the log line names what was sent, whatever the
  // nested loop of the send does to the current send meanwhile.
  const std::string number = GetText(res::kIdcNumber);
  const std::string message = GetText(res::kIdcMessage);
  send.PagerNumber = number;
  send.MessageText = message;

  if (message.empty() &&
      MessageBox(res::Message(res::kStrCallOnly), MessageKind::kQuestion) != window::kIdYes) {
    return std::nullopt;  // the pager is not called
  }

  send.Carrier = CheckedCarrier();
  send.Numeric = GetCheck(res::kIdcNumeric) ? 1 : 0;

  // The log names the carrier of the checked radio; a form with neither
  // checked keeps the column in place with the carrier the send went out with.
  const int checked = window::CheckedRadioIndex(*this, res::kCarrierRadios);
  const Carrier logged = checked < 0 ? send.Carrier : static_cast<Carrier>(checked);
  const std::optional<std::string> picked = PickedName();
  std::optional<std::string_view> pickedName;
  if (picked) pickedName = *picked;
  return LogEntry{RecipientColumn(number, pickedName, m_session.settings.LogNameWrite),
                  std::string(CarrierColumn(logged)),
                  message,
                  {}};
}

void CBeeplineView::SendCommand() {
  if (std::optional<LogEntry> entry = PrepareSend()) {
    RunOneSend(m_session, m_line, m_log, std::move(*entry), this, SendCommandMessages());
  }
}

void CBeeplineView::ReserveCommand() {
  if (std::optional<LogEntry> entry = PrepareSend()) {
    ReserveAndSend({m_session, m_line, m_log, m_frame, this}, std::move(*entry));
  }
}

std::optional<std::string> CBeeplineView::PickedName() const {
  // The label reads "To " and the picked entry's name field; it is empty
  // while the number was typed.
  constexpr std::size_t kLabelPrefix = 3;
  const std::string label = GetText(res::kIdcRecipient);
  if (label.empty()) return std::nullopt;
  return label.size() > kLabelPrefix ? label.substr(kLabelPrefix) : std::string();
}

// ---- leaving ----

void CBeeplineView::Exit() { m_frame.PostCommand(res::kCmdAppExit); }

void CBeeplineView::CloseForm() {
  KillTimer(res::kTimerClock);
  // Closed before the first tick: the hourglass must not outlive the window.
  if (m_busyCursor) {
    window::CurrentBackend().SetBusyCursor(false);
    m_busyCursor = false;
  }
  m_line.LetGo();
}

}  // namespace beepline
