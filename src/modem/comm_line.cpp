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
// Hayes reset to the stored profile 2.
constexpr std::string_view kResetCommand = "ATZ2\r\n";
constexpr std::string_view kHangUpCommand = "ATH0\r\n";
// The semicolon keeps the modem in command mode after dialling, so that the
// code and hang-up lines can follow on the open call.
constexpr std::string_view kDialEnd = ";\r\n";

// The message boxes do not say which device failed or why; a person who
// starts the program from a terminal finds that on stderr, one line per
// failed open or write.
void ReportFailure(const std::string& comName, std::string_view device, std::string_view what,
                   int error) {
  const std::string path = device.empty() ? std::string("no device") : std::string(device);
  std::fprintf(stderr, "beepline: %s (%s): %.*s: %s\n", comName.c_str(), path.c_str(),
               static_cast<int>(what.size()), what.data(), std::strerror(-error));
}

void ReportConsole(const std::string& comName, std::string_view device) {
  std::fprintf(stderr,
               "beepline: %s (%.*s) is the active system console and is not opened; map %s to "
               "the modem in the [Ports] section of BEEPLINE.INI, e.g. %s=/dev/ttyUSB0\n",
               comName.c_str(), static_cast<int>(device.size()), device.data(), comName.c_str(),
               comName.c_str());
}

}  // namespace

CommLine::CommLine(const AppSettings& settings, std::int16_t& hangUpWait, LineReporter& reporter,
                   comm::PortMap ports)
    : settings_(settings), hangUpWait_(hangUpWait), reporter_(reporter), ports_(std::move(ports)) {}

CommLine::~CommLine() { Close(); }

std::int16_t CommLine::Open() {
  // A line still open would stay open, unreachable, until the program ends.
  Close();

  const std::string device = ComName();
  const std::string_view path = ports_.DeviceFor(device);
  const int opened = comm::OpenComm(device, ports_);
  if (opened < 0) {
    if (opened == -EPERM && comm::IsActiveConsole(path)) {
      ReportConsole(device, path);
    } else {
      ReportFailure(device, path, "cannot open", opened);
    }
    reporter_.ReportLineProblem(LineProblem::kCannotOpen);
    return 0;
  }
  handle_.Reset(opened);
  openComName_ = device;
  openDevice_ = path;

  comm::GetCommState(handle_.Get(), state_);
  const bool built = comm::BuildCommState(device + std::string(kLineMode), state_) == 0;
  state_.id = handle_.Get();
  const int set = built ? comm::SetCommState(state_) : -EINVAL;
  if (set < 0) {
    ReportFailure(device, path, "cannot set the line to 2400,N,8,1", set);
    reporter_.ReportLineProblem(LineProblem::kCannotOpen);
    handle_.Reset();
    return 0;
  }

  if (!WriteCommand(kResetCommand)) return 0;
  return 1;
}

void CommLine::Close() {
  if (!handle_.IsOpen()) return;
  comm::ClearRts(handle_.Get());  // a pseudo-terminal has no RTS; nothing to tell
  handle_.Reset();
}

std::int16_t CommLine::SendPrefixCommand() {
  if (settings_.ExtCommand.empty()) return 0;
  return WriteCommand(settings_.ExtCommand + std::string(kCrLf)) ? 0 : -1;
}

std::int16_t CommLine::Dial(std::string_view pagerNumber, std::string_view codeString,
                            Carrier carrier) {
  const bool pulse = settings_.PhoneType == 0;

  std::string body = settings_.CKExtension == 1 ? settings_.Extension : std::string();
  body += pagerNumber;

  if (settings_.ModemSw == 1) {
    // Non-split sending: the modem waits for the centre's answer with dial
    // pauses (one comma, then one more per two seconds of the alert wait)
    // and plays the codes as part of the same dial string.
    const int alert = IsTeleMessage(carrier) ? settings_.AlertTime2 : settings_.AlertTime;
    std::string pause = ",";
    for (int i = 2; i <= alert; i += 2) pause += ',';
    if (pulse) pause += "DT";  // the codes are tones even on a pulse line
    body += pause;
    body += codeString;
  }

  const std::string command = (pulse ? "ATDP" : "ATDT") + body + std::string(kDialEnd);
  return WriteCommand(command) ? 0 : -1;
}

std::int16_t CommLine::SendCode(std::string_view codeString, Carrier carrier) {
  // The whole code string goes in one line, always as tones.
  const std::string command = "ATDT" + std::string(codeString) + std::string(kDialEnd);

  const int offTime = IsTeleMessage(carrier) ? settings_.OffTime2 : settings_.OffTime;
  const int wait = offTime + settings_.DefaultOffTime;
  hangUpWait_ = static_cast<std::int16_t>(std::clamp<int>(
      wait, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));

  return WriteCommand(command) ? 0 : -1;
}

void CommLine::HangUp() { WriteCommandQuietly(kHangUpCommand); }

bool CommLine::WriteCommand(std::string_view line) {
  if (WriteCommandQuietly(line)) return true;
  reporter_.ReportLineProblem(LineProblem::kLineError);
  return false;
}

bool CommLine::WriteCommandQuietly(std::string_view line) {
  const int written = comm::WriteComm(handle_.Get(), line);
  if (written >= 0) return true;
  if (handle_.IsOpen()) {
    ReportFailure(openComName_, openDevice_, "cannot write", written);
  } else {
    const std::string device = ComName();
    ReportFailure(device, ports_.DeviceFor(device), "cannot write, the port is not open", written);
  }
  return false;
}

std::string CommLine::ComName() const { return "COM" + std::to_string(settings_.CommPort + 1); }

}  // namespace beepline
