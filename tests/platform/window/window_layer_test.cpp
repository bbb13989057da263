// The window layer on the headless backend: the behaviour every dialog of
// the program relies on.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/window/backend.h"
#include "platform/window/forced_shutdown.h"
#include "platform/window/radio_group.h"
#include "platform/window/window.h"
#include "support/test_text.h"

namespace beepline::window {
namespace {

using headless::HeadlessBackend;
using test::Sj;

// Drives a recording window through the headless backend and checks the event log, the control
// state and the results of modal runs. Each test constructs its backend before its windows, then
// either calls Create and acts on the window directly, or calls DoModal and lets a hook, a dialog
// handler or a timer end the run. Events from the window and calls made by the hooks meet in one
// list, so the order in which things happened is tested too. Time is virtual: it moves inside
// modal runs and through Advance, which lets the timer tests name exact milliseconds.
enum : int {
  kEdit = 10,
  kLabel = 11,
  kRadioA1 = 20,
  kRadioA2 = 21,
  kRadioB1 = 22,
  kRadioB2 = 23,
  kCheck = 24,
  kSortedList = 30,
  kCombo = 31,
  kButton = 40,
  kHiddenButton = 41,
};

// clang-format off
constexpr ControlTemplate kControls[] = {
  {kEdit,    ControlKind::kEdit,      "",   {5, 5, 60, 12}, kTabStop},
  {kLabel,   ControlKind::kStatic,    "label", {5, 20, 60, 8}},
  {kRadioA1, ControlKind::kAutoRadio, "a1", {5, 30, 30, 10}, kGroup | kTabStop},
  {kRadioA2, ControlKind::kAutoRadio, "a2", {40, 30, 30, 10}},
  {kRadioB1, ControlKind::kAutoRadio, "b1", {5, 40, 30, 10}, kGroup},
  {kRadioB2, ControlKind::kAutoRadio, "b2", {40, 40, 30, 10}},
  {kCheck,   ControlKind::kAutoCheck, "c",  {5, 50, 30, 10}, kGroup},
  {kSortedList, ControlKind::kListBox, "",  {5, 60, 60, 40}, kSorted},
  {kCombo,   ControlKind::kComboList, "",   {70, 60, 60, 40}},
  {kButton,  ControlKind::kPushButton, "go", {70, 5, 40, 14}, kTabStop},
  {kHiddenButton, ControlKind::kPushButton, "x", {70, 20, 40, 14}, kHidden},
  {kIdOk,    ControlKind::kPushButton, "OK", {70, 35, 40, 14}, kDefault | kTabStop},
};
// clang-format on

constexpr DialogTemplate kTemplate{500,      WindowKind::kDialog, "Test", 140, 110, "System", 10,
                                   kControls};
// The same controls under a number of their own, so a nested dialog can be told from the outer one
// wherever dialogs are picked by number, as OnDialog does.
constexpr DialogTemplate kInnerTemplate{
    501, WindowKind::kDialog, "Inner", 140, 110, "System", 10, kControls};

// A window that records its events and runs hooks the test sets.
class Probe : public Window {
 public:
  explicit Probe(const DialogTemplate& t = kTemplate, Window* owner = nullptr) : Window(t, owner) {}
  // What OnCreate returns. Set it before Create or DoModal; false makes DoModal return -1.
  bool createResult = true;
  // Kept in the order of arrival and often compared as a whole, so one extra event fails a test.
  // Tests that only care about later events clear it after the setup.
  std::vector<std::string> events;
  std::function<void(Probe&)> onInit;
  std::function<void(Probe&, int)> onTimer;

