/*
 * Spends the fuzz bytes on settings, a send and a text, then puts the encoder through two runs:
 * EncodeForCount for the body alone, and BuildAndDial for the full string. TallyOf recounts each
 * code string without the encoder's help, and Over applies the carrier's limit to that recount.
 * Both runs write to the same SendContext and report to the same CountingReporter, so the results
 * of the first are copied out before the second starts. The first broken rule ends the check with
 * its description.
 */
#include "encoder_invariants.h"

#include "byte_reader.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "encoding/encoder.h"
#include "session/app_settings.h"
#include "shared/dialer.h"
#include "shared/send_context.h"

namespace beepline::fuzz {
namespace {

// Counts the over-limit reports of the encoder.
class CountingReporter : public OverLimitReporter {
 public:
  void ReportOverLimit(std::string_view) override { ++m_count; }
  long MessageCount() const { return m_count; }

 private:
  // Not reset between runs: the reports of one run are the difference between two readings.
  long m_count = 0;
};

// Takes the place of the modem and keeps each call, so the check can tell a refused message (no
// call) from a failed dial (one call), though both give -1.
class RecordingDialer : public Dialer {
 public:
  explicit RecordingDialer(bool fail) : m_fail(fail) {}
  std::int16_t Dial(std::string_view pagerNumber, std::string_view codeString,
                    Carrier carrier) override {
    // The views are copied into strings, so the record stays valid after the encoder's own strings
    // change.
    calls.push_back({std::string(pagerNumber), std::string(codeString), carrier});
    return m_fail ? -1 : 0;
  }
  struct Call {
    std::string pagerNumber;
    std::string codeString;
    Carrier carrier;
  };
  std::vector<Call> calls;

 private:
  bool m_fail;
};

// An empty string passes, so an empty command setting counts as DTMF.
bool IsDtmf(std::string_view s) {
  return std::ranges::all_of(s,
                             [](char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; });
}

// The count as the carriers define it, worked out independently.
struct Tally {
  long plain;  // L - H - S
  long count;  // the count under the rule in force
};

// Pairs do not overlap. "1***#" has length 5, one hash, three stars and one pair: plain is 5 - 1 -
// 3 = 1, and the count under the Kansai rule is 5 - 1 - 1 = 3.
Tally TallyOf(std::string_view s, bool kansaiRule) {
  const long length = static_cast<long>(s.size());
  const long hashes = std::ranges::count(s, '#');
  const long stars = std::ranges::count(s, '*');
  long pairs = 0;
  // Adding to i rather than subtracting from size() keeps the unsigned comparison right for an
  // empty string.
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '*' && s[i + 1] == '*') {
      ++pairs;
      ++i;
    }
  }
  return {length - hashes - stars, kansaiRule ? length - hashes - pairs : length - hashes - stars};
}

// A string exactly at the limit passes. DoCoMo is judged by plain even when the Kansai rule shapes
// the count.
bool Over(const Tally& t, Carrier carrier) {
  return carrier == Carrier::kNttDocomo ? t.plain > kNttCountLimit : t.count > kTeleCountLimit;
}

}  // namespace

