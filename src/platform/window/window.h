// A window built from a dialog template, with the state of its controls.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/window/dialog_template.h"
#include "platform/window/message_box.h"
#include "platform/window/window_types.h"

namespace beepline::window {

// What the user puts into an edit by typing, an input method or a paste:
// inserted goes between before and after. A window's OnEditInput may change
// inserted, and may take the last replacesBefore bytes of before into it
// (inserted then stands for them too); what does not fit into the edit's
// limit is cut off afterwards.
struct EditInput {
  std::string_view before;
  std::string_view after;
  std::string inserted;
  std::size_t replacesBefore = 0;
};

// Dialogs, the form and small windows derive from Window, override the event
// handlers they need, and work on their controls through the operations
// below. A window does not draw: a Backend shows it.
//
// Events come in this order: OnCreate (controls do not exist yet; returning
// false makes a modal run return -1 without showing anything), OnInit (the
// controls exist), then command, change, double-click, selection, timer, ok
// and cancel events as the user and the timers cause them, and OnDestroy.
class Window {
 public:
  explicit Window(const DialogTemplate& tmpl, Window* owner = nullptr);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Runs the window as a modal dialog: returns the value given to EndDialog,
  // or -1 when OnCreate failed.
  int DoModal();
  // Creates the window without a modal loop (the composer form, small popup
  // windows). Returns false when OnCreate failed.
  bool Create();
  // Destroys a window made by Create: OnDestroy, then it is gone from the screen.
  void Destroy();
  // Ends a modal run with result; the run returns once the handler returns.
  void EndDialog(int result);

  bool IsCreated() const { return m_created; }
  bool IsEnded() const { return m_ended; }
  const DialogTemplate& Template() const { return m_template; }
  Window* Owner() const { return m_owner; }

  // ---- controls (text is CP932) ----
  std::string GetText(int id) const;
  // Sets the text; for an edit it raises one change event, as typing does.
  void SetText(int id, std::string_view text);
  std::string Caption() const { return m_caption; }

  int GetCheck(int id) const;
  // One radio of a group by its value: platform/window/radio_group.h.
  void SetCheck(int id, int state);

  // Shows or hides without activating: the focus stays where it is.
  void Show(int id, bool show);
  void Enable(int id, bool enable);

  void SetFocus(int id);
  int Focus() const { return m_focus; }
  // The selection of an edit, in bytes; end -1 means the end of the text.
  void SetEditSel(int id, int start, int end);
  std::pair<int, int> EditSel(int id) const;
  // The most bytes the user can type or paste into edit id; the program's
  // own SetText is not limited.
  void LimitText(int id, int maxBytes);

  // List and combo boxes. Row indexes count from 0; -1 means none or failure.
  int AddString(int id, std::string_view text);                // sorted when the control is sorted
  int InsertString(int id, int index, std::string_view text);  // never sorted; -1 = end
  int DeleteString(int id, int index);                         // returns the remaining count, or -1
  void ResetContent(int id);
  int GetCount(int id) const;
  std::string GetRowText(int id, int index) const;
  int GetCurSel(int id) const;
  int SetCurSel(int id, int index);  // -1 clears; returns the selection or -1

  // ---- timers and messages ----
  // Starts (or restarts) a periodic timer; false when none can be had.
  bool SetTimer(int id, int periodMs);
  // Starts (or restarts) a timer that fires once, at deadline on the event
  // loop's monotonic clock (window::Now()); it is stopped before its handler
  // runs. Waits measured from one fixed start this way never add up the
  // lateness of earlier ticks. False when none can be had.
  bool SetTimerAt(int id, Instant deadline);
  void KillTimer(int id);
  int MessageBox(std::string_view text, MessageKind kind) {
    return window::MessageBox(this, text, kind);
  }

