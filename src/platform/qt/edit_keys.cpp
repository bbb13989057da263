/*
 * Sorts key presses by Qt's standard bindings for the running platform, where one command can have
 * several shortcuts.
 */
#include "platform/qt/edit_keys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace beepline::qt {

std::optional<window::EditCommand> EditKeyCommand(const QKeyEvent& key) {
  if (key.matches(QKeySequence::Undo)) return window::EditCommand::kUndo;
  if (key.matches(QKeySequence::Cut)) return window::EditCommand::kCut;
  if (key.matches(QKeySequence::Copy)) return window::EditCommand::kCopy;
  if (key.matches(QKeySequence::Paste)) return window::EditCommand::kPaste;
  return std::nullopt;
}

// EditKeyCommand gives nullopt for redo as for ordinary typing, so only this test tells them
// apart.
bool IsWidgetOnlyEditKey(const QKeyEvent& key) { return key.matches(QKeySequence::Redo); }

}  // namespace beepline::qt
