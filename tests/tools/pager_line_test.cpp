// The simulated modem and paging centre on a virtual clock: what Beepline
// writes, and what else a line may carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/settings_store.h"
#include "support/test_text.h"
#include "tools/beepline_pager/hayes_modem.h"
#include "tools/beepline_pager/pager_line.h"
#include "tools/beepline_pager/paging_centre.h"

namespace beepline::pager {
namespace {

using test::U8;
using namespace std::string_view_literals;
using namespace std::chrono_literals;

// A modem and its centre with ring 6 s and prompt 6 s, the defaults, and
// the program's default settings for reading the codes.
class Line {
 public:
  explicit Line(CarrierRules rules = {}, PagingCentre::Timing timing = {},
                HayesModem::Timing modemTiming = {}, Nanoseconds start = 1000s)
      : m_centre(timing, std::move(rules), DefaultSettings()),
        m_modem(modemTiming, m_centre),
        m_now(start) {
    m_centre.onNote = [this](const std::string& note) { notes.push_back(note); };
  }

  // Writes bytes at the current time, then lets the wait pass.
  Line& Write(std::string_view bytes, Nanoseconds wait = 0s) {
    m_modem.Receive(bytes, m_now);
    return Wait(wait);
  }
  Line& Wait(Nanoseconds wait) {
    const Nanoseconds until = m_now + wait;
    while (auto deadline = m_modem.NextDeadline()) {
      if (*deadline > until) break;
      m_now = std::max(m_now, *deadline);
      m_modem.Tick(m_now);
    }
    m_now = until;
    m_modem.Tick(m_now);
    return *this;
  }
  // The answers so far, taken off the queue.
  std::string Answers() {
    std::string out;
    out.swap(m_modem.Output());
    return out;
  }
  const std::deque<CallRecord>& Records() const { return m_centre.Records(); }
  HayesModem& Modem() { return m_modem; }

  std::vector<std::string> notes;

