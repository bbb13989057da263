#include "platform/qt/qt_text.h"

#include <algorithm>

#include "shared/sjis.h"

namespace beepline::qt {

QString ToQString(std::string_view cp932) {
  QString text = QString::fromStdString(sjis::ToUtf8(cp932));
  // A byte that is no CP932 text (a hand-edited settings file) shows as
  // kNoTextMark, one for each such byte; CP932 itself has no U+FFFD, so
  // nothing else is changed. The bytes themselves stay as they are in the
  // layer.
  text.replace(QChar(0xFFFD), kNoTextMark);
  return text;
}

std::string FromQString(const QString& text) { return sjis::FromUtf8(text.toStdString()); }

int QtPosition(std::string_view cp932, int byteOffset) {
  const std::size_t limit = static_cast<std::size_t>(std::max(byteOffset, 0));
  std::size_t boundary = 0;
  while (boundary < cp932.size()) {
    const std::size_t next = sjis::NextCharacter(cp932, boundary);
    if (next > limit) break;
    boundary = next;
  }
  return static_cast<int>(ToQString(cp932.substr(0, boundary)).size());
}

int ByteOffset(const QString& text, int position) {
  return static_cast<int>(FromQString(text.left(std::max(position, 0))).size());
}

}  // namespace beepline::qt
