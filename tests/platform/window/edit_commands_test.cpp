// Undo, cut, copy and paste in the edits, the limit of an edit and what the
// user's typing changes, on the headless backend.
#include "platform/window/edit_commands.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/window/clipboard.h"
#include "platform/window/edit_text.h"
#include "platform/window/frame_window.h"
#include "support/test_text.h"

namespace beepline::window {
namespace {

using headless::HeadlessBackend;
using test::Sj;
using test::U8;

enum : int { kEdit = 10, kHiddenEdit = 12, kButton = 13 };

// clang-format off
constexpr ControlTemplate kControls[] = {
  {kEdit,     ControlKind::kEdit,       "",      {5, 5, 60, 12},  kTabStop},
  {kHiddenEdit, ControlKind::kEdit,     "",      {5, 35, 60, 12}, kTabStop | kHidden},
  {kButton,   ControlKind::kPushButton, "go",    {70, 5, 40, 14}, kTabStop},
  {kIdOk,     ControlKind::kPushButton, "OK",    {70, 20, 40, 14}, kDefault | kTabStop},
};
// clang-format on

constexpr DialogTemplate kTemplate{510,      WindowKind::kDialog, "Edit", 120, 60, "System", 10,
                                   kControls};
constexpr DialogTemplate kFormTemplate{511,      WindowKind::kChildForm, "", 120, 60, "System", 10,
                                       kControls};

// Records the change events and runs the input hook the test sets.
class EditProbe : public Window {
 public:
  explicit EditProbe(const DialogTemplate& t = kTemplate) : Window(t) {}
  std::vector<std::string> changes;  // the edit's text at each change (UTF-8)
  std::function<void(EditInput&)> onInput;