  // The event is recorded before the result is returned, so a refused creation still leaves
  // "create" in the list.
  bool OnCreate() override {
    events.push_back("create");
    return createResult;
  }
  // "init" goes in before the hook runs, so whatever the hook causes, such as the changes from
  // SetText, stands after it.
  void OnInit() override {
    events.push_back("init");
    if (onInit) onInit(*this);
  }
  void OnCommand(int id) override { events.push_back("command " + std::to_string(id)); }
  // Reads the text while the event is being handled, so each entry shows the edit as it was at
  // that change and not its final state. The CP932 text is turned into UTF-8 to match the literals
  // of the tests.
  void OnChange(int id) override {
    events.push_back("change " + std::to_string(id) + " " + test::U8(GetText(id)));
  }
  void OnSelectionChange(int id) override { events.push_back("select " + std::to_string(id)); }
  void OnDoubleClick(int id) override { events.push_back("dblclk " + std::to_string(id)); }
  // The hook may open a nested dialog and return much later; recording first keeps the tick ahead
  // of everything that happens in that run.
  void OnTimer(int id) override {
    events.push_back("timer " + std::to_string(id));
    if (onTimer) onTimer(*this, id);
  }
  void OnDestroy() override { events.push_back("destroy"); }
};

TEST(WindowLayer, EverySetOfAnEditRaisesExactlyOneChange) {
  HeadlessBackend backend;
  Probe w;
  w.onInit = [](Probe& p) {
    p.SetText(kEdit, Sj("ｱ"));
    p.SetText(kEdit, Sj("ｱ"));  // the same text again still counts
    p.SetText(kLabel, "not an edit");
    // Typing goes in character by character: two characters give two changes, "ｱｲ" and then "ｱｲｳ".
    // With the two SetText calls that makes four, and the label adds none.
    headless::Type(p, kEdit, "ｲｳ");
    p.EndDialog(kIdOk);
  };
  EXPECT_EQ(w.DoModal(), kIdOk);
  EXPECT_EQ(w.events, (std::vector<std::string>{"create", "init", "change 10 ｱ", "change 10 ｱ",
                                                "change 10 ｱｲ", "change 10 ｱｲｳ", "destroy"}));
}

// The focus is settled after OnInit, so what the dialog does there decides the outcome: a focus it
// set itself is kept, and a control it disabled is passed over.
TEST(WindowLayer, TheFirstFocusOnAnEditSelectsItsWholeText) {
  struct Case {
    const char* name;
    std::function<void(Probe&)> init;
    int focus;
    std::pair<int, int> editSel;
  };
  const Case cases[] = {
      {"the first tab stop is the edit", [](Probe&) {}, kEdit, {0, 3}},
      {"the focus the dialog gives stays, the edit keeps its caret",
       [](Probe& p) { p.SetFocus(kButton); },
       kButton,
       {3, 3}},
      {"a first tab stop disabled at init passes the focus on",
       [](Probe& p) { p.Enable(kEdit, false); },
       kRadioA1,
       {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend backend;
    Probe w;
    w.onInit = [&](Probe& p) {
      // In CP932 "ｱ" takes one byte and "漢" two, and selections count bytes. {0, 3} is therefore
      // the whole text and {3, 3} a caret at its end.
      p.SetText(kEdit, Sj("ｱ漢"));
      c.init(p);
    };
    // The checks sit in the dialog handler and not in onInit, because the first focus is given
    // only after onInit has returned.
    backend.OnDialog(500, [&](Window& d) {
      EXPECT_EQ(d.Focus(), c.focus);
      EXPECT_EQ(d.EditSel(kEdit), c.editSel);
      d.EndDialog(kIdOk);
    });
    EXPECT_EQ(w.DoModal(), kIdOk);
  }
}

TEST(WindowLayer, TypingReplacesTheSelectionAndGoesInAtTheCaret) {
  HeadlessBackend backend;
  Probe w;
  ASSERT_TRUE(w.Create());
  w.SetText(kEdit, "2");
  // An end of -1 reaches to the end of the text, so the first typed character replaces the "2".
  w.SetEditSel(kEdit, 0, -1);
  headless::Type(w, kEdit, "14");
  EXPECT_EQ(w.GetText(kEdit), "14");
  w.SetEditSel(kEdit, 1, 1);
  headless::Type(w, kEdit, "ｱ");
  EXPECT_EQ(w.GetText(kEdit), Sj("1ｱ4"));
  // The caret was at 1 and "ｱ" is a single byte, so it ends at 2.
  EXPECT_EQ(w.EditSel(kEdit), (std::pair<int, int>{2, 2}));
  // Replacing the selection is one change: "2" turns into "1" with no empty text reported in
  // between. Moving the selection raises no event.
  EXPECT_EQ(w.events, (std::vector<std::string>{"create", "init", "change 10 2", "change 10 1",
                                                "change 10 14", "change 10 1ｱ4"}));
  w.Destroy();
}

TEST(WindowLayer, RadioGroupsRunFromOneGroupFlagToTheNext) {
  HeadlessBackend backend;
  Probe w;
  ASSERT_TRUE(w.Create());
  constexpr std::array<int, 2> kGroupA = {kRadioA1, kRadioA2};
  constexpr std::array<int, 2> kGroupB = {kRadioB1, kRadioB2};
  EXPECT_EQ(CheckedRadioIndex(w, kGroupA), -1);  // nothing checked is a state of its own
  // One radio is clicked in each group; if the groups were taken as one, the second click would
  // clear the first. The group flag on the check box ends the second group.
  headless::Click(w, kRadioA2);
  headless::Click(w, kRadioB1);
  EXPECT_EQ(w.GetCheck(kRadioA2), 1);
  EXPECT_EQ(w.GetCheck(kRadioB1), 1);
  headless::Click(w, kRadioA1);
  EXPECT_EQ(CheckedRadioIndex(w, kGroupA), 0);
  EXPECT_EQ(w.GetCheck(kRadioB1), 1);  // the other group keeps its check
  headless::Click(w, kCheck);
  headless::Click(w, kCheck);
  EXPECT_EQ(w.GetCheck(kCheck), 0);
  // Every click is followed by its command event.
  EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "command 21"), 1);
  // The second click takes the check away again but still raises its command, hence two commands
  // and a final state of 0.
  EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "command 24"), 2);
  EXPECT_EQ(CheckedRadioIndex(w, kGroupB), 0);
  w.Destroy();
}

