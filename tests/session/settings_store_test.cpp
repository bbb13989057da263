#include "session/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "session/phone_book_entry.h"
#include "session/settings_file.h"
#include "support/temp_folder.h"
#include "support/test_text.h"
#include "support/unprivileged.h"

namespace beepline {

// A failing comparison shows the record as the file it would save.
void PrintTo(const AppSettings& settings, std::ostream* out) {
  profile::IniDocument doc;
  Save(settings, doc);
  *out << "\n"
       << test::U8(doc.Serialize()) << "AddressSeting(record)=" << settings.AddressSeting
       << "\nSentenceLength=";
  for (const std::int16_t n : settings.SentenceLength) *out << n << ' ';
}

namespace {

namespace fs = std::filesystem;
using profile::IniDocument;
using profile::PrivateProfile;
using test::Sj;
using test::U8;

// A folder of its own for each test, world-readable so that a test can look
// at it as an unprivileged user too.
class SettingsFileTest : public testing::Test {
 protected:
  SettingsFileTest() { fs::permissions(m_folder.Path(), fs::perms::all); }
  fs::path File() const { return m_folder / "BEEPLINE.INI"; }
  void Put(const std::string& content) const { std::ofstream(File(), std::ios::binary) << content; }
  std::string Content() const { return files::ReadWholeFile(File()).value_or("<missing>"); }

