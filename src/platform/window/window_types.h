// The types that the window layer and its backends share: the state of a
// control, what changed in it, the clock of the event loop, the kinds of
// message box and the edit commands. The windows keep these; a backend
// shows them and feeds the user's input back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/dialog_template.h"

namespace beepline::window {

// A moment on the monotonic clock of the event loop, counted from an
// arbitrary start that never changes during the run.
using Instant = std::chrono::nanoseconds;

// The most bytes the user can type or paste into an edit unless LimitText
// says otherwise. Every edit of the original platform had some limit; this
// one stays below the 32767 characters that the Qt backend's line edit
// holds, so that the widget never cuts what the layer keeps.
inline constexpr int kDefaultEditLimit = 30000;

// What undo gives back in an edit: its text and selection before the user's
// last change. Undo swaps them with the present ones, so a second undo takes
// the undo back, as the original edits did.
struct EditUndo {
  bool available = false;
  std::string text;
  int selStart = 0;
  int selEnd = 0;
  // The last change was typing and the caret has stayed after it: more
  // typing joins the same undo.
  bool typing = false;
};

// The state of one control. The window keeps it, and it is the one truth: a
// backend only shows it and feeds the user's input back through the
// Window::User* operations.
struct ControlState {
  const ControlTemplate* source = nullptr;
  int id = kIdStatic;
  ControlKind kind = ControlKind::kStatic;
  std::string text;  // CP932; for combo boxes the text of the selected row
  int check = 0;     // radios and check boxes: 0 or 1
  bool visible = true;
  bool enabled = true;
  std::vector<std::string> rows;  // list and combo boxes
  int selection = -1;             // list and combo boxes: selected row or -1
  int selStart = 0;               // edits: the selection, in bytes
  int selEnd = 0;
  int limit = kDefaultEditLimit;  // edits: what the user can type or paste, in bytes
  EditUndo undo;                  // edits
};

// The keys that move the selection of a list box.
enum class ListKey : std::uint8_t { kUp, kDown, kPageUp, kPageDown, kHome, kEnd };

// What changed in a window, for the backend to show.
enum class Change { kText, kCheck, kVisible, kEnabled, kRows, kSelection, kFocus };

// The edit commands, from the edit menu or the edit keys.
enum class EditCommand { kUndo, kCut, kCopy, kPaste };

// Message boxes: the caption is always kMessageCaption.
enum class MessageKind {
  kExclamation,  // exclamation icon, OK: warnings, refused input, line and timer errors
  kStop,         // stop icon, OK: cancellations, messages that are too long
  kInformation,  // information icon, OK: completions
  kQuestion,     // question icon, Yes and No; No aborts
  kPlain,        // no icon, OK
};

inline constexpr std::string_view kMessageCaption = "Beepline";

}  // namespace beepline::window