TEST(WindowLayer, ARadioGroupIsCheckedAndReadByTheValueOfItsRadios) {
  HeadlessBackend backend;
  Probe w;
  ASSERT_TRUE(w.Create());
  // The ids need not be one range: 21 and 22 between them are not touched.
  constexpr std::array<int, 2> kGroup = {kRadioB2, kRadioA1};
  // By the template 21 is grouped with 20 and 22 with 23, yet both must stay checked below.
  // CheckRadioAt may write only to the radios it is given and must not clear their neighbours as a
  // click does.
  w.SetCheck(kRadioA2, 1);
  w.SetCheck(kRadioB1, 1);
  struct Case {
    int index;
    int checkedIndex;  // what reading the group gives back
    std::array<int, 2> checks;
  };
  const Case cases[] = {
      {0, 0, {1, 0}},   {1, 1, {0, 1}},
      {-1, -1, {0, 0}},  // a value no radio stands for clears them all
      {1, 1, {0, 1}},   {2, -1, {0, 0}},
  };
  // All cases run on the same window, so their order matters: both -1 and 2, one past the end,
  // follow a case that left a radio checked, which shows that they really clear it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    CheckRadioAt(w, kGroup, c.index);
    EXPECT_EQ(CheckedRadioIndex(w, kGroup), c.checkedIndex);
    EXPECT_EQ((std::array<int, 2>{w.GetCheck(kGroup[0]), w.GetCheck(kGroup[1])}), c.checks);
    EXPECT_EQ(w.GetCheck(kRadioA2), 1);
    EXPECT_EQ(w.GetCheck(kRadioB1), 1);
  }
  // The answer is the position in the array and not an id: 20 stands second in {23, 20}, which
  // gives 1, and an id outside the array gives -1.
  EXPECT_EQ(RadioIndex(kGroup, kRadioA1), 1);
  EXPECT_EQ(RadioIndex(kGroup, kRadioA2), -1);
  w.Destroy();
}

TEST(WindowLayer, SortedAddIgnoresCaseAndInsertAtIndexNeverSorts) {
  HeadlessBackend backend;
  Probe w;
  ASSERT_TRUE(w.Create());
  // "B" and "b" are equal once case is folded, so their bytes decide and "B" comes first although
  // it was added last. The "z" inserted at 0 stays on top, out of order.
  for (const char* row : {"b", "C", "a", "B"}) w.AddString(kSortedList, row);
  EXPECT_EQ(w.InsertString(kSortedList, 0, "z"), 0);
  EXPECT_EQ(w.AddString(kCombo, "b"), 0);
  EXPECT_EQ(w.AddString(kCombo, "a"), 1);  // unsorted: at the end
  std::vector<std::string> rows;
  for (int i = 0; i < w.GetCount(kSortedList); ++i) rows.push_back(w.GetRowText(kSortedList, i));
  EXPECT_EQ(rows, (std::vector<std::string>{"z", "a", "B", "b", "C"}));
  // Deleting keeps the selection on its row, or clears it with the row.
  w.SetCurSel(kCombo, 1);
  EXPECT_EQ(w.GetText(kCombo), "a");
  // The selected "a" moves from row 1 to row 0 and stays selected; the next deletion removes it,
  // and the selection with it.
  w.DeleteString(kCombo, 0);
  EXPECT_EQ(w.GetCurSel(kCombo), 0);
  w.DeleteString(kCombo, 0);
  EXPECT_EQ(w.GetCurSel(kCombo), -1);
  EXPECT_EQ(w.GetText(kCombo), "");
  EXPECT_EQ(w.DeleteString(kCombo, 0), -1);
  w.Destroy();
}

