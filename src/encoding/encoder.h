// The pager code encoder: message text to the carrier's DTMF code string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "session/app_settings.h"
#include "shared/dialer.h"
#include "shared/send_context.h"
#include "shared/types.h"

namespace beepline {

struct FixedMessageRow;

// Where the encoder reports a message that is longer than its carrier
// allows: a message box in the program, a line on standard error in the
// tools. The encoder knows no window, as it knows the line only as a Dialer.
class OverLimitReporter {
 public:
  virtual ~OverLimitReporter() = default;
  // message is the CP932 text "文字数がオーバーしています。".
  virtual void ReportOverLimit(std::string_view message) = 0;
};

// The most characters a pager shows, as the encoder counts them.
inline constexpr int kNttCountLimit = 24;
inline constexpr int kTeleCountLimit = 30;

// Whether the Tele Message regional phrases are the user's own (Sentence0..9):
// region other with ExpansionSetting set.
bool UsesOwnPhrases(const AppSettings& settings);

// Turns the text of one message into the code string of one carrier: the
// digits, "*" and "#" that the modem plays once the paging centre answers.
// At every position it first looks for a fixed message of the catalogue and
// sends its code; every other byte goes out as a two-digit free-word code or,
// in numeric mode, as a digit or a short "*" command. It then counts the code
// against the carrier's limit.
//
// It works on the settings and the current send that the application object
// holds: it reads the pager service settings, NttGroup, TeleMode and the
// stored Numeric flag, and writes only CodeString (replaced by every call)
// and RejectedChar (set when a byte has no code, left alone otherwise). It
// keeps nothing between calls but where the last rejected byte was, tells
// reporter of a message over the limit and knows the serial line only as a
// Dialer.
class PagerEncoder {
 public:
  PagerEncoder(const AppSettings& settings, SendContext& send, OverLimitReporter& reporter)
      : m_settings(settings), m_send(send), m_reporter(reporter) {}

  // Builds the complete code string (start and end commands included),
  // checks its count and dials pagerNumber with it through dialer as its
  // last step. 0 = built and dialled; -1 = a byte without code, a count over
  // the limit (reported) or a failed dial.
  std::int16_t BuildAndDial(std::string_view pagerNumber, std::string_view messageText,
                            Carrier carrier, std::int16_t numeric, Dialer& dialer);

  // Builds the code body (no NTT DoCoMo start "*", no end command) and
  // returns its count (0 or more), or -1 as BuildAndDial without the dial.
  std::int16_t EncodeForCount(std::string_view messageText, Carrier carrier, std::int16_t numeric);

  // The count of a code string: its length without "#" and "*", or, under
  // the Kansai rule (TeleMsgNo 2 and the stored Numeric flag 1, for either
  // carrier), its length without "#" and with each "**" pair counted once.
  // Over the carrier's limit it reports "文字数がオーバーしています。" and
  // returns -1.
  std::int16_t CountCodeDigits(std::string_view codeString, Carrier carrier) const;

  // Where in the text the last call found a byte without a code (the byte
  // that went to RejectedChar), as a byte offset; for a caller that names
  // the character to the user.
  std::size_t RejectedAt() const { return m_rejectedAt; }

 private:
  enum class Frame { kBody, kFull };

  // The main loop shared by both operations: CodeString := the code of text.
  std::int16_t Encode(std::string_view text, Carrier carrier, std::int16_t numeric, Frame frame);
  // The fixed message (or regional phrase) that begins rest: the bytes of
  // text it stands for (0 for none) and its code, which goes out after its
  // command.
  struct FixedMatch {
    std::size_t length = 0;
    std::string_view command;
    std::string_view code;
  };
  FixedMatch MatchFixedMessage(std::string_view rest, Carrier carrier) const;
  FixedMatch MatchNttFixedMessage(std::string_view rest) const;
  FixedMatch MatchTeleFixedMessage(std::string_view rest) const;
  FixedMatch MatchTeleRegionPhrase(std::string_view rest) const;
  // The numeric-mode code of one byte, if it has one.
  std::optional<std::string_view> NumericCodeOf(char c, Carrier carrier) const;
  // CountCodeDigits of a code string that holds hashes "#" and stars "*".
  std::int16_t CountOf(std::string_view codeString, std::size_t hashes, std::size_t stars,
                       Carrier carrier) const;
  // RejectedChar := c, found at byte offset at; -1.
  std::int16_t Reject(char c, std::size_t at);

  const AppSettings& m_settings;
  SendContext& m_send;
  OverLimitReporter& m_reporter;
  std::size_t m_rejectedAt = 0;
  // While a Tele Message text is encoded: the row ranges [first, end) of
  // TeleFixedTable and TeleUserTable that its display mode searches, and the
  // region's built-in phrases and how many of them are searched.
  std::pair<std::size_t, std::size_t> m_teleFixedRows{};
  std::pair<std::size_t, std::size_t> m_teleUserRows{};
  const FixedMessageRow* m_teleRegionRows = nullptr;
  std::size_t m_teleRegionEntries = 0;
};

}  // namespace beepline