  // ---- the user's input; backends and the scripted test user call these ----
  // Return false when the control is missing, hidden or disabled.
  bool UserClick(int id);
  // An edit's text as typed; caret (bytes, when known) is where the caret
  // stands after the change, which tells where the typed text went. What
  // was typed goes through OnEditInput and is cut to the edit's limit.
  bool UserSetText(int id, std::string_view text, int caret = -1);
  // Whether command can act on control id: an edit that is shown and
  // enabled; copy and cut need a selection, paste text on the clipboard
  // (platform/window/clipboard.h), undo a change to take back.
  bool CanEdit(int id, EditCommand command) const;
  // The edit commands on edit id: false when they cannot act (CanEdit), and
  // then nothing happens. A paste takes the clipboard's first line through
  // OnEditInput, cut to the limit without splitting a character; a cut and
  // a paste raise the change event as typing does.
  bool UserUndo(int id);
  bool UserCut(int id);
  bool UserCopy(int id);
  bool UserPaste(int id);
  bool UserSelectRow(int id, int index);
  bool UserDoubleClick(int id, int index);
  // A key in a list box selects the row it moves to, as the dialog manager
  // did: from no selection every key but End selects the first row, End
  // the last; a page is pageRows (the rows the list shows whole) less one.
  bool UserListKey(int id, ListKey key, int pageRows);
  void UserFocus(int id);
  void UserSetEditSel(int id, int start, int end);
  void UserEnter();
  void UserEscape();
  void DeliverTimer(int id);

  // Menu commands routed to this window (the form) by the frame.
  virtual bool HandlesCommand(int /*id*/) const { return false; }

  const std::vector<ControlState>& Controls() const { return m_controls; }
  // The group of the control at index in Controls(), as indices [first,
  // last): from the nearest control with the group flag at or before it to
  // the next one. Auto radios check and the arrow keys move within it.
  struct ControlRange {
    std::size_t first;
    std::size_t last;
  };
  ControlRange GroupOf(std::size_t index) const;
  const ControlState* FindControl(int id) const;
  // A readable picture of the window, for test failures.
  std::string Dump() const;

  // A token that tells posted events whether the window still exists.
  std::weak_ptr<void> LifeToken() const { return m_life; }

  // Where the backend keeps its view of this window.
  void* backendView = nullptr;

  // Handlers are public so that the frame can route menu commands and
  // tests can call them; the window itself is their only other caller.
  virtual bool OnCreate() { return true; }
  virtual void OnInit() {}
  virtual void OnCommand(int /*id*/) {}
  virtual void OnChange(int /*id*/) {}
  // The user is putting text into an edit; see EditInput.
  virtual void OnEditInput(int /*id*/, EditInput& /*input*/) {}
  virtual void OnSelectionChange(int /*id*/) {}
  virtual void OnDoubleClick(int /*id*/) {}
  virtual void OnTimer(int /*id*/) {}
  virtual void OnOk() { EndDialog(kIdOk); }
  virtual void OnCancel() { EndDialog(kIdCancel); }
  virtual void OnDestroy() {}

 private:
  ControlState* Find(int id);
  void BuildControls();
  int FirstTabStop() const;
  void TakeFirstFocus();
  void Notify(int id, Change what);
  bool Usable(const ControlState* c) const;
  void TearDown();
  void StopTimers();
  // How a change the user makes reaches an edit.
  enum class EditSource { kTyping, kCommand };
  // Replaces bytes [start, end) of the edit's text with inserted, as the
  // user does: OnEditInput, limit, undo, caret after the insertion, the
  // change event. shown is what the backend shows now.
  void ApplyUserEdit(ControlState& c, std::size_t start, std::size_t end, std::string inserted,
                     std::string_view shown, EditSource source);

  const DialogTemplate& m_template;
  Window* m_owner;
  std::string m_caption;
  std::vector<ControlState> m_controls;
  std::map<int, int> m_timers;  // id -> period, kOneShot for SetTimerAt
  static constexpr int kOneShot = -1;
  int m_focus = 0;
  bool m_created = false;
  bool m_ended = false;
  int m_result = 0;
  std::shared_ptr<void> m_life;
};

}  // namespace beepline::window
