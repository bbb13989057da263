/*
 * Turns the line's problems into message boxes, with the text chosen by the moment of the open. A
 * port that cannot be opened arrives at ReportPortNotOpened, which passes it on to
 * ReportLineProblem unless the user has just chosen the device. SetOpenMoment must therefore come
 * before the open it describes.
 */
#include "modem/dialogs/line_messages.h"

#include <cstddef>
#include <string>
#include <string_view>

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
  if (m_moment == OpenMoment::kStartUp) text += "\n" + res::Message(res::kStrChooseDeviceHint);
  window::MessageBox(nullptr, text, window::MessageKind::kExclamation);
}

void LineMessageBoxes::ReportPortNotOpened(const std::string& comName, const std::string& device) {
  if (m_moment != OpenMoment::kDeviceChosen) {
    ReportLineProblem(LineProblem::kCannotOpen);
    return;
  }
  std::string text = res::Message(res::kStrChosenDeviceOpenFailed);
  // Replaces the first occurrence only; a text without the mark stays as it is.
  const auto put = [&text](std::string_view mark, const std::string& value) {
    if (const std::size_t at = text.find(mark); at != std::string::npos) {
      text.replace(at, mark.size(), value);
    }
  };
  put("%1", comName);
  put("%2", device);
  window::MessageBox(nullptr, text, window::MessageKind::kExclamation);
}

}  // namespace beepline
