// The simulated pager's screen, for people to watch a message arrive.
#pragma once

#include <QDateTime>
#include <QWidget>

#include "tools/beepline_pager/paging_centre.h"

class QLabel;
class QListWidget;
class QCheckBox;

namespace beepline::pager {

// A monochrome dot-matrix display that shows CP932 text as a pager of the
// time would: half-width katakana and ASCII in a fixed-pitch Japanese font,
// each pixel drawn as one dot.
class DotMatrix : public QWidget {
 public:
  explicit DotMatrix(QWidget* parent = nullptr);
  void SetText(const QString& text);
  QSize sizeHint() const override;

  static constexpr int kColumns = 16;  // half-width characters in a row
  static constexpr int kRows = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
};

// The pager window: the screen with the last message delivered, the time it
// arrived, a beep on arrival (switchable) and the list of every call with
// its verdict, failed calls with what failed them. It only shows; the line runs on the same event
// loop and is never held up by drawing.
class PagerWindow : public QWidget {
 public:
  explicit PagerWindow(bool beep, QWidget* parent = nullptr);
  void ShowRecord(const CallRecord& record, const QDateTime& when);

 private:
  DotMatrix* m_screen;
  QLabel* m_received;
  QListWidget* m_calls;
  QCheckBox* m_beep;
};

}  // namespace beepline::pager
