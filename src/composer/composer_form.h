// The composer form: the one view of the main window.
#pragma once

#include "platform/window/window.h"

namespace beepline {

class CBeeplineApp;

// CBeeplineView is the form of template 101 on which a message is composed
// and sent. It reads and writes the application's SendContext; it carries
// out the file menu's commands (open the log, exit) and the options command.
class CBeeplineView : public window::Window {
 public:
  explicit CBeeplineView(CBeeplineApp& app);

  bool HandlesCommand(int id) const override;
  void OnCommand(int id) override;
  void OnDestroy() override;

  // Command 32775: posts the framework's exit command to the main window.
  void Exit();
  // The main window is closing: stop the clock and close the serial line.
  void CloseForm();

 private:
  CBeeplineApp& app_;
};

}  // namespace beepline