  test::TempFolder m_folder{"settings"};
};

// "Address0=\n" .. for first..last: the numbered keys of a fresh file.
std::string EmptyKeys(std::string_view prefix, int first, int last) {
  std::string out;
  for (int n = first; n <= last; ++n) out += std::string(prefix) + std::to_string(n) + "=\n";
  return out;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// True when every line of part appears in whole, in the same order.
bool KeepsLinesInOrder(std::string_view part, std::string_view whole) {
  const std::vector<std::string> wanted = Lines(part);
  const std::vector<std::string> have = Lines(whole);
  auto at = have.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, have.end(), line);
    if (at == have.end()) return false;
    ++at;
  }
  return true;
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// A record with every field away from its default and every list full.
AppSettings FullSettings() {
  AppSettings s = DefaultSettings();
  s.CommPort = 2;
  s.PhoneType = 1;
  s.ExtCommand = "AT&F E0";
  s.CKExtension = 1;
  s.Extension = "0,";
  s.AlertTime = 20;
  s.OffTime = 3;
  s.AlertTime2 = 21;
  s.OffTime2 = 4;
  s.DefaultOffTime = -1;
  s.ModemSw = 1;
  s.TeleMsgNo = 3;
  s.TeleMsgFreeWord = "*1*1";
  s.TeleMsgTeikei = "*3*3";
  s.TeleMsgMsgEnd = "##";
  s.TeleMsgMsgQuestion = 1;
  s.TeleMsgFreeEnd = "*9";
  s.NttFirstSet = 1;
  s.AppEnd = 1;
  s.Hour = 23;
  s.Minuth = 59;
  s.SaveTime = 1;
  s.AddressSeting = 1;
  s.AddressList.clear();
  for (int i = 0; i < kMaxPhoneBookEntries; ++i) {
    s.AddressList.push_back(sjis::PadRight(Sj("ﾔﾏﾀﾞ") + std::to_string(i), 20) +
                            sjis::PadRight("0312345" + std::to_string(i), 20) + "TELE2");
  }
  for (int i = 0; i < kMaxSavedMessages; ++i)
    s.UserMsgList.push_back(Sj("ｵﾊﾖｳ") + std::to_string(i));
  for (auto& slot : s.AddMsgListNtt) slot = Sj("ｶｲｷﾞﾁｭｳ");
  for (auto& slot : s.AddMsgListTele) slot = Sj("会議中");
  for (std::size_t i = 0; i < s.Sentence.size(); ++i) {
    s.Sentence[i] = Sj("定型") + std::to_string(i);
    s.SentenceLength[i] = static_cast<std::int16_t>(s.Sentence[i].size());
  }
  s.LogNameWrite = 1;
  s.EditExeFile = "mousepad";
  s.DispMessage = 1;
  s.Reservation = 1;
  s.ExpansionSetting = 1;
  return s;
}

TEST_F(SettingsFileTest, FreshFileHoldsEveryKeyInItsOrderAfterTheFramesKeys) {
  // Start-up loads a file that does not exist; shut-down has the frame write
  // its bar keys and then saves.
  const PrivateProfile file(File());
  AppSettings settings;
  Load(file, settings);
  EXPECT_FALSE(fs::exists(File())) << "Load must not create the file";
  EXPECT_EQ(settings, DefaultSettings());
  EXPECT_EQ(settings.AddMsgListNtt, std::vector<std::string>(40));
  EXPECT_EQ(settings.AddMsgListTele, std::vector<std::string>(70));
  EXPECT_TRUE(settings.AddressList.empty());
  EXPECT_TRUE(settings.UserMsgList.empty());
  EXPECT_EQ(settings.SentenceLength, (std::vector<std::int16_t>{8, 6, 8, 6, 3, 5, 3, 6, 6, 1}));

  ASSERT_TRUE(file.WriteInt("BarSet", "ToolBar", 1));
  ASSERT_TRUE(file.WriteInt("BarSet", "StatusBar", 1));
  ASSERT_TRUE(Save(settings, file));

  const std::string golden =
      "[BarSet]\nToolBar=1\nStatusBar=1\n"
      "\n[Setting]\nCommPort=0\nPhoneType=0\nExtCommand=\nCKExtension=0\nExtension=\n"
      "AlertTime=18\nOffTime=2\nAlertTime2=18\nOffTime2=2\nDefaultOffTime=10\nModemSw=0\n"
      "\n[BellIni]\nTeleMsgNo=0\nTeleMsgFreeWord=*2*2\nTeleMsgTeikei=*4*4\nTeleMsgMsgEnd=#\n"
      "TeleMsgMsgQuestion=0\nTeleMsgFreeEnd=*8\nNttFirstSet=0\n"
      "\n[Service]\nEditExeFile=NOTEPAD.EXE\nLogNameWrite=0\nDispMessage=0\nReservation=0\n"
      "\n[PreContract]\nAppEnd=0\nHour=0\nMinuth=0\nSaveTime=0\n"
      "\n[AddressList]\nAddressSeting=1\n" +
      EmptyKeys("Address", 0, 49) + "\n[UserMsgList]\n" + EmptyKeys("userlist", 0, 9) +
      "\n[AddMsgList]\n" + EmptyKeys("NTT", 30, 69) + EmptyKeys("TELE", 31, 100) +
      "\n[Expansion]\n" +
      Sj("Sentence0=ｶｲｼｬﾆTEL\nSentence1=ﾙｽﾃﾞﾝﾜ\nSentence2=ｼﾞﾀｸﾆTEL\nSentence3=ｲﾂﾓﾄｵﾘ\n"
         "Sentence4=ｷﾃﾈ\nSentence5=ｺﾞﾒﾝﾈ\nSentence6=ﾖﾃｲ\nSentence7=ｱﾘｶﾞﾄｳ\nSentence8=ｵﾂｶﾚｻﾏ\n"
         "Sentence9=?\n") +
      "Setting=0\n";
  EXPECT_EQ(U8(Content()), U8(golden));
  EXPECT_EQ(Content(), golden);
}

// Each field in the key of its own name and nowhere else: a record whose
// every integer, string and slot differs from every other saves as the
// stored golden file, byte for byte, and loads from it as itself.
TEST(SettingsStoreTest, ARecordOfDistinctValuesSavesAsTheGoldenFile) {
  AppSettings s = FullSettings();
  std::int16_t next = 101;
  for (std::int16_t* field : {&s.CommPort,
                              &s.PhoneType,
                              &s.CKExtension,
                              &s.AlertTime,
                              &s.OffTime,
                              &s.AlertTime2,
                              &s.OffTime2,
                              &s.DefaultOffTime,
                              &s.ModemSw,
                              &s.TeleMsgNo,
                              &s.TeleMsgMsgQuestion,
                              &s.NttFirstSet,
                              &s.AppEnd,
                              &s.Hour,
                              &s.Minuth,
                              &s.SaveTime,
                              &s.LogNameWrite,
                              &s.DispMessage,
                              &s.Reservation,
                              &s.ExpansionSetting}) {
    *field = next++;
  }
  for (std::size_t i = 0; i < s.AddMsgListNtt.size(); ++i) s.AddMsgListNtt[i] += std::to_string(i);
  for (std::size_t i = 0; i < s.AddMsgListTele.size(); ++i)
    s.AddMsgListTele[i] += std::to_string(i);

  const fs::path goldenFile = fs::path(BEEPLINE_SESSION_GOLDEN) / "distinct_settings.ini";
  const std::string golden = files::ReadWholeFile(goldenFile).value_or("<missing>");
  IniDocument doc;
  Save(s, doc);
  EXPECT_EQ(U8(doc.Serialize()), U8(golden)) << goldenFile;
  EXPECT_EQ(doc.Serialize(), golden);

  AppSettings loaded;
  Load(IniDocument::Parse(golden), loaded);
  EXPECT_EQ(loaded, s);
}

TEST(SettingsStoreTest, EveryFieldSurvivesSaveAndLoad) {
  const AppSettings saved = FullSettings();
  IniDocument doc;
  Save(saved, doc);
  AppSettings loaded;
  Load(doc, loaded);
  EXPECT_EQ(loaded, saved);
  EXPECT_EQ(loaded.AddressList.size(), 50u);
  EXPECT_EQ(loaded.UserMsgList.size(), 10u);

  // Loading again replaces the lists instead of adding to them.
  Load(doc, loaded);
  EXPECT_EQ(loaded, saved);
}

struct LoadCase {
  std::string name;
  std::string ini;  // UTF-8, converted to CP932
  std::function<void(const AppSettings&)> check;
  // Lines (UTF-8) that Save must write for this record, in this order.
  std::string saved = {};
};

// A phone book entry of the old layout: name 20, number 12, type code 5.
const std::string kOldEntry = "ﾔﾏﾀﾞ" + std::string(16, ' ') + "031234567890" + "NTT1 ";
const std::string kWidenedEntry =
    "ﾔﾏﾀﾞ" + std::string(16, ' ') + "031234567890" + std::string(8, ' ') + "NTT1 ";
const std::string kLongText(300, 'A');

TEST(SettingsStoreTest, LoadRulesAndWhatSaveWritesBack) {
  const std::vector<LoadCase> cases = {
      {"phone book gaps close up", "[AddressList]\nAddressSeting=1\nAddress2=A\nAddress5=B\n",
       [](const AppSettings& s) {
         EXPECT_EQ(s.AddressList, (std::vector<std::string>{"A", "B"}));
       },
       // Keys that exist are replaced where they stand; the others follow.
       "AddressSeting=1\nAddress2=\nAddress5=\nAddress0=A\nAddress1=B\nAddress49="},
      {"old layout widened after the number",
       "[AddressList]\nAddress0=" + kOldEntry + "\nAddress1=ｽｽﾞｷ\n",
       [](const AppSettings& s) {
         ASSERT_EQ(s.AddressList.size(), 2u);
         EXPECT_EQ(s.AddressList[0], Sj(kWidenedEntry));
         EXPECT_EQ(s.AddressList[0].size(), 45u);
         EXPECT_EQ(s.AddressList[1], Sj("ｽｽﾞｷ        "));
       },
       "Address0=" + kWidenedEntry + "\nAddressSeting=1"},
      {"current layout left alone", "[AddressList]\nAddressSeting=1\nAddress0=" + kOldEntry,
       [](const AppSettings& s) {
         EXPECT_EQ(s.AddressList, std::vector<std::string>{Sj(kOldEntry)});
       }},
      {"saved message gaps close up", "[UserMsgList]\nuserlist3=ｵﾊﾖｳ\nuserlist9=?\n",
       [](const AppSettings& s) {
         EXPECT_EQ(s.UserMsgList, (std::vector<std::string>{Sj("ｵﾊﾖｳ"), "?"}));
       },
       "userlist3=\nuserlist9=\nuserlist0=ｵﾊﾖｳ\nuserlist1=?\nuserlist2="},
      {"empty user slots keep their place", "[AddMsgList]\nNTT45=\nNTT46=ﾁｺｸ\nTELE100=ｶｲｷﾞ\n",
       [](const AppSettings& s) {
         EXPECT_EQ(s.AddMsgListNtt[15], "");
         EXPECT_EQ(s.AddMsgListNtt[16], Sj("ﾁｺｸ"));
         EXPECT_EQ(s.AddMsgListTele[69], Sj("ｶｲｷﾞ"));
         EXPECT_EQ(s.AddMsgListNtt.size(), 40u);
         EXPECT_EQ(s.AddMsgListTele.size(), 70u);
       },
       "NTT45=\nNTT46=ﾁｺｸ\nTELE100=ｶｲｷﾞ"},
      {"an empty phrase is its built-in one", "[Expansion]\nSentence4=\nSentence5=会社へ\n",
       [](const AppSettings& s) {
         EXPECT_EQ(s.Sentence[4], Sj("ｷﾃﾈ"));
         EXPECT_EQ(s.SentenceLength[4], 3);
         EXPECT_EQ(s.Sentence[5], Sj("会社へ"));
         EXPECT_EQ(s.SentenceLength[5], 6);  // bytes, not characters
       },
       "Sentence4=ｷﾃﾈ\nSentence5=会社へ"},
      {"values that are not numbers read as 0",
       "[Setting]\nAlertTime=abc\nOffTime=\nAlertTime2=99999\nOffTime2=-5\nCommPort= 3 \n",
       [](const AppSettings& s) {
         EXPECT_EQ(s.AlertTime, 0);
         EXPECT_EQ(s.OffTime, 0);
         EXPECT_EQ(s.AlertTime2, 0);
         EXPECT_EQ(s.OffTime2, -5);
         EXPECT_EQ(s.CommPort, 3);
         EXPECT_EQ(s.DefaultOffTime, 10);  // missing: the default
       },
       "AlertTime=0\nOffTime=0\nAlertTime2=0\nOffTime2=-5\nCommPort=3\nPhoneType=0"},
      {"long strings are cut after 259 bytes",
       "[Setting]\nExtCommand=" + kLongText + "\n[Expansion]\nSentence0=" + kLongText,
       [](const AppSettings& s) {
         EXPECT_EQ(s.ExtCommand, std::string(259, 'A'));
         EXPECT_EQ(s.SentenceLength[0], 259);
       }},
      {"names compare without case", "[SETTING]\nalerttime=7\n[expansion]\nSETTING=1\n",
       [](const AppSettings& s) {
         EXPECT_EQ(s.AlertTime, 7);
         EXPECT_EQ(s.ExpansionSetting, 1);
       },
       "[SETTING]\nalerttime=7\nCommPort=0\n[expansion]\nSETTING=1\nSentence0=ｶｲｼｬﾆTEL"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name + "\n" + c.ini.substr(0, 200));
    IniDocument doc = IniDocument::Parse(Sj(c.ini));
    AppSettings settings;
    Load(doc, settings);
    c.check(settings);

    Save(settings, doc);
    const std::string written = doc.Serialize();
    EXPECT_TRUE(KeepsLinesInOrder(Sj(c.saved), written)) << U8(written);
    // What was saved loads as the same record, marked as the current layout:
    // the old layout is not widened a second time, and nothing else moves.
    AppSettings again;
    Load(doc, again);
    EXPECT_EQ(again.AddressSeting, 1);
    settings.AddressSeting = 1;
    EXPECT_EQ(again, settings);
  }
}

// Only a missing marker or one that reads as 0 means the old layout, whose
// entries are widened. A number too large for 16 bits is not 0: read as 0,
// it would widen every entry of the current layout and move its type code
// out of place (an NTT DoCoMo entry would read as Tele Message), and the
// saved marker would keep the damage.
TEST(SettingsStoreTest, OnlyAMissingOrZeroLayoutMarkerMeansTheOldLayout) {
  const std::string entry = BuildPhoneBookEntry(Sj("ﾔﾏﾀﾞ"), "0312345678", "NTT2 ");
  std::string widened = entry;
  widened.insert(32, 8, ' ');
  struct Case {
    std::optional<std::string> marker;  // nullopt: no AddressSeting key
    bool oldLayout;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"0", true},
      {"000", true},        {" -0 ", true},
      {"", true},           {"abc", true},
      {"1x", true},         {"1", false},
      {"7", false},         {"-1", false},
      {"32767", false},     {"99999", false},
      {"-99999", false},    {"65536", false},
      {" +70000 ", false},  {"123456789012345678901234567890", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker.value_or("(missing)"));
    std::string ini = "[AddressList]\n";
    if (c.marker) ini += "AddressSeting=" + *c.marker + "\n";
    IniDocument doc = IniDocument::Parse(ini + "Address0=" + entry + "\n");
    AppSettings settings;
    Load(doc, settings);
    EXPECT_EQ(settings.AddressSeting == 0, c.oldLayout);
    ASSERT_EQ(settings.AddressList.size(), 1u);
    EXPECT_EQ(settings.AddressList[0], c.oldLayout ? widened : entry);
    if (!c.oldLayout) {
      EXPECT_EQ(ReadTypeCode(SplitPhoneBookEntry(settings.AddressList[0]).typeCode).carrier,
                Carrier::kNttDocomo);
    }

    Save(settings, doc);
    EXPECT_EQ(doc.Find("AddressList", "AddressSeting"), "1");
    EXPECT_EQ(doc.Find("AddressList", "Address0"), settings.AddressList[0]);
    AppSettings again;
    Load(doc, again);
    EXPECT_EQ(again.AddressList, settings.AddressList);
  }
}

TEST(SettingsStoreTest, PortsSectionNamesDevicesAndIsNeverWritten) {
  const auto doc = IniDocument::Parse(
      "[ports]\ncom1=/dev/ttyUSB0\nCOM3=\nCOM4= /dev/ttyACM1 \nCOM5=/dev/null\n");
  const auto devices = ReadPortsSection(doc);
  EXPECT_EQ(devices[0], "/dev/ttyUSB0");
  EXPECT_EQ(devices[1], "");  // missing key
  EXPECT_EQ(devices[2], "");  // empty value
  EXPECT_EQ(devices[3], "/dev/ttyACM1");
  EXPECT_EQ(ReadPortsSection(IniDocument())[0], "");

  IniDocument saved = doc;
  Save(DefaultSettings(), saved);
  EXPECT_EQ(ReadPortsSection(saved), devices);
}

TEST(SettingsStoreTest, SaveOfShortListsWritesEmptyKeys) {
  // A record that never saw a Load has no slots at all; Save still writes
  // every key, never past the end of a list.
  AppSettings settings;
  settings.AddressList.assign(60, "X");  // more than the file holds
  IniDocument doc;
  Save(settings, doc);
  EXPECT_EQ(doc.Find("AddressList", "Address49"), "X");
  EXPECT_EQ(doc.Find("AddressList", "Address50"), std::nullopt);
  EXPECT_EQ(doc.Find("AddMsgList", "NTT69"), "");
  EXPECT_EQ(doc.Find("Expansion", "Sentence9"), "");
}

TEST_F(SettingsFileTest, SaveKeepsUnknownKeysAndSectionsInPlace) {
  const std::string original =
      "; Beepline\n"
      "[Ports]\nCOM1=/nonexistent/tty1\nCOM2=/nonexistent/tty2\nCOM3=/nonexistent/tty3\nCOM4=/"
      "nonexistent/tty4\n"
      "[Setting]\nAlertTime=20\nVolume=3\n; the port\nCommPort=1\n\n"
      "[Mine]\nx=1\n\n"
      "[Expansion]\nSentence0=ﾏﾀﾈ\nColour=blue\n";
  Put(Sj(original));
  const PrivateProfile file(File());
  AppSettings settings;
  Load(file, settings);
  EXPECT_EQ(settings.AlertTime, 20);
  EXPECT_EQ(settings.CommPort, 1);
  ASSERT_TRUE(Save(settings, file));

  const std::string written = Content();
  EXPECT_TRUE(KeepsLinesInOrder(Sj(original), written)) << U8(written);
  // Known keys are replaced where they stand, never written twice; the keys
  // a section lacks follow its last line, before the blank line.
  EXPECT_EQ(Count(written, "AlertTime="), 1u);
  EXPECT_EQ(Count(written, "\nCommPort="), 1u);
  EXPECT_NE(written.find("\nCommPort=1\nPhoneType=0\n"), std::string::npos) << U8(written);
  EXPECT_NE(written.find("\nModemSw=0\n\n[Mine]\nx=1\n\n[Expansion]\n"), std::string::npos)
      << U8(written);
  EXPECT_TRUE(
      written.starts_with("; Beepline\n"
                          "[Ports]\nCOM1=/nonexistent/tty1\nCOM2=/nonexistent/tty2\nCOM3=/"
                          "nonexistent/tty3\nCOM4=/nonexistent/tty4\n"
                          "[Setting]\n"));
}

struct GarbageCase {
  const char* name;
  std::string bytes;
  std::function<void(AppSettings&)> checkAndChange;  // on the loaded record
  std::function<void(const std::string&)> checkSaved;
};

// The bytes of a literal that holds NULs.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

std::string RandomBytes(std::size_t n) {
  std::mt19937 random(1994);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

TEST_F(SettingsFileTest, DamagedFilesLoadWhatCanBeReadAndKeepEverythingElse) {
  const std::string binary = RandomBytes(64 * 1024);
  const std::string hugeValue(100 * 1024, 'A');
  const std::string hugeLine(100 * 1024, '\x8A');
  const std::vector<GarbageCase> cases = {
      {"binary garbage", binary, [](AppSettings& s) { EXPECT_EQ(s, DefaultSettings()); },
       [&](const std::string& out) { EXPECT_TRUE(out.starts_with(binary)); }},
      {"NUL bytes", Bytes("[Setting]\nAlertTime=2\0 0\nExtCommand=ATX\0junk\n[Mine]\nk=\0\0\n"),
       [](AppSettings& s) {
         EXPECT_EQ(s.AlertTime, 0);  // not a number
         EXPECT_EQ(s.ExtCommand, "ATX");
         EXPECT_EQ(s.OffTime, 2);
       },
       [](const std::string& out) {
         EXPECT_NE(out.find(Bytes("\n[Mine]\nk=\0\0\n")), std::string::npos);
         // Left as it was read, the value keeps its bytes past the NUL.
         EXPECT_NE(out.find(Bytes("\nExtCommand=ATX\0junk\n")), std::string::npos);
       }},
      {"lines of 100 KB",
       "[Setting]\nExtCommand=" + hugeValue + "\n" + hugeLine + "\n[Mine]\nk=" + hugeValue + "\n",
       [](AppSettings& s) { EXPECT_EQ(s.ExtCommand, std::string(259, 'A')); },
       [&](const std::string& out) {
         EXPECT_NE(out.find("\n" + hugeLine + "\n"), std::string::npos);
         EXPECT_NE(out.find("\n[Mine]\nk=" + hugeValue + "\n"), std::string::npos);
       }},
      {"duplicate sections and keys",
       "[Setting]\nAlertTime=5\nAlertTime=7\n[Setting]\nAlertTime=9\nOffTime=4\n",
       [](AppSettings& s) {
         EXPECT_EQ(s.AlertTime, 5);  // the first of its name counts
         EXPECT_EQ(s.OffTime, 2);
         s.AlertTime = 6;
       },
       [](const std::string& out) {
         EXPECT_TRUE(out.starts_with("[Setting]\nAlertTime=6\nAlertTime=7\nCommPort=0\n"));
         EXPECT_NE(out.find("\n[Setting]\nAlertTime=9\nOffTime=4\n"), std::string::npos);
       }},
      {"no final line end", "[Mine]\nk=v", [](AppSettings& s) { EXPECT_EQ(s, DefaultSettings()); },
       [](const std::string& out) { EXPECT_TRUE(out.starts_with("[Mine]\nk=v\n\n[Setting]\n")); }},
      {"CRLF line ends", "[Setting]\r\nAlertTime=5\r\n[Mine]\r\nk=v\r\n",
       [](AppSettings& s) { EXPECT_EQ(s.AlertTime, 5); },
       [](const std::string& out) {
         EXPECT_TRUE(out.starts_with("[Setting]\r\nAlertTime=5\r\nCommPort=0\r\n"));
         EXPECT_EQ(Count(out, "\n"), Count(out, "\r\n"));
       }},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[Setting]\nAlertTime=5\n",
       [](AppSettings& s) { EXPECT_EQ(s.AlertTime, 5); },
       [](const std::string& out) {
         EXPECT_TRUE(out.starts_with("\xEF\xBB\xBF[Setting]\nAlertTime=5\n"));
         EXPECT_EQ(Count(out, "[Setting]"), 1u);
       }},
  };
  for (const GarbageCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.bytes.substr(0, 80));
    Put(c.bytes);
    const PrivateProfile file(File());
    AppSettings settings;
    Load(file, settings);
    c.checkAndChange(settings);
    ASSERT_TRUE(Save(settings, file));
    const std::string out = Content();
    c.checkSaved(out);
    AppSettings again;
    Load(file, again);
    settings.AddressSeting = 1;
    EXPECT_EQ(again, settings);
  }
}

