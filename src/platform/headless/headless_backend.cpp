/*
 * Runs windows without a screen or real time: the clock is a number that moves only when a timer
 * fires or Advance sets it. Posted tasks wait in a queue that is emptied before the next timer is
 * chosen, and both modal dialogs and the main loop turn by that same pair of steps, RunPending and
 * RunNextTimer. Dialog scripts and expected message boxes are queued beforehand and used up in
 * order, and a mismatch becomes a gtest failure while the program gets an answer and runs on. The
 * free functions at the end act as the user on a window, converting between the test's UTF-8 and
 * the controls' Shift-JIS text.
 */
#include "platform/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock/clock.h"
#include "platform/window/edit_commands.h"
#include "platform/window/forced_shutdown.h"
#include "shared/sjis.h"

namespace beepline::headless {

using window::kIdCancel;
using window::kIdNo;
using window::kIdOk;
using window::MessageKind;
using window::Window;

namespace {

const char* KindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::kExclamation:
      return "exclamation";
    case MessageKind::kStop:
      return "stop";
    case MessageKind::kInformation:
      return "information";
    case MessageKind::kQuestion:
      return "question";
    case MessageKind::kPlain:
      return "plain";
  }
  return "?";
}

std::string Screen(const Window* w) { return w ? w->Dump() : std::string("(no window)\n"); }

// Splits UTF-8 into characters.
std::vector<std::string_view> Characters(std::string_view utf8) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length, so 0xE3 starts a three-byte character. The cut to the
    // remaining bytes keeps a sequence broken off at the end of the text inside it.
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    n = std::min(n, utf8.size() - i);
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

// The backend, clipboard and time source are process-wide, so two of these objects must not live
// at once. The time source counts whole seconds: at 1999 virtual ms it returns startTime + 1.
HeadlessBackend::HeadlessBackend(std::time_t startTime) : m_startTime(startTime) {
  window::ResetForcedShutdown();
  window::SetBackend(this);
  window::SetClipboard(&m_clipboard);
  platform::SetTimeSource(
      [this] { return m_startTime + static_cast<std::time_t>(m_nowMs / 1000); });
}

// Reports expectations and scripts that were never used, then takes the global hooks out again.
// The time source captures this object and the clipboard is its member, so neither may stay
// installed after it.
HeadlessBackend::~HeadlessBackend() {
  VerifyExpectationsMet();
  for (const auto& [id, scripts] : m_scripts) {
    if (!scripts.empty()) ADD_FAILURE() << "dialog " << id << " never opened for its script";
  }
  platform::SetTimeSource(nullptr);
  window::SetClipboard(nullptr);
  window::SetBackend(nullptr);
  window::ResetForcedShutdown();
}

void HeadlessBackend::VerifyExpectationsMet() {
  for (const Expected& e : m_expected) {
    ADD_FAILURE() << "expected message box never shown: \"" << e.text << "\" (" << KindName(e.kind)
                  << ")";
  }
  // Emptied so that a test which calls this itself does not get the same failures again from the
  // destructor.
  m_expected.clear();
}

bool HeadlessBackend::HasTimer(const Window& w, int id) const {
  return std::any_of(m_timers.begin(), m_timers.end(),
                     [&](const Timer& t) { return t.window == &w && t.id == id; });
}

void HeadlessBackend::SetClipboardText(std::string_view utf8) {
  m_clipboard.SetText(sjis::FromUtf8(utf8));
}

std::string HeadlessBackend::ClipboardText() const { return sjis::ToUtf8(m_clipboard.Text()); }

void HeadlessBackend::RunPending() {
  while (!m_posted.empty()) {
    // The task leaves the queue before it runs, because it may post others or call RunPending
    // again through a nested dialog. Tasks it posts run in this same loop.
    auto task = std::move(m_posted.front());
    m_posted.pop_front();
    task();
  }
}

std::int64_t HeadlessBackend::NextTimerDue() const {
  std::int64_t due = -1;
  for (const Timer& t : m_timers) {
    if (due < 0 || t.dueMs < due) due = t.dueMs;
  }
  return due;
}

