/*
 * Shows paging calls on a simulated pager screen and in a list. For a delivered call, ShowRecord
 * converts the message bytes to Unicode and hands them to the dot matrix, which stores the text
 * and rasterises it again at each paint. Calls that were not delivered only add a list entry with
 * their verdict, so the screen and the label under it keep the last delivered message.
 */
#include "tools/beepline_pager/pager_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include "shared/sjis.h"
#include "tools/beepline_pager/pager_line.h"

namespace beepline::pager {
namespace {

constexpr int kGlyphHeight = 12;  // pixels of one text row
constexpr int kGlyphWidth = 6;    // a half-width character
constexpr int kDot = 4;           // screen pixels per dot, gap included
const QColor kBackground(0x9c, 0xb0, 0x8c);
const QColor kLit(0x1e, 0x28, 0x1a);
const QColor kUnlit(0x92, 0xa6, 0x83);

QString FromCp932(std::string_view bytes) { return QString::fromStdString(sjis::ToUtf8(bytes)); }

}  // namespace

DotMatrix::DotMatrix(QWidget* parent) : QWidget(parent) {
  // Painting uses fixed dot sizes and never scales, so the layout must keep the widget at its
  // sizeHint.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DotMatrix::SetText(const QString& text) {
  m_text = text;
  update();
}

QSize DotMatrix::sizeHint() const {
  // One character cell takes 6 * 4 = 24 by 12 * 4 = 48 screen pixels; the extra 2 * kDot is a
  // margin of one dot on each side.
  return {kColumns * kGlyphWidth * kDot + 2 * kDot, kRows * kGlyphHeight * kDot + 2 * kDot};
}

void DotMatrix::paintEvent(QPaintEvent*) {
  // The text is drawn once at the pager's own resolution, without
  // smoothing, and each of its pixels becomes a dot.
  QImage pixels(kColumns * kGlyphWidth, kRows * kGlyphHeight, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, and those no glyph covers must read as unlit.
  pixels.fill(Qt::white);
  {
    // The inner scope ends this painter before the image's pixels are read below.
    QPainter p(&pixels);
    QFont font("IPAGothic");
    font.setPixelSize(kGlyphHeight);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int row = 0; row < kRows; ++row) {
      // Past the end of the text mid() gives an empty string, so unused rows stay blank; text
      // beyond kRows * kColumns characters is not drawn.
      const QString line = m_text.mid(row * kColumns, kColumns);
      for (int column = 0; column < line.size(); ++column) {
        // One cell per character keeps the columns of a fixed-pitch screen.
        p.drawText(QRect(column * kGlyphWidth, row * kGlyphHeight, kGlyphWidth, kGlyphHeight),
                   Qt::AlignCenter, line.mid(column, 1));
      }
    }
  }
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const bool lit = qGray(pixels.pixel(x, y)) < 128;
      // Dot x = 5 starts at 4 + 5 * 4 = 24 and is 3 pixels wide; pixel 27 stays background as the
      // gap before the next dot at 28.
      p.fillRect(kDot + x * kDot, kDot + y * kDot, kDot - 1, kDot - 1, lit ? kLit : kUnlit);
    }
  }
}

PagerWindow::PagerWindow(bool beep, QWidget* parent) : QWidget(parent) {
  setWindowTitle("beepline-pager");
  auto* layout = new QVBoxLayout(this);
  m_screen = new DotMatrix(this);
  m_received = new QLabel("-", this);
  m_calls = new QListWidget(this);
  m_beep = new QCheckBox("Beep", this);
  m_beep->setChecked(beep);
  layout->addWidget(m_screen, 0, Qt::AlignHCenter);
  layout->addWidget(m_received);
  layout->addWidget(m_beep);
  layout->addWidget(m_calls);
  resize(sizeHint().width(), 320);
}

void PagerWindow::ShowRecord(const CallRecord& record, const QDateTime& when) {
  const QString time = when.toString("yyyy-MM-dd HH:mm:ss");
  QString entry = time + "  " + QString::fromStdString(record.number) + "  ";
  if (record.verdict == Verdict::kDelivered) {
    entry += FromCp932(record.display);
    m_screen->SetText(FromCp932(record.display));
    QString received = time + "  " + QString::fromStdString(record.carrier);
    for (const std::string& note : record.notes) {
      // Escaping turns a line end inside a note into visible text, so each note stays on one line
      // of the label.
      received += "\n" + QString::fromStdString(EscapeField(note));
    }
    m_received->setText(received);
    if (m_beep->isChecked()) QApplication::beep();
  } else if (record.verdict == Verdict::kNotConnected) {
    // A call that failed on the line: what the modem heard.
    entry += "(" + QString::fromStdString(std::string(VerdictText(record.verdict))) + ": " +
             QString::fromStdString(std::string(OutcomeText(record.outcome))) + ")";
  } else {
    entry += "(" + QString::fromStdString(std::string(VerdictText(record.verdict))) + ")";
    if (!record.reason.empty()) entry += " " + QString::fromStdString(EscapeField(record.reason));
  }
  m_calls->insertItem(0, entry);
  // The list keeps as many calls as the centre does.
  while (m_calls->count() > static_cast<int>(PagingCentre::kKeptRecords)) {
    // takeItem() gives up the list's ownership, so the item must be deleted here. The oldest call
    // is last, since new ones go in at row 0.
    delete m_calls->takeItem(m_calls->count() - 1);
  }
}

}  // namespace beepline::pager
