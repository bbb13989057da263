// The help page says what the program does today.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace beepline {
namespace {

std::string HelpPage() {
  std::ifstream in(BEEPLINE_HELP_PAGE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HelpPage, TellsWhereTheFilesAreAndHowThePortsAreMapped) {
  const std::string page = HelpPage();
  ASSERT_FALSE(page.empty());
  for (const char* part :
       {"$XDG_CONFIG_HOME/beepline/BEEPLINE.INI", "~/.config/beepline/BEEPLINE.INI", "bell.log",
        "[Ports]", "COM2=/dev/ttyUSB0", "/dev/serial/by-id/", "$XDG_STATE_HOME/beepline/bell.log",
        "~/.local/state/beepline/bell.log", "id=\"using-help\""}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

TEST(HelpPage, PromisesNoMoreOfErrorThanItDoes) {
  // "ERROR" disables 送信 only until the number is edited.
  EXPECT_NE(HelpPage().find("ポケベル番号を編集するとまた押せるようになります"), std::string::npos);
}

TEST(HelpPage, TellsThatInputIsConvertedAndTheEditMenuWorks) {
  const std::string page = HelpPage();
  for (const char* part :
       {"半角カタカナ・半角英数字・英大文字に変換されます", "「編集」メニュー"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

// The page says what the modem's answers tell and what they cannot tell.
TEST(HelpPage, SaysWhatTheModemsAnswersDetectAndWhatNot) {
  const std::string page = HelpPage();
  for (const char* part :
       {"BUSY", "NO DIALTONE", "NO CARRIER", "NO ANSWER", "ERROR", "結果コードを返さないモデム",
        "コードを受け付けなかったことは、音声モデムからはわかりません", "beepline-send"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // It no longer says that the answers are never read.
  EXPECT_EQ(page.find("モデムの応答を読みません"), std::string::npos);
}

TEST(HelpPage, EveryLinkOnThePageHasItsTarget) {
  const std::string page = HelpPage();
  const std::regex link("href=\"#([^\"]+)\"");
  for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) {
    const std::string id = (*it)[1];
    EXPECT_NE(page.find("id=\"" + id + "\""), std::string::npos) << id;
  }
}

}  // namespace
}  // namespace beepline