std::string CheckEncoderInvariants(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  // One byte carries eight switches: 0x25 gives Tele Message, numeric 0, NttFirstSet 1 and
  // DTMF-only commands. The reads below depend on their order; moving one changes what a saved
  // input means.
  const std::uint8_t flags = in.Byte();
  const Carrier carrier = (flags & 0x01) ? Carrier::kTeleMessage : Carrier::kNttDocomo;
  const auto numeric = static_cast<std::int16_t>((flags >> 1) & 1);
  const bool dtmfCommands = flags & 0x20;
  const bool rawLengths = flags & 0x40;
  const bool dialFails = flags & 0x80;

  AppSettings settings;
  settings.NttFirstSet = static_cast<std::int16_t>((flags >> 2) & 1);
  settings.TeleMsgMsgQuestion = static_cast<std::int16_t>((flags >> 3) & 1);
  settings.ExpansionSetting = static_cast<std::int16_t>((flags >> 4) & 1);
  SendContext send;
  send.NttGroup = static_cast<NttPagerGroup>(in.Byte() % 8);          // 0 to 7: outside 1-5 too
  send.TeleMode = static_cast<TeleDisplayMode>(in.Byte() % 4);        // 0 to 3
  settings.TeleMsgNo = static_cast<std::int16_t>(in.Byte() % 6 - 1);  // -1 to 4
  // Remainders 10 and 11 both give ten phrases, so a full list comes up more often than any other
  // size.
  const int phrases = std::min(in.Byte() % 12, 10);
  settings.TeleMsgFreeWord = in.String(dtmfCommands);
  settings.TeleMsgTeikei = in.String(dtmfCommands);
  settings.TeleMsgMsgEnd = in.String(dtmfCommands);
  settings.TeleMsgFreeEnd = in.String(dtmfCommands);
  for (int k = 0; k < phrases; ++k) {
    settings.Sentence.push_back(in.String(false));
    // A raw length is a signed byte, so it can contradict its phrase or be negative: 0xFF gives
    // -1.
    const auto length = rawLengths ? static_cast<std::int16_t>(static_cast<std::int8_t>(in.Byte()))
                                   : static_cast<std::int16_t>(settings.Sentence.back().size());
    settings.SentenceLength.push_back(length);
  }
  const std::string text(in.Rest());

  send.MessageText = text;
  send.Carrier = carrier;
  send.Numeric = numeric;
  send.PagerNumber = "0312345678";
  CountingReporter reports;
  PagerEncoder encoder(settings, send, reports);
  const bool ntt = carrier == Carrier::kNttDocomo;
  // The carrier plays no part here, so a DoCoMo count is also expected to follow the pair rule
  // under these settings.
  const bool kansaiRule = settings.TeleMsgNo == 2 && numeric == 1;
  // Looks at the strings themselves, not at the dtmfCommands flag, since freely chosen bytes may
  // happen to be DTMF too.
  const bool dtmfOnly =
      ntt || (IsDtmf(settings.TeleMsgFreeWord) && IsDtmf(settings.TeleMsgTeikei) &&
              IsDtmf(settings.TeleMsgMsgEnd) && IsDtmf(settings.TeleMsgFreeEnd));

  // The body, as the counter sees it.
  const std::int16_t count = encoder.EncodeForCount(text, carrier, numeric);
  // Copied now because BuildAndDial replaces CodeString.
  const std::string body = send.CodeString;
  const std::string rejected = send.RejectedChar;
  const long bodyMessages = reports.MessageCount();
  const Tally bodyTally = TallyOf(body, kansaiRule);
  if (dtmfOnly && !IsDtmf(body)) return "body holds more than digits, '*' and '#': " + body;
  // Tested before the count, because a rejected byte and an over-long body both return -1 and only
  // RejectedChar tells them apart.
  if (!rejected.empty()) {
    if (count != -1) return "a rejected byte but a count";
    if (rejected.size() != 1 || text.find(rejected[0]) == std::string::npos) {
      return "the rejected byte is not in the text";
    }
    if (bodyMessages != 0) return "a message box for a rejected byte";
  } else if (count < 0) {
    if (count != -1) return "a failure other than -1";
    if (bodyMessages != 1) return "an over-long body without exactly one message box";
    if (!Over(bodyTally, carrier)) return "a body within the limit was refused: " + body;
  } else {
    if (bodyMessages != 0) return "a message box for a body within the limit";
    if (Over(bodyTally, carrier)) return "a body over the limit passed: " + body;
    if (count != bodyTally.count) return "the count is not the tally of the body: " + body;
  }

  // The full string, as the send sequence dials it.
  send.RejectedChar.clear();
  RecordingDialer dialer(dialFails);
  const std::int16_t result =
      encoder.BuildAndDial(send.PagerNumber, text, carrier, numeric, dialer);
  const std::string full = send.CodeString;
  const long fullMessages = reports.MessageCount() - bodyMessages;
  // With NttFirstSet 0, a DoCoMo body "12" becomes "*12##", whose plain tally is still 2.
  const std::string start = ntt && settings.NttFirstSet == 0 ? "*" : "";
  const std::string end = ntt ? "##" : settings.TeleMsgMsgEnd;
  if (dtmfOnly && !IsDtmf(full)) return "full string holds more than digits, '*' and '#': " + full;
  // RejectedChar was cleared before the second run, so a byte found here comes from that run and
  // not from the first.
  if (send.RejectedChar != rejected) return "the two operations reject different bytes";
  if (!rejected.empty()) {
    if (result != -1 || !dialer.calls.empty()) return "a rejected message was dialled";
    // After a rejected byte the end command is absent.
    if (full != start + body) return "the rejected full string is not start + body";
    if (fullMessages != 0) return "a message box for a rejected byte";
    return {};
  }
  if (full != start + body + end) return "the full string is not start + body + end: " + full;
  // Tallied afresh, not added up from parts: an end command can push a Tele Message body over the
  // limit, and joining can form a new pair. Under the Kansai rule "1*" counts 2 and "*" counts 1,
  // but "1**" counts 2, not 3.
  if (Over(TallyOf(full, kansaiRule), carrier)) {
    if (result != -1 || !dialer.calls.empty()) return "an over-long full string was dialled";
    if (fullMessages != 1) return "an over-long full string without exactly one message box";
    return {};
  }
  if (fullMessages != 0) return "a message box for a full string within the limit";
  if (dialer.calls.size() != 1) return "a full string within the limit was not dialled once";
  const RecordingDialer::Call& call = dialer.calls[0];
  if (call.codeString != full || call.pagerNumber != send.PagerNumber || call.carrier != carrier) {
    return "the dial did not get the pager number, the full string and the carrier";
  }
  // A failed dial must also return -1, but unlike a refusal it leaves one recorded call.
  if (result != (dialFails ? -1 : 0)) return "the dial's result was not passed on";
  return {};
}

}  // namespace beepline::fuzz
