/*
 * Builds a message box whose icon and buttons follow the message kind, and turns the way it ended
 * into an answer id. The two event handlers hold a question open against Esc and close events
 * until a button is clicked or Abandon() runs. Answer() then combines the kind, the clicked button
 * and the abandoned flag.
 */
#include "platform/qt/message_box_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "platform/window/dialog_template.h"

namespace beepline::qt {
namespace {

QMessageBox::Icon IconOf(window::MessageKind kind) {
  switch (kind) {
    case window::MessageKind::kExclamation:
      return QMessageBox::Warning;
    case window::MessageKind::kStop:
      return QMessageBox::Critical;
    case window::MessageKind::kInformation:
      return QMessageBox::Information;
    case window::MessageKind::kQuestion:
      return QMessageBox::Question;
    case window::MessageKind::kPlain:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

MessageBoxDialog::MessageBoxDialog(QWidget* parent, const QString& text, window::MessageKind kind)
    : QMessageBox(parent), m_kind(kind) {
  setWindowTitle(QString::fromLatin1(window::kMessageCaption.data(),
                                     static_cast<qsizetype>(window::kMessageCaption.size())));
  // Qt's default format guesses, and would render a message that looks like HTML as markup.
  setTextFormat(Qt::PlainText);
  setText(text);
  setIcon(IconOf(kind));
  if (kind == window::MessageKind::kQuestion) {
    m_yes = addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    setDefaultButton(static_cast<QPushButton*>(m_yes));
    // A question needs an answer: no close box, and Esc does nothing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  } else {
    QPushButton* ok = addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    setDefaultButton(ok);
    setEscapeButton(ok);
  }
}

void MessageBoxDialog::Abandon() {
  // Set before done(): from here on closeEvent() lets a question close and Answer() ignores any
  // clicked button.
  m_abandoned = true;
  done(0);
}

int MessageBoxDialog::Answer() const {
  if (m_kind != window::MessageKind::kQuestion) return window::kIdOk;
  // An abandoned question gives kIdNo, as does one with no button clicked, since clickedButton()
  // is then null and m_yes is not.
  return !m_abandoned && clickedButton() == m_yes ? window::kIdYes : window::kIdNo;
}

void MessageBoxDialog::keyPressEvent(QKeyEvent* event) {
  if (m_kind == window::MessageKind::kQuestion && event->key() == Qt::Key_Escape) {
    // Returns without the base class, whose own Esc handling could close the box.
    event->accept();
    return;
  }
  QMessageBox::keyPressEvent(event);
}

void MessageBoxDialog::closeEvent(QCloseEvent* event) {
  if (m_kind == window::MessageKind::kQuestion && !m_abandoned) {
    event->ignore();
    return;
  }
  QMessageBox::closeEvent(event);
}

}  // namespace beepline::qt
