// The program's message box in Qt. Internal to the Qt backend.
#pragma once

#include <QMessageBox>

#include "platform/window/window_types.h"

namespace beepline::qt {

// A message box as the original showed it: caption "Beepline", one of four
// icons or none, "OK" or "はい(&Y)" and "いいえ(&N)". OK boxes close with Esc
// (answering OK); a question cannot be closed without an answer, so Esc and
// the close box do nothing there. It does not decide the caption or the
// answer of a forced shut-down: the backend does.
class MessageBoxDialog : public QMessageBox {
 public:
  MessageBoxDialog(QWidget* parent, const QString& text, window::MessageKind kind);

  // Ends the box at once with the answer of a forced shut-down.
  void Abandon();
  // kIdOk, kIdYes or kIdNo, after exec().
  int Answer() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  window::MessageKind m_kind;
  QAbstractButton* m_yes = nullptr;
  bool m_abandoned = false;
};

}  // namespace beepline::qt
