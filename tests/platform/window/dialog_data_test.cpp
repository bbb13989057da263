/*
 * Runs ReadIntegerInRange and ReadText against a dialog with two edits on the headless backend and
 * checks both outcomes of each: the value handed back, or an exclamation box with the focus and
 * the selection put on the refused field. Each integer row gets a new backend and window, so
 * focus, text and expected messages do not pass from one row to the next. An expected message has
 * to be registered before the read that raises it.
 */
#include "platform/window/dialog_data.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_backend.h"
#include "support/test_text.h"

namespace beepline::window {
namespace {

constexpr ControlTemplate kControls[] = {
    {10, ControlKind::kEdit, "", {5, 5, 60, 12}, kTabStop},
    {11, ControlKind::kEdit, "", {5, 20, 60, 12}, kTabStop},
};
constexpr DialogTemplate kTemplate{600,      WindowKind::kDialog, "Data", 80, 40, "System", 10,
                                   kControls};

struct IntegerCase {
  const char* text;
  int min;
  int max;
  bool ok;
  int value;
  const char* message;  // empty when none
};

TEST(DialogData, IntegersInARangeWithTheFrameworksMessages) {
  const IntegerCase cases[] = {
      {"18", 0, 99, true, 18, ""},
      {" 7 ", 0, 99, true, 7, ""},
      {"-1", -5, 5, true, -1, ""},
      {"", 0, 99, false, 0, "整数を入力してください。"},
      {"1a", 0, 99, false, 0, "整数を入力してください。"},
      {"+7", 0, 99, true, 7, ""},
      {"+-7", 0, 99, false, 0, "整数を入力してください。"},
      {"1 2", 0, 99, false, 0, "整数を入力してください。"},
      {"-", 0, 99, false, 0, "整数を入力してください。"},
      {"100", 0, 99, false, 0, "0 から 99 迄の整数を入力してください。"},
      {"-1", 0, 99, false, 0, "0 から 99 迄の整数を入力してください。"},
      // Outside 16 bits, and outside any machine word, still a whole number.
      {"99999", 0, 99, false, 0, "0 から 99 迄の整数を入力してください。"},
      {"32768", 0, 99, false, 0, "0 から 99 迄の整数を入力してください。"},
      {"-99999", 0, 99, false, 0, "0 から 99 迄の整数を入力してください。"},
      {" 99999999999999999999999 ", 0, 23, false, 0, "0 から 23 迄の整数を入力してください。"},
      {"-99999999999999999999999", 0, 23, false, 0, "0 から 23 迄の整数を入力してください。"},
      {"000000000000000000000012", 0, 23, true, 12, ""},
      {"70000", 0, 100000, true, 70000, ""},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text);
    headless::HeadlessBackend backend;
    Window w(kTemplate);
    ASSERT_TRUE(w.Create());
    w.SetText(10, c.text);
    // The focus starts on the other edit, so finding it on 10 afterwards proves that the refusal
    // moved it.
    w.SetFocus(11);
    if (!c.ok) backend.ExpectMessage(c.message, MessageKind::kExclamation);
    // No row expects 12345, so an accepted read that stored nothing would show.
    int value = 12345;
    EXPECT_EQ(ReadIntegerInRange(w, 10, c.min, c.max, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 12345);  // a failure leaves the value alone
    if (!c.ok) {
      // The field is ready to be typed over.
      EXPECT_EQ(w.Focus(), 10);
      // The selection covers the text as typed, not trimmed: 0 to 3 for "1 2", 0 to 0 for the
      // empty text.
      EXPECT_EQ(w.EditSel(10),
                (std::pair<int, int>{0, static_cast<int>(std::string(c.text).size())}));
    } else {
      EXPECT_EQ(w.Focus(), 11);
    }
    w.Destroy();
  }
}

TEST(DialogData, TextLengthCountsBytes) {
  headless::HeadlessBackend backend;
  Window w(kTemplate);
  ASSERT_TRUE(w.Create());
  std::string value;
  w.SetText(11, test::Sj("ｱｲｳ"));  // three bytes
  EXPECT_TRUE(ReadText(w, 11, 3, value));
  EXPECT_EQ(value, test::Sj("ｱｲｳ"));
  // Counted as characters these two would pass a limit of 3.
  w.SetText(11, test::Sj("送信"));  // four bytes
  backend.ExpectMessage("3 文字以内で入力してください。", MessageKind::kExclamation);
  EXPECT_FALSE(ReadText(w, 11, 3, value));
  EXPECT_EQ(w.Focus(), 11);
  EXPECT_EQ(w.EditSel(11), (std::pair<int, int>{0, 4}));
  w.Destroy();
}

}  // namespace
}  // namespace beepline::window
