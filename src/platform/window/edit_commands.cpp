// The edit menu's commands and the edit keys, as commands on a window's
// edit; the edits themselves change in Window (window.cpp).
#include "platform/window/edit_commands.h"

namespace beepline::window {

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
  return window.CanEdit(id, command);
}

bool DoEditCommand(Window& window, int id, EditCommand command) {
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

}  // namespace beepline::window
