#include "platform/comm/comm_driver.h"

#include "shared/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/files.h"
#include "platform/files/lock_holder.h"

namespace beepline::comm {
namespace {

char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The fields of a mode string and what each value means for termios.
struct Speed {
  int key;  // bit/s
  speed_t code;
};
struct Choice {
  int key;  // parity letter, data bits or stop bits
  tcflag_t flags;
};
// clang-format off
constexpr Speed kSpeeds[] = {
    {110, B110},     {300, B300},     {600, B600},     {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200},
};
constexpr Choice kParities[] = {
    {'N', 0},                         // none
    {'E', PARENB},                    // even
    {'O', PARENB | PARODD},           // odd
    {'M', PARENB | PARODD | CMSPAR},  // mark
    {'S', PARENB | CMSPAR},           // space
};
constexpr Choice kDataBits[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};
constexpr Choice kStopBits[] = {{1, 0}, {2, CSTOPB}};
// clang-format on

template <typename Row, std::size_t N>
const Row* Find(const Row (&rows)[N], int key) {
  for (const Row& row : rows) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// The parts of the control flags that a mode string decides.
constexpr tcflag_t kModeFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

std::string& ConsoleListPath() {
  static std::string path = kConsoleListPath;
  return path;
}

// The device as the kernel names it: symbolic links followed, so that a
// link to the console is the console.
std::string CanonicalDevice(std::string_view device) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(std::string(device), ec);
  return ec ? std::string(device) : canonical.string();
}

}  // namespace

void SetConsoleListPath(std::string path) { ConsoleListPath() = std::move(path); }

bool IsActiveConsole(std::string_view device) {
  const std::string canonical = CanonicalDevice(device);
  if (canonical == "/dev/console") return true;
  const std::optional<std::string> list = files::ReadWholeFile(ConsoleListPath());
  if (!list) return false;
  std::string_view names = *list;
  while (!names.empty()) {
    const std::size_t start = names.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) break;
    names.remove_prefix(start);
    const std::size_t end = std::min(names.find_first_of(" \t\r\n"), names.size());
    if (canonical == "/dev/" + std::string(names.substr(0, end))) return true;
    names.remove_prefix(end);
  }
  return false;
}

std::string_view PortMap::DeviceFor(std::string_view comName) const {
  for (int i = 0; i < kPortCount; ++i) {
    if (EqualsIgnoringAsciiCase(comName, "COM" + std::to_string(i + 1))) return devices[i];
  }
  return {};
}

PortMap PortMap::WithDevices(const std::array<std::string, kPortCount>& named) {
  PortMap ports;
  for (int i = 0; i < kPortCount; ++i) {
    if (!named[i].empty()) ports.devices[i] = named[i];
  }
  return ports;
}

int OpenComm(std::string_view comName, const PortMap& ports) {
  const std::string device(ports.DeviceFor(comName));
  if (device.empty()) return -ENODEV;
  if (IsActiveConsole(device)) return -EPERM;
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  // A port is one program's at a time, as it was on the original platform;
  // serial programs on Linux agree on that through flock().
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    // A lock of this very process (a descriptor that a failed close left
    // open) is no other program's: waiting for it would wait for ever.
    const std::optional<files::LockHolder> holder = files::FlockHolder(device);
    return holder && holder->pid == ::getpid() ? -EDEADLK : -EBUSY;
  }
  return fd;
}

std::string PortHolder(std::string_view device) {
  return files::DescribeHolder(files::FlockHolder(std::string(device)), "another program");
}

