// The fixed-message lists of the composer form: template rows, the group,
// display-mode and region fills, the selection they keep or lose, and what
// "追加" appends.
#include <gtest/gtest.h>

#include <string>

#include "application/main_frame.h"
#include "composer/composer_fixture.h"
#include "encoding/catalogue.h"
#include "resources/composer_resources.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using headless::Click;
using headless::RowText;
using headless::SelectRow;
using headless::Text;
using test::U8;

// Both ids name lists on the same form. In each, rows 0 to 19 are fixed phrases and rows 20 to 29
// a block that changes with the pager group or the region, so the tests look mostly at rows on
// either side of those borders.
constexpr int kNtt = res::kIdcNttFixed;
constexpr int kTele = res::kIdcTeleFixed;

class FixedMessageSelectorTest : public test::ComposerFixture {};

// The rows the two lists show as the form is created, before the first tick.
TEST_F(FixedMessageSelectorTest, BeforeTheFirstTickTheListsHoldTheirTemplateRows) {
  // Start() alone leaves the form as created. The first tick refills the lists: the Tele list then
  // has 80 rows instead of the 50 checked here.
  CBeeplineView& form = *Start().View();
  struct Row {
    int list;
    int row;
    const char* text;
  };
  // The samples sit at the ends of each list and around rows 20 and 30. A user row's number is
  // derived from its row, by adding 10 in the NTT list (row 30 shows 40, row 59 shows 69) and 1 in
  // the Tele list (row 30 shows 31).
  const Row rows[] = {
      {kNtt, 0, "TELｸﾀﾞｻｲ"},     {kNtt, 19, "ｱﾘｶﾞﾄｳ"},  {kNtt, 20, "FAXｸﾀﾞｻｲ"},
      {kNtt, 28, "ｶﾝﾘﾖｳ!!"},     {kNtt, 29, "ﾄｳﾁﾔｸ!!"}, {kNtt, 30, "ﾕｰｻﾞｰﾃｲｷﾞ40"},
      {kNtt, 59, "ﾕｰｻﾞｰﾃｲｷﾞ69"}, {kTele, 0, "ｷﾝｷｭｳ"},   {kTele, 19, "ﾘｮｳｶｲ"},
      {kTele, 20, "ｶｲｼｬﾆTEL"},   {kTele, 29, "?"},      {kTele, 30, "ｼﾞｻｸ31"},
      {kTele, 49, "ｼﾞｻｸ50"},
  };
  EXPECT_EQ(form.GetCount(kNtt), 60);
  EXPECT_EQ(form.GetCount(kTele), 50);
  for (const Row& r : rows) {
    EXPECT_EQ(RowText(form, r.list, r.row), r.text) << "list " << r.list << " row " << r.row;
  }
}

TEST_F(FixedMessageSelectorTest, ABusinessClickSwapsTheLastTwoBusinessRows) {
  CBeeplineView& form = StartAndTick();
  // The first tick leaves these two rows in template order. It takes the click on the group to
  // swap them, so both orders are checked.
  EXPECT_EQ(RowText(form, kNtt, 28), "ｶﾝﾘﾖｳ!!");
  EXPECT_EQ(RowText(form, kNtt, 29), "ﾄｳﾁﾔｸ!!");
  // Row 25 lies inside the block of rows 20 to 29 that the click replaces, so keeping it selected
  // shows that the fill restores the selection by row number.
  SelectRow(form, kNtt, 25);
  Click(form, res::kIdcGroupBusiness);
  EXPECT_EQ(RowText(form, kNtt, 28), "ﾄｳﾁﾔｸ!!");
  EXPECT_EQ(RowText(form, kNtt, 29), "ｶﾝﾘﾖｳ!!");
  EXPECT_EQ(form.GetCurSel(kNtt), 25);  // replaced, then selected again
  EXPECT_EQ(Text(form, kNtt), "ﾄﾗﾌﾞﾙ");
}

