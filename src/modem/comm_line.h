// The serial line to the modem and the AT command lines written on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modem/modem_answers.h"
#include "platform/comm/comm_driver.h"
#include "platform/files/lock_holder.h"
#include "session/app_settings.h"
#include "shared/dialer.h"
#include "shared/types.h"

namespace beepline {

// What the line tells the user, for the floor that shows windows: the port
// could not be opened or set up, or a command line could not be written.
enum class LineProblem { kCannotOpen, kLineError };

class LineReporter {
 public:
  virtual ~LineReporter() = default;
  virtual void ReportLineProblem(LineProblem problem) = 0;
  // The port comName, with device behind it, could not be opened or set
  // up. By default the problem kCannotOpen; a reporter that can name the
  // device does so.
  virtual void ReportPortNotOpened(const std::string& comName, const std::string& device);
  // One line for a person who reads standard error: the COM port, its
  // device and the system's reason of a failed open or write. By default it
  // goes to stderr after "beepline: ".
  virtual void ReportLineDetail(const std::string& text);
};

// The program's one connection to the outside world: the COM port with a
// Hayes modem behind it. It opens the port at 2400 bit/s 8N1, resets the
// modem once, and writes the command lines of a send: the user's prefix
// command, the dial command, the code command and the hang-up.
//
// What the modem sends back waits in the port until ReadAnswers collects
// it, which never waits for anything: no write and no timer is ever held up
// by the modem. The send sequence decides what the answers mean.
//
// Every operation reads the settings at the moment it runs, so a changed
// setting counts from the next command on (the port excepted: that needs a
// Close and an Open). Each command line goes out in one write; a write that
// fails reports the line error and the operation returns its failure value.
// Every failed open or write also gives the reporter one line for stderr
// that names the COM port, its device and the system's reason (for a port
// that another program holds: which program).
// Not thread-safe: everything runs on the user-interface thread.
class CommLine : public Dialer {
 public:
  // settings and hangUpWait belong to the Session, reporter to the floor
  // that shows the line's problems; all outlive the line. ports says which
  // device each COM name is.
  CommLine(const AppSettings& settings, std::int16_t& hangUpWait, LineReporter& reporter,
           comm::PortMap ports = comm::PortMap());
  ~CommLine() override;
  CommLine(const CommLine&) = delete;
  CommLine& operator=(const CommLine&) = delete;

  // The device of the port that CommPort names now ("/dev/ttyUSB0").
  std::string_view Device() const { return m_ports.DeviceFor(ComName()); }
  // The [Ports] mapping for the next Open.
  void SetPortMap(comm::PortMap ports) { m_ports = std::move(ports); }
  const comm::PortMap& Ports() const { return m_ports; }

  // Opens COM(CommPort + 1), sets the line and resets the modem. 1 when the
  // line is open and the reset went out, 0 on failure (after the report).
  std::int16_t Open();
  // Drops RTS and closes the port; a line that is not open is left alone.
  void Close();
  bool IsOpen() const { return m_handle.IsOpen(); }
  // The reason of the last Open that failed (a negative errno value, -EBUSY
  // for a port that another program holds), 0 after one that worked.
  int LastOpenError() const { return m_lastOpenError; }
  // Who held the port when the last Open failed because another program
  // holds it (-EBUSY), as far as the kernel says; nullopt otherwise.
  const std::optional<files::LockHolder>& LastHolder() const { return m_lastHolder; }
  // Whether that was a Beepline sender: beepline-send, alone or as the
  // queue's runner. Its call ends, and the port is free again.
  bool HeldBySender() const { return m_lastHolder && IsBeeplineSender(*m_lastHolder); }
  static bool IsBeeplineSender(const files::LockHolder& holder);
  // Whether Open says nothing when a Beepline sender holds the port: for
  // the window, which waits its turn then instead of failing.
  void SetQuietWhileSenderHolds(bool quiet) { m_quietWhileSenderHolds = quiet; }
  // The port's descriptor while it is open (-1 otherwise), for a caller that
  // waits in poll() for the modem's answers.
  int PollHandle() const { return m_handle.Get(); }

  // The lines the modem has sent since the last call, as far as they have
  // ended, read without waiting. Nothing when the line is not open or the
  // port fails.
  std::vector<ModemAnswer> ReadAnswers();
  // True once a result code has come since the reset of the last Open: a
  // modem that answers. One that answers nothing, or only echoes, is sent to
  // on the timers alone.
  bool Talks() const { return m_talks; }

  // The command lines as they are written, CR LF included.
  static std::string PrefixLine(const AppSettings& settings);
  static std::string DialLine(const AppSettings& settings, std::string_view pagerNumber,
                              std::string_view codeString, Carrier carrier);
  static std::string CodeLine(std::string_view codeString);
  // The Hayes reset to the stored profile 2, and the hang-up.
  static constexpr std::string_view kResetLine = "ATZ2\r\n";
  static constexpr std::string_view kHangUpLine = "ATH0\r\n";
  // The wait after the code command that SendCode sets: the carrier's off
  // time and DefaultOffTime, in seconds.
  static std::int16_t HangUpWaitFor(const AppSettings& settings, Carrier carrier);

  // Writes ExtCommand and CR LF; nothing when it is empty. 0 or -1.
  std::int16_t SendPrefixCommand();
  // Writes the dial command for pagerNumber; with non-split sending the pause
  // and codeString follow in the same line. 0 or -1.
  std::int16_t Dial(std::string_view pagerNumber, std::string_view codeString,
                    Carrier carrier) override;
  // Sets the hang-up wait for carrier, then writes the code command. 0 or -1;
  // the wait is set in both cases.
  std::int16_t SendCode(std::string_view codeString, Carrier carrier);
  // Writes the hang-up command. A failure shows nothing; the result says
  // whether it went out (a line that failed after the codes may have let
  // them through, and the send must not count as finished then).
  bool HangUp();

 private:
  // Writes one command line; false (after reporting the line error) when it
  // failed.
  bool WriteCommand(std::string_view line);
  bool WriteCommandQuietly(std::string_view line);
  // "COM1".."COM4" of the CommPort setting.
  std::string ComName() const;
  void ReportFailure(const std::string& comName, std::string_view device, std::string_view what,
                     int error);

  const AppSettings& m_settings;
  std::int16_t& m_hangUpWait;
  LineReporter& m_reporter;
  comm::PortMap m_ports;
  comm::CommHandle m_handle;
  // The port the open line belongs to, for the stderr lines of its writes.
  std::string m_openComName;
  std::string m_openDevice;
  comm::LineState m_state;
  int m_lastOpenError = 0;
  std::optional<files::LockHolder> m_lastHolder;
  bool m_quietWhileSenderHolds = false;
  ModemAnswerReader m_answers;
  bool m_talks = false;
};

}  // namespace beepline
