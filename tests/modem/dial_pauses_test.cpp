#include "modem/dial_pauses.h"

#include <gtest/gtest.h>

#include "session/settings_store.h"

namespace beepline {
namespace {

TEST(DialPauses, TheCommaLastsWhatThePrefixCommandLeavesInS8) {
  struct Case {
    const char* prefix;
    int seconds;
  };
  // clang-format off
  const Case cases[] = {
      {"",                 2},  // the modem's own after ATZ2
      {"ATE1",             2},
      {"ATS8=3",           3},
      {"ats8=5x4",         5},
      {"ATS8=0",           0},
      {"ATS8=4S8=1",       1},  // the last one counts
      {"ATS18=9",          2},  // another register
      {"ATS80=9",          2},
      {"ATS8?",            2},  // asked, not set
      {"ATS8=",            2},
      {"ATS8=256",         2},  // refused by the modem: unchanged
      {"ATS8=255",         255},
      {"ATS8=6&F",         2},  // the factory settings again
      {"ATS8=6Z",          2},
      {"AT&S1S8=4",        4},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(CommaSeconds(c.prefix), c.seconds) << c.prefix;
  }
}

// The commas of the outside-line prefix count only while it is dialled.
// The boundary is tested on both sides: the alert wait as long as the
// pauses is too short, a second longer is not.
TEST(DialPauses, PausesOutlastTheAlertWaitWhenTheyAreNotShorter) {
  struct Case {
    const char* name;
    const char* prefix;
    std::int16_t ckExtension;
    const char* extension;
    const char* number;
    std::int16_t alert, alert2, modemSw;
    Carrier carrier;
    int seconds;
    bool outlast;
  };
  // clang-format off
  const Case cases[] = {
      {"no commas",                         "",       1, "0",   "0312345678",  0,  0, 0, Carrier::kNttDocomo,   0, false},
      {"prefix comma, alert 2",             "",       1, "0,",  "0312345678",  2, 18, 0, Carrier::kNttDocomo,   2, true},
      {"prefix comma, alert 3",             "",       1, "0,",  "0312345678",  3, 18, 0, Carrier::kNttDocomo,   2, false},
      {"the prefix not dialled",            "",       0, "0,,", "0312345678",  1, 18, 0, Carrier::kNttDocomo,   0, false},
      {"commas in the number, S8=4",        "ATS8=4", 0, "",    "03,,1234",    8, 18, 0, Carrier::kNttDocomo,   8, true},
      {"commas in the number, alert 9",     "ATS8=4", 0, "",    "03,,1234",    9, 18, 0, Carrier::kNttDocomo,   8, false},
      {"both, Tele Message's alert",        "",       1, "0,",  "03,1234",    18,  4, 0, Carrier::kTeleMessage, 4, true},
      {"both, Tele Message's alert 5",      "",       1, "0,",  "03,1234",     1,  5, 0, Carrier::kTeleMessage, 4, false},
      {"non-split: no code command",        "",       1, "0,,", "0312345678",  1,  1, 1, Carrier::kNttDocomo,   4, false},
      {"commas of 0 s",                     "ATS8=0", 1, "0,,", "0312345678",  0,  0, 0, Carrier::kNttDocomo,   0, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppSettings settings = DefaultSettings();
    settings.ExtCommand = c.prefix;
    settings.CKExtension = c.ckExtension;
    settings.Extension = c.extension;
    settings.AlertTime = c.alert;
    settings.AlertTime2 = c.alert2;
    settings.ModemSw = c.modemSw;
    EXPECT_EQ(DialPausesOf(settings, c.number).Seconds(), c.seconds);
    EXPECT_EQ(PausesOutlastAlert(settings, c.number, c.carrier), c.outlast);
  }
}

}  // namespace
}  // namespace beepline