// One group radio and the rows expected after it is clicked. Rows 20 and 29 are the ends of the
// group's own phrases, row 30 the first after them, row 50 the first that the longer illustration
// block leaves alone, and row 59 the last of the list.
struct GroupCase {
  const char* name;
  int radio;
  NttPagerGroup group;
  const char* row20;
  const char* row29;
  const char* row30;
  const char* row50;
  const char* row59;
};

// NTT30, NTT40 and NTT60 have wordings in the profile below.
// clang-format off
const GroupCase kGroupCases[] = {
  {"business",     res::kIdcGroupBusiness,     NttPagerGroup::kBusiness,     "FAXｸﾀﾞｻｲ",         "ｶﾝﾘﾖｳ!!",      "ﾕｰｻﾞｰﾃｲｷﾞ40(ﾖﾝｼﾞｭｳ)", "ﾕｰｻﾞｰﾃｲｷﾞ60(ﾛｸｼﾞｭｳ)", "ﾕｰｻﾞｰﾃｲｷﾞ69"},
  {"personal",     res::kIdcGroupPersonal,     NttPagerGroup::kPersonal,     "ｷﾖｳ",              "ｷﾖﾂｹﾃ",        "ﾕｰｻﾞｰﾃｲｷﾞ40(ﾖﾝｼﾞｭｳ)", "ﾕｰｻﾞｰﾃｲｷﾞ60(ﾛｸｼﾞｭｳ)", "ﾕｰｻﾞｰﾃｲｷﾞ69"},
  {"face",         res::kIdcGroupFace,         NttPagerGroup::kFace,         "(^_^)",            "(^_^)/~",      "ﾕｰｻﾞｰﾃｲｷﾞ40(ﾖﾝｼﾞｭｳ)", "ﾕｰｻﾞｰﾃｲｷﾞ60(ﾛｸｼﾞｭｳ)", "ﾕｰｻﾞｰﾃｲｷﾞ69"},
  // Rows 50 to 59 keep the user rows of the first tick.
  {"illustration", res::kIdcGroupIllustration, NttPagerGroup::kIllustration, "ｻｷﾆｲｸ",            "ﾊﾞｲﾄ",         "pｳﾚｼｲ",               "ﾕｰｻﾞｰﾃｲｷﾞ60(ﾛｸｼﾞｭｳ)", "ﾕｰｻﾞｰﾃｲｷﾞ69"},
  {"no group",     res::kIdcGroupNone,         NttPagerGroup::kNoGroup,      "ﾕｰｻﾞｰﾃｲｷﾞ30(ｻﾝｼﾞｭｳ)", "ﾕｰｻﾞｰﾃｲｷﾞ39", "ﾕｰｻﾞｰﾃｲｷﾞ40(ﾖﾝｼﾞｭｳ)", "ﾕｰｻﾞｰﾃｲｷﾞ60(ﾛｸｼﾞｭｳ)", "ﾕｰｻﾞｰﾃｲｷﾞ69"},
};
// clang-format on

constexpr const char* kWordings =
    "[AddMsgList]\nNTT30=ｻﾝｼﾞｭｳ\nNTT40=ﾖﾝｼﾞｭｳ\nNTT60=ﾛｸｼﾞｭｳ\n"
    "TELE31=ｻﾝｼﾞｭｳｲﾁ\nTELE51=ｺﾞｼﾞｭｳｲﾁ\nTELE100=ﾋｬｸ\n";