TEST(WindowLayer, KeysInAListSelectTheRowTheyMoveTo) {
  // The list holds 12 rows; its 40 dialog units show 4 inside the frame, so
  // a page moves 3.
  constexpr int kLast = 11;
  struct Case {
    const char* name;
    int selected;  // before the keys; -1 for none
    std::vector<ListKey> keys;
    int expected;
    int changes;  // how many keys changed the selection
  };
  // With no selection, End goes to the last row and every other key to row 0. A page down from 1
  // gives 1 + 3 = 4; from 9 it would give 12 and stops at 11.
  const Case cases[] = {
      {"Down from no selection selects the first row", -1, {ListKey::kDown}, 0, 1},
      {"Up from no selection too", -1, {ListKey::kUp}, 0, 1},
      {"Home from no selection", -1, {ListKey::kHome}, 0, 1},
      {"End from no selection", -1, {ListKey::kEnd}, kLast, 1},
      {"PageDown from no selection", -1, {ListKey::kPageDown}, 0, 1},
      {"PageUp from no selection", -1, {ListKey::kPageUp}, 0, 1},
      {"Down twice", -1, {ListKey::kDown, ListKey::kDown}, 1, 2},
      {"Down from a row", 2, {ListKey::kDown}, 3, 1},
      {"Up from a row", 2, {ListKey::kUp}, 1, 1},
      {"Down on the last row stays", kLast, {ListKey::kDown}, kLast, 0},
      {"Up on the first row stays", 0, {ListKey::kUp}, 0, 0},
      {"Home on the first row stays", 0, {ListKey::kHome}, 0, 0},
      {"Home from a row", 3, {ListKey::kHome}, 0, 1},
      {"End from a row", 1, {ListKey::kEnd}, kLast, 1},
      {"PageDown: a page less one row", 1, {ListKey::kPageDown}, 4, 1},
      {"PageDown stops at the last row", 9, {ListKey::kPageDown}, kLast, 1},
      {"PageUp: a page less one row", 9, {ListKey::kPageUp}, 6, 1},
      {"PageUp stops at the first row", 2, {ListKey::kPageUp}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend backend;
    Probe w;
    ASSERT_TRUE(w.Create());
    // Counting from 10 keeps the numbers at two digits, so the sorted list holds the rows in the
    // order they are added. From 0, "row 10" would sort before "row 2".
    for (int i = 0; i < 12; ++i) w.AddString(kSortedList, "row " + std::to_string(10 + i));
    w.SetCurSel(kSortedList, c.selected);
    w.events.clear();
    for (ListKey key : c.keys) headless::PressKey(w, kSortedList, key);
    EXPECT_EQ(w.GetCurSel(kSortedList), c.expected);
    EXPECT_EQ(w.Focus(), kSortedList);
    // A key that leaves the selection where it was, such as Down on the last row, must raise no
    // event.
    EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "select 30"), c.changes);
    w.Destroy();
  }
}

TEST(WindowLayer, KeysInAnEmptyOrUnusableListSelectNothing) {
  HeadlessBackend backend;
  Probe w;
  ASSERT_TRUE(w.Create());
  // The result says whether the list could take the key, not whether the selection moved: an empty
  // list gives true, a disabled one false.
  EXPECT_TRUE(w.UserListKey(kSortedList, ListKey::kDown, 5));  // no rows: nothing to select
  EXPECT_EQ(w.GetCurSel(kSortedList), -1);
  w.AddString(kSortedList, "a");
  w.Enable(kSortedList, false);
  EXPECT_FALSE(w.UserListKey(kSortedList, ListKey::kDown, 5));
  EXPECT_FALSE(w.UserListKey(kCombo, ListKey::kDown, 5));  // a combo box moves on its own
  EXPECT_EQ(w.GetCurSel(kSortedList), -1);
  EXPECT_EQ(w.events, (std::vector<std::string>{"create", "init"}));
  w.Destroy();
}

