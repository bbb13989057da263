#include "platform/window/window.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "platform/window/backend.h"
#include "platform/window/clipboard.h"
#include "platform/window/collation.h"
#include "platform/window/edit_text.h"
#include "platform/window/forced_shutdown.h"
#include "shared/sjis.h"

namespace beepline::window {
namespace {

// The kinds that own rows; the methods that change rows or select one refuse other controls.
bool IsList(ControlKind kind) {
  return kind == ControlKind::kListBox || kind == ControlKind::kComboList;
}
bool IsButtonLike(ControlKind kind) {
  return kind == ControlKind::kPushButton || kind == ControlKind::kAutoRadio ||
         kind == ControlKind::kAutoCheck;
}

bool HasSelection(const ControlState& c) {
  const auto [start, end] = SelectionRange(c.text, c.selStart, c.selEnd);
  return start != end;
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kStatic:
      return "static";
    case ControlKind::kGreyFrame:
      return "frame";
    case ControlKind::kHorizontalRule:
      return "rule";
    case ControlKind::kGroupBox:
      return "group";
    case ControlKind::kIcon:
      return "icon";
    case ControlKind::kEdit:
      return "edit";
    case ControlKind::kPushButton:
      return "button";
    case ControlKind::kAutoRadio:
      return "radio";
    case ControlKind::kAutoCheck:
      return "check";
    case ControlKind::kComboList:
      return "combo";
    case ControlKind::kListBox:
      return "list";
  }
  return "?";
}

// A modal run as a forced shut-down ends it: the dialog's own cancel
// handling first, then the run is ended if that left it open.
class ShutdownCancel final : public ModalRun {
 public:
  explicit ShutdownCancel(Window& window) : m_window(window) {}
  void CancelForShutdown() override {
    m_window.OnCancel();
    if (!m_window.IsEnded()) m_window.EndDialog(kIdCancel);
  }

 private:
  Window& m_window;
};

}  // namespace

// The template is kept by reference and must outlive the window. m_life is the only strong pointer
// made here, so tokens from LifeToken expire with the window.
Window::Window(const DialogTemplate& tmpl, Window* owner)
    : m_template(tmpl), m_owner(owner), m_life(std::make_shared<int>(0)) {}

// OnDestroy is not raised here: the derived part is already gone, so an override could no longer
// run. Destroy the window earlier if its handler matters.
Window::~Window() {
  if (m_created) TearDown();
}

// Every creation starts from fresh states, so a window that is run again keeps no text, checks or
// rows from its last run. Each state points back into the template for its style flags.
void Window::BuildControls() {
  m_caption = sjis::FromUtf8(m_template.caption);
  m_controls.clear();
  m_controls.reserve(m_template.controls.size());
  for (const ControlTemplate& t : m_template.controls) {
    ControlState c;
    c.source = &t;
    c.id = t.id;
    c.kind = t.kind;
    // List and combo boxes start with empty text; a combo's text is filled in when a row is
    // selected.
    if (!IsList(t.kind)) c.text = sjis::FromUtf8(t.text);
    c.visible = (t.style & kHidden) == 0;
    c.enabled = (t.style & kDisabled) == 0;
    m_controls.push_back(std::move(c));
  }
  m_focus = FirstTabStop();
}

int Window::FirstTabStop() const {
  for (const ControlState& c : m_controls) {
    if ((c.source->style & kTabStop) && c.visible && c.enabled) return c.id;
  }
  return 0;
}

void Window::TakeFirstFocus() {
  // A child form gets no starting selection here, and Enter and Escape are ignored for it as well.
  if (m_template.kind == WindowKind::kChildForm) return;
  // As the dialog manager did once the dialog was initialised: the focus
  // stays where the dialog put it, or goes to the first tab stop that can
  // take it now, and an edit that gets it has its whole text selected, as
  // when Tab reaches it, so that what the user types replaces it.
  if (!Usable(FindControl(m_focus))) m_focus = FirstTabStop();
  const ControlState* c = FindControl(m_focus);
  if (c && c->kind == ControlKind::kEdit) SetEditSel(m_focus, 0, -1);
}

