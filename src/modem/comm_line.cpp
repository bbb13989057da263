#include "modem/comm_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace beepline {
namespace {

constexpr std::string_view kLineMode = ":2400,N,8,1";
constexpr std::string_view kCrLf = "\r\n";
// The semicolon keeps the modem in command mode after dialling, so that the
// code and hang-up lines can follow on the open call.
constexpr std::string_view kDialEnd = ";\r\n";

// What one read of the answers takes at most: far more than a modem says
// to a send, and a bound on the work when something floods the line.
constexpr std::size_t kAnswerBytesPerRead = 16384;

}  // namespace

// The message boxes do not say which device failed or why; a person who
// starts the program from a terminal finds that on stderr, one line per
// failed open or write.
void LineReporter::ReportLineDetail(const std::string& text) {
  std::fprintf(stderr, "beepline: %s\n", text.c_str());
}

void LineReporter::ReportPortNotOpened(const std::string&, const std::string&) {
  ReportLineProblem(LineProblem::kCannotOpen);
}

CommLine::CommLine(const AppSettings& settings, std::int16_t& hangUpWait, LineReporter& reporter,
                   comm::PortMap ports)
    : m_settings(settings),
      m_hangUpWait(hangUpWait),
      m_reporter(reporter),
      m_ports(std::move(ports)) {}

CommLine::~CommLine() { Close(); }

std::int16_t CommLine::Open() {
  // A line still open would stay open, unreachable, until the program ends.
  Close();

  const std::string device = ComName();
  const std::string_view path = m_ports.DeviceFor(device);
  const int opened = comm::OpenComm(device, m_ports);
  m_lastOpenError = opened < 0 ? opened : 0;
  m_lastHolder.reset();
  if (opened == -EBUSY) m_lastHolder = files::FlockHolder(std::string(path));
  // A Beepline sender's call ends by itself; the caller waits for it.
  if (opened == -EBUSY && m_quietWhileSenderHolds && HeldBySender()) return 0;
  if (opened < 0) {
    if (opened == -EPERM && comm::IsActiveConsole(path)) {
      m_reporter.ReportLineDetail(device + " (" + std::string(path) +
                                  ") is the active system console and is not opened; map " +
                                  device +
                                  " to the modem in the [Ports] section of BEEPLINE.INI, "
                                  "e.g. " +
                                  device + "=/dev/ttyUSB0");
    } else if (opened == -EBUSY) {
      // Who has it is what the user needs: another Beepline, a sender, a
      // terminal program.
      m_reporter.ReportLineDetail(device + " (" + std::string(path) + "): cannot open: held by " +
                                  files::DescribeHolder(m_lastHolder, "another program"));
    } else if (opened == -EDEADLK) {
      m_reporter.ReportLineDetail(device + " (" + std::string(path) +
                                  "): cannot open: held by this program itself, through a "
                                  "descriptor it could not close");
    } else {
      ReportFailure(device, path, "cannot open", opened);
    }
    m_reporter.ReportPortNotOpened(device, std::string(path));
    return 0;
  }
  m_handle.Reset(opened);
  m_answers.Clear();
  m_talks = false;
  m_openComName = device;
  m_openDevice = path;

  comm::GetCommState(m_handle.Get(), m_state);
  const bool built = comm::BuildCommState(device + std::string(kLineMode), m_state) == 0;
  m_state.id = m_handle.Get();
  const int set = built ? comm::SetCommState(m_state) : -EINVAL;
  if (set < 0) {
    ReportFailure(device, path, "cannot set the line to 2400,N,8,1", set);
    m_reporter.ReportPortNotOpened(device, std::string(path));
    m_lastOpenError = set;
    m_handle.Reset();
    return 0;
  }

  // Whatever the modem said before the reset is not an answer to it.
  std::string stale;
  comm::ReadComm(m_handle.Get(), stale, kAnswerBytesPerRead);
  if (!WriteCommand(kResetLine)) return 0;
  return 1;
}

bool CommLine::IsBeeplineSender(const files::LockHolder& holder) {
  // The kernel's command name of the program that sends pages without a
  // window, and of the queue's runner, which is the same program.
  return holder.name == "beepline-send";
}

