// The communications driver: the serial ports COM1..COM4 on POSIX termios.
#pragma once

#include <termios.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace beepline::comm {

inline constexpr int kPortCount = 4;

// Which device each of COM1..COM4 is. The defaults are the first four
// on-board serial ports; the settings name others (the [Ports] section of
// the profile file, e.g. COM1=/dev/ttyUSB0).
struct PortMap {
  std::array<std::string, kPortCount> devices = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2",
                                                 "/dev/ttyS3"};

  // The defaults with the devices that named gives; an empty name keeps the
  // port's default.
  static PortMap WithDevices(const std::array<std::string, kPortCount>& named);

  // The device of "COM1".."COM4" (any case), or an empty view for any other
  // name.
  std::string_view DeviceFor(std::string_view comName) const;
};

// The state of a line: the device it belongs to and its termios settings.
// Read it from the port, change it with BuildCommState, apply it with
// SetCommState.
struct LineState {
  int id = -1;  // the handle of the device the state is applied to
  termios tio{};
};

// Every function returns a negative errno value on failure and never shows
// anything; the caller decides what the user is told.

// Where the kernel lists the devices of the active system console
// ("tty0 ttyS0"). Tests point SetConsoleListPath at a list of their own;
// the list is read at every check.
inline constexpr const char* kConsoleListPath = "/sys/class/tty/console/active";
void SetConsoleListPath(std::string path);

// True when device (after its symbolic links) is the active system console
// or /dev/console itself. A list that cannot be read names no console.
bool IsActiveConsole(std::string_view device);

// Opens comName ("COM1".."COM4") through ports, non-blocking, so that a
// stalled modem can never freeze the window, and not as the controlling
// terminal. A port that another program holds locked fails with -EBUSY; one
// that this process itself holds locked (a descriptor a failed close left
// open) with -EDEADLK, so that nobody waits for it. The active system
// console is never opened (modem commands would land on the kernel's
// console): it fails with -EPERM. Returns the handle (>= 0). A Linux tty
// keeps queues of its own size, so none is asked for.
int OpenComm(std::string_view comName, const PortMap& ports);

// Who holds device locked, as "NAME (pid N)" from the kernel's list of file
// locks, for the line that says why an open failed with -EBUSY; "another
// program" when the list does not say.
std::string PortHolder(std::string_view device);

// Reads bytes that have arrived at the port into out, without waiting: as
// many as are there now, at most maxBytes. Returns the count (0 when nothing
// is waiting) or a negative errno value.
int ReadComm(int handle, std::string& out, std::size_t maxBytes);

// Reads the port's current settings into state (state.id is left as is).
int GetCommState(int handle, LineState& state);

// Applies a mode string "COMn:baud,parity,data,stop" (the device name may be
// left out: ":2400,N,8,1") to state: speed, parity (N, E, O, M, S), data bits
// (5..8) and stop bits (1, 2). The line is set to raw bytes at the same time:
// no output processing, no echo, no canonical input, no signal characters.
// Flow control and the handshake lines stay as they are. A string that is
// not a mode string returns -EINVAL and leaves state unchanged.
int BuildCommState(std::string_view mode, LineState& state);

// Applies state to the device state.id. Fails when the device refuses the
// settings, also when it takes them only in part.
int SetCommState(const LineState& state);

// Writes bytes without waiting. Returns bytes.size() when the device took
// all of them. A device that takes none fails with -EAGAIN. A device that
// takes only part of them fails with -EAGAIN as well, and the output queue is
// discarded, so that the fragment cannot run into the next line and form a
// command nobody wrote.
int WriteComm(int handle, std::string_view bytes);

// Drops RTS. A device without modem lines (a pseudo-terminal) fails with
// -ENOTTY or the like; callers ignore that.
int ClearRts(int handle);

// Closes the device; a negative handle is refused with -EBADF.
int CloseComm(int handle);

// An open port's handle that is closed when it is replaced or goes out of
// scope, so that no path can leave a port open or write into a descriptor
// number the next open file may have got.
class CommHandle {
 public:
  CommHandle() = default;
  explicit CommHandle(int handle) : m_handle(handle) {}
  ~CommHandle() { Reset(); }
  CommHandle(CommHandle&& other) noexcept : m_handle(other.Release()) {}
  CommHandle& operator=(CommHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  CommHandle(const CommHandle&) = delete;
  CommHandle& operator=(const CommHandle&) = delete;

  // The handle, or -1 when no port is open.
  int Get() const { return m_handle; }
  bool IsOpen() const { return m_handle >= 0; }
  // Closes the port held (if any) and holds handle instead.
  void Reset(int handle = -1) {
    if (m_handle >= 0) CloseComm(m_handle);
    m_handle = handle;
  }
  int Release() {
    const int handle = m_handle;
    m_handle = -1;
    return handle;
  }

 private:
  int m_handle = -1;
};

}  // namespace beepline::comm
