#include "modem/dialogs/line_messages.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_backend.h"

namespace beepline {
namespace {

TEST(LineMessagesTest, EachProblemShowsItsExclamationBoxWithoutOwner) {
  const struct {
    LineProblem problem;
    const char* text;
  } cases[] = {
      {LineProblem::kCannotOpen, "COMポートがオープンできません\n設定を変更し再起動してください。"},
      {LineProblem::kLineError, "エラーです。\n回線を初期化できません。"},
  };
  headless::HeadlessBackend backend;
  LineMessageBoxes messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    backend.ExpectMessage(c.text, window::MessageKind::kExclamation);
    messages.ReportLineProblem(c.problem);
    backend.VerifyExpectationsMet();
  }
}

}  // namespace
}  // namespace beepline
