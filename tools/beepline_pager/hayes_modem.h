// A Hayes modem as seen from its serial port: command lines in, echo and
// result codes out, a voice call to the paging centre on the other side.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/beepline_pager/paging_centre.h"

namespace beepline::pager {

// Reads the bytes of the line as a Hayes modem in command mode does: a line
// that starts with "AT" (or "at") and ends with CR is a command line; LF and
// NUL are ignored, backspace edits, bytes outside a command line are
// dropped. It echoes what it reads (E1, the default) and answers "OK",
// "ERROR" or "NO CARRIER" in words (V1) unless told otherwise. A dial with
// ";" stays in command mode on the open call, so the next dial plays its
// digits as tones to the centre; "H" hangs up.
//
// A dial to a number that the centre does not answer fails as on a modem
// with call progress detection (X4): "NO DIALTONE" or "ERROR" at once,
// "BUSY" or "NO ANSWER" once the number is dialled and the centre's busy or
// ring time has passed; the rest of the dial string is not played and no
// call is up. The code dials that follow, up to the next hang-up, reset or
// dial of a number, find the failed call's line as it was: "NO CARRIER"
// after "BUSY" and "NO ANSWER" (the call is down), "NO DIALTONE" and
// "ERROR" again after those; they reach no centre.
//
// Silent, it reads and acts the same but sends nothing back at all: no
// echo, no result codes, no register values, as a modem that does not talk
// to its port (or a line whose receive wire is cut).
//
// It never blocks and never grows: answers go into a queue of kAnswerQueue
// bytes that the owner drains to the port, and what does not fit is
// dropped (Beepline never reads the answers); a command line keeps at most
// kMaxLine bytes. Times come in with every call.
class HayesModem {
 public:
  struct Timing {
    Nanoseconds reset = std::chrono::milliseconds(200);  // ATZ: no answer until it is done
    std::optional<Nanoseconds> comma;                    // a dial pause ","; else S8 seconds
  };

  enum class Answers { kTalks, kSilent };

  HayesModem(Timing timing, PagingCentre& centre, Answers answers = Answers::kTalks)
      : m_timing(timing), m_centre(centre), m_answers(answers) {
    Reset();
  }

  // Bytes from the serial port.
  void Receive(std::string_view bytes, Nanoseconds now);
  // Runs what is due at now: the end of a reset, the digits of a dial.
  void Tick(Nanoseconds now);
  // When Tick has something to do next, if anything.
  std::optional<Nanoseconds> NextDeadline() const;

  // The answers waiting for the port; the owner erases what it has written.
  std::string& Output() { return m_out; }
  std::size_t DroppedAnswerBytes() const { return m_dropped; }

  static constexpr std::size_t kAnswerQueue = 4096;
  static constexpr std::size_t kMaxLine = 255;

 private:
  enum class State {
    kCommand,    // reading command lines
    kResetting,  // ATZ in progress: input dropped, no answer yet
    kDialling,   // playing a dial string; any byte aborts it
  };

  // One step of a dial being played, at its moment.
  struct DialStep {
    enum class Kind { kPlaceCall, kTone, kDone, kNoCarrier, kCallFailed } kind;
    Nanoseconds at{};
    char digit = 0;  // kTone
  };

  // A digit of a dial string, at the moment it is played; a pause after a
  // digit starts the next group.
  struct DialDigit {
    char c;
    Nanoseconds at;
    int group;
  };

  // A dial string as read: its digits, the moment its last pause ends, and
  // whether a ';' keeps the modem in command mode on the call.
  struct DialString {
    std::vector<DialDigit> digits;
    Nanoseconds end{};
    bool semicolon = false;
  };

  // Whether a command line or a dial goes on after a step: not once the
  // step has answered it, refused it, or started what answers it later.
  enum class Then { kGoOn, kStop };

  void Reset();
  void Send(std::string_view bytes);
  void Result(std::string_view words, int number);
  // The result code of a failed call.
  void FailedResult(CallOutcome outcome);
  void Line(std::string_view line, Nanoseconds now);
  // Runs the commands after "AT" and answers, unless a reset or a dial
  // answers later.
  void Commands(std::string_view commands, Nanoseconds now);
  // Notes why the command line is refused and answers "ERROR": the rest
  // of the line is not read.
  Then Refuse(std::string_view commands, std::string_view why);
  // "Sn?" sends register n, "Sn=v" sets it; i is just after the "S".
  Then RegisterCommand(std::string_view commands, std::size_t& i);
  // "&X", "\X" or "%X" with an optional number; of them only "&F" acts:
  // the settings as after a reset.
  Then ExtendedCommand(char prefix, std::string_view commands, std::size_t& i);
  // A letter with an optional number (E, H, Q, V, Z and the rest); i is
  // just after the letter.
  Then BasicCommand(char command, std::string_view commands, std::size_t& i, Nanoseconds now);
  // Plans the dial and answers what is due at once; false for a dial
  // string the modem refuses.
  bool Dial(std::string_view dial, Nanoseconds now);
  // The digits of the dial string at their moments from now, or nothing
  // for a dial string the modem refuses; notes what it leaves out.
  std::optional<DialString> ReadDialString(std::string_view dial, Nanoseconds now);
  // A new call's outside-line prefix and number from the digits; returns
  // the index of the first digit after the number.
  std::size_t TakeNumber(const std::vector<DialDigit>& digits);
  // Plans the call to the number that ends before digits[first]: a code
  // dial after a failed call finds no call, and a number the centre does
  // not answer fails.
  Then StartCall(const std::vector<DialDigit>& digits, std::size_t first, Nanoseconds now);
  // Plans the call to the number at the moment of its last digit, at, by
  // what the centre makes of it.
  Then DialNumber(Nanoseconds at, Nanoseconds now);
  // Plans the tones from digits[first] on, and what ends the dial.
  void PlanTones(const DialString& dial, std::size_t first);
  void Step(const DialStep& step);
  void EndCall(Nanoseconds now);
  void Note(std::string note) { m_centre.Note(std::move(note)); }

  Timing m_timing;
  PagingCentre& m_centre;
  Answers m_answers;
  State m_state = State::kCommand;
  Nanoseconds m_busyUntil{};
  std::string m_out;
  std::size_t m_dropped = 0;
  std::string m_line;           // the command line so far, after "AT"
  std::size_t m_lineBytes = 0;  // all bytes of the line, also those not kept
  bool m_inLine = false;        // an "A" or "AT" has started a command line
  char m_lastByte = 0;          // for spotting "AT" and "at"
  std::size_t m_nuls = 0;       // NUL bytes since the last note
  std::size_t m_droppedInput = 0;
  bool m_offHook = false;       // a call is open
  std::deque<DialStep> m_dial;  // the rest of the dial being played
  std::string m_dialNumber, m_dialOutside;
  int m_codeDials = 0;                               // dials played as tones on the open call
  CallOutcome m_dialOutcome = CallOutcome::kAnswer;  // of the dial being played
  // The last call failed so: its code dials find no call.
  std::optional<CallOutcome> m_failedCall;
  std::size_t m_strayBytes = 0;  // bytes outside a command line, since the last note
  // The modem's settings.
  bool m_echo = true, m_verbose = true, m_quiet = false;
  bool m_pulse = false;
  std::array<int, 100> m_s{};
};

}  // namespace beepline::pager
