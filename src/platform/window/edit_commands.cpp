// Undo, cut, copy and paste in the edits, and the changes the user makes to
// an edit's text, which typing shares with them.
#include "platform/window/edit_commands.h"

#include <algorithm>
#include <utility>

#include "platform/window/clipboard.h"
#include "platform/window/edit_text.h"

namespace beepline::window {
namespace {

MemoryClipboard gOwnClipboard;
// Null means that gOwnClipboard serves. The pointer is borrowed and not deleted here, so an
// installed clipboard must live until it is replaced.
Clipboard* gClipboard = nullptr;

// An edit the user can reach: it exists, is shown and enabled.
const ControlState* UsableEdit(const Window& window, int id) {
  const ControlState* c = window.FindControl(id);
  if (!window.IsCreated() || !c || c->kind != ControlKind::kEdit || !c->visible || !c->enabled) {
    return nullptr;
  }
  return c;
}

bool HasSelection(const ControlState& c) {
  // The offsets are compared after widening to whole characters: in a single two-byte character, 0
  // to 1 becomes 0 to 2 and counts as a selection, while 1 to 1 stays a caret.
  const auto [start, end] = SelectionRange(c.text, c.selStart, c.selEnd);
  return start != end;
}

}  // namespace

void SetClipboard(Clipboard* clipboard) { gClipboard = clipboard; }

Clipboard& CurrentClipboard() { return gClipboard ? *gClipboard : gOwnClipboard; }

std::optional<EditCommand> EditCommandOf(int command) {
  switch (command) {
    case kIdEditUndo:
      return EditCommand::kUndo;
    case kIdEditCut:
      return EditCommand::kCut;
    case kIdEditCopy:
      return EditCommand::kCopy;
    case kIdEditPaste:
      return EditCommand::kPaste;
    default:
      return std::nullopt;
  }
}

bool CanDoEditCommand(const Window& window, int id, EditCommand command) {
  const ControlState* c = UsableEdit(window, id);
  if (!c) return false;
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

bool DoEditCommand(Window& window, int id, EditCommand command) {
  if (!CanDoEditCommand(window, id, command)) return false;
  switch (command) {
    case EditCommand::kUndo:
      return window.UserUndo(id);
    case EditCommand::kCut:
      return window.UserCut(id);
    case EditCommand::kCopy:
      return window.UserCopy(id);
    case EditCommand::kPaste:
      return window.UserPaste(id);
  }
  return false;
}

// ---- the window's side ----

void Window::ApplyUserEdit(ControlState& c, std::size_t start, std::size_t end,
                           std::string inserted, std::string_view shown, EditSource source) {
  const int id = c.id;
  // A copy, because c.text is replaced below while before and after are views into old and must
  // stay valid through OnEditInput.
  const std::string old = c.text;
  const std::string onScreen(shown);
  const std::string_view before = std::string_view(old).substr(0, start);
  const std::string_view after = std::string_view(old).substr(end);
  const auto limit = static_cast<std::size_t>(c.limit);
  auto room = [&](std::size_t around) { return limit > around ? limit - around : 0; };

  // The window has its say first, then what does not fit is cut off, never
  // inside a two-byte character.
  std::size_t kept = before.size();
  // A pure deletion inserts nothing, so OnEditInput is not asked about it.
  if (!inserted.empty()) {
    EditInput input{before, after, std::move(inserted), 0};
    OnEditInput(id, input);
    // The handler can also take back bytes in front of the insertion: with 5 bytes before and
    // replacesBefore 2, kept becomes 3. The minimum stops the unsigned subtraction from wrapping.
    kept = before.size() - std::min(input.replacesBefore, before.size());
    inserted = std::move(input.inserted);
  }
  // With limit 10, 4 bytes kept and 3 after, 3 bytes of room remain, so two two-byte characters
  // are cut to one. A text already over the limit gets no room at all.
  inserted.resize(CutToBytes(inserted, room(kept + after.size())));

  std::string text = old.substr(0, kept) + inserted + std::string(after);
  if (text == old) {
    // The edit took nothing (it was full): the screen goes back to its text.
    if (onScreen != old) {
      Notify(id, Change::kText);
      Notify(id, Change::kSelection);
    }
    // Leaving here keeps the undo state as it was and skips OnChange, since the stored text is the
    // same.
    return;
  }
  // Typing on from where the last typing left the caret is one change for
  // undo; anything else starts a new one.
  if (source != EditSource::kTyping || !c.undo.typing || !c.undo.available) {
    c.undo.available = true;
    // During a run of typing only the first state is stored: "a", "b" and "c" typed into an empty
    // edit leave undo.text empty, so one undo removes all three.
    c.undo.text = old;
    c.undo.selStart = c.selStart;
    c.undo.selEnd = c.selEnd;
  }
  // Set only after the test above, which needs to know what the previous change was.
  c.undo.typing = source == EditSource::kTyping;
  c.text = std::move(text);
  c.selStart = c.selEnd = static_cast<int>(kept + inserted.size());
  // The view already shows what was typed, so it is corrected only when filtering or cutting made
  // the stored text differ. Cut and paste pass the old text as shown, so their changes are
  // reported, and their caret always is.
  const bool differs = c.text != onScreen;
  if (differs) Notify(id, Change::kText);
  if (differs || source != EditSource::kTyping) Notify(id, Change::kSelection);
  OnChange(id);
}

// Swaps text and selection with the stored ones, so undo reverses itself: after "ab" became "abc",
// one call restores "ab" and the next brings "abc" back. That is why available stays set.
bool Window::UserUndo(int id) {
  if (!CanDoEditCommand(*this, id, EditCommand::kUndo)) return false;
  ControlState& c = *Find(id);
  m_focus = id;
  std::swap(c.text, c.undo.text);
  std::swap(c.selStart, c.undo.selStart);
  std::swap(c.selEnd, c.undo.selEnd);
  // Typing after an undo must open a new undo step and not join the run before it.
  c.undo.typing = false;
  Notify(id, Change::kText);
  Notify(id, Change::kSelection);
  OnChange(id);
  return true;
}

bool Window::UserCut(int id) {
  if (!CanDoEditCommand(*this, id, EditCommand::kCut)) return false;
  ControlState& c = *Find(id);
  m_focus = id;
  const auto [start, end] = SelectionRange(c.text, c.selStart, c.selEnd);
  // The clipboard is filled before ApplyUserEdit runs, because that call replaces the text and the
  // selection being read here.
  CurrentClipboard().SetText(std::string_view(c.text).substr(start, end - start));
  const std::string shown = c.text;
  ApplyUserEdit(c, start, end, {}, shown, EditSource::kCommand);
  return true;
}

bool Window::UserCopy(int id) {
  if (!CanDoEditCommand(*this, id, EditCommand::kCopy)) return false;
  const ControlState& c = *Find(id);
  const auto [start, end] = SelectionRange(c.text, c.selStart, c.selEnd);
  CurrentClipboard().SetText(std::string_view(c.text).substr(start, end - start));
  return true;
}

bool Window::UserPaste(int id) {
  if (!CanDoEditCommand(*this, id, EditCommand::kPaste)) return false;
  ControlState& c = *Find(id);
  m_focus = id;
  const std::string clipboard = CurrentClipboard().Text();
  const auto [start, end] = SelectionRange(c.text, c.selStart, c.selEnd);
  const std::string shown = c.text;
  // An insertion replaces the selection. A clipboard text that starts with a line break gives an
  // empty first line, which still removes the selected text.
  ApplyUserEdit(c, start, end, std::string(FirstLine(clipboard)), shown, EditSource::kCommand);
  return true;
}

}  // namespace beepline::window