// The outer timer fires at 3500 ms and opens the inner dialog, whose own timer ends it 2000 ms
// later, at 5500. The form ticks three times under the outer dialog alone and twice more under
// both.
TEST(WindowLayer, TimersOfEveryWindowKeepFiringInNestedModalRuns) {
  HeadlessBackend backend;
  Probe form;  // a modeless window with a clock, like the composer form
  ASSERT_TRUE(form.Create());
  ASSERT_TRUE(form.SetTimer(1, 1000));

  int outerTicks = 0;
  Probe outer;
  outer.onInit = [&](Probe& p) { ASSERT_TRUE(p.SetTimer(4, 3500)); };
  outer.onTimer = [&](Probe& p, int id) {
    ++outerTicks;
    // SetTimer repeats until it is killed. Stopping it before the nested run keeps this handler
    // from being entered again while the inner dialog is open.
    p.KillTimer(id);
    Probe inner(kInnerTemplate, &p);
    inner.onInit = [](Probe& q) { ASSERT_TRUE(q.SetTimer(5, 2000)); };
    inner.onTimer = [](Probe& q, int) { q.EndDialog(kIdOk); };
    EXPECT_EQ(inner.DoModal(), kIdOk);
    p.EndDialog(7);
  };
  EXPECT_EQ(outer.DoModal(), 7);
  EXPECT_EQ(outerTicks, 1);
  EXPECT_EQ(backend.NowMs(), 5500);
  // The form's clock ticked at 1 s to 5 s, while both dialogs ran.
  EXPECT_EQ(std::count(form.events.begin(), form.events.end(), "timer 1"), 5);
  EXPECT_FALSE(backend.HasTimer(outer, 4));
  form.Destroy();
  EXPECT_FALSE(backend.HasTimer(form, 1));  // destroying a window stops its timers
}

TEST(WindowLayer, ATimerAtADeadlineFiresOnceAtThatMoment) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    Instant deadline;      // from the moment the window is created
    std::int64_t firesAt;  // virtual ms from that moment
  };
  const Case cases[] = {
      {"on a whole millisecond", milliseconds(3500), 3500},
      {"between two: the later one, never early", microseconds(3'499'200), 3500},
      {"already passed: the loop's next turn", -milliseconds(20), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend backend;
    Probe w;
    ASSERT_TRUE(w.Create());
    const std::int64_t start = backend.NowMs();
    std::vector<std::int64_t> ticks;
    w.onTimer = [&](Probe& p, int id) {
      ticks.push_back(backend.NowMs() - start);
      EXPECT_FALSE(backend.HasTimer(p, id));  // stopped before its handler
    };
    ASSERT_EQ(Now(), milliseconds(start));
    ASSERT_TRUE(w.SetTimerAt(4, Now() + c.deadline));
    // Runs far past each deadline, so a timer that repeated would leave more than one tick and
    // fail the comparison.
    backend.Advance(10'000);
    EXPECT_EQ(ticks, std::vector<std::int64_t>{c.firesAt});
    w.Destroy();
  }
}

TEST(WindowLayer, AKilledOrRefusedDeadlineTimerNeverFires) {
  HeadlessBackend backend;
  // The refusal applies to timer 2 alone: SetTimerAt reports it by returning false, while timer 3
  // starts and is then killed before its second is up.
  backend.RefuseTimer(2);
  Probe w;
  ASSERT_TRUE(w.Create());
  EXPECT_FALSE(w.SetTimerAt(2, Now() + std::chrono::seconds(1)));
  ASSERT_TRUE(w.SetTimerAt(3, Now() + std::chrono::seconds(1)));
  w.KillTimer(3);
  backend.Advance(5000);
  EXPECT_EQ(w.events, (std::vector<std::string>{"create", "init"}));
  w.Destroy();
}

TEST(WindowLayer, ARefusedTimerIsReportedToTheWindow) {
  HeadlessBackend backend;
  backend.RefuseTimer(2);
  Probe w;
  ASSERT_TRUE(w.Create());
  EXPECT_FALSE(w.SetTimer(2, 500));
  EXPECT_TRUE(w.SetTimer(1, 500));
  backend.Advance(1000);
  EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "timer 2"), 0);
  // Ticks at 500 and at 1000 ms: a timer due exactly at the end of the advance still fires.
  EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "timer 1"), 2);
  w.Destroy();
}