int Window::DoModal() {
  if (ForcedShutdownRequested()) return kIdCancel;
  if (!OnCreate()) {
    StopTimers();
    return -1;
  }
  BuildControls();
  m_created = true;
  m_ended = false;
  CurrentBackend().WindowCreated(*this);
  OnInit();
  if (!m_ended) {
    TakeFirstFocus();
    CurrentBackend().WindowShown(*this);
    ShutdownCancel run(*this);
    PushModalRun(run);
    CurrentBackend().RunModal(*this);
    PopModalRun(run);
  }
  OnDestroy();
  TearDown();
  return m_result;
}

bool Window::Create() {
  if (!OnCreate()) {
    StopTimers();
    return false;
  }
  BuildControls();
  m_created = true;
  m_ended = false;
  CurrentBackend().WindowCreated(*this);
  OnInit();
  TakeFirstFocus();
  CurrentBackend().WindowShown(*this);
  return true;
}

void Window::Destroy() {
  if (!m_created) return;
  // The handler runs while the window still counts as created, so what it changes is still shown.
  OnDestroy();
  TearDown();
}

void Window::StopTimers() {
  for (const auto& [id, period] : m_timers) CurrentBackend().StopTimer(*this, id);
  m_timers.clear();
}

// Clears m_created before telling the backend, so later changes are not reported to a view that is
// gone. The control states stay until the next BuildControls, so a caller can still read texts and
// checks after DoModal returns.
void Window::TearDown() {
  StopTimers();
  m_created = false;
  CurrentBackend().WindowDestroyed(*this);
  backendView = nullptr;
}

// Only records the outcome; the rest of the calling handler still runs.
void Window::EndDialog(int result) {
  m_result = result;
  m_ended = true;
}

// When ids repeat, the first control in template order is found. The pointer stays valid until
// BuildControls fills the vector again.
ControlState* Window::Find(int id) {
  auto it = std::find_if(m_controls.begin(), m_controls.end(),
                         [id](const ControlState& c) { return c.id == id; });
  return it == m_controls.end() ? nullptr : &*it;
}

const ControlState* Window::FindControl(int id) const {
  return const_cast<Window*>(this)->Find(id);
}

void Window::Notify(int id, Change what) {
  if (m_created) CurrentBackend().ControlChanged(*this, id, what);
}

std::string Window::GetText(int id) const {
  const ControlState* c = FindControl(id);
  return c ? c->text : std::string();
}

void Window::SetText(int id, std::string_view text) {
  ControlState* c = Find(id);
  if (!c) return;
  c->text = text;
  if (c->kind == ControlKind::kEdit) {
    c->selStart = c->selEnd = static_cast<int>(c->text.size());
    // A text the program sets cannot be undone, as on the original platform.
    c->undo = EditUndo{};
  }
  Notify(id, Change::kText);
  // The event comes even when the text is unchanged, so a handler that sets its own edit needs a
  // condition that ends the repetition.
  if (c->kind == ControlKind::kEdit) OnChange(id);
}

int Window::GetCheck(int id) const {
  const ControlState* c = FindControl(id);
  return c ? c->check : 0;
}

void Window::SetCheck(int id, int state) {
  ControlState* c = Find(id);
  // An unchanged state is not reported. SetCheck raises no window event either; a click does that
  // in UserClick.
  if (!c || c->check == state) return;
  c->check = state;
  Notify(id, Change::kCheck);
}

void Window::Show(int id, bool show) {
  ControlState* c = Find(id);
  if (!c || c->visible == show) return;
  c->visible = show;
  Notify(id, Change::kVisible);
}

void Window::Enable(int id, bool enable) {
  ControlState* c = Find(id);
  if (!c || c->enabled == enable) return;
  c->enabled = enable;
  Notify(id, Change::kEnabled);
}

void Window::SetFocus(int id) {
  if (!Find(id)) return;
  m_focus = id;
  Notify(id, Change::kFocus);
}

// Offsets are clamped to the text: with 5 bytes, (2, 9) selects 2 to 5, and (0, -1) selects
// everything. Clearing typing makes the next typed text an undo step of its own.
void Window::SetEditSel(int id, int start, int end) {
  ControlState* c = Find(id);
  if (!c) return;
  const int size = static_cast<int>(c->text.size());
  c->selStart = std::clamp(start, 0, size);
  c->selEnd = end < 0 ? size : std::clamp(end, 0, size);
  c->undo.typing = false;
  Notify(id, Change::kSelection);
}

