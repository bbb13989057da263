/*
 * Shows one fixed text for a line error and the port-open text for the other problem, with a hint
 * line added to that one while the device hint is on.
 */
#include "modem/dialogs/line_messages.h"

#include "platform/window/message_box.h"
#include "resources/comm_line_resources.h"
#include "resources/strings.h"

namespace beepline {

void LineMessageBoxes::ReportLineProblem(LineProblem problem) {
  if (problem == LineProblem::kLineError) {
    window::MessageBox(nullptr, res::Message(res::kStrLineError),
                       window::MessageKind::kExclamation);
    return;
  }
  std::string text = res::Message(res::kStrPortOpenFailed);
  if (m_deviceHint) text += "\n" + res::Message(res::kStrChooseDeviceHint);
  window::MessageBox(nullptr, text, window::MessageKind::kExclamation);
}

}  // namespace beepline