TEST(WindowLayer, AFailedCreateReturnsMinusOneWithoutInit) {
  HeadlessBackend backend;
  Probe w;
  w.createResult = false;
  EXPECT_EQ(w.DoModal(), -1);
  // There is no "destroy" either: a window whose creation was refused gets neither OnInit nor
  // OnDestroy.
  EXPECT_EQ(w.events, std::vector<std::string>{"create"});
}

TEST(WindowLayer, EnterClicksTheDefaultButtonAndEscapeCancels) {
  HeadlessBackend backend;
  Probe a;
  // Probe's OnCommand only records, so the dialog ends without help from its class. Escape gives
  // kIdCancel although the template has no button with that id.
  backend.OnDialog(500, [](Window& w) { headless::Enter(w); });
  EXPECT_EQ(a.DoModal(), kIdOk);
  Probe b;
  backend.OnDialog(500, [](Window& w) { headless::Escape(w); });
  EXPECT_EQ(b.DoModal(), kIdCancel);
}

TEST(WindowLayer, HiddenAndDisabledControlsCannotBeUsed) {
  HeadlessBackend backend;
  Probe w;
  ASSERT_TRUE(w.Create());
  EXPECT_FALSE(w.UserClick(kHiddenButton));
  w.Enable(kButton, false);
  // UserClick reports an unusable control by returning false, while headless::Click fails the
  // test; the macro catches that failure and checks its text.
  EXPECT_NONFATAL_FAILURE(headless::Click(w, kButton), "cannot click 40");
  w.Enable(kButton, true);
  headless::Click(w, kButton);
  EXPECT_EQ(w.events.back(), "command 40");
  w.Destroy();
}

TEST(WindowLayer, MessageBoxesAreAnsweredAsTheTestSaid) {
  HeadlessBackend backend;
  backend.ExpectMessage("続けますか？", MessageKind::kQuestion, kIdYes);
  EXPECT_EQ(MessageBox(nullptr, Sj("続けますか？"), MessageKind::kQuestion), kIdYes);
  // The one expected box has been used up by now, so a further one is a failure. Below, a box
  // whose text differs from the expected one fails as well.
  EXPECT_NONFATAL_FAILURE(MessageBox(nullptr, Sj("予定外"), MessageKind::kStop),
                          "unexpected message box");
  backend.ExpectMessage("A", MessageKind::kInformation);
  EXPECT_NONFATAL_FAILURE(MessageBox(nullptr, "B", MessageKind::kInformation), "expected \"A\"");
}

TEST(WindowLayer, ADialogThatWaitsForNobodyFailsTheTestAndEnds) {
  HeadlessBackend backend;
  Probe w;
  int result = 0;
  // No handler, hook or timer could end this run. The backend reports a failure and returns
  // kIdCancel, so a forgotten answer does not hang the test program.
  EXPECT_NONFATAL_FAILURE(result = w.DoModal(), "waits for the user");
  EXPECT_EQ(result, kIdCancel);
}

TEST(WindowLayer, ForcedShutdownCancelsEveryModalRunAndAnswersNo) {
  HeadlessBackend backend;
  Probe outer;
  int innerResult = 0;
  int answer = 0;
  outer.onInit = [&](Probe& p) { p.SetTimer(1, 100); };
  outer.onTimer = [&](Probe& p, int) {
    p.KillTimer(1);
    Probe inner(kInnerTemplate, &p);
    inner.onInit = [](Probe& q) { q.SetTimer(2, 100); };
    // Shutdown begins in the innermost run, at 200 ms. Nobody calls EndDialog, yet the inner run
    // returns first and the outer one after its timer handler has finished.
    inner.onTimer = [](Probe&, int) { BeginForcedShutdown(); };
    innerResult = inner.DoModal();
    // No answer was registered for this question; during a forced shutdown it gets kIdNo at once
    // and does not count as an unexpected box.
    answer = MessageBox(&p, "?", MessageKind::kQuestion);
  };
  EXPECT_EQ(outer.DoModal(), kIdCancel);
  EXPECT_EQ(innerResult, kIdCancel);
  EXPECT_EQ(answer, kIdNo);
  Probe later;
  EXPECT_EQ(later.DoModal(), kIdCancel);  // nothing new opens any more
  // Not even "create" is recorded: DoModal gives up before OnCreate is called.
  EXPECT_TRUE(later.events.empty());
}

}  // namespace
}  // namespace beepline::window
