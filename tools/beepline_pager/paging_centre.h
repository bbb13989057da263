// The paging centre behind the simulated line: takes a call, plays its
// prompt, listens for the codes and says what the pager would show.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/decoder.h"
#include "session/app_settings.h"
#include "shared/types.h"

namespace beepline::pager {

// Moments on a steady clock and the spans between them, in whole
// nanoseconds. The simulator passes the time into every call, so that tests
// can drive it without waiting; and the sums of pauses and waits are exact,
// so a moment on the end of a prompt is on it whatever the clock reads (a
// sum of seconds in floating point lands a rounding error to one side or
// the other, depending on the clock's value).
using Nanoseconds = std::chrono::nanoseconds;

// What a call to a number comes to, as the modem hears it: the centre
// answers, the line is busy, it rings and nobody answers, the modem finds no
// dial tone, or the modem refuses the dial.
enum class CallOutcome { kAnswer, kBusy, kNoAnswer, kNoDialtone, kError };

// The outcome's word in --pagers FILE and in a call record: "answer",
// "busy", "no-answer", "no-dialtone", "error".
std::string_view OutcomeText(CallOutcome outcome);

// One simulated pager of --pagers FILE: number, carrier, group or display
// mode, name, and what a call to it comes to.
struct PagerEntry {
  std::string number;
  Carrier carrier = Carrier::kNttDocomo;
  int groupOrMode = 1;  // NttPagerGroup for NTT DoCoMo, TeleDisplayMode for Tele Message
  std::string name;     // UTF-8
  CallOutcome outcome = CallOutcome::kAnswer;
};

// How the centre learns the carrier of a number: a table of pagers, then
// number prefixes, else it reads the codes both ways.
struct CarrierRules {
  std::vector<PagerEntry> pagers;
  std::vector<std::pair<std::string, Carrier>> prefixes;
};

// Reads --pagers FILE: one pager a line, NUMBER<TAB>CARRIER<TAB>GROUP-OR-MODE
// <TAB>NAME[<TAB>OUTCOME], CARRIER "ntt"/"0" or "tele"/"1", OUTCOME one of
// the words of OutcomeText ("answer" when it is empty or missing); "#" lines
// and blank lines are skipped. Returns the error of the first bad line
// ("line 3: ...") or empty.
std::string ParsePagers(std::string_view text, std::vector<PagerEntry>& pagers);

enum class Verdict {
  kDelivered,
  kCodesTooEarly,      // codes before the prompt had ended: lost
  kHungUpBeforeCodes,  // no codes reached the centre
  kUnreadable,         // the codes could not be read; see reason
  kNotConnected,       // the call failed before the centre answered; see the outcome
};

std::string_view VerdictText(Verdict verdict);

// One call as the centre saw it, or a call that never reached it.
struct CallRecord {
  std::string number;       // the number dialled, outside-line prefix removed
  std::string outsideLine;  // the prefix dialled before it, if any
  std::string carrier;    // "NTT DoCoMo", "Tele Message", with "(guessed)" when read from the codes
  std::string pagerName;  // from the pagers table, UTF-8
  std::string code;       // the DTMF digits that reached the centre after its prompt
  std::string display;    // what the pager shows, CP932
  Verdict verdict = Verdict::kHungUpBeforeCodes;
  std::string reason;                          // for kUnreadable; may quote the sender's commands
  std::vector<std::string> notes;              // oddities of the call; may quote bytes of the line
  CallOutcome outcome = CallOutcome::kAnswer;  // kNotConnected unless kAnswer
};

class PagingCentre {
 public:
  struct Timing {
    Nanoseconds ring = std::chrono::seconds(6);    // from the end of the number to the answer
    Nanoseconds prompt = std::chrono::seconds(6);  // codes before the prompt's end are lost
    Nanoseconds busy = std::chrono::seconds(2);    // from the end of the number to the busy tone
  };

  // What the modem hears once it has dialled a number: the outcome, and how
  // long after the number's last digit it knows it (the busy tone after the
  // busy time; no answer once it has rung for the ring time; at once for
  // the rest).
  struct Progress {
    CallOutcome outcome = CallOutcome::kAnswer;
    Nanoseconds after{};
  };
  Progress CallProgress(std::string_view number) const;

  PagingCentre(Timing timing, CarrierRules rules, AppSettings settings)
      : m_timing(timing), m_rules(std::move(rules)), m_settings(std::move(settings)) {}

  // A call to number, dialled at time at (its last digit). A number whose
  // outcome is not kAnswer opens a call that the centre never answers: it
  // hears no tones, and its hang-up makes a record of kNotConnected.
  void Call(std::string number, std::string outsideLine, Nanoseconds at);
  // A DTMF digit on the open call, at the moment it is played.
  void Tone(char digit, Nanoseconds at);
  // A note about the open call, or about the line when there is none.
  void Note(std::string note);
  // The caller hangs up at time at; the call's record is made.
  void HangUp(Nanoseconds at);

  // Receives every record as it is made, and every note outside a call.
  std::function<void(const CallRecord&)> onRecord;
  std::function<void(const std::string&)> onNote;

  // The latest records, at most kKeptRecords.
  const std::deque<CallRecord>& Records() const { return m_records; }
  static constexpr std::size_t kKeptRecords = 100;
  // More tones than this on one call are dropped: no pager takes more.
  static constexpr std::size_t kMaxTones = 256;

 private:
  struct OpenCall {
    CallRecord record;
    Nanoseconds dialledAt{};
    std::string early;  // digits before the end of the prompt
    bool tooManyTones = false;
  };

  void Finish(OpenCall& call, Nanoseconds at);
  void Read(CallRecord& record) const;

  Timing m_timing;
  CarrierRules m_rules;
  AppSettings m_settings;
  std::optional<OpenCall> m_call;
  std::deque<CallRecord> m_records;
};

}  // namespace beepline::pager