void Window::LimitText(int id, int maxBytes) {
  if (ControlState* c = Find(id); c && c->kind == ControlKind::kEdit) {
    // Text already in the edit is not shortened, and a negative limit counts as 0.
    c->limit = std::max(maxBytes, 0);
  }
}

std::pair<int, int> Window::EditSel(int id) const {
  const ControlState* c = FindControl(id);
  return c ? std::pair{c->selStart, c->selEnd} : std::pair{0, 0};
}

int Window::AddString(int id, std::string_view text) {
  ControlState* c = Find(id);
  if (!c || !IsList(c->kind)) return -1;
  auto pos = c->rows.end();
  if (c->source->style & kSorted) {
    // The search needs rows already in ListRowLess order. A row equal to existing ones goes after
    // them.
    pos = std::upper_bound(
        c->rows.begin(), c->rows.end(), text,
        [](std::string_view a, const std::string& b) { return ListRowLess(a, b); });
  }
  // Taken before the insertion, which invalidates pos.
  const int index = static_cast<int>(pos - c->rows.begin());
  c->rows.insert(pos, std::string(text));
  // Keeps the same row selected: with row 2 selected, an insertion at 1 moves the selection to 3.
  // No selection, -1, is below every index and stays.
  if (c->selection >= index) ++c->selection;
  Notify(id, Change::kRows);
  return index;
}

int Window::InsertString(int id, int index, std::string_view text) {
  ControlState* c = Find(id);
  if (!c || !IsList(c->kind)) return -1;
  const int count = static_cast<int>(c->rows.size());
  if (index < 0) index = count;
  if (index > count) return -1;
  c->rows.insert(c->rows.begin() + index, std::string(text));
  if (c->selection >= index) ++c->selection;
  Notify(id, Change::kRows);
  return index;
}

// The selection follows its row: with row 3 selected, deleting row 1 leaves 2 selected. Deleting
// the selected row itself clears the selection, and a combo's text with it.
int Window::DeleteString(int id, int index) {
  ControlState* c = Find(id);
  if (!c || !IsList(c->kind) || index < 0 || index >= static_cast<int>(c->rows.size())) return -1;
  c->rows.erase(c->rows.begin() + index);
  if (c->selection == index) {
    c->selection = -1;
    if (c->kind == ControlKind::kComboList) c->text.clear();
  } else if (c->selection > index) {
    --c->selection;
  }
  Notify(id, Change::kRows);
  return static_cast<int>(c->rows.size());
}

void Window::ResetContent(int id) {
  ControlState* c = Find(id);
  if (!c || !IsList(c->kind)) return;
  c->rows.clear();
  c->selection = -1;
  if (c->kind == ControlKind::kComboList) c->text.clear();
  Notify(id, Change::kRows);
}

// Gives -1 only for a missing control; one that is not a list has no rows and gives 0.
int Window::GetCount(int id) const {
  const ControlState* c = FindControl(id);
  return c ? static_cast<int>(c->rows.size()) : -1;
}

std::string Window::GetRowText(int id, int index) const {
  const ControlState* c = FindControl(id);
  if (!c || index < 0 || index >= static_cast<int>(c->rows.size())) return {};
  return c->rows[static_cast<std::size_t>(index)];
}

int Window::GetCurSel(int id) const {
  const ControlState* c = FindControl(id);
  return c ? c->selection : -1;
}

// An index out of range clears the selection. A combo's text is a copy of the selected row, so
// both change together here. OnSelectionChange is not raised; that is left to the user's paths.
int Window::SetCurSel(int id, int index) {
  ControlState* c = Find(id);
  if (!c || !IsList(c->kind)) return -1;
  if (index < 0 || index >= static_cast<int>(c->rows.size())) {
    c->selection = -1;
    if (c->kind == ControlKind::kComboList) c->text.clear();
    Notify(id, Change::kSelection);
    return -1;
  }
  c->selection = index;
  if (c->kind == ControlKind::kComboList) c->text = c->rows[static_cast<std::size_t>(index)];
  Notify(id, Change::kSelection);
  return index;
}

