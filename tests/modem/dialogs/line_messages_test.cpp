#include "modem/dialogs/line_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_backend.h"

namespace beepline {
namespace {

TEST(LineMessagesTest, EachProblemShowsItsExclamationBoxWithoutOwner) {
  constexpr const char* kCannotOpen =
      "COMポートがオープンできません\n設定を変更し再起動してください。";
  constexpr const char* kLineError = "エラーです。\n回線を初期化できません。";
  // The start-up open also says where the device is chosen; a line error
  // has nothing to do with the device and stays as it is.
  const struct {
    LineProblem problem;
    OpenMoment moment;
    std::string text;
  } cases[] = {
      {LineProblem::kCannotOpen, OpenMoment::kSend, kCannotOpen},
      {LineProblem::kLineError, OpenMoment::kSend, kLineError},
      {LineProblem::kCannotOpen, OpenMoment::kStartUp,
       std::string(kCannotOpen) +
           "\n接続するデバイスは「設定」メニューの「ﾓﾃﾞﾑ/送信の設定」で選べます。"},
      {LineProblem::kLineError, OpenMoment::kStartUp, kLineError},
  };
  headless::HeadlessBackend backend;
  LineMessageBoxes messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    messages.SetOpenMoment(c.moment);
    backend.ExpectMessage(c.text, window::MessageKind::kExclamation);
    messages.ReportLineProblem(c.problem);
    backend.VerifyExpectationsMet();
  }
}

// A port that the line could not open, told with its device: at start-up
// and at a send the box is one of those above, word for word; after the
// modem settings it names the port and the device and asks for another
// device, with no word of a restart (none is needed).
TEST(LineMessagesTest, APortNotOpenedIsNamedWithItsDeviceOnlyAfterTheModemSettings) {
  const struct {
    OpenMoment moment;
    std::string text;
  } cases[] = {
      {OpenMoment::kStartUp,
       "COMポートがオープンできません\n設定を変更し再起動してください。\n"
       "接続するデバイスは「設定」メニューの「ﾓﾃﾞﾑ/送信の設定」で選べます。"},
      {OpenMoment::kSend, "COMポートがオープンできません\n設定を変更し再起動してください。"},
      {OpenMoment::kDeviceChosen,
       "COM3 (/dev/ttyUSB%1) がオープンできません\n別のﾃﾞﾊﾞｲｽを選択してください。"},
  };
  headless::HeadlessBackend backend;
  LineMessageBoxes messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    messages.SetOpenMoment(c.moment);
    backend.ExpectMessage(c.text, window::MessageKind::kExclamation);
    messages.ReportPortNotOpened("COM3", "/dev/ttyUSB%1");
    backend.VerifyExpectationsMet();
  }
}

}  // namespace
}  // namespace beepline