std::vector<ModemAnswer> CommLine::ReadAnswers() {
  std::vector<ModemAnswer> answers;
  if (!m_handle.IsOpen()) return answers;
  std::string bytes;
  if (comm::ReadComm(m_handle.Get(), bytes, kAnswerBytesPerRead) <= 0) return answers;
  m_answers.Feed(bytes, answers);
  for (const ModemAnswer& answer : answers) {
    if (answer.kind == ModemAnswer::Kind::kResult) m_talks = true;
  }
  return answers;
}

void CommLine::Close() {
  if (!m_handle.IsOpen()) return;
  comm::ClearRts(m_handle.Get());  // a pseudo-terminal has no RTS; nothing to tell
  m_handle.Reset();
}

std::string CommLine::PrefixLine(const AppSettings& settings) {
  if (settings.ExtCommand.empty()) return {};
  return settings.ExtCommand + std::string(kCrLf);
}

std::string CommLine::DialLine(const AppSettings& settings, std::string_view pagerNumber,
                               std::string_view codeString, Carrier carrier) {
  const bool pulse = settings.PhoneType == 0;

  std::string body = settings.CKExtension == 1 ? settings.Extension : std::string();
  body += pagerNumber;

  if (settings.ModemSw == 1) {
    // Non-split sending: the modem waits for the centre's answer with dial
    // pauses (one comma, then one more per two seconds of the alert wait)
    // and plays the codes as part of the same dial string.
    const int alert = IsTeleMessage(carrier) ? settings.AlertTime2 : settings.AlertTime;
    std::string pause = ",";
    for (int i = 2; i <= alert; i += 2) pause += ',';
    if (pulse) pause += "DT";  // the codes are tones even on a pulse line
    body += pause;
    body += codeString;
  }

  return (pulse ? "ATDP" : "ATDT") + body + std::string(kDialEnd);
}

std::string CommLine::CodeLine(std::string_view codeString) {
  // The whole code string goes in one line, always as tones.
  return "ATDT" + std::string(codeString) + std::string(kDialEnd);
}

std::int16_t CommLine::HangUpWaitFor(const AppSettings& settings, Carrier carrier) {
  const int offTime = IsTeleMessage(carrier) ? settings.OffTime2 : settings.OffTime;
  const int wait = offTime + settings.DefaultOffTime;
  return static_cast<std::int16_t>(std::clamp<int>(wait, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

std::int16_t CommLine::SendPrefixCommand() {
  const std::string line = PrefixLine(m_settings);
  if (line.empty()) return 0;
  return WriteCommand(line) ? 0 : -1;
}

std::int16_t CommLine::Dial(std::string_view pagerNumber, std::string_view codeString,
                            Carrier carrier) {
  return WriteCommand(DialLine(m_settings, pagerNumber, codeString, carrier)) ? 0 : -1;
}

std::int16_t CommLine::SendCode(std::string_view codeString, Carrier carrier) {
  m_hangUpWait = HangUpWaitFor(m_settings, carrier);
  return WriteCommand(CodeLine(codeString)) ? 0 : -1;
}

bool CommLine::HangUp() { return WriteCommandQuietly(kHangUpLine); }

bool CommLine::WriteCommand(std::string_view line) {
  if (WriteCommandQuietly(line)) return true;
  m_reporter.ReportLineProblem(LineProblem::kLineError);
  return false;
}

bool CommLine::WriteCommandQuietly(std::string_view line) {
  const int written = comm::WriteComm(m_handle.Get(), line);
  if (written >= 0) return true;
  if (m_handle.IsOpen()) {
    ReportFailure(m_openComName, m_openDevice, "cannot write", written);
  } else {
    const std::string device = ComName();
    ReportFailure(device, m_ports.DeviceFor(device), "cannot write, the port is not open", written);
  }
  return false;
}

void CommLine::ReportFailure(const std::string& comName, std::string_view device,
                             std::string_view what, int error) {
  const std::string path = device.empty() ? std::string("no device") : std::string(device);
  m_reporter.ReportLineDetail(comName + " (" + path + "): " + std::string(what) + ": " +
                              std::strerror(-error));
}

std::string CommLine::ComName() const { return "COM" + std::to_string(m_settings.CommPort + 1); }

}  // namespace beepline