TEST_F(FixedMessageSelectorTest, EachGroupShowsItsListAndUserRows) {
  for (const GroupCase& c : kGroupCases) {
    SCOPED_TRACE(c.name);
    // The wordings for 30, 40 and 60 land on rows 20, 30 and 50 when those are user rows, since
    // the number is the row plus 10. Numbers 39 and 69 have no wording, so their rows stay bare.
    CBeeplineView& form = StartAndTick(kWordings);
    Put(res::kIdcMessage, "ｱｲ");
    Click(form, c.radio);
    EXPECT_EQ(Send().NttGroup, c.group);
    EXPECT_EQ(form.GetCount(kNtt), 60);
    EXPECT_EQ(RowText(form, kNtt, 19), "ｱﾘｶﾞﾄｳ");
    EXPECT_EQ(RowText(form, kNtt, 20), c.row20);
    EXPECT_EQ(RowText(form, kNtt, 29), c.row29);
    EXPECT_EQ(RowText(form, kNtt, 30), c.row30);
    EXPECT_EQ(RowText(form, kNtt, 50), c.row50);
    EXPECT_EQ(RowText(form, kNtt, 59), c.row59);
    // No row was chosen in this test, so the fill keeps the first row selected.
    EXPECT_EQ(form.GetCurSel(kNtt), 0);
    // Two characters at two digits each make the 4.
    EXPECT_EQ(Text(form, res::kIdcCounter), "4/24");  // the fill ran the counter
  }
}

TEST_F(FixedMessageSelectorTest, TheIllustrationRowsGiveWayToUserRowsAtTheNextRefill) {
  CBeeplineView& form = StartAndTick(kWordings);
  Click(form, res::kIdcGroupIllustration);
  // The illustration group fills rows 20 to 49, and this is its last row.
  ASSERT_EQ(RowText(form, kNtt, 49), "bｵﾔｽﾐ");
  // Row 45 is one of the rows that the refill overwrites, which is why its selection is lost
  // below.
  SelectRow(form, kNtt, 45);

  // Marking the lists stale changes nothing by itself; the refill happens on the tick that the
  // next line lets pass.
  Lists() = ComposerLists::kStale;  // as a confirmed settings dialog leaves it
  m_backend.Advance(1000);
  EXPECT_EQ(RowText(form, kNtt, 20), "ｻｷﾆｲｸ");  // rows 20 to 29 stay
  EXPECT_EQ(RowText(form, kNtt, 30), "ﾕｰｻﾞｰﾃｲｷﾞ40(ﾖﾝｼﾞｭｳ)");
  EXPECT_EQ(RowText(form, kNtt, 49), "ﾕｰｻﾞｰﾃｲｷﾞ59");
  EXPECT_EQ(form.GetCurSel(kNtt), -1);  // the refill does not select again
  // The group stays selected although rows 30 to 49 no longer show its phrases. What a row holds
  // therefore cannot be worked out from the group alone.
  EXPECT_EQ(Send().NttGroup, NttPagerGroup::kIllustration);
}

TEST_F(FixedMessageSelectorTest, UserRowsShowTheirWordingOnlyWhenThereIsOne) {
  CBeeplineView& form = StartAndTick(kWordings);
  EXPECT_EQ(RowText(form, kNtt, 30), "ﾕｰｻﾞｰﾃｲｷﾞ40(ﾖﾝｼﾞｭｳ)");
  EXPECT_EQ(RowText(form, kNtt, 31), "ﾕｰｻﾞｰﾃｲｷﾞ41");
  EXPECT_EQ(RowText(form, kTele, 30), "ｼﾞｻｸ31(ｻﾝｼﾞｭｳｲﾁ)");
  // Row 79 is the last one in normal mode: user rows 31 to 80 follow the 30 phrases.
  EXPECT_EQ(RowText(form, kTele, 79), "ｼﾞｻｸ80");

  // A wording changed during the run shows at the next refill.
  Settings().AddMsgListNtt[41 - 30] = test::Sj("ﾖﾝｼﾞｭｳｲﾁ");
  // The two arrays start at different numbers: index 0 is 30 for NTT and 31 for Tele. Number 41 is
  // thus index 11 and number 31 index 0. An emptied wording counts as none, so the row goes back
  // to its bare placeholder.
  Settings().AddMsgListTele[31 - 31].clear();
  Lists() = ComposerLists::kStale;
  m_backend.Advance(1000);
  EXPECT_EQ(RowText(form, kNtt, 31), "ﾕｰｻﾞｰﾃｲｷﾞ41(ﾖﾝｼﾞｭｳｲﾁ)");
  EXPECT_EQ(RowText(form, kTele, 30), "ｼﾞｻｸ31");
}