bool HeadlessBackend::RunNextTimer(std::int64_t limitMs) {
  auto next = m_timers.end();
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    // The earliest due time wins; among equal ones the lower order does, so timers due together
    // fire in the order they were started or last rescheduled.
    if (it->dueMs <= limitMs && (next == m_timers.end() || it->dueMs < next->dueMs ||
                                 (it->dueMs == next->dueMs && it->order < next->order))) {
      next = it;
    }
  }
  if (next == m_timers.end()) return false;
  // The clock never steps back here, even if a late tick has already moved it past this timer's
  // due time. With a delay of 30, a timer due at 100 is delivered at 130.
  m_nowMs = std::max(m_nowMs, next->dueMs + m_tickDelayMs);
  Window* w = next->window;
  const int id = next->id;
  const bool alive = !next->life.expired();
  if (next->periodMs == 0) {
    m_timers.erase(next);
  } else {
    // Counted from the due time, not from the clock: a 50 ms timer due at 100 and delivered at 130
    // is next due at 150. The entry must be finished with before DeliverTimer, as the handler may
    // start or stop timers and so invalidate the iterator.
    next->dueMs += next->periodMs;
    next->order = ++m_timerOrder;
  }
  // Without its life token the window is gone, and the pointer must not be followed.
  if (alive) w->DeliverTimer(id);
  RunPending();
  return true;
}

void HeadlessBackend::Advance(std::int64_t ms) {
  // Fixed before anything runs, so timers started on the way also fire if they fall due by then.
  // Advancing 1000 ms over a 300 ms timer fires it at 300, 600 and 900 and ends at 1000.
  const std::int64_t target = m_nowMs + ms;
  RunPending();
  while (RunNextTimer(target)) {
  }
  m_nowMs = target;
  RunPending();
}

void HeadlessBackend::OnDialog(int templateId, DialogScript script) {
  m_scripts[templateId].push_back(std::move(script));
}

void HeadlessBackend::ExpectMessage(std::string_view utf8Text, MessageKind kind, int answer) {
  m_expected.push_back({std::string(utf8Text), kind, answer});
}

void HeadlessBackend::WindowCreated(Window&) {}
void HeadlessBackend::WindowShown(Window&) {}

void HeadlessBackend::WindowDestroyed(Window& w) {
  std::erase_if(m_timers, [&](const Timer& t) { return t.window == &w; });
}

void HeadlessBackend::ControlChanged(Window&, int, window::Change) {}

void HeadlessBackend::RunModal(Window& w) {
  if (auto it = m_scripts.find(w.Template().id); it != m_scripts.end() && !it->second.empty()) {
    // Taken out of the queue before it runs, so a script that opens the same template again gets
    // the next script, not itself.
    DialogScript script = std::move(it->second.front());
    it->second.pop_front();
    script(w);
  }
  // The limit counts from the end of the script, so time the script lets pass is not charged to
  // the dialog.
  const std::int64_t deadline = m_nowMs + ModalTimeLimitMs;
  while (!w.IsEnded()) {
    RunPending();
    if (w.IsEnded()) break;
    const std::int64_t due = NextTimerDue();
    // With no task queued and no timer running, nothing is left that could end the dialog. It is
    // cancelled after the failure so that the caller's modal call still returns.
    if (due < 0) {
      ADD_FAILURE() << "dialog " << w.Template().id
                    << " waits for the user and the test gave it no script:\n"
                    << Screen(&w);
      w.EndDialog(kIdCancel);
      break;
    }
    if (due > deadline) {
      ADD_FAILURE() << "dialog " << w.Template().id << " did not end within " << ModalTimeLimitMs
                    << " ms:\n"
                    << Screen(&w);
      w.EndDialog(kIdCancel);
      break;
    }
    // Jumps straight to the next due time, so a long wait costs no real time.
    RunNextTimer(due);
  }
}

