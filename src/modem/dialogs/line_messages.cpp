#include "modem/dialogs/line_messages.h"

#include "platform/window/message_box.h"
#include "resources/comm_line_resources.h"
#include "resources/strings.h"

namespace beepline {

void LineMessageBoxes::ReportLineProblem(LineProblem problem) {
  const std::string_view text =
      problem == LineProblem::kCannotOpen ? res::kStrPortOpenFailed : res::kStrLineError;
  window::MessageBox(nullptr, res::Message(text), window::MessageKind::kExclamation);
}

}  // namespace beepline