TEST_F(FixedMessageSelectorTest, TheDisplayModesGrowAndShrinkTheTeleList) {
  CBeeplineView& form = StartAndTick(kWordings);
  // "追加" takes its row from the list of the chosen carrier, so the last check of this test needs
  // Tele to be selected.
  Click(form, res::kIdcTeleRadio);
  SelectRow(form, kTele, 12);

  Click(form, res::kIdcTeleExpanded);
  EXPECT_EQ(Send().TeleMode, TeleDisplayMode::kExpanded);
  // Expanded mode has 50 phrases and then user rows 51 to 100, where normal mode has 30 phrases
  // and user rows 31 to 80.
  EXPECT_EQ(form.GetCount(kTele), 100);
  EXPECT_EQ(RowText(form, kTele, 29), "?");
  EXPECT_EQ(RowText(form, kTele, 30), "ﾏｯﾃｲﾏｽ");
  EXPECT_EQ(RowText(form, kTele, 49), "TELｼﾏｽ");
  EXPECT_EQ(RowText(form, kTele, 50), "ｼﾞｻｸ51(ｺﾞｼﾞｭｳｲﾁ)");
  // The row shows the last two digits of its number, so 100 appears as 00, while its wording still
  // comes from the key TELE100.
  EXPECT_EQ(RowText(form, kTele, 99), "ｼﾞｻｸ00(ﾋｬｸ)");
  EXPECT_EQ(form.GetCurSel(kTele), 12);

  // Row 85 exists in the expanded list but not in the normal one, which ends at row 79. The
  // selection cannot be restored and becomes -1, unlike that of row 12 above.
  SelectRow(form, kTele, 85);
  Click(form, res::kIdcTeleNormal);
  EXPECT_EQ(Send().TeleMode, TeleDisplayMode::kNormal);
  EXPECT_EQ(form.GetCount(kTele), 80);
  EXPECT_EQ(RowText(form, kTele, 30), "ｼﾞｻｸ31(ｻﾝｼﾞｭｳｲﾁ)");
  EXPECT_EQ(form.GetCurSel(kTele), -1);
  Put(res::kIdcMessage, "ｱ");
  Click(form, res::kIdcAddFixed);
  EXPECT_EQ(Text(form, res::kIdcMessage), "ｱ");  // nothing selected, nothing added
}

// A profile's TeleMsgNo and the Tele phrases it gives. Rows 20, 26 and 29 sample the region's ten
// rows; with Setting=1 under region 3 they come from Sentence0, Sentence6 and Sentence9. The label
// is padded with blanks to eight characters, and the comparison includes them.
struct RegionCase {
  const char* name;
  const char* profile;
  const char* row20;
  const char* row26;
  const char* row29;
  const char* label;
};

// clang-format off
const RegionCase kRegionCases[] = {
  {"Tokyo",  "[BellIni]\nTeleMsgNo=0\n", "ｶｲｼｬﾆTEL",        "ﾖﾃｲ",    "?",      "TOKYO   "},
  {"Chubu",  "[BellIni]\nTeleMsgNo=1\n", "ｶｲｼｬﾆ",           "ﾍﾝｼﾞﾏﾂ", "ﾄﾞｺﾆｲﾙ", "TYUUBU  "},
  {"Kansai", "[BellIni]\nTeleMsgNo=2\n", "ｶｲｼｬﾆTELｼﾃｸﾀﾞｻｲ", "ﾌｧｲﾄ!",  "?",      "KANSAI  "},
  {"other, customised",
   "[BellIni]\nTeleMsgNo=3\n[Expansion]\nSetting=1\nSentence0=ﾏﾀﾈ\nSentence6=ﾊﾔｸ\nSentence9=ﾊﾞｲ\n",
                                         "ﾏﾀﾈ",             "ﾊﾔｸ",    "ﾊﾞｲ",    "USER SET"},
  {"other, not customised",
   "[BellIni]\nTeleMsgNo=3\n[Expansion]\nSetting=0\nSentence0=ﾏﾀﾈ\n",
                                         "ｶｲｼｬﾆTEL",        "ﾖﾃｲ",    "?",      "USER SET"},
  {"any other value", "[BellIni]\nTeleMsgNo=7\n", "ｶｲｼｬﾆTEL", "ﾖﾃｲ",  "?",      "USER SET"},
};
// clang-format on

