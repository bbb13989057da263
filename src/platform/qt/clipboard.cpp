/*
 * Connects the desktop clipboard and its edit keys to the layer. Text is converted in both
 * directions here, and keys are matched against Qt's standard sequences, not fixed key codes.
 */
#include "platform/qt/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>

#include "platform/qt/qt_text.h"

namespace beepline::qt {

std::string DesktopClipboard::Text() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? FromQString(clipboard->text()) : std::string();
}

void DesktopClipboard::SetText(std::string_view cp932) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(cp932));
}

// Looks at the text itself, so an empty string counts as no text.
bool DesktopClipboard::HasText() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard && !clipboard->text().isEmpty();
}

// nullopt means none of these four commands; a redo key also ends there and is recognised by
// IsWidgetOnlyEditKey.
std::optional<window::EditCommand> EditKeyCommand(const QKeyEvent& key) {
  if (key.matches(QKeySequence::Undo)) return window::EditCommand::kUndo;
  if (key.matches(QKeySequence::Cut)) return window::EditCommand::kCut;
  if (key.matches(QKeySequence::Copy)) return window::EditCommand::kCopy;
  if (key.matches(QKeySequence::Paste)) return window::EditCommand::kPaste;
  return std::nullopt;
}

bool IsWidgetOnlyEditKey(const QKeyEvent& key) { return key.matches(QKeySequence::Redo); }

}  // namespace beepline::qt