 private:
  PagingCentre m_centre;
  HayesModem m_modem;
  Nanoseconds m_now;
};

struct Send {
  const char* name;
  std::vector<std::pair<const char*, Nanoseconds>> lines;  // bytes, then the wait after them
  const char* number;
  const char* outsideLine;
  const char* code;
  const char* display;  // UTF-8
  Verdict verdict;
};

// The command streams of one send as Beepline writes them, with the
// program's default waits (dial 3.5 s after the start, codes 18 s later,
// hang-up 12 s after that) or the non-split wait.
TEST(PagerLine, TakesEverySendAsBeeplineWritesIt) {
  const Send sends[] = {
      {"split, tone",
       {{"ATZ2\r\n", 3500ms},
        {"ATDT0312345678;\r\n", 18s},
        {"ATDT*1112##;\r\n", 12s},
        {"ATH0\r\n", 0s}},
       "0312345678",
       "",
       "*1112##",
       "ｱｲ",
       Verdict::kDelivered},
      {"split, pulse, prefix command, outside line",
       {{"ATZ2\r\n", 1s},
        {"ATX3&K0\r\n", 3500ms},
        {"ATDP0,0312345678;\r\n", 18s},
        {"ATDT*2*21112#;\r\n", 12s},
        {"ATH0\r\n", 0s}},
       "0312345678",
       "0",
       "*2*21112#",
       "ｱｲ",
       Verdict::kDelivered},
      {"non-split, tone: ten commas of 2 s",
       {{"ATZ2\r\n", 3500ms}, {"ATDT0312345678,,,,,,,,,,**0510##;\r\n", 40s}, {"ATH0\r\n", 0s}},
       "0312345678",
       "",
       "**0510##",
       "TELｸﾀﾞｻｲ",
       Verdict::kDelivered},
      {"non-split, pulse: DT before the codes",
       {{"ATZ2\r\n", 3500ms}, {"ATDP0312345678,,,,,,,,,,DT*4*401#;\r\n", 40s}, {"ATH0\r\n", 0s}},
       "0312345678",
       "",
       "*4*401#",
       "ｷﾝｷｭｳ",
       Verdict::kDelivered},
      {"non-split with AlertTime 3: two commas, the codes during the prompt",
       {{"ATZ2\r\n", 3500ms}, {"ATDT0312345678,,*1112##;\r\n", 20s}, {"ATH0\r\n", 0s}},
       "0312345678",
       "",
       "*1112##",
       "",
       Verdict::kCodesTooEarly},
      {"non-split, pulse without DT: the stars cannot be pulsed",
       {{"ATZ2\r\n", 3500ms}, {"ATDP0312345678,,,,,,,,,,*1112##;\r\n", 40s}, {"ATH0\r\n", 0s}},
       "0312345678",
       "",
       "1112",
       "",
       Verdict::kUnreadable},
      {"cancelled before the codes",
       {{"ATZ2\r\n", 3500ms}, {"ATDT0312345678;\r\n", 5s}, {"ATH0\r\n", 0s}},
       "0312345678",
       "",
       "",
       "",
       Verdict::kHungUpBeforeCodes},
      {"an unreadable code",
       {{"ATZ2\r\n", 3500ms},
        {"ATDT0312345678;\r\n", 18s},
        {"ATDT*111##;\r\n", 12s},
        {"ATH0\r\n", 0s}},
       "0312345678",
       "",
       "*111##",
       "111",
       Verdict::kDelivered},
      {"two dials without a hang-up: the second plays its digits on the call",
       {{"ATDT0312345678;\r\n", 18s}, {"ATDT0398765432;\r\n", 1s}, {"ATH0\r\n", 0s}},
       "0312345678",
       "",
       "0398765432",
       "",
       Verdict::kUnreadable},
  };
  for (const Send& send : sends) {
    SCOPED_TRACE(send.name);
    Line line;
    for (const auto& [bytes, wait] : send.lines) line.Write(bytes, wait);
    ASSERT_EQ(line.Records().size(), 1u);
    const CallRecord& r = line.Records().back();
    EXPECT_EQ(r.number, send.number);
    EXPECT_EQ(r.outsideLine, send.outsideLine);
    EXPECT_EQ(r.code, send.code);
    if (send.verdict == Verdict::kDelivered) {
      EXPECT_EQ(U8(r.display), send.display);
    }
    EXPECT_EQ(r.verdict, send.verdict) << r.reason;
  }
}

// A non-split send whose dial pauses end on the end of the prompt: ten
// pauses of 10 ms after the number, a ring and a prompt of 50 ms each. The
// codes count from that moment on, whatever the steady clock reads when the
// number is dialled (the clock of a machine up for a day included), and a
// pause less or more moves them to either side.
TEST(PagerLine, CodesOnTheEndOfThePromptCountWhateverTheClockReads) {
  const struct {
    const char* name;
    const char* pauses;
    Verdict verdict;
  } rows[] = {
      {"nine pauses: 10 ms before the end", ",,,,,,,,,", Verdict::kCodesTooEarly},
      {"ten pauses: on the end", ",,,,,,,,,,", Verdict::kDelivered},
      {"eleven pauses: 10 ms after it", ",,,,,,,,,,,", Verdict::kDelivered},
  };
  const PagingCentre::Timing centre{50ms, 50ms};
  HayesModem::Timing modem;
  modem.comma = 10ms;
  for (const Nanoseconds start :
       {Nanoseconds(1000s), Nanoseconds(70'000s), Nanoseconds(86'400s), Nanoseconds(1'000'000s)}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", dialled at " + std::to_string(start.count()) + " ns");
      Line line({}, centre, modem, start);
      line.Write(std::string("ATDT0312345678") + row.pauses + "**0510##;\r", 1s).Write("ATH0\r");
      ASSERT_EQ(line.Records().size(), 1u);
      EXPECT_EQ(line.Records().back().verdict, row.verdict);
      EXPECT_EQ(line.Records().back().code, "**0510##");
    }
  }
}