// Values with bytes that the program's strings cannot hold, as damaged or
// hand-edited files have them: a NUL byte, where the program's view of the
// value ends, or more than 259 bytes. A run that changes nothing gives the
// file back byte for byte.
TEST(SettingsStoreTest, ValuesWithNulBytesOrPastTheLimitComeBackAsTheFileHadThem) {
  const std::string lead = Bytes("\0lead") + std::string(40, ' ') + "TELE1";
  const std::string entry = Bytes("ABC\0TAIL") + std::string(37, ' ') + "NTT2 ";
  struct Value {
    const char* section;
    const char* key;
    std::string raw;
  };
  const Value values[] = {
      {"Setting", "ExtCommand", Bytes("AT&F\xFF\0tail")},
      {"Setting", "Extension", std::string(300, '9')},
      {"BellIni", "TeleMsgFreeWord", Bytes("*2*2\0old")},
      {"Service", "EditExeFile", Bytes("mousepad\0 --new-window")},
      {"AddressList", "Address0", entry},
      {"AddressList", "Address1", lead},  // after the others: it stays where it is
      {"UserMsgList", "userlist0", Bytes("with\0tail")},
      {"UserMsgList", "userlist1", Bytes("\0alone")},
      {"AddMsgList", "NTT45", Bytes("\0x")},
      {"Expansion", "Sentence4", Bytes("\0gone")},
  };
  IniDocument original;
  Save(DefaultSettings(), original);
  for (const Value& v : values) original.WriteString(v.section, v.key, v.raw);
  const std::string file = original.Serialize();

  AppSettings s;
  Load(IniDocument::Parse(file), s);
  // The program's view ends where the original program's strings did.
  EXPECT_EQ(s.ExtCommand, "AT&F\xFF");
  EXPECT_EQ(s.Extension, std::string(259, '9'));
  EXPECT_EQ(s.TeleMsgFreeWord, "*2*2");
  EXPECT_EQ(s.EditExeFile, "mousepad");
  EXPECT_EQ(s.AddressList, std::vector<std::string>{"ABC"});
  EXPECT_EQ(s.UserMsgList, std::vector<std::string>{"with"});
  EXPECT_EQ(s.AddMsgListNtt[15], "");
  EXPECT_EQ(s.Sentence[4], Sj("ｷﾃﾈ"));
  EXPECT_EQ(s.SentenceLength[4], 3);

  IniDocument again = IniDocument::Parse(file);
  Save(s, again);
  EXPECT_EQ(again.Serialize(), file);
  // Into a new document as well: the bytes come from the record.
  IniDocument fresh;
  Save(s, fresh);
  EXPECT_EQ(fresh.Serialize(), file);
  for (const Value& v : values) {
    SCOPED_TRACE(v.key);
    EXPECT_EQ(fresh.Find(v.section, v.key), v.raw);
  }
}