TEST_F(FixedMessageSelectorTest, TheRegionDecidesThePhrasesAndTheStatusBarLabel) {
  for (const RegionCase& c : kRegionCases) {
    SCOPED_TRACE(c.name);
    CBeeplineView& form = StartAndTick(c.profile);
    // Rows 19 and 30 border the region's block and must read the same in every case, whatever the
    // region puts between them.
    EXPECT_EQ(RowText(form, kTele, 19), "ﾘｮｳｶｲ");
    EXPECT_EQ(RowText(form, kTele, 20), c.row20);
    EXPECT_EQ(RowText(form, kTele, 26), c.row26);
    EXPECT_EQ(RowText(form, kTele, 29), c.row29);
    EXPECT_EQ(RowText(form, kTele, 30), "ｼﾞｻｸ31");
    // The label and the phrases are chosen separately: region 3 without Setting=1 and the unknown
    // value 7 both show "USER SET" over the same phrases as Tokyo.
    EXPECT_EQ(U8(m_app->Frame()->PaneText(2)), c.label);
  }
}

TEST_F(FixedMessageSelectorTest, ARefillPutsTheTeleListBackIntoNormalMode) {
  CBeeplineView& form = StartAndTick();
  Click(form, res::kIdcTeleRadio);
  Click(form, res::kIdcTeleExpanded);
  SelectRow(form, kTele, 40);
  ASSERT_EQ(form.GetCount(kTele), 100);

  // The pager settings are confirmed with a new region.
  Settings().TeleMsgNo = 2;
  // The new region reaches the list and the status bar through the refill on the next tick.
  Lists() = ComposerLists::kStale;
  m_backend.Advance(1000);
  EXPECT_EQ(form.GetCount(kTele), 80);
  EXPECT_EQ(form.GetCheck(res::kIdcTeleNormal), 1);
  EXPECT_EQ(form.GetCheck(res::kIdcTeleExpanded), 0);
  // A refill selects the first Tele row instead of keeping row 40, although row 40 also exists in
  // the normal list. The NTT list behaves differently: its lost selection stays at -1.
  EXPECT_EQ(form.GetCurSel(kTele), 0);
  EXPECT_EQ(Send().TeleMode, TeleDisplayMode::kNormal);
  EXPECT_EQ(RowText(form, kTele, 26), "ﾌｧｲﾄ!");
  EXPECT_EQ(U8(m_app->Frame()->PaneText(2)), "KANSAI  ");
}

// One click on "追加" and the message before and after it. A user row adds its placeholder without
// the wording in brackets, any other row its whole text. Where user rows begin depends on the
// mode: NTT row 30, or 20 with no group and 50 with illustrations; Tele row 30, or 50 when
// expanded.
struct AddCase {
  const char* name;
  const char* profile;
  int carrierRadio;
  int modeRadio;  // a group or display-mode radio to click, or 0
  int row;
  const char* before;
  const char* after;
};