bool Window::SetTimer(int id, int periodMs) {
  // Allowed from OnCreate on: a dialog may start its first timer before its
  // controls exist. It fires only once the window is created.
  if (!CurrentBackend().StartTimer(*this, id, periodMs)) return false;
  // Recorded only after the backend accepted the timer. Setting the same id again replaces the
  // entry, which can also turn a one-shot timer into a periodic one.
  m_timers[id] = periodMs;
  return true;
}

bool Window::SetTimerAt(int id, Instant deadline) {
  if (!CurrentBackend().StartTimerAt(*this, id, deadline)) return false;
  m_timers[id] = kOneShot;
  return true;
}

void Window::KillTimer(int id) {
  if (m_timers.erase(id) > 0) CurrentBackend().StopTimer(*this, id);
}

// A tick that arrives after KillTimer or TearDown finds no entry or no created window and is
// dropped. A one-shot timer is removed before its handler runs, so OnTimer can set the same id
// again without losing the new timer.
void Window::DeliverTimer(int id) {
  if (!m_created) return;
  const auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  if (it->second == kOneShot) KillTimer(id);
  OnTimer(id);
}

// Accepts null, so a lookup result can be passed straight in.
bool Window::Usable(const ControlState* c) const {
  return m_created && c && c->visible && c->enabled;
}

// With group flags on controls 1 and 4, index 2 gives [1, 4). Without a flag before it, the group
// starts at 0. The index must lie within the controls.
Window::ControlRange Window::GroupOf(std::size_t index) const {
  std::size_t first = index;
  while (first > 0 && !(m_controls[first].source->style & kGroup)) --first;
  // Starts one past the control, so that its own group flag does not end the group.
  std::size_t last = index + 1;
  while (last < m_controls.size() && !(m_controls[last].source->style & kGroup)) ++last;
  return {first, last};
}

// Focus and check marks change before the event is raised, so a handler already reads the new
// state.
bool Window::UserClick(int id) {
  ControlState* c = Find(id);
  if (!Usable(c) || !IsButtonLike(c->kind)) return false;
  m_focus = id;
  if (c->kind == ControlKind::kAutoCheck) {
    SetCheck(id, c->check ? 0 : 1);
  } else if (c->kind == ControlKind::kAutoRadio) {
    const auto self = static_cast<std::size_t>(c - m_controls.data());
    const ControlRange group = GroupOf(self);
    // Other kinds of control inside the range are skipped. Clicking a radio that is already
    // checked leaves it checked.
    for (std::size_t i = group.first; i < group.last; ++i) {
      if (m_controls[i].kind == ControlKind::kAutoRadio) SetCheck(m_controls[i].id, i == self);
    }
  }
  // The ok and cancel ids go to their own handlers and never reach OnCommand from here.
  if (id == kIdOk) {
    OnOk();
  } else if (id == kIdCancel) {
    OnCancel();
  } else {
    OnCommand(id);
  }
  return true;
}

bool Window::UserSetText(int id, std::string_view text, int caret) {
  ControlState* c = Find(id);
  if (!Usable(c) || c->kind != ControlKind::kEdit) return false;
  m_focus = id;
  const std::string old = c->text;
  // The backend hands over the whole text, so the changed part is worked out: from "abcd" to
  // "abXd", start is 2 and keptEnd is 1, and bytes [2, 3) are replaced by "X".
  const EditSpan span = ChangedSpan(old, text, caret);
  ApplyUserEdit(*c, span.start, old.size() - span.keptEnd,
                std::string(text.substr(span.start, text.size() - span.start - span.keptEnd)), text,
                EditSource::kTyping);
  return true;
}

// ---- the changes the user makes to an edit ----