  void OnChange(int id) override { changes.push_back(U8(GetText(id))); }
  void OnEditInput(int, EditInput& input) override {
    if (onInput) onInput(input);
  }
};

TEST(EditText, TheChangedSpanLiesOnCharacterBoundaries) {
  struct Row {
    const char* name;
    const char* old;
    const char* typed;
    int caret;
    std::size_t start;
    std::size_t keptEnd;
  };
  // clang-format off
  const Row rows[] = {
    {"typed at the end",             "ab",   "abc",   -1, 2, 0},
    {"typed in the middle",          "ac",   "abc",   -1, 1, 1},
    {"a deletion",                   "abc",  "ac",    -1, 1, 1},
    {"the selection typed over",     "abcd", "aXd",   -1, 1, 1},
    {"kana that share a lead byte",  "ア",   "イ",    -1, 0, 0},   // 83 41 and 83 43
    {"a trail byte that is ASCII",   "ソ",   "ソ\\",  -1, 2, 0},   // 83 5C then 5C
    {"the caret says where",         "aa",   "aaa",    2, 1, 1},
    {"no caret: at the end",         "aa",   "aaa",   -1, 2, 0},
    {"a caret that does not fit",    "ab",   "abc",    1, 2, 0},
    {"everything new",               "abc",  "xyz",   -1, 0, 0},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const EditSpan span = ChangedSpan(Sj(row.old), Sj(row.typed), row.caret);
    EXPECT_EQ(span.start, row.start);
    EXPECT_EQ(span.keptEnd, row.keptEnd);
  }
}

TEST(EditText, CutsSelectionsAndFirstLines) {
  EXPECT_EQ(CutToBytes(Sj("アイ"), 3), 2u);
  EXPECT_EQ(CutToBytes(Sj("ｱイ"), 2), 1u);
  EXPECT_EQ(CutToBytes(Sj("ｱイ"), 3), 3u);
  EXPECT_EQ(CutToBytes(Sj("ｱイ"), 0), 0u);
  EXPECT_EQ(FirstLine("one\r\ntwo"), "one");
  EXPECT_EQ(FirstLine("one\ntwo"), "one");
  EXPECT_EQ(FirstLine("\ntwo"), "");
  EXPECT_EQ(FirstLine("tab\tstays"), "tab\tstays");
  const std::string text = Sj("ｱ漢ｲ");  // 1 + 2 + 1 bytes
  EXPECT_EQ(SelectionRange(text, 1, 3), (std::pair<std::size_t, std::size_t>{1, 3}));
  EXPECT_EQ(SelectionRange(text, 3, 1), (std::pair<std::size_t, std::size_t>{1, 3}));
  EXPECT_EQ(SelectionRange(text, 2, 3), (std::pair<std::size_t, std::size_t>{1, 3}));  // widened
  EXPECT_EQ(SelectionRange(text, 2, 2), (std::pair<std::size_t, std::size_t>{1, 1}));  // a caret
  EXPECT_EQ(SelectionRange(text, 0, 99), (std::pair<std::size_t, std::size_t>{0, 4}));
  EXPECT_EQ(SelectionRange(text, 4, 4), (std::pair<std::size_t, std::size_t>{4, 4}));
}

TEST(EditCommands, CopyCutAndPasteGoThroughTheClipboard) {
  HeadlessBackend backend;
  EditProbe w;
  ASSERT_TRUE(w.Create());
  w.SetText(kEdit, Sj("ｱ漢ｲ"));
  w.changes.clear();
  headless::SelectText(w, kEdit, 0, 0);
  EXPECT_FALSE(CanDoEditCommand(w, kEdit, EditCommand::kCopy));  // no selection
  EXPECT_FALSE(CanDoEditCommand(w, kEdit, EditCommand::kCut));
  EXPECT_FALSE(CanDoEditCommand(w, kEdit, EditCommand::kPaste));  // nothing on the clipboard
  EXPECT_FALSE(CanDoEditCommand(w, kEdit, EditCommand::kUndo));   // the program's text

  headless::SelectText(w, kEdit, 1, 3);
  headless::EditKey(w, EditCommand::kCopy);
  EXPECT_EQ(backend.ClipboardText(), "漢");
  EXPECT_TRUE(w.changes.empty());

  headless::EditKey(w, EditCommand::kCut);
  EXPECT_EQ(U8(w.GetText(kEdit)), "ｱｲ");
  EXPECT_EQ(w.EditSel(kEdit), (std::pair{1, 1}));
  EXPECT_EQ(backend.ClipboardText(), "漢");

  headless::SelectText(w, kEdit, 2, 2);
  headless::EditKey(w, EditCommand::kPaste);
  EXPECT_EQ(U8(w.GetText(kEdit)), "ｱｲ漢");
  EXPECT_EQ(w.EditSel(kEdit), (std::pair{4, 4}));
  // The selection is replaced; only the first line of the clipboard comes.
  backend.SetClipboardText("ﾃﾞﾝﾜ\r\nsecond line");
  headless::SelectText(w, kEdit, 0, 1);
  headless::EditKey(w, EditCommand::kPaste);
  EXPECT_EQ(U8(w.GetText(kEdit)), "ﾃﾞﾝﾜｲ漢");
  EXPECT_EQ(w.EditSel(kEdit), (std::pair{4, 4}));
  // Each cut and paste raised one change, as typing does.
  EXPECT_EQ(w.changes, (std::vector<std::string>{"ｱｲ", "ｱｲ漢", "ﾃﾞﾝﾜｲ漢"}));
}

TEST(EditCommands, UndoTakesBackTheLastChangeAndThenItself) {
  HeadlessBackend backend;
  EditProbe w;
  ASSERT_TRUE(w.Create());
  headless::Type(w, kEdit, "ABC");
  EXPECT_TRUE(CanDoEditCommand(w, kEdit, EditCommand::kUndo));
  // Typing on from the caret is one change.
  headless::EditKey(w, EditCommand::kUndo);
  EXPECT_EQ(w.GetText(kEdit), "");
  headless::EditKey(w, EditCommand::kUndo);  // the undo taken back
  EXPECT_EQ(w.GetText(kEdit), "ABC");
  EXPECT_EQ(w.EditSel(kEdit), (std::pair{3, 3}));

  // A caret moved elsewhere starts a new change.
  headless::Type(w, kEdit, "D");
  headless::SelectText(w, kEdit, 0, 0);
  ASSERT_TRUE(w.UserSetText(kEdit, "xABCD", 1));
  headless::EditKey(w, EditCommand::kUndo);
  EXPECT_EQ(w.GetText(kEdit), "ABCD");
  EXPECT_EQ(w.EditSel(kEdit), (std::pair{0, 0}));

  // A paste is a change of its own; the program's SetText leaves nothing to undo.
  backend.SetClipboardText("Z");
  headless::SelectText(w, kEdit, 4, 4);
  headless::EditKey(w, EditCommand::kPaste);
  EXPECT_EQ(w.GetText(kEdit), "ABCDZ");
  headless::EditKey(w, EditCommand::kUndo);
  EXPECT_EQ(w.GetText(kEdit), "ABCD");
  w.SetText(kEdit, "new");
  EXPECT_FALSE(CanDoEditCommand(w, kEdit, EditCommand::kUndo));
}

TEST(EditCommands, ThePastedTextIsCutAtTheLimitNeverInsideACharacter) {
  struct Row {
    const char* name;
    const char* text;
    const char* clipboard;
    const char* expected;
  };
  // The edit takes 5 bytes; "イ" is two.
  // clang-format off
  const Row rows[] = {
    {"fits exactly",               "abc", "イｱ",   "abcイ"},
    {"a two-byte character left out", "abc", "ｱイ", "abcｱ"},
    {"nothing fits",               "abcd", "イ",   "abcd"},
    {"a full edit",                "abcde", "X",   "abcde"},
    {"short enough",               "a",   "ｱｲ",    "aｱｲ"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HeadlessBackend backend;
    EditProbe w;
    ASSERT_TRUE(w.Create());
    w.LimitText(kEdit, 5);
    w.SetText(kEdit, Sj(row.text));
    w.changes.clear();
    backend.SetClipboardText(row.clipboard);
    headless::SelectText(w, kEdit, static_cast<int>(Sj(row.text).size()), -1);
    headless::EditKey(w, EditCommand::kPaste);
    EXPECT_EQ(U8(w.GetText(kEdit)), row.expected);
    // No change event when the edit took nothing.
    EXPECT_EQ(w.changes.size(), std::string(row.text) == row.expected ? 0u : 1u);
  }
}

TEST(EditCommands, TypingKeepsTheLimitAndEveryEditHasOne) {
  HeadlessBackend backend;
  EditProbe w;
  ASSERT_TRUE(w.Create());
  w.LimitText(kEdit, 3);
  headless::Type(w, kEdit, "ｱイｳ");
  EXPECT_EQ(U8(w.GetText(kEdit)), "ｱイ");
  // Typed over a selection, the selection makes room.
  w.SetText(kEdit, Sj("ｱｲ"));
  headless::SelectText(w, kEdit, 0, 1);
  ASSERT_TRUE(w.UserSetText(kEdit, Sj("ウエｲ"), 4));
  EXPECT_EQ(U8(w.GetText(kEdit)), "ウｲ");  // "ウ" fits in the place of "ｱ", "エ" does not

  // Unless told otherwise an edit takes what the original platform's did.
  backend.SetClipboardText(std::string(kDefaultEditLimit + 10, 'A'));
  w.SetText(kEdit, "");
  w.LimitText(kEdit, kDefaultEditLimit);
  headless::SelectText(w, kEdit, 0, 0);
  headless::EditKey(w, EditCommand::kPaste);
  EXPECT_EQ(w.GetText(kEdit).size(), static_cast<std::size_t>(kDefaultEditLimit));
}

TEST(EditCommands, HiddenAndNonEditControls) {
  HeadlessBackend backend;
  backend.SetClipboardText("X");
  EditProbe w;
  ASSERT_TRUE(w.Create());
  w.changes.clear();
  for (const int id : {kHiddenEdit, kButton}) {
    SCOPED_TRACE(id);
    for (const EditCommand command :
         {EditCommand::kUndo, EditCommand::kCut, EditCommand::kCopy, EditCommand::kPaste}) {
      EXPECT_FALSE(CanDoEditCommand(w, id, command));
      EXPECT_FALSE(DoEditCommand(w, id, command));
    }
  }
  w.Enable(kEdit, false);
  EXPECT_FALSE(DoEditCommand(w, kEdit, EditCommand::kPaste));
  EXPECT_EQ(w.GetText(kEdit), "");
  EXPECT_TRUE(w.changes.empty());
  // The headless user's key fails the test where it cannot act.
  w.UserFocus(kButton);
  EXPECT_NONFATAL_FAILURE(headless::EditKey(w, EditCommand::kPaste), "does nothing here");
}

TEST(EditCommands, TheWindowSeesWhatIsTypedAndPastedBeforeItGoesIn) {
  HeadlessBackend backend;
  EditProbe w;
  std::vector<std::string> seen;
  w.onInput = [&](EditInput& input) {
    seen.push_back(U8(input.before) + "|" + U8(input.inserted) + "|" + U8(input.after));
    // Lower case becomes capitals, and a "-" typed after "=" takes it in.
    for (char& c : input.inserted) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (input.inserted == "-" && input.before.ends_with("=")) {
      input.inserted = "#";
      input.replacesBefore = 1;
    }
  };
  ASSERT_TRUE(w.Create());
  headless::Type(w, kEdit, "ab=");
  ASSERT_TRUE(w.UserSetText(kEdit, "AB=-", 4));
  EXPECT_EQ(w.GetText(kEdit), "AB#");
  EXPECT_EQ(w.EditSel(kEdit), (std::pair{3, 3}));
  backend.SetClipboardText("xy");
  headless::SelectText(w, kEdit, 1, 1);
  headless::EditKey(w, EditCommand::kPaste);
  EXPECT_EQ(w.GetText(kEdit), "AXYB#");
  EXPECT_EQ(w.EditSel(kEdit), (std::pair{3, 3}));
  // A deletion puts nothing in.
  headless::Backspace(w, kEdit);
  EXPECT_EQ(seen, (std::vector<std::string>{"|a|", "A|b|", "AB|=|", "AB=|-|", "A|xy|B#"}));
  EXPECT_EQ(w.changes, (std::vector<std::string>{"A", "AB", "AB=", "AB#", "AXYB#", "AXYB"}));
}

// The frame's edit menu works on the form's focused edit.
TEST(EditCommands, TheEditMenuIsEnabledWhenItCanActOnTheFocusedEdit) {
  HeadlessBackend backend;
  static constexpr FrameTemplate kFrame{.caption = "Frame"};
  FrameWindow frame(kFrame);
  EditProbe form(kFormTemplate);
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(frame.CreateClient(form));
  auto enabled = [&] {
    std::string flags;
    for (const int command : {kIdEditUndo, kIdEditCut, kIdEditCopy, kIdEditPaste}) {
      flags += frame.IsCommandEnabled(command) ? '1' : '0';
    }
    return flags;
  };
  EXPECT_EQ(form.Focus(), kEdit);
  EXPECT_EQ(enabled(), "0000");
  headless::Type(form, kEdit, "ｱｲｳ");
  EXPECT_EQ(enabled(), "1000");
  headless::SelectText(form, kEdit, 1, -1);
  EXPECT_EQ(enabled(), "1110");
  headless::Command(frame, kIdEditCut);
  EXPECT_EQ(U8(form.GetText(kEdit)), "ｱ");
  EXPECT_EQ(enabled(), "1001");
  headless::Command(frame, kIdEditPaste);
  headless::Command(frame, kIdEditPaste);
  EXPECT_EQ(U8(form.GetText(kEdit)), "ｱｲｳｲｳ");
  headless::Command(frame, kIdEditUndo);
  EXPECT_EQ(U8(form.GetText(kEdit)), "ｱｲｳ");
  // With a button focused the menu has nothing to act on.
  headless::Click(form, kButton);
  EXPECT_EQ(enabled(), "0000");
  frame.ExecuteCommand(kIdEditPaste);  // an accelerator: nothing happens
  EXPECT_EQ(U8(form.GetText(kEdit)), "ｱｲｳ");
  frame.Close();
}

}  // namespace
}  // namespace beepline::window
