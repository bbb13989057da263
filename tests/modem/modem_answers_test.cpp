/*
 * Checks in tables how modem output becomes answers. Finished lines go straight to the static
 * Classify, which gives a kind and, for results, a code. Raw bytes go through a ModemAnswerReader,
 * which keeps an unfinished line between calls and appends an answer to the caller's vector once
 * the line ends. The codes are also split into those that end a call and those that do not.
 */
#include "modem/modem_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace beepline {
namespace {

using Kind = ModemAnswer::Kind;

// Matching takes the whole line, apart from blanks at its ends and the case of letters: "  busy "
// is kBusy, "BUSYNESS" is kOther. CONNECT may be followed by a blank and more, so "CONNECT
// 2400/ARQ" passes and "CONNECTED" does not.
TEST(ModemAnswers, EachLineIsAResultAnEchoOrOther) {
  struct Case {
    const char* line;
    Kind kind;
    // Echoes and other lines must carry no code, so nullopt is an expectation here, not a skipped
    // check.
    std::optional<ResultCode> code;
  };
  // clang-format off
  const Case cases[] = {
      // Verbose result codes (V1), as modems spell them.
      {"OK",               Kind::kResult, ResultCode::kOk},
      {"CONNECT",          Kind::kResult, ResultCode::kConnect},
      {"CONNECT 2400/ARQ", Kind::kResult, ResultCode::kConnect},
      {"RING",             Kind::kResult, ResultCode::kRing},
      {"NO CARRIER",       Kind::kResult, ResultCode::kNoCarrier},
      {"ERROR",            Kind::kResult, ResultCode::kError},
      {"NO DIALTONE",      Kind::kResult, ResultCode::kNoDialtone},
      {"NO DIAL TONE",     Kind::kResult, ResultCode::kNoDialtone},
      {"BUSY",             Kind::kResult, ResultCode::kBusy},
      {"NO ANSWER",        Kind::kResult, ResultCode::kNoAnswer},
      {"  busy ",          Kind::kResult, ResultCode::kBusy},
      // Numeric result codes (V0).
      {"0",  Kind::kResult, ResultCode::kOk},
      {"1",  Kind::kResult, ResultCode::kConnect},
      {"2",  Kind::kResult, ResultCode::kRing},
      {"3",  Kind::kResult, ResultCode::kNoCarrier},
      {"4",  Kind::kResult, ResultCode::kError},
      {"5",  Kind::kResult, ResultCode::kConnect},
      {"6",  Kind::kResult, ResultCode::kNoDialtone},
      {"7",  Kind::kResult, ResultCode::kBusy},
      {"8",  Kind::kResult, ResultCode::kNoAnswer},
      {"10", Kind::kResult, ResultCode::kConnect},
      {"9",  Kind::kOther,  std::nullopt},
      {"007", Kind::kOther, std::nullopt},  // a register value (ATS7?), not a result
      // The modem repeating what it was sent (E1).
      {"ATZ2",            Kind::kEcho, std::nullopt},
      {"ATDT0312345678;", Kind::kEcho, std::nullopt},
      {"at&f",            Kind::kEcho, std::nullopt},
      {"A/",              Kind::kEcho, std::nullopt},
      // Near misses are other lines, never a failure.
      {"BUSYNESS",   Kind::kOther, std::nullopt},
      {"NO CARRIERS", Kind::kOther, std::nullopt},
      {"CONNECTED",  Kind::kOther, std::nullopt},
      {"Hayes Smartmodem 2400", Kind::kOther, std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ModemAnswer answer = ModemAnswerReader::Classify(c.line);
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.code, c.code);
  }
}

TEST(ModemAnswers, TheFailuresAreTheCodesThatEndACall) {
  for (const ResultCode code : {ResultCode::kNoCarrier, ResultCode::kError, ResultCode::kNoDialtone,
                                ResultCode::kBusy, ResultCode::kNoAnswer}) {
    EXPECT_TRUE(IsFailure(code)) << ResultWord(code);
  }
  for (const ResultCode code : {ResultCode::kOk, ResultCode::kConnect, ResultCode::kRing}) {
    EXPECT_FALSE(IsFailure(code)) << ResultWord(code);
  }
  // Two spellings, with and without the blank in DIAL TONE, share this code; turned back into a
  // word it gives just this one.
  EXPECT_EQ(ResultWord(ResultCode::kNoDialtone), "NO DIALTONE");
}

// What the modem sends, cut where the port happens to hand it over.
TEST(ModemAnswers, LinesEndAtCrOrLfWhereverTheBytesAreCut) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;  // the texts of the answers, in order
    std::string waiting;             // a last piece that completes a line
  };
  // Empty lines give no answer: the first row holds three CR LF pairs, yet two texts come out.
  const Case cases[] = {
      {"verbose with echo", {"ATZ2\r\n", "\r\nOK\r\n"}, {"ATZ2", "OK"}, ""},
      {"numeric without echo: CR alone ends a result", {"0\r7\r"}, {"0", "7"}, ""},
      {"numeric with echo", {"ATDT123;\r\n0\r"}, {"ATDT123;", "0"}, ""},
      {"a word cut in two", {"\r\nBU", "SY\r\n"}, {"BUSY"}, ""},
      {"a line not ended yet waits", {"\r\nNO CARR"}, {}, "IER\r\n"},
      {"NUL and other control bytes are noise", {std::string("\r\n\0O\x11K\r\n", 8)}, {"OK"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One reader takes all pieces of a row, because the rest of one Feed must join the next: "BU"
    // and "SY" give a single BUSY.
    ModemAnswerReader reader;
    std::vector<ModemAnswer> answers;
    for (const std::string& piece : c.pieces) reader.Feed(piece, answers);
    std::vector<std::string> texts;
    for (const ModemAnswer& a : answers) texts.push_back(a.text);
    EXPECT_EQ(texts, c.lines);
    if (!c.waiting.empty()) {
      reader.Feed(c.waiting, answers);
      // Feed appends, so the earlier answers still count. ASSERT, because back() on an empty
      // vector is undefined.
      ASSERT_EQ(answers.size(), c.lines.size() + 1);
      EXPECT_EQ(answers.back().code, ResultCode::kNoCarrier);
    }
  }
}

TEST(ModemAnswers, AFloodWithoutLineEndsStaysBounded) {
  ModemAnswerReader reader;
  std::vector<ModemAnswer> answers;
  reader.Feed(std::string(100000, 'x'), answers);
  // The CR ends the flood as one line: the 100000 bytes must not be split into several answers,
  // and what exceeds kMaxLine is dropped.
  reader.Feed("\r", answers);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].text.size(), ModemAnswerReader::kMaxLine);
  EXPECT_EQ(answers[0].kind, Kind::kOther);
}

}  // namespace
}  // namespace beepline
