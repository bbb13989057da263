// The form's test, saved-list and phone book commands, and the phone book
// command of the main window, through the whole program.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "application/main_frame.h"
#include "composer/composer_fixture.h"
#include "platform/headless/headless_backend.h"
#include "platform/profile/ini_document.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "resources/phonebook_resources.h"
#include "resources/saved_list_resources.h"
#include "resources/send_resources.h"
#include "shared/sjis.h"
#include "support/window_state.h"

namespace beepline {
namespace {

using headless::Click;
using headless::DoubleClick;
using headless::Escape;
using headless::Text;
using test::Sj;
using test::U8;
using window::kIdCancel;
using window::kIdOk;
using window::MessageKind;
using Act = std::function<void(window::Window&)>;

// Each test starts the whole program on the headless backend, drives it with simulated clicks and
// typing, and then checks controls, settings, the log or the settings file left at exit. Dialogs
// and message boxes run inside the click that opens them, so a handler or expectation has to be
// registered before that click. Most case tables start the program afresh in each round; the test
// that saves a message repeatedly keeps one program running so that its list grows. Texts inside
// the program are CP932 bytes, so UTF-8 literals pass through Sj and positions and lengths count
// bytes.
constexpr const char* kRegistered = "登録されました。";

// The stored entry of a name, a number and a type code, CP932.
std::string Entry(std::string_view utf8Name, std::string_view number, std::string_view typeCode) {
  // Padding counts bytes, not characters: 鈴木 takes four bytes and gets 16 blanks. The name fills
  // bytes 0 to 19, the number bytes 20 to 39, and a five-byte code such as "NTT3 " starts at 40,
  // so a full entry has 45 bytes. Tests cut the name field out again with substr(0, 20).
  return sjis::PadRight(Sj(utf8Name), 20) + sjis::PadRight(number, 20) + std::string(typeCode);
}

// Adds start, exit and picker steps to the composer fixture. The exit command closes the form, so
// a test has to read the form's state before it calls ShutDown.
class ComposerCommandsTest : public test::ComposerFixture {
 protected:
  // Starts on a profile (CP932) and lets the first tick pass.
  CBeeplineView& StartOn(const std::string& cp932Profile) {
    // The bytes are written as given, without the UTF-8 conversion of StartAndTick, so entries
    // that are not valid text can be put into the profile unchanged. The file must exist before
    // Start, which loads it.
    WriteProfile(cp932Profile);
    Start();
    m_backend.Advance(1000);
    return Form();
  }
  // The normal shut-down; returns the settings file it leaves.
  profile::IniDocument ShutDown() {
    // The hook issues the exit command from within the main loop. It has to be set before Run,
    // which otherwise would have nothing to end it.
    m_backend.OnMainLoop = [&] { headless::Command(*m_app->Frame(), res::kCmdExit); };
    m_app->Run();
    return profile::IniDocument::Parse(ProfileText());
  }
  // Picks entry in the picker (found among its sorted rows) with a double-click.
  void Pick(const std::string& entry) {
    // Rows are compared by their full bytes, padding included, so the caller passes the entry
    // exactly as stored. The position cannot be assumed because the picker sorts its rows.
    m_backend.OnDialog(res::kIddPhoneBookPicker, [entry](window::Window& w) {
      for (int i = 0; i < w.GetCount(res::kIdcPickerEntries); ++i) {
        if (w.GetRowText(res::kIdcPickerEntries, i) == entry) {
          DoubleClick(w, res::kIdcPickerEntries, i);
          return;
        }
      }
      // A missing row is reported as a failure, and Esc then closes the dialog so that the click
      // below can return.
      ADD_FAILURE() << "not in the picker: " << U8(entry);
      Escape(w);
    });
    Click(Form(), res::kIdcPhoneBook);
  }
};

// ---- the test command ----

TEST_F(ComposerCommandsTest, TestPutsTheCaretBeforeTheCharacterWithoutACode) {
  // In the second case the first byte equal to "a" is at offset 1, inside ヂ. The right answer is
  // offset 4: two bytes for ヂ, then A and B.
  struct Case {
    const char* name;
    const char* profile;  // UTF-8
    bool tele;
    const char* message;
    int caret;  // bytes; the Qt backend shows it as a character position
  };
  // "a" has no code. ヂ is 83 61: its second byte has the value of "a" and
  // must not be taken for it; as a customised Tele phrase it has a code.
  const Case cases[] = {
      {"half-width text before it", "", false, "ABCDa", 4},
      {"a full-width character before it",
       "[BellIni]\nTeleMsgNo=3\n[Expansion]\nSetting=1\nSentence0=ヂ\n", true, "ヂABa", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBeeplineView& form = StartOn(Sj(c.profile));
    if (c.tele) Click(form, res::kIdcTeleRadio);
    // Set as a saved message is; typed, the "a" would become "A".
    form.SetText(res::kIdcMessage, Sj(c.message));
    ASSERT_EQ(Text(form, res::kIdcCounter), "ERROR");
    // Everything is selected first, so the caret checked below can only come from the command.
    form.SetEditSel(res::kIdcMessage, 0, -1);
    Click(form, res::kIdcTest);  // no dialog
    EXPECT_EQ(form.EditSel(res::kIdcMessage), (std::pair{c.caret, c.caret}));
    EXPECT_EQ(form.Focus(), res::kIdcTest);
    EXPECT_EQ(Send().MessageText, Sj(c.message));
  }
}

// With no text there is nothing to confirm, so the command has to return before it opens the
// confirmation dialog.
TEST_F(ComposerCommandsTest, TestOfAnEmptyMessageDoesNothing) {
  CBeeplineView& form = StartAndTick();
  Click(form, res::kIdcTest);  // an unexpected dialog or message would fail here
  EXPECT_TRUE(Settings().UserMsgList.empty());
}

TEST_F(ComposerCommandsTest, TestShowsMessageAndCodeAndSavesOnAnythingButBack) {
  struct Case {
    const char* name;
    Act act;
    bool saves;
  };
  // Every way out except 戻る saves, Esc included. The repeated 登録 shows that duplicates are kept:
  // the saved count runs 0, 1, 2, 3 over the four rows.
  const Case cases[] = {
      {"戻る", [](window::Window& w) { Click(w, res::kIdcConfirmBack); }, false},
      {"登録", [](window::Window& w) { Click(w, res::kIdcConfirmRegister); }, true},
      {"登録 of the same message again",
       [](window::Window& w) { Click(w, res::kIdcConfirmRegister); }, true},
      {"Esc", [](window::Window& w) { Escape(w); }, true},
  };
  // Started once, outside the loop, because the list has to carry over from case to case.
  CBeeplineView& form = StartAndTick();
  Put(res::kIdcNumber, "0312345678");
  Put(res::kIdcMessage, "ABC");
  std::size_t saved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_backend.OnDialog(res::kIddMessageConfirm, [&](window::Window& w) {
      EXPECT_EQ(Text(w, res::kIdcConfirmMessage), "ABC");
      EXPECT_EQ(Text(w, res::kIdcConfirmCode), "161718");  // the body: no "*", no "##"
      c.act(w);
    });
    // Registered only for the saving cases; after 戻る no message box is expected.
    if (c.saves) m_backend.ExpectMessage(kRegistered, MessageKind::kInformation);
    Click(form, res::kIdcTest);
    m_backend.VerifyExpectationsMet();
    if (c.saves) ++saved;
    EXPECT_EQ(Settings().UserMsgList, std::vector<std::string>(saved, "ABC"));
    // Focus moves to the send button whether or not the message was saved, unlike the case of an
    // uncodable character, where it stays on the test button.
    EXPECT_EQ(form.Focus(), res::kIdcSend);
  }
}

TEST_F(ComposerCommandsTest, TheTenthSavedMessageIsTheLast) {
  std::string profile = "[UserMsgList]\n";
  // Eight entries, M0 to M7, leave room for exactly two more before the limit of ten.
  for (int i = 0; i < 8; ++i)
    profile += "userlist" + std::to_string(i) + "=M" + std::to_string(i) + "\n";
  CBeeplineView& form = StartAndTick(profile);
  Put(res::kIdcMessage, "ABC");
  // The ninth and the tenth.
  for (int i = 0; i < 2; ++i) {
    m_backend.OnDialog(res::kIddMessageConfirm, [](window::Window& w) {
      EXPECT_TRUE(test::IsEnabled(w, res::kIdcConfirmRegister));
      Click(w, res::kIdcConfirmRegister);
    });
    m_backend.ExpectMessage(kRegistered, MessageKind::kInformation);
    Click(form, res::kIdcTest);
  }
  // The list must really be full here, or the disabled button checked next would prove nothing.
  ASSERT_EQ(Settings().UserMsgList.size(), 10u);
  // Full: "登録" is off, and Esc saves nothing and says nothing.
  m_backend.OnDialog(res::kIddMessageConfirm, [](window::Window& w) {
    EXPECT_FALSE(test::IsEnabled(w, res::kIdcConfirmRegister));
    Escape(w);
  });
  Click(form, res::kIdcTest);
  m_backend.VerifyExpectationsMet();
  EXPECT_EQ(Settings().UserMsgList.size(), 10u);
  // Keys count from 0, so the tenth message is stored under userlist9.
  EXPECT_EQ(ShutDown().Find("UserMsgList", "userlist9"), "ABC");
}

TEST_F(ComposerCommandsTest, TheTeleConfirmationShowsTheCodeWithoutTheEndCommand) {
  CBeeplineView& form = StartAndTick();
  Click(form, res::kIdcTeleRadio);
  Put(res::kIdcMessage, "ABC");
  // Typing ran the counter, which filled the code string, so it can be read before the dialog
  // opens. The check for an empty string keeps the "#" check from passing on nothing.
  const std::string code = Send().CodeString;
  ASSERT_FALSE(code.empty());
  EXPECT_FALSE(code.ends_with("#"));
  m_backend.OnDialog(res::kIddMessageConfirm, [&](window::Window& w) {
    EXPECT_EQ(w.GetText(res::kIdcConfirmCode), code);
    Click(w, res::kIdcConfirmBack);
  });
  Click(form, res::kIdcTest);
}

// ---- the saved message list ----

TEST_F(ComposerCommandsTest, TheSavedListReplacesTheMessageAndIsWrittenInItsOrder) {
  // The file order differs from the dialog's order on purpose. Sorted by bytes the rows are OKﾃﾞｽ,
  // ｱﾘｶﾞﾄｳ, ｻｷﾆｲｸ, so row 2 is ｻｷﾆｲｸ, the first entry of the file.
  const std::string profile = "[UserMsgList]\nuserlist0=ｻｷﾆｲｸ\nuserlist1=OKﾃﾞｽ\nuserlist2=ｱﾘｶﾞﾄｳ\n";
  struct Case {
    const char* name;
    Act act;
    const char* message;               // the message field afterwards
    std::vector<const char*> written;  // userlist0.. at shut-down, then empty keys
  };
  // Removes row 0 of the sorted list, OKﾃﾞｽ, and answers the question with yes. The expectation is
  // set inside the dialog handler because the box appears on the delete click that follows.
  const auto deleteFirst = [this](window::Window& w) {
    headless::SelectRow(w, res::kIdcSavedMessages, 0);
    m_backend.ExpectMessage("削除しますか？", MessageKind::kQuestion, window::kIdYes);
    Click(w, res::kIdcSavedDelete);
  };
  // Accepting the dialog stores the sorted order even when nothing was deleted. Cancel restores
  // both the deleted entry and the order of the file.
  const Case cases[] = {
      {"double-click",
       [](window::Window& w) { DoubleClick(w, res::kIdcSavedMessages, 2); },
       "ｻｷﾆｲｸ",
       {"OKﾃﾞｽ", "ｱﾘｶﾞﾄｳ", "ｻｷﾆｲｸ"}},
      {"OK without a row",
       [](window::Window& w) { Click(w, kIdOk); },
       "ABC",
       {"OKﾃﾞｽ", "ｱﾘｶﾞﾄｳ", "ｻｷﾆｲｸ"}},
      {"delete, then Cancel",
       [&](window::Window& w) {
         deleteFirst(w);
         Click(w, kIdCancel);
       },
       "ABC",
       {"ｻｷﾆｲｸ", "OKﾃﾞｽ", "ｱﾘｶﾞﾄｳ"}},
      {"delete, then OK",
       [&](window::Window& w) {
         deleteFirst(w);
         Click(w, kIdOk);
       },
       "ABC",
       {"ｱﾘｶﾞﾄｳ", "ｻｷﾆｲｸ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBeeplineView& form = StartAndTick(profile);
    Put(res::kIdcMessage, "ABC");
    m_backend.OnDialog(res::kIddSavedList, c.act);
    Click(form, res::kIdcSavedList);
    m_backend.VerifyExpectationsMet();
    EXPECT_EQ(Text(form, res::kIdcMessage), c.message);
    EXPECT_EQ(Send().MessageText, Sj(c.message));  // the counter ran
    const profile::IniDocument ini = ShutDown();
    // All ten keys are looked up. Those past the end of the list must be present with an empty
    // value; a key that is absent would not compare equal to "".
    for (std::size_t i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ini.Find("UserMsgList", "userlist" + std::to_string(i)),
                i < c.written.size() ? Sj(c.written[i]) : "");
    }
  }
}

// ---- the phone book pick ----

TEST_F(ComposerCommandsTest, APickSetsNumberCarrierGroupOrModeAndTheLabel) {
  struct Case {
    const char* name;
    std::string entry;
    const char* number;
    int carrier;      // checked and disabled
    int groupOrMode;  // checked and shown
    const char* counter;
  };
  // The digit in the type code selects the group or mode: NTT3 gives face, NTT1 business, TELE2
  // expanded. Without a code the entry counts as Tele in normal mode. The number ends at its first
  // blank, so "03 1234" gives "03". The short entry is cut to 24 bytes, the name field and "0299",
  // and must still be read without its padding.
  const Case cases[] = {
      {"NTT3 ", Entry("ﾔﾏﾀﾞ", "0312345678", "NTT3 "), "0312345678", res::kIdcNttRadio,
       res::kIdcGroupFace, "0/24"},
      {"TELE2", Entry("鈴木", "0471112222", "TELE2"), "0471112222", res::kIdcTeleRadio,
       res::kIdcTeleExpanded, "0/30"},
      {"no type code", Entry("ｻﾄｳ", "0471112222", ""), "0471112222", res::kIdcTeleRadio,
       res::kIdcTeleNormal, "0/30"},
      {"a blank inside the number", Entry("ｲﾄｳ", "03 1234", "NTT1 "), "03", res::kIdcNttRadio,
       res::kIdcGroupBusiness, "0/24"},
      {"a short entry from the file", Entry("ｶﾄｳ", "0299", "").substr(0, 24), "0299",
       res::kIdcTeleRadio, res::kIdcTeleNormal, "0/30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the key names go through Sj; the entry is already CP932 and converting it again would
    // spoil it.
    CBeeplineView& form =
        StartOn(Sj("[AddressList]\nAddressSeting=1\n") + "Address0=" + c.entry + "\n");
    // From the other carrier's layout, so that the pick has to switch.
    if (c.carrier == res::kIdcNttRadio) Click(form, res::kIdcTeleRadio);
    Pick(c.entry);
    EXPECT_EQ(Text(form, res::kIdcNumber), c.number);
    EXPECT_EQ(test::CheckedRadio(form, res::kCarrierRadios), c.carrier);
    // After a pick both carrier radios are locked, the chosen one too, so the carrier cannot drift
    // from the picked entry.
    EXPECT_FALSE(test::IsEnabled(form, res::kIdcNttRadio));
    EXPECT_FALSE(test::IsEnabled(form, res::kIdcTeleRadio));
    EXPECT_EQ(form.GetCheck(c.groupOrMode), 1);
    EXPECT_TRUE(test::IsVisible(form, c.groupOrMode));
    const bool ntt = c.carrier == res::kIdcNttRadio;
    EXPECT_EQ(test::IsVisible(form, res::kIdcNttFixed), ntt);
    EXPECT_EQ(test::IsVisible(form, res::kIdcTeleFixed), !ntt);
    EXPECT_EQ(Text(form, res::kIdcCounter), c.counter);
    // "To " and the name field, padding blanks included.
    EXPECT_EQ(form.GetText(res::kIdcRecipient), "To " + c.entry.substr(0, 20));
    EXPECT_EQ(form.Focus(), res::kIdcMessage);
    EXPECT_TRUE(test::IsEnabled(form, res::kIdcSend));
  }
  // Stands after the loop, so it sees only the last case, the short entry.
  EXPECT_EQ(Send().TeleMode, TeleDisplayMode::kNormal);
}

// Two picks follow each other in one program. The second has to work while the first one's lock is
// on, and its label has to replace the earlier name.
TEST_F(ComposerCommandsTest, TheGroupOfAPickFillsItsList) {
  CBeeplineView& form =
      StartOn("[AddressList]\nAddressSeting=1\nAddress0=" + Entry("ﾔﾏﾀﾞ", "0312345678", "NTT3 ") +
              "\nAddress1=" + Entry("ﾀﾅｶ", "0471112222", "TELE2") + "\n");
  Pick(Entry("ﾔﾏﾀﾞ", "0312345678", "NTT3 "));
  EXPECT_EQ(Send().NttGroup, NttPagerGroup::kFace);
  Pick(Entry("ﾀﾅｶ", "0471112222", "TELE2"));
  EXPECT_EQ(Send().TeleMode, TeleDisplayMode::kExpanded);
  EXPECT_EQ(form.GetText(res::kIdcRecipient), "To " + Entry("ﾀﾅｶ", "", "").substr(0, 20));
}

// The carrier still follows the "NTT" part of the code, but 9 selects no group, so the user's
// earlier choice has to stay.
TEST_F(ComposerCommandsTest, AnNttEntryWithoutAGroupDigitLeavesGroupAndCounter) {
  CBeeplineView& form = StartOn(
      "[AddressList]\nAddressSeting=1\nAddress0=" + Entry("ﾀﾅｶ", "0312345678", "NTT9 ") + "\n");
  Click(form, res::kIdcTeleRadio);
  Click(form, res::kIdcNttRadio);
  // Personal differs from the start value, business, so an unwanted reset would show.
  Click(form, res::kIdcGroupPersonal);
  Click(form, res::kIdcTeleRadio);
  Pick(Entry("ﾀﾅｶ", "0312345678", "NTT9 "));
  EXPECT_EQ(test::CheckedRadio(form, res::kCarrierRadios), res::kIdcNttRadio);
  EXPECT_EQ(form.GetCheck(res::kIdcGroupPersonal), 1);
  EXPECT_EQ(Send().NttGroup, NttPagerGroup::kPersonal);
  // Left over from the Tele layout; a recount for NTT would have given "0/24".
  EXPECT_EQ(Text(form, res::kIdcCounter), "0/30");  // not run
}

TEST_F(ComposerCommandsTest, TypingOrACancelledPickEndsTheLock) {
  const std::string entry = Entry("ﾔﾏﾀﾞ", "0312345678", "NTT3 ");
  struct Case {
    const char* name;
    std::function<void()> end;
    const char* number;
  };
  // The actions call Form() when they run, since each case starts a new program with its own form.
  // Both end the lock and clear the label, but the number stays: typing appends to it and a
  // cancelled pick leaves it alone.
  const Case cases[] = {
      {"typing", [this] { headless::Type(Form(), res::kIdcNumber, "9"); }, "03123456789"},
      {"a cancelled pick",
       [this] {
         m_backend.OnDialog(res::kIddPhoneBookPicker, [](window::Window& w) { Escape(w); });
         Click(Form(), res::kIdcPhoneBook);
       },
       "0312345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBeeplineView& form = StartOn("[AddressList]\nAddressSeting=1\nAddress0=" + entry + "\n");
    Pick(entry);
    ASSERT_FALSE(test::IsEnabled(form, res::kIdcTeleRadio));
    c.end();
    EXPECT_TRUE(test::IsEnabled(form, res::kIdcNttRadio));
    EXPECT_TRUE(test::IsEnabled(form, res::kIdcTeleRadio));
    EXPECT_EQ(form.GetText(res::kIdcRecipient), "");
    EXPECT_EQ(Text(form, res::kIdcNumber), c.number);
  }
}

TEST_F(ComposerCommandsTest, TheLogNamesThePickedRecipient) {
  const std::string entry = Entry("ﾔﾏﾀﾞ ﾀﾛｳ", "0312345678", "NTT1 ");
  CBeeplineView& form = StartOn(Sj("[Service]\nLogNameWrite=1\n[AddressList]\nAddressSeting=1\n") +
                                "Address0=" + entry + "\n");
  Pick(entry);
  Put(res::kIdcMessage, "ABC");
  m_backend.ExpectMessage("送信を終了しました。", MessageKind::kInformation);
  Click(form, res::kIdcSend);  // the send sequence runs on its timers
  m_backend.VerifyExpectationsMet();
  ASSERT_EQ(LoggedLines().size(), 1u);
  // The recipient column begins at byte 18 and has 20 bytes, followed by a separating blank. The
  // name's own inner blank must not cut it short.
  EXPECT_EQ(LoggedLines()[0].substr(18, 21), entry.substr(0, 20) + " ");
}

// ---- the phone book editor behind command 32768 ----

TEST_F(ComposerCommandsTest, ThePhoneBookCommandStoresOnBackAndDropsOnEsc) {
  StartAndTick();
  window::FrameWindow& frame = *m_app->Frame();
  EXPECT_TRUE(frame.IsCommandEnabled(res::kCmdPhoneBook));
  // No type is chosen, so the new entry gets the editor's preset, "NTT1 ".
  const auto add = [](window::Window& w, const char* name) {
    headless::Retype(w, res::kIdcBookName, name);
    headless::Retype(w, res::kIdcBookNumber, "0312345678");
    Click(w, res::kIdcBookAdd);
  };
  m_backend.OnDialog(res::kIddPhoneBook, [&](window::Window& w) {
    add(w, "ﾀﾅｶ");
    Escape(w);
  });
  headless::Command(frame, res::kCmdPhoneBook);
  // Esc has to discard the added row, so the second round starts from an empty book and ends with
  // one entry, not two.
  EXPECT_TRUE(Settings().AddressList.empty());
  m_backend.OnDialog(res::kIddPhoneBook, [&](window::Window& w) {
    add(w, "ﾀﾅｶ");
    Click(w, res::kIdcBookStore);
  });
  headless::Command(frame, res::kCmdPhoneBook);
  EXPECT_EQ(Settings().AddressList, std::vector<std::string>{Entry("ﾀﾅｶ", "0312345678", "NTT1 ")});
  const profile::IniDocument ini = ShutDown();
  EXPECT_EQ(ini.Find("AddressList", "Address0"), Entry("ﾀﾅｶ", "0312345678", "NTT1 "));
  EXPECT_EQ(ini.Find("AddressList", "Address1"), "");
}

// Entries a hand-edited file holds: shown and picked for the bytes they have,
// and written back byte for byte unless the user edits them.
TEST_F(ComposerCommandsTest, OddEntriesFromTheFileSurviveTheEditorAndShutDown) {
  // In order: an entry that stops after the ten digits, one with text beyond byte 45, one with an
  // unknown type code, and one whose name and number hold bytes that do not form valid CP932
  // characters.
  const std::vector<std::string> odd = {
      Entry("ﾀﾅｶ", "0312345678", "").substr(0, 30),
      Entry("ｷﾑﾗ", "0312345678", "NTT3 ") + "trailing",
      Entry("ﾊﾔｼ", "0312345678", "XYZ12"),
      sjis::PadRight(std::string("\x81\x20\xFD\xFF", 4), 20) + sjis::PadRight("03\x80", 20) +
          "NTT2 ",
  };
  std::string profile = "[AddressList]\nAddressSeting=1\n";
  for (std::size_t i = 0; i < odd.size(); ++i) {
    profile += "Address" + std::to_string(i) + "=" + odd[i] + "\n";
  }
  CBeeplineView& form = StartOn(profile);
  // Loading must already keep the bytes; otherwise a later difference could not be blamed on the
  // editor.
  ASSERT_EQ(Settings().AddressList, odd);
  Pick(odd[3]);
  EXPECT_EQ(form.GetText(res::kIdcNumber), "03\x80");
  EXPECT_EQ(form.GetText(res::kIdcRecipient), "To " + odd[3].substr(0, 20));
  // Stores without touching a row, which is the path that must not normalise anything.
  m_backend.OnDialog(res::kIddPhoneBook, [](window::Window& w) { Click(w, res::kIdcBookStore); });
  headless::Command(*m_app->Frame(), res::kCmdPhoneBook);

  const profile::IniDocument ini = ShutDown();
  std::vector<std::string> written;
  for (int i = 0; i < 50; ++i) {
    // Unused slots may be missing or empty, and both are skipped.
    if (auto v = ini.Find("AddressList", "Address" + std::to_string(i)); v && !v->empty()) {
      written.emplace_back(*v);
    }
  }
  std::vector<std::string> expected = odd;
  // The editor may change the order, so both lists are sorted before comparing. A lost, doubled or
  // altered entry still makes them differ.
  std::sort(written.begin(), written.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace beepline
