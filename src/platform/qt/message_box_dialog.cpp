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
    : QMessageBox(parent), kind_(kind) {
  setWindowTitle(QString::fromLatin1(window::kMessageCaption.data(),
                                     static_cast<qsizetype>(window::kMessageCaption.size())));
  setTextFormat(Qt::PlainText);
  setText(text);
  setIcon(IconOf(kind));
  if (kind == window::MessageKind::kQuestion) {
    yes_ = addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    setDefaultButton(static_cast<QPushButton*>(yes_));
    // A question needs an answer: no close box, and Esc does nothing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  } else {
    QPushButton* ok = addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    setDefaultButton(ok);
    setEscapeButton(ok);
  }
}

void MessageBoxDialog::Abandon() {
  abandoned_ = true;
  done(0);
}

int MessageBoxDialog::Answer() const {
  if (kind_ != window::MessageKind::kQuestion) return window::kIdOk;
  return !abandoned_ && clickedButton() == yes_ ? window::kIdYes : window::kIdNo;
}

void MessageBoxDialog::keyPressEvent(QKeyEvent* event) {
  if (kind_ == window::MessageKind::kQuestion && event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QMessageBox::keyPressEvent(event);
}

void MessageBoxDialog::closeEvent(QCloseEvent* event) {
  if (kind_ == window::MessageKind::kQuestion && !abandoned_) {
    event->ignore();
    return;
  }
  QMessageBox::closeEvent(event);
}

}  // namespace beepline::qt