void Window::ApplyUserEdit(ControlState& c, std::size_t start, std::size_t end,
                           std::string inserted, std::string_view shown, EditSource source) {
  const int id = c.id;
  const std::string old = c.text;
  const std::string onScreen(shown);
  const std::string_view before = std::string_view(old).substr(0, start);
  const std::string_view after = std::string_view(old).substr(end);
  const auto limit = static_cast<std::size_t>(c.limit);
  auto room = [&](std::size_t around) { return limit > around ? limit - around : 0; };

  // The window has its say first, then what does not fit is cut off, never
  // inside a two-byte character.
  std::size_t kept = before.size();
  if (!inserted.empty()) {
    EditInput input{before, after, std::move(inserted), 0};
    OnEditInput(id, input);
    kept = before.size() - std::min(input.replacesBefore, before.size());
    inserted = std::move(input.inserted);
  }
  inserted.resize(CutToBytes(inserted, room(kept + after.size())));

  std::string text = old.substr(0, kept) + inserted + std::string(after);
  if (text == old) {
    // The edit took nothing (it was full): the screen goes back to its text.
    if (onScreen != old) {
      Notify(id, Change::kText);
      Notify(id, Change::kSelection);
    }
    return;
  }
  // Typing on from where the last typing left the caret is one change for
  // undo; anything else starts a new one.
  if (source != EditSource::kTyping || !c.undo.typing || !c.undo.available) {
    c.undo.available = true;
    c.undo.text = old;
    c.undo.selStart = c.selStart;
    c.undo.selEnd = c.selEnd;
  }
  c.undo.typing = source == EditSource::kTyping;
  c.text = std::move(text);
  c.selStart = c.selEnd = static_cast<int>(kept + inserted.size());
  const bool differs = c.text != onScreen;
  if (differs) Notify(id, Change::kText);
  if (differs || source != EditSource::kTyping) Notify(id, Change::kSelection);
  OnChange(id);
}

bool Window::UserUndo(int id) {
  if (!CanEdit(id, EditCommand::kUndo)) return false;
  ControlState& c = *Find(id);
  m_focus = id;
  std::swap(c.text, c.undo.text);
  std::swap(c.selStart, c.undo.selStart);
  std::swap(c.selEnd, c.undo.selEnd);
  c.undo.typing = false;
  Notify(id, Change::kText);
  Notify(id, Change::kSelection);
  OnChange(id);
  return true;
}

bool Window::UserCut(int id) {
  if (!CanEdit(id, EditCommand::kCut)) return false;
  ControlState& c = *Find(id);
  m_focus = id;
  const auto [start, end] = SelectionRange(c.text, c.selStart, c.selEnd);
  CurrentClipboard().SetText(std::string_view(c.text).substr(start, end - start));
  const std::string shown = c.text;
  ApplyUserEdit(c, start, end, {}, shown, EditSource::kCommand);
  return true;
}

bool Window::UserCopy(int id) {
  if (!CanEdit(id, EditCommand::kCopy)) return false;
  const ControlState& c = *Find(id);
  const auto [start, end] = SelectionRange(c.text, c.selStart, c.selEnd);
  CurrentClipboard().SetText(std::string_view(c.text).substr(start, end - start));
  return true;
}

bool Window::UserPaste(int id) {
  if (!CanEdit(id, EditCommand::kPaste)) return false;
  ControlState& c = *Find(id);
  m_focus = id;
  const std::string clipboard = CurrentClipboard().Text();
  const auto [start, end] = SelectionRange(c.text, c.selStart, c.selEnd);
  const std::string shown = c.text;
  ApplyUserEdit(c, start, end, std::string(FirstLine(clipboard)), shown, EditSource::kCommand);
  return true;
}

bool Window::CanEdit(int id, EditCommand command) const {
  const ControlState* c = FindControl(id);
  if (!Usable(c) || c->kind != ControlKind::kEdit) return false;
  switch (command) {
    case EditCommand::kUndo:
      return c->undo.available;
    case EditCommand::kCut:
      return HasSelection(*c);
    case EditCommand::kCopy:
      return HasSelection(*c);
    case EditCommand::kPaste:
      return CurrentClipboard().HasText();
  }
  return false;
}

// Raises the event even when the row was already selected, unlike UserListKey.
bool Window::UserSelectRow(int id, int index) {
  ControlState* c = Find(id);
  if (!Usable(c) || !IsList(c->kind) || index < 0 || index >= static_cast<int>(c->rows.size())) {
    return false;
  }
  m_focus = id;
  SetCurSel(id, index);
  OnSelectionChange(id);
  return true;
}