int HeadlessBackend::ShowMessageBox(Window* owner, std::string_view text, MessageKind kind) {
  const std::string utf8 = sjis::ToUtf8(text);
  // Recorded before the check, so Messages() also lists boxes the test did not expect.
  m_messages.push_back({utf8, kind, m_nowMs});
  const int fallback = kind == MessageKind::kQuestion ? kIdNo : kIdOk;
  if (m_expected.empty()) {
    ADD_FAILURE() << "unexpected message box: \"" << utf8 << "\" (" << KindName(kind)
                  << ")\non the screen:\n"
                  << Screen(owner);
    return fallback;
  }
  // A box that does not match still uses up the expectation and gets its answer, so one wrong text
  // does not shift all later expectations.
  Expected e = std::move(m_expected.front());
  m_expected.pop_front();
  if (e.text != utf8 || e.kind != kind) {
    ADD_FAILURE() << "message box \"" << utf8 << "\" (" << KindName(kind) << "), expected \""
                  << e.text << "\" (" << KindName(e.kind) << ")\non the screen:\n"
                  << Screen(owner);
  }
  return e.answer;
}

bool HeadlessBackend::StartTimer(Window& w, int id, int periodMs) {
  // Checked before StopTimer: a refused start leaves a timer already running under this id as it
  // was.
  if (std::find(m_refused.begin(), m_refused.end(), id) != m_refused.end()) return false;
  StopTimer(w, id);
  // At least 1 ms, because a stored period of 0 marks a timer that fires once, and a periodic one
  // must move on at each tick.
  m_timers.push_back({&w, w.LifeToken(), id, std::max(periodMs, 1), m_nowMs + std::max(periodMs, 1),
                      ++m_timerOrder});
  return true;
}

bool HeadlessBackend::StartTimerAt(Window& w, int id, window::Instant deadline) {
  if (std::find(m_refused.begin(), m_refused.end(), id) != m_refused.end()) return false;
  StopTimer(w, id);
  // The virtual clock counts whole milliseconds; a deadline between two of
  // them is due at the later one, never early. Like a 0 ms timer, a
  // deadline that has passed fires at the loop's next turn, 1 ms later.
  const std::int64_t dueMs = std::chrono::ceil<std::chrono::milliseconds>(deadline).count();
  // The period of 0 makes RunNextTimer erase the entry when it fires. At time 100, a deadline of
  // 90 becomes 101.
  m_timers.push_back({&w, w.LifeToken(), id, 0, std::max(dueMs, m_nowMs + 1), ++m_timerOrder});
  return true;
}

void HeadlessBackend::StopTimer(Window& w, int id) {
  std::erase_if(m_timers, [&](const Timer& t) { return t.window == &w && t.id == id; });
}

void HeadlessBackend::Post(std::function<void()> task) { m_posted.push_back(std::move(task)); }

void HeadlessBackend::SetFrameMinimized(window::FrameWindow& frame, bool minimized) {
  if (minimized) {
    m_minimized.insert(&frame);
  } else {
    m_minimized.erase(&frame);
  }
}

void HeadlessBackend::RunMainLoop() {
  // Reset before OnMainLoop, so a quit requested inside that hook ends the loop before its first
  // turn.
  m_quit = false;
  if (OnMainLoop) OnMainLoop();
  const std::int64_t deadline = m_nowMs + MainLoopTimeLimitMs;
  while (!m_quit) {
    RunPending();
    if (m_quit) break;
    const std::int64_t due = NextTimerDue();
    if (due < 0 || due > deadline) {
      ADD_FAILURE() << "the main loop did not end within " << MainLoopTimeLimitMs << " ms";
      return;
    }
    RunNextTimer(due);
  }
}

// ---- the user's hands ----

void Click(Window& w, int id) {
  if (!w.UserClick(id)) ADD_FAILURE() << "cannot click " << id << ":\n" << Screen(&w);
}

void Type(Window& w, int id, std::string_view utf8) {
  for (std::string_view ch : Characters(utf8)) {
    // Text and selection are read anew for each character, since the window's change handling may
    // have altered them after the last one.
    std::string text = w.GetText(id);
    const auto [a, b] = w.EditSel(id);
    const auto size = static_cast<int>(text.size());
    // The selection may run backwards or past the text, hence the ordering and clamping. Typing X
    // over bytes 1 to 2 of "abc" gives "aXc" with the caret at 2.
    const auto start = static_cast<std::size_t>(std::clamp(std::min(a, b), 0, size));
    const auto end = static_cast<std::size_t>(std::clamp(std::max(a, b), 0, size));
    const std::string typed = sjis::FromUtf8(ch);
    text.replace(start, end - start, typed);
    // The caret follows what was typed, as a key leaves it.
    const auto caret = static_cast<int>(start + typed.size());
    if (!w.UserSetText(id, text, caret)) {
      ADD_FAILURE() << "cannot type into " << id << ":\n" << Screen(&w);
      return;
    }
  }
}

