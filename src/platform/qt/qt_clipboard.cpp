/*
 * Keeps no copy: each call goes to Qt's clipboard of the moment, and where Qt gives none, reads
 * come back empty and writes are dropped.
 */
#include "platform/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/qt/qt_text.h"

namespace beepline::qt {

std::string QtClipboard::Text() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? FromQString(clipboard->text()) : std::string();
}

void QtClipboard::SetText(std::string_view cp932) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(cp932));
}

// Fetches the whole text to test it; content without text, such as a picture alone, counts as
// none.
bool QtClipboard::HasText() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard && !clipboard->text().isEmpty();
}

}  // namespace beepline::qt