// An NTT DoCoMo code does not say whether the sender ticked "数字", so a
// numbers-only send such as a call-back number reads as free words; the
// record also gives the digits, which is what a numbers-only pager shows.
TEST(PagerLine, GivesTheDigitsOfAnNttCodeThatAlsoReadsAsFreeWords) {
  const struct {
    const char* code;
    const char* display;  // UTF-8
    const char* note;     // empty: no second reading
  } cases[] = {
      {"*0312345678##", "ﾝｲｾQ?", "as digits on a numbers-only pager: 0312345678"},
      {"*1112##", "ｱｲ", "as digits on a numbers-only pager: 1112"},
      {"*12345##", "12345", ""},     // odd digits: only the digits read
      {"**0510##", "TELｸﾀﾞｻｲ", ""},  // a fixed message is no number
      {"*4*401#", "", ""},           // Tele Message marks its modes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Line line;
    line.Write("ATZ2\r\n", 3500ms).Write("ATDT0312345678;\r\n", 18s);
    line.Write(std::string("ATDT") + c.code + ";\r\n", 12s).Write("ATH0\r\n", 0s);
    ASSERT_EQ(line.Records().size(), 1u);
    const CallRecord& r = line.Records().back();
    EXPECT_EQ(r.verdict, Verdict::kDelivered) << r.reason;
    if (*c.display) {
      EXPECT_EQ(U8(r.display), c.display);
    }
    const bool noted =
        std::find(r.notes.begin(), r.notes.end(), std::string(c.note)) != r.notes.end();
    EXPECT_EQ(noted, *c.note != 0) << ::testing::PrintToString(r.notes);
    if (!*c.note) {
      for (const std::string& note : r.notes) EXPECT_EQ(note.find("as digits"), std::string::npos);
    }
  }
}