void Retype(Window& w, int id, std::string_view utf8) {
  const auto chars = Characters(utf8);
  if (chars.empty()) {
    if (!w.UserSetText(id, "")) ADD_FAILURE() << "cannot type into " << id << ":\n" << Screen(&w);
    return;
  }
  // The whole text goes, and the caret stands after the first character.
  const std::string first = sjis::FromUtf8(chars.front());
  if (!w.UserSetText(id, first, static_cast<int>(first.size()))) {
    ADD_FAILURE() << "cannot type into " << id << ":\n" << Screen(&w);
    return;
  }
  // The rest is cut by the first character's UTF-8 length, while the caret above counts its
  // Shift-JIS bytes; the two often differ.
  Type(w, id, utf8.substr(chars.front().size()));
}

void Backspace(Window& w, int id) {
  std::string text = w.GetText(id);
  if (text.empty()) return;
  // The last character is two bytes when its first byte is a lead byte.
  std::size_t last = 0;
  // Walks from the front, because a trail byte can look like a character of its own when read from
  // the end. For one single-byte and one two-byte character, last ends at 1 and only the first
  // byte stays.
  for (std::size_t i = 0; i < text.size(); i = sjis::NextCharacter(text, i)) last = i;
  text.resize(last);
  if (!w.UserSetText(id, text)) ADD_FAILURE() << "cannot type into " << id << ":\n" << Screen(&w);
}

void SelectText(Window& w, int id, int start, int end) {
  const window::ControlState* c = w.FindControl(id);
  if (!c || c->kind != window::ControlKind::kEdit || !c->visible || !c->enabled) {
    ADD_FAILURE() << "cannot select in " << id << ":\n" << Screen(&w);
    return;
  }
  w.UserFocus(id);
  w.UserSetEditSel(id, start, end < 0 ? static_cast<int>(c->text.size()) : end);
}

void EditKey(Window& w, window::EditCommand command) {
  if (!window::DoEditCommand(w, w.Focus(), command)) {
    ADD_FAILURE() << "the edit key does nothing here:\n" << Screen(&w);
  }
}

void SelectRow(Window& w, int id, int row) {
  if (!w.UserSelectRow(id, row))
    ADD_FAILURE() << "cannot select row " << row << " of " << id << ":\n" << Screen(&w);
}

void DoubleClick(Window& w, int id, int row) {
  if (!w.UserDoubleClick(id, row))
    ADD_FAILURE() << "cannot double-click row " << row << " of " << id << ":\n" << Screen(&w);
}

void PressKey(Window& w, int id, window::ListKey key) {
  // A row is as high as the font, 8 dialog units; the frame takes a little
  // of the height, so a list of exactly n rows' height shows n - 1 whole.
  constexpr int kRowHeight = 8;
  const window::ControlState* c = w.FindControl(id);
  // A list 81 units high gives a page of 10 rows, one of 80 gives 9, and a very low one still
  // moves by 1.
  const int pageRows = c ? std::max(1, (c->source->rect.height - 1) / kRowHeight) : 1;
  if (!w.UserListKey(id, key, pageRows)) {
    ADD_FAILURE() << "cannot press a key in list " << id << ":\n" << Screen(&w);
  }
}

void Enter(Window& w) { w.UserEnter(); }
void Escape(Window& w) { w.UserEscape(); }

void Command(window::FrameWindow& frame, int command) {
  // Checked here so that a disabled command fails the test and is not executed.
  if (!frame.IsCommandEnabled(command)) {
    ADD_FAILURE() << "command " << command << " is disabled";
    return;
  }
  frame.ExecuteCommand(command);
}

std::string Text(const Window& w, int id) { return sjis::ToUtf8(w.GetText(id)); }
std::string RowText(const Window& w, int id, int row) {
  return sjis::ToUtf8(w.GetRowText(id, row));
}

}  // namespace beepline::headless