// What the run does to such values: a changed value is written as it now
// is; the phone book and the saved messages keep the bytes of each entry
// wherever it moves, and an entry that begins with a NUL (which the program
// never shows) is written after the others.
TEST(SettingsStoreTest, EditedValuesAndMovedEntriesKeepTheirOwnBytes) {
  struct Key {
    const char* section;
    std::string key;
    std::string value;  // after Save
  };
  struct Case {
    const char* name;
    std::string ini;
    std::function<void(AppSettings&)> change;
    std::vector<Key> saved;
  };
  const std::string name = "NAME" + std::string(16, ' ');
  const std::string oldEntry = name + Bytes("0312\0") + "4567890NTT1 ";  // number column of 12
  std::string widened = oldEntry;
  widened.insert(32, 8, ' ');
  const std::vector<Case> cases = {
      {"a changed value is written as it now is",
       Bytes("[Setting]\nExtCommand=ATX\0junk\n"),
       [](AppSettings& s) { s.ExtCommand = "ATZ"; },
       {{"Setting", "ExtCommand", "ATZ"}}},
      {"a changed slot",
       Bytes("[AddMsgList]\nNTT45=\0x\nNTT46=\0y\n"),
       [](AppSettings& s) { s.AddMsgListNtt[15] = "Q"; },
       {{"AddMsgList", "NTT45", "Q"}, {"AddMsgList", "NTT46", Bytes("\0y")}}},
      {"entries move up over a gap",
       Bytes("[AddressList]\nAddressSeting=1\nAddress2=A\0x\nAddress5=B\n"),
       {},
       {{"AddressList", "Address0", Bytes("A\0x")},
        {"AddressList", "Address1", "B"},
        {"AddressList", "Address2", ""},
        {"AddressList", "Address5", ""}}},
      {"reordered entries",
       Bytes("[AddressList]\nAddressSeting=1\nAddress0=A\0x\nAddress1=B\0y\n"),
       [](AppSettings& s) { std::swap(s.AddressList[0], s.AddressList[1]); },
       {{"AddressList", "Address0", Bytes("B\0y")}, {"AddressList", "Address1", Bytes("A\0x")}}},
      {"equal views, each its own bytes",
       Bytes("[UserMsgList]\nuserlist0=A\0x\nuserlist1=A\0y\n"),
       {},
       {{"UserMsgList", "userlist0", Bytes("A\0x")}, {"UserMsgList", "userlist1", Bytes("A\0y")}}},
      {"a deleted entry is gone",
       Bytes("[AddressList]\nAddressSeting=1\nAddress0=A\0x\nAddress1=B\n"),
       [](AppSettings& s) { s.AddressList.erase(s.AddressList.begin()); },
       {{"AddressList", "Address0", "B"}, {"AddressList", "Address1", ""}}},
      {"entries that begin with a NUL follow the others",
       Bytes("[AddressList]\nAddressSeting=1\nAddress0=\0one\nAddress1=B\nAddress2=\0two\n"),
       [](AppSettings& s) {
         EXPECT_EQ(s.AddressList, std::vector<std::string>{"B"});
         s.AddressList.push_back("C");
       },
       {{"AddressList", "Address0", "B"},
        {"AddressList", "Address1", "C"},
        {"AddressList", "Address2", Bytes("\0one")},
        {"AddressList", "Address3", Bytes("\0two")},
        {"AddressList", "Address4", ""}}},
      {"a phone book filled up in the run keeps them past its keys",
       Bytes("[AddressList]\nAddressSeting=1\nAddress0=\0one\n"),
       [](AppSettings& s) { s.AddressList.assign(kMaxPhoneBookEntries, "X"); },
       {{"AddressList", "Address49", "X"}, {"AddressList", "Address50", Bytes("\0one")}}},
      {"an old-layout entry is widened with its bytes",
       "[AddressList]\nAddress0=" + oldEntry,
       [&](AppSettings& s) {
         EXPECT_EQ(s.AddressList, std::vector<std::string>{name + "0312" + std::string(8, ' ')});
       },
       {{"AddressList", "AddressSeting", "1"}, {"AddressList", "Address0", widened}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniDocument doc = IniDocument::Parse(c.ini);
    AppSettings settings;
    Load(doc, settings);
    if (c.change) c.change(settings);
    Save(settings, doc);
    for (const Key& k : c.saved) {
      SCOPED_TRACE(k.key);
      EXPECT_EQ(doc.Find(k.section, k.key), k.value);
    }
    // Saved and loaded again, the record is the one that was saved.
    AppSettings again;
    Load(doc, again);
    IniDocument twice = doc;
    Save(again, twice);
    EXPECT_EQ(twice.Serialize(), doc.Serialize());
  }
}

TEST_F(SettingsFileTest, SaveThatCannotWriteFailsSilentlyAndKeepsTheOldFile) {
  const std::string original = "[Mine]\nk=v\n[Setting]\nAlertTime=5\n";
  struct Case {
    const char* name;
    fs::perms folder;
    fs::perms file;
  };
  const Case cases[] = {
      {"read-only folder",
       fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
           fs::perms::others_exec,
       fs::perms::owner_read | fs::perms::others_read},
      // A file the program cannot read would otherwise be replaced by one
      // holding only the program's own keys.
      {"unreadable file in a writable folder", fs::perms::all, fs::perms::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(original);
    fs::permissions(File(), c.file);
    fs::permissions(m_folder.Path(), c.folder);
    const int status = test::RunUnprivileged([&] {
      AppSettings settings = DefaultSettings();
      settings.AlertTime = 9;
      return Save(settings, PrivateProfile(File())) ? 1 : 0;
    });
    if (status == test::kCannotDropPrivileges) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(status, 0) << "Save reported success";
    fs::permissions(m_folder.Path(), fs::perms::all);
    fs::permissions(File(), fs::perms::owner_all);
    EXPECT_EQ(Content(), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
  }
}

// One run per file: a second SettingsFile on the same file is refused while
// the first lives. Where no lock can be had at all (here a folder stands in
// the lock file's place), the run goes on: refusing would keep the program
// from starting at all.
TEST_F(SettingsFileTest, ASecondRunOnTheFileIsRefusedAndAMissingLockRefusesNothing) {
  {
    SettingsFile first(File());
    ASSERT_TRUE(first.ClaimForThisRun());
    SettingsFile second(File());
    EXPECT_FALSE(second.ClaimForThisRun());
    EXPECT_FALSE(fs::exists(File())) << "claiming must not make the file";
  }
  SettingsFile again(File());
  EXPECT_TRUE(again.ClaimForThisRun());

  fs::create_directory(files::FileClaim::LockFileOf(m_folder / "OTHER.INI"));
  SettingsFile unlocked(m_folder / "OTHER.INI");
  EXPECT_TRUE(unlocked.ClaimForThisRun());
  SettingsFile alongside(m_folder / "OTHER.INI");
  EXPECT_TRUE(alongside.ClaimForThisRun());
}

TEST_F(SettingsFileTest, VanishedFolderIsMadeAgainOrSaveFails) {
  // Deleted while the program ran: Save makes the folder again, so the
  // settings of the run are not lost.
  const fs::path inner = m_folder / "beepline" / "BEEPLINE.INI";
  AppSettings settings = DefaultSettings();
  settings.AlertTime = 9;
  EXPECT_TRUE(Save(settings, PrivateProfile(inner)));
  AppSettings loaded;
  Load(PrivateProfile(inner), loaded);
  EXPECT_EQ(loaded.AlertTime, 9);

  // Where the folder cannot be made (a file stands in the way), Save fails.
  std::ofstream(m_folder / "blocker") << "x";
  EXPECT_FALSE(Save(settings, PrivateProfile(m_folder / "blocker" / "BEEPLINE.INI")));
  EXPECT_EQ(files::ReadWholeFile(m_folder / "blocker"), "x");
}

}  // namespace
}  // namespace beepline