bool Window::UserDoubleClick(int id, int index) {
  // The selection event comes first, so OnDoubleClick finds the row already selected.
  if (!UserSelectRow(id, index)) return false;
  OnDoubleClick(id);
  return true;
}

bool Window::UserListKey(int id, ListKey key, int pageRows) {
  ControlState* c = Find(id);
  if (!Usable(c) || c->kind != ControlKind::kListBox) return false;
  m_focus = id;
  const int last = static_cast<int>(c->rows.size()) - 1;
  // In an empty list the key counts as handled, but there is nothing to select and no event.
  if (last < 0) return true;
  // With 8 whole rows a page moves by 7, so one row stays in view; the minimum of 1 keeps the key
  // working in a very low list.
  const int page = std::max(pageRows - 1, 1);
  int row = 0;
  if (c->selection < 0) {
    row = key == ListKey::kEnd ? last : 0;
  } else {
    switch (key) {
      case ListKey::kUp:
        row = c->selection - 1;
        break;
      case ListKey::kDown:
        row = c->selection + 1;
        break;
      case ListKey::kPageUp:
        row = c->selection - page;
        break;
      case ListKey::kPageDown:
        row = c->selection + page;
        break;
      case ListKey::kHome:
        row = 0;
        break;
      case ListKey::kEnd:
        row = last;
        break;
    }
  }
  // Page down from row 5 of 10 with a page of 7 gives 12, clamped to 9. At an edge the row stays
  // the same and no event follows.
  row = std::clamp(row, 0, last);
  if (row == c->selection) return true;
  SetCurSel(id, row);
  OnSelectionChange(id);
  return true;
}

// Only records the focus; unlike SetFocus, it does not report it back to the backend.
void Window::UserFocus(int id) {
  if (Find(id)) m_focus = id;
}

void Window::UserSetEditSel(int id, int start, int end) {
  ControlState* c = Find(id);
  if (!c) return;
  // The caret moved away from where typing left it: the next typing is a
  // change of its own for undo.
  if (start != c->selStart || end != c->selEnd) c->undo.typing = false;
  // Stored without clamping, so the caller must pass byte offsets that lie within the text.
  c->selStart = start;
  c->selEnd = end;
}

void Window::UserEnter() {
  if (!m_created || m_template.kind == WindowKind::kChildForm) return;
  // Enter on a focused push button clicks it; otherwise the default button.
  if (const ControlState* f = FindControl(m_focus);
      f && f->kind == ControlKind::kPushButton && Usable(f)) {
    UserClick(f->id);
    return;
  }
  // The first default button decides alone: if it is hidden or disabled, Enter does nothing. OnOk
  // is called directly only when the template has no default button.
  for (const ControlState& c : m_controls) {
    if (c.kind == ControlKind::kPushButton && (c.source->style & kDefault)) {
      if (Usable(&c)) UserClick(c.id);
      return;
    }
  }
  OnOk();
}

void Window::UserEscape() {
  // Works without a cancel button, and also when that button is disabled or hidden.
  if (m_created && m_template.kind != WindowKind::kChildForm) OnCancel();
}

// Writes one line per control, such as: edit 5 "abc" focus. States are named only when they differ
// from visible, enabled and unchecked, and texts are converted to UTF-8.
std::string Window::Dump() const {
  std::ostringstream out;
  out << "window " << m_template.id << " \"" << sjis::ToUtf8(m_caption) << "\"\n";
  for (const ControlState& c : m_controls) {
    out << "  " << KindName(c.kind) << ' ' << c.id << " \"" << sjis::ToUtf8(c.text) << '"';
    if (!c.visible) out << " hidden";
    if (!c.enabled) out << " disabled";
    if (c.check) out << " checked";
    if (c.id == m_focus) out << " focus";
    if (IsList(c.kind)) {
      out << " sel=" << c.selection << " rows=[";
      for (std::size_t i = 0; i < c.rows.size(); ++i) {
        out << (i ? ", " : "") << '"' << sjis::ToUtf8(c.rows[i]) << '"';
      }
      out << ']';
    }
    out << '\n';
  }
  return out.str();
}

}  // namespace beepline::window