int ReadComm(int handle, std::string& out, std::size_t maxBytes) {
  if (handle < 0) return -EBADF;
  std::size_t total = 0;
  char buffer[1024];
  while (total < maxBytes) {
    const ssize_t n = ::read(handle, buffer, std::min(sizeof buffer, maxBytes - total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) return total > 0 ? static_cast<int>(total) : -errno;
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    total += static_cast<std::size_t>(n);
  }
  return static_cast<int>(total);
}

int GetCommState(int handle, LineState& state) {
  if (handle < 0) return -EBADF;
  termios tio{};
  if (::tcgetattr(handle, &tio) != 0) return -errno;
  state.tio = tio;
  return 0;
}

int BuildCommState(std::string_view mode, LineState& state) {
  if (const std::size_t colon = mode.find(':'); colon != std::string_view::npos) {
    mode.remove_prefix(colon + 1);
  }
  std::string_view fields[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = mode.find(',');
    if ((comma == std::string_view::npos) != (i == 3)) return -EINVAL;
    fields[i] = TrimBlanks(mode.substr(0, comma));
    mode.remove_prefix(comma == std::string_view::npos ? mode.size() : comma + 1);
  }

  const Speed* speed = Find(kSpeeds, ParseDecimal(fields[0]).value_or(-1));
  const Choice* parity = fields[1].size() == 1 ? Find(kParities, ToUpper(fields[1][0])) : nullptr;
  const Choice* dataBits = Find(kDataBits, ParseDecimal(fields[2]).value_or(-1));
  const Choice* stopBits = Find(kStopBits, ParseDecimal(fields[3]).value_or(-1));
  if (!speed || !parity || !dataBits || !stopBits) return -EINVAL;
  const tcflag_t flags = parity->flags | dataBits->flags | stopBits->flags;

  termios tio = state.tio;
  tio.c_cflag = (tio.c_cflag & ~kModeFlags) | flags;
  if (::cfsetispeed(&tio, speed->code) != 0 || ::cfsetospeed(&tio, speed->code) != 0) {
    return -EINVAL;
  }
  // Raw bytes: the modem must get exactly what the program writes (a tty
  // left with ONLCR would turn "\r\n" into "\r\r\n"). IXON, IXOFF and
  // CRTSCTS are the user's flow control and stay as the port had them.
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  state.tio = tio;
  return 0;
}

int SetCommState(const LineState& state) {
  if (state.id < 0) return -EBADF;
  if (::tcsetattr(state.id, TCSANOW, &state.tio) != 0) return -errno;
  // tcsetattr succeeds when any of the settings was taken; check the ones
  // the line cannot do without.
  termios now{};
  if (::tcgetattr(state.id, &now) != 0) return -errno;
  if ((now.c_cflag & kModeFlags) != (state.tio.c_cflag & kModeFlags) ||
      ::cfgetospeed(&now) != ::cfgetospeed(&state.tio) ||
      (now.c_oflag & OPOST) != (state.tio.c_oflag & OPOST) ||
      (now.c_lflag & ICANON) != (state.tio.c_lflag & ICANON)) {
    return -EINVAL;
  }
  return 0;
}

int WriteComm(int handle, std::string_view bytes) {
  if (handle < 0) return -EBADF;
  if (bytes.empty()) return 0;
  ssize_t n = 0;
  do {
    n = ::write(handle, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -errno;
  if (static_cast<std::size_t>(n) < bytes.size()) {
    // The device stopped taking bytes in the middle of a line. Waiting for it
    // would freeze the window, and leaving the fragment queued would glue it
    // to the next command line ("ATDT03" + "ATH0\r\n" dials a wrong number),
    // so the queue goes and the write counts as failed.
    ::tcflush(handle, TCOFLUSH);
    return -EAGAIN;
  }
  return static_cast<int>(n);
}

int ClearRts(int handle) {
  if (handle < 0) return -EBADF;
  int bits = TIOCM_RTS;
  if (::ioctl(handle, TIOCMBIC, &bits) != 0) return -errno;
  return 0;
}

int CloseComm(int handle) {
  if (handle < 0) return -EBADF;
  // The port's lock is let go first: a close that fails, and under some
  // faults leaves the descriptor open, must not keep the port from this
  // process's next open. The descriptor is gone even when close reports an
  // error; no retry.
  ::flock(handle, LOCK_UN);
  if (::close(handle) != 0) return -errno;
  return 0;
}

}  // namespace beepline::comm