// clang-format off
const AddCase kAddCases[] = {
  {"a fixed message whole",      "",        res::kIdcNttRadio,  res::kIdcGroupBusiness, 20, "",   "FAXｸﾀﾞｻｲ"},
  {"always at the end",          "",        res::kIdcNttRadio,  0,                      0,  "ｱｲ", "ｱｲTELｸﾀﾞｻｲ"},
  {"a user row's placeholder",   kWordings, res::kIdcNttRadio,  res::kIdcGroupBusiness, 30, "",   "ﾕｰｻﾞｰﾃｲｷﾞ40"},
  {"no group from row 20",       kWordings, res::kIdcNttRadio,  res::kIdcGroupNone,     20, "",   "ﾕｰｻﾞｰﾃｲｷﾞ30"},
  {"an illustration row whole",  "",        res::kIdcNttRadio,  res::kIdcGroupIllustration, 45, "", "bｺﾞﾒﾝﾈ"},
  {"Tele normal, a user row",    kWordings, res::kIdcTeleRadio, 0,                      30, "",   "ｼﾞｻｸ31"},
  {"Tele normal, a phrase",      "",        res::kIdcTeleRadio, 0,                      29, "",   "?"},
  {"Tele expanded, row 30",      kWordings, res::kIdcTeleRadio, res::kIdcTeleExpanded,  30, "",   "ﾏｯﾃｲﾏｽ"},
  // Longer than a placeholder: a cut at the wrong row would show.
  {"Tele expanded, a long one",  "",        res::kIdcTeleRadio, res::kIdcTeleExpanded,  31, "",   "ﾏｯﾃｲﾃｸﾀﾞｻｲ"},
  {"Tele normal, last phrase",   "[BellIni]\nTeleMsgNo=3\n[Expansion]\nSetting=1\nSentence9=ｵﾔｽﾐﾅｻｲﾈ\n",
                                            res::kIdcTeleRadio, 0,                      29, "",   "ｵﾔｽﾐﾅｻｲﾈ"},
  {"Tele expanded, a user row",  kWordings, res::kIdcTeleRadio, res::kIdcTeleExpanded,  50, "",   "ｼﾞｻｸ51"},
  {"Kansai's phrase with its !", "[BellIni]\nTeleMsgNo=2\n", res::kIdcTeleRadio, 0,     26, "",   "ﾌｧｲﾄ!"},
};
// clang-format on

TEST_F(FixedMessageSelectorTest, AddAppendsTheSelectedRowOrItsPlaceholder) {
  for (const AddCase& c : kAddCases) {
    SCOPED_TRACE(testing::Message() << c.name << ": row " << c.row);
    CBeeplineView& form = StartAndTick(c.profile);
    Click(form, c.carrierRadio);
    // The mode is clicked before the row is selected, because the click refills the list and so
    // decides what the row number refers to.
    if (c.modeRadio) Click(form, c.modeRadio);
    SelectRow(form, c.carrierRadio == res::kIdcNttRadio ? kNtt : kTele, c.row);
    Put(res::kIdcMessage, c.before);
    Click(form, res::kIdcAddFixed);
    EXPECT_EQ(Text(form, res::kIdcMessage), c.after);
    EXPECT_EQ(U8(Send().MessageText), c.after);  // the counter ran
  }
}

TEST_F(FixedMessageSelectorTest, AddChecksNoLimitButTheCounterDoes) {
  CBeeplineView& form = StartAndTick();
  // With a number present, the disabled send button at the end can be put down to the message.
  Put(res::kIdcNumber, "123");
  Put(res::kIdcMessage, "ｱｱｱｱｱｱｱｱｱｱｱ");
  SelectRow(form, kNtt, 0);
  m_backend.ExpectMessage("文字数がオーバーしています。", window::MessageKind::kStop);
  // The fixed message counts as 4 digits in all, not two for each character, so the total is 26
  // against a limit of 24. The text is still appended in full; the counter then shows the error
  // and blocks sending.
  Click(form, res::kIdcAddFixed);  // 22 digits and 4 more
  EXPECT_EQ(Text(form, res::kIdcMessage), "ｱｱｱｱｱｱｱｱｱｱｱTELｸﾀﾞｻｲ");
  EXPECT_EQ(Text(form, res::kIdcCounter), "ERROR");
  EXPECT_FALSE(test::IsEnabled(form, res::kIdcSend));
}

}  // namespace
}  // namespace beepline