TEST(PagerLine, AnswersAsAHayesModem) {
  struct Case {
    const char* name;
    std::string_view input;
    Nanoseconds wait;
    const char* answers;
  };
  const Case cases[] = {
      {"a command is echoed and answered", "AT\r\n", 0s, "AT\r\r\nOK\r\n\n"},
      {"lower case", "at&f\r", 0s, "at&f\r\r\nOK\r\n"},
      {"the reset answers once it is done", "ATZ2\r\n", 0s, "ATZ2\r"},
      {"... and then", "ATZ2\r\n", 1s, "ATZ2\r\r\nOK\r\n"},
      {"bytes during the reset are dropped", "ATZ\rAT\r", 1s, "ATZ\r\r\nOK\r\n"},
      {"echo off", "ATE0\rAT\r", 0s, "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
      {"digit results", "ATV0E0\rATQ9\r", 0s, "ATV0E0\r0\r4\r"},
      {"quiet", "ATQ1\rAT\r", 0s, "ATQ1\rAT\r"},
      {"registers", "ATS7=30S7?\r", 0s, "ATS7=30S7?\r\r\n030\r\n\r\nOK\r\n"},
      {"what a Hayes modem refuses", "ATJ\rATE7\rATS200=1\rATS7=300\r", 0s,
       "ATJ\r\r\nERROR\r\nATE7\r\r\nERROR\r\nATS200=1\r\r\nERROR\r\nATS7=300\r\r\nERROR\r\n"},
      {"letters in a dial string", "ATDT03XY;\r", 0s, "ATDT03XY;\r\r\nERROR\r\n"},
      {"a dial without ';' is a data call: no carrier", "ATS7=5\rATDT0312345678\r", 6s,
       "ATS7=5\r\r\nOK\r\nATDT0312345678\r\r\nNO CARRIER\r\n"},
      {"a byte ends a dial in progress", "ATDT03,,,,,5;\rX", 0s,
       "ATDT03,,,,,5;\r\r\nNO CARRIER\r\n"},
      {"nothing to answer", "ATA\r", 0s, "ATA\r\r\nNO CARRIER\r\n"},
      {"CR alone ends a line; bytes before AT are dropped", "xyzAT\r\r", 0s, "xyzAT\r\r\nOK\r\n\r"},
      {"NUL bytes are ignored", "A\0T\0\r"sv, 0s, "AT\r\r\nOK\r\n"},
      {"backspace edits", "ATX\b\r", 0s, "ATX\b\r\r\nOK\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line line;
    line.Write(c.input, c.wait);
    EXPECT_EQ(line.Answers(), c.answers);
  }
}

// A peer that reads the line must take anything and stay small.
TEST(PagerLine, TakesAnyBytesWithoutGrowing) {
  Line line;
  // A line of 1 MiB after "AT": refused, and only 255 bytes of it kept.
  line.Write("AT" + std::string(1 << 20, '1') + "\r");
  EXPECT_LE(line.Modem().Output().size(), HayesModem::kAnswerQueue);
  line.Answers();
  line.Write("ATE0\r").Answers();
  line.Write("AT" + std::string(300, '1') + "\r");
  EXPECT_EQ(line.Answers(), "\r\nERROR\r\n");
  EXPECT_EQ(line.notes.back(), "a command line of 302 bytes refused (at most 255)");

  // Every byte value, many times over, nobody reading the answers.
  std::string noise;
  for (int i = 0; i < 1 << 16; ++i) noise += static_cast<char>(i * 37);
  for (int round = 0; round < 16; ++round) line.Write(noise, 10ms);
  EXPECT_LE(line.Modem().Output().size(), HayesModem::kAnswerQueue);
  // Commands still go through when the answer queue is full.
  Line full;
  for (int i = 0; i < 2000; ++i) full.Write("AT\r");
  EXPECT_GT(full.Modem().DroppedAnswerBytes(), 0u);
  full.Write("ATDT0312345678;\r", 18s).Write("ATDT*1112##;\r").Write("ATH0\r");
  ASSERT_EQ(full.Records().size(), 1u);
  EXPECT_EQ(full.Records().back().verdict, Verdict::kDelivered);
}

TEST(PagerLine, RecordsTheOdditiesOfACall) {
  Line line;
  // Codes without a dial: a modem dials them as a number.
  line.Write("ATDT*1112##;\r", 1s).Write("ATH0\r");
  ASSERT_EQ(line.Records().size(), 1u);
  EXPECT_EQ(line.Records().back().number, "*1112##");
  EXPECT_EQ(line.Records().back().notes.front(),
            "the number holds '*' or '#': codes dialled without a call?");
  // Two code dials on one call, and a call that ends with the reset.
  line.Write("ATDT0312345678;\r", 18s).Write("ATDT*11;\r").Write("ATDT12##;\r").Write("ATZ\r", 1s);
  ASSERT_EQ(line.Records().size(), 2u);
  EXPECT_EQ(line.Records().back().code, "*1112##");
  EXPECT_EQ(line.Records().back().notes.front(), "another code dial on the same call");
  // More tones than a pager takes, in two dials of 200 (a line holds 255).
  const std::string tones = "ATDT" + std::string(200, '1') + ";\r";
  line.Write("ATDT0312345678;\r", 18s).Write(tones).Write(tones).Write("ATH\r");
  EXPECT_EQ(line.Records().back().code.size(), PagingCentre::kMaxTones);
}

TEST(PagerLine, TheCarrierComesFromThePagersOrThePrefixOrTheCodes) {
  CarrierRules rules;
  ASSERT_EQ(ParsePagers("# number, carrier, group or mode, name\n"
                        "0312345678\tntt\t2\tHanako\n"
                        "0398765432\ttele\t2\tTaro\n",
                        rules.pagers),
            "");
  rules.prefixes.emplace_back("020", Carrier::kTeleMessage);
  struct Case {
    const char* number;
    const char* code;
    const char* carrier;
    const char* display;
  };
  const Case cases[] = {
      {"0312345678", "**0535##", "NTT DoCoMo Hanako", "ｵﾊﾖｳ"},   // personal: 35 is "ｵﾊﾖｳ"
      {"0398765432", "*4*431#", "Tele Message Taro", "ﾏｯﾃｲﾏｽ"},  // expanded: 31 is fixed
      {"0201112222", "*4*431#", "Tele Message", "ｼﾞｻｸ31"},
      {"0111111111", "*1112##", "NTT DoCoMo (guessed from the codes)", "ｱｲ"},
      {"0111111111", "*2*21112#", "Tele Message (guessed from the codes)", "ｱｲ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Line line(rules);
    line.Write(std::string("ATDT") + c.number + ";\r", 18s)
        .Write(std::string("ATDT") + c.code + ";\r")
        .Write("ATH0\r");
    const CallRecord& r = line.Records().back();
    EXPECT_EQ(r.carrier + (r.pagerName.empty() ? "" : " " + r.pagerName), c.carrier);
    EXPECT_EQ(U8(r.display), c.display);
  }
  std::vector<PagerEntry> bad;
  EXPECT_EQ(ParsePagers("03\tntt\t6\tX\n", bad), "line 1: the group is 1 to 5");
  EXPECT_EQ(ParsePagers("\n03-1\ttele\t1\tX\n", bad),
            "line 2: the number holds other characters than digits, '*' and '#'");
  EXPECT_EQ(ParsePagers("03\tdocomo\t1\n", bad),
            "line 1: expected NUMBER, CARRIER, GROUP-OR-MODE and NAME separated by tabs");
}

// The pagers file with a number for each outcome.
CarrierRules OutcomeRules() {
  CarrierRules rules;
  EXPECT_EQ(ParsePagers("0312345678\tntt\t1\tHanako\n"
                        "0311110001\tntt\t1\tBusy\tbusy\n"
                        "0311110002\tntt\t1\tAway\tno-answer\n"
                        "0311110003\tntt\t1\tDead line\tno-dialtone\n"
                        "0311110004\tntt\t1\tRefused\terror\n",
                        rules.pagers),
            "");
  return rules;
}

// Each outcome of a call, in the split send as Beepline writes it (reset,
// dial at 3.5 s, codes 18 s later, hang-up 12 s after them) and with the
// codes in the dial: what the modem answers and when, and the one record.
// The ring takes 6 s and the busy tone 2 s (the defaults); a later answer is
// looked for 1 ms before its moment and 1 ms after it.
TEST(PagerLine, EachOutcomeAnswersAsAHayesModemAndIsRecorded) {
  const struct {
    const char* name;
    const char* dial;    // the dial command line
    const char* atOnce;  // the answers when the dial has been read
    Nanoseconds after;   // when the later answer comes, after the dial
    const char* later;   // "" for none
    int numeric;         // the result code under ATV0 (at once or later)
    const char* codes;   // the answer to the code dial, echo included
    Verdict verdict;
    CallOutcome outcome;
    const char* code;  // what reached the centre
  } rows[] = {
      {"answer: OK once the number is dialled", "ATDT0312345678;\r", "ATDT0312345678;\r\r\nOK\r\n",
       0s, "", 0, "ATDT*1112##;\r\r\nOK\r\n", Verdict::kDelivered, CallOutcome::kAnswer, "*1112##"},
      {"busy: BUSY 2 s after the number, the codes find no call", "ATDT0311110001;\r",
       "ATDT0311110001;\r", 2s, "\r\nBUSY\r\n", 7, "ATDT*1112##;\r\r\nNO CARRIER\r\n",
       Verdict::kNotConnected, CallOutcome::kBusy, ""},
      {"busy, with an outside line: counted from the number", "ATDP0,0311110001;\r",
       "ATDP0,0311110001;\r", 4s, "\r\nBUSY\r\n", 7, "ATDT*1112##;\r\r\nNO CARRIER\r\n",
       Verdict::kNotConnected, CallOutcome::kBusy, ""},
      {"busy, non-split: the codes in the dial are never played",
       "ATDT0311110001,,,,,,,,,,**0510##;\r", "ATDT0311110001,,,,,,,,,,**0510##;\r", 2s,
       "\r\nBUSY\r\n", 7, "ATDT*1112##;\r\r\nNO CARRIER\r\n", Verdict::kNotConnected,
       CallOutcome::kBusy, ""},
      {"no answer: NO ANSWER when it has rung for the ring time", "ATDT0311110002;\r",
       "ATDT0311110002;\r", 6s, "\r\nNO ANSWER\r\n", 8, "ATDT*1112##;\r\r\nNO CARRIER\r\n",
       Verdict::kNotConnected, CallOutcome::kNoAnswer, ""},
      {"no answer, non-split: cut off in the pauses", "ATDT0311110002,,,,,,,,,,**0510##;\r",
       "ATDT0311110002,,,,,,,,,,**0510##;\r", 6s, "\r\nNO ANSWER\r\n", 8,
       "ATDT*1112##;\r\r\nNO CARRIER\r\n", Verdict::kNotConnected, CallOutcome::kNoAnswer, ""},
      {"no dial tone: at once, and again to the codes", "ATDT0311110003;\r",
       "ATDT0311110003;\r\r\nNO DIALTONE\r\n", 0s, "", 6, "ATDT*1112##;\r\r\nNO DIALTONE\r\n",
       Verdict::kNotConnected, CallOutcome::kNoDialtone, ""},
      {"error: the dial is refused, and so are the codes", "ATDT0311110004;\r",
       "ATDT0311110004;\r\r\nERROR\r\n", 0s, "", 4, "ATDT*1112##;\r\r\nERROR\r\n",
       Verdict::kNotConnected, CallOutcome::kError, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Line line(OutcomeRules());
    line.Write("ATZ2\r\n", 3500ms);
    EXPECT_EQ(line.Answers(), "ATZ2\r\r\nOK\r\n");
    line.Write(row.dial);
    EXPECT_EQ(line.Answers(), row.atOnce);
    if (row.after > 0s) {
      line.Wait(row.after - 1ms);
      EXPECT_EQ(line.Answers(), "");
      line.Wait(2ms);
      EXPECT_EQ(line.Answers(), row.later);
    }
    line.Wait(18s);
    EXPECT_EQ(line.Answers(), "");
    line.Write("ATDT*1112##;\r", 12s);
    EXPECT_EQ(line.Answers(), row.codes);
    line.Write("ATH0\r");
    EXPECT_EQ(line.Answers(), "ATH0\r\r\nOK\r\n");

    ASSERT_EQ(line.Records().size(), 1u);
    const CallRecord& r = line.Records().back();
    EXPECT_EQ(r.verdict, row.verdict) << r.reason;
    EXPECT_EQ(r.outcome, row.outcome);
    EXPECT_EQ(r.code, row.code);
    const std::string formatted = FormatRecord(r, 0);
    EXPECT_EQ(formatted.substr(formatted.rfind('\t') + 1),
              std::string(OutcomeText(row.outcome)) + "\n");

    // The same with numeric result codes and no echo.
    Line numeric(OutcomeRules());
    numeric.Write("ATE0V0\r").Answers();
    numeric.Write(row.dial, row.after + 1ms);
    EXPECT_EQ(numeric.Answers(), std::to_string(row.numeric) + "\r");
  }
}

// The failed call's line lasts until the next hang-up, reset or dial of a
// number; then a code dial is a dial again, and a number is called anew.
TEST(PagerLine, AFailedCallEndsAtAHangUpAResetOrTheNextNumber) {
  const struct {
    const char* name;
    const char* between;  // after BUSY, before the code dial
    const char* codes;    // the answer to the code dial, echo included
    std::size_t records;
    CallOutcome last;  // of the last record
  } rows[] = {
      {"nothing between: no call for the codes", "", "ATDT*1112##;\r\r\nNO CARRIER\r\n", 1,
       CallOutcome::kBusy},
      {"a hang-up: the codes are dialled as a number", "ATH0\r", "ATDT*1112##;\r\r\nOK\r\n", 2,
       CallOutcome::kAnswer},
      {"a reset", "ATZ\r", "ATDT*1112##;\r\r\nOK\r\n", 2, CallOutcome::kAnswer},
      {"the number again: busy again, and again no call", "ATDT0311110001;\r",
       "ATDT*1112##;\r\r\nNO CARRIER\r\n", 2, CallOutcome::kBusy},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Line line(OutcomeRules());
    line.Write("ATDT0311110001;\r", 3s);
    EXPECT_EQ(line.Answers(), "ATDT0311110001;\r\r\nBUSY\r\n");
    line.Write(row.between, 3s).Answers();
    line.Write("ATDT*1112##;\r", 1s);
    EXPECT_EQ(line.Answers(), row.codes);
    line.Write("ATH0\r");
    ASSERT_EQ(line.Records().size(), row.records);
    EXPECT_EQ(line.Records().front().outcome, CallOutcome::kBusy);
    EXPECT_EQ(line.Records().back().outcome, row.last);
  }
}

// While the modem waits for the busy tone, a byte from the port ends the
// dial as any dial: NO CARRIER; the record keeps the number's outcome.
TEST(PagerLine, AByteWhileWaitingForTheBusyToneEndsTheDial) {
  Line line(OutcomeRules());
  line.Write("ATE0\rATDT0311110001;\r", 1s).Answers();
  line.Write("X", 2s);
  EXPECT_EQ(line.Answers(), "\r\nNO CARRIER\r\n");
  ASSERT_EQ(line.Records().size(), 1u);
  EXPECT_EQ(line.Records().back().verdict, Verdict::kNotConnected);
  EXPECT_EQ(line.Records().back().outcome, CallOutcome::kBusy);
  EXPECT_EQ(line.Records().back().notes,
            std::vector<std::string>{"a byte from the port ended the dial in progress"});
}

// A silent modem answers nothing at all, whatever it is told, yet sends as
// a talking one does: the same records.
TEST(PagerLine, ASilentModemAnswersNothingAndSendsAllTheSame) {
  PagingCentre centre({}, OutcomeRules(), DefaultSettings());
  HayesModem modem({}, centre, HayesModem::Answers::kSilent);
  Nanoseconds now = 1000s;
  const auto write = [&](std::string_view bytes, Nanoseconds wait) {
    modem.Receive(bytes, now);
    for (const Nanoseconds until = now + wait; now < until;) {
      now = std::min(until, modem.NextDeadline().value_or(until));
      modem.Tick(now);
    }
  };
  for (const char* number :
       {"0312345678", "0311110001", "0311110002", "0311110003", "0311110004"}) {
    write("ATZ2\r\n", 3500ms);
    write("ATE1V1Q0\rATS7?\rATI\rATJ\r", 0s);
    write(std::string("ATDT") + number + ";\r\n", 18s);
    write("ATDT*1112##;\r\n", 12s);
    write("ATH0\r\n", 0s);
  }
  EXPECT_EQ(modem.Output(), "");
  EXPECT_EQ(modem.DroppedAnswerBytes(), 0u);
  ASSERT_EQ(centre.Records().size(), 5u);
  EXPECT_EQ(centre.Records()[0].verdict, Verdict::kDelivered);
  const CallOutcome outcomes[] = {CallOutcome::kAnswer, CallOutcome::kBusy, CallOutcome::kNoAnswer,
                                  CallOutcome::kNoDialtone, CallOutcome::kError};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(centre.Records()[i].outcome, outcomes[i]) << i;
}

TEST(PagerLine, ThePagersFileGivesEachNumberItsOutcome) {
  const struct {
    const char* line;
    const char* error;  // "" when the line is good
    CallOutcome outcome;
    const char* name;
  } rows[] = {
      {"03\tntt\t1\tHanako", "", CallOutcome::kAnswer, "Hanako"},
      {"03\tntt\t1\tHanako\t", "", CallOutcome::kAnswer, "Hanako"},
      {"03\tntt\t1\tHanako\tanswer", "", CallOutcome::kAnswer, "Hanako"},
      {"03\tntt\t1\tHanako\tbusy\r", "", CallOutcome::kBusy, "Hanako"},
      {"03\ttele\t2\t\tno-answer", "", CallOutcome::kNoAnswer, ""},
      {"03\tntt\t1\tHanako\t no-dialtone ", "", CallOutcome::kNoDialtone, "Hanako"},
      {"03\tntt\t1\tHanako\terror", "", CallOutcome::kError, "Hanako"},
      {"03\tntt\t1\tHanako\tBUSY",
       "line 1: the outcome is answer, busy, no-answer, no-dialtone or error", CallOutcome::kAnswer,
       ""},
      {"03\tntt\t1\tHanako\tbsy",
       "line 1: the outcome is answer, busy, no-answer, no-dialtone or error", CallOutcome::kAnswer,
       ""},
      {"03\tntt\t1\tHana\tko\tbusy",
       "line 1: more than five fields: a name holds no tab, and the outcome is the last",
       CallOutcome::kAnswer, ""},
      {"03\tntt\t1", "line 1: expected NUMBER, CARRIER, GROUP-OR-MODE and NAME separated by tabs",
       CallOutcome::kAnswer, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.line)));
    std::vector<PagerEntry> pagers;
    EXPECT_EQ(ParsePagers(row.line, pagers), row.error);
    if (*row.error) {
      EXPECT_TRUE(pagers.empty());
      continue;
    }
    ASSERT_EQ(pagers.size(), 1u);
    EXPECT_EQ(pagers[0].outcome, row.outcome);
    EXPECT_EQ(pagers[0].name, row.name);
  }
}

// Every field of an output line is text of the user's or bytes of the line:
// each goes through EscapeField, which keeps the tab and the line end for the
// line itself and keeps controls from the terminal.
TEST(PagerLine, EscapeFieldLeavesNoTabLineEndOrControlInAField) {
  const struct {
    const char* name;
    std::string_view text;
    std::string_view escaped;
  } rows[] = {
      {"plain text and katakana", "Hanako ｱｲ 花子", "Hanako ｱｲ 花子"},
      {"a tab", "Hana\tko", "Hana\\tko"},
      {"line ends", "a\r\nb\n", "a\\r\\nb\\n"},
      {"a backslash, so that escapes read back", "C:\\x41", "C:\\\\x41"},
      {"an escape sequence", "\x1b[2J", "\\x1b[2J"},
      {"NUL, BEL and DEL", "a\0\a\x7f"sv, "a\\x00\\x07\\x7f"},
      {"a C1 control: U+009B, the one-byte CSI",
       "\xc2\x9b"
       "1m",
       "\\xc2\\x9b1m"},
      {"U+00A0 is no control", "\xc2\xa0", "\xc2\xa0"},
      {"bytes that are no UTF-8",
       "\xff\xfe"
       "a\x80",
       "\\xff\\xfea\\x80"},
      {"a character cut short", "\xe3\x81", "\\xe3\\x81"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"four bytes, well formed", "\xf0\x9f\x93\x9f", "\xf0\x9f\x93\x9f"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EscapeField(row.text), row.escaped);
  }
}

TEST(PagerLine, ARecordHasItsFieldsWhateverTheyHold) {
  CallRecord record;
  record.number = "0312345678";
  record.carrier = "NTT DoCoMo";
  record.pagerName = "Hana\tko";
  record.code = "**0545##";
  record.display = "\xB6\t\x1B[31m";  // a wording of the sender's: "ｶ", a tab, an escape
  record.verdict = Verdict::kUnreadable;
  record.reason = "missing end command \"#\t\"";
  record.notes = {"refused \"AT\x01\tJ\"", "second"};
  const std::string line = FormatRecord(record, 0);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 8) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_TRUE(
      line.ends_with("\t0312345678\tNTT DoCoMo Hana\\tko\t**0545##\tｶ\\t\\x1b[31m\t"
                     "unreadable code: missing end command \"#\\t\"\t"
                     "notes: refused \"AT\\x01\\tJ\"; second\tanswer\n"))
      << line;

  // A failed call: no notes, the outcome still last.
  CallRecord busy;
  busy.number = "0312345678";
  busy.verdict = Verdict::kNotConnected;
  busy.outcome = CallOutcome::kBusy;
  const std::string failed = FormatRecord(busy, 0);
  EXPECT_TRUE(failed.starts_with("call\t")) << failed;
  EXPECT_TRUE(failed.ends_with("\t0312345678\t-\t\t\tnot connected\tbusy\n")) << failed;
}

}  // namespace
}  // namespace beepline::pager
