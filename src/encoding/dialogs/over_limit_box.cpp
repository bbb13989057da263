/*
 * Hands the message on unchanged to a stop box whose owner is null.
 */
#include "encoding/dialogs/over_limit_box.h"

#include "platform/window/message_box.h"

namespace beepline {

void OverLimitMessageBox::ReportOverLimit(std::string_view message) {
  window::MessageBox(nullptr, message, window::MessageKind::kStop);
}

}  // namespace beepline
