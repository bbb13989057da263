// A pseudo-terminal that stands in for the modem's serial port.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/comm/comm_driver.h"

namespace beepline::test {

// A path that is never a device, for the ports a test does not use. No test
// may reach the real /dev/ttyS*: on some machines that is the console.
inline constexpr const char* kNoDevice = "/nonexistent/beepline-test/tty";

// The test holds both ends: the line under test opens the slave by its name
// through a PortMap, and the test reads what arrives at the master.
class Pty {
 public:
  Pty() {
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    m_name = name;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_slave, F_SETFL, ::fcntl(m_slave, F_GETFL) | O_NONBLOCK);
    // A program the test starts gets neither end: the modem's end closed by
    // the test must be closed for the line under test too.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
  }
  ~Pty() {
    CloseMaster();
    if (m_slave >= 0) ::close(m_slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& SlaveName() const { return m_name; }
  int Slave() const { return m_slave; }
  int Master() const { return m_master; }

  // A map with this pty as COM(index + 1) and nothing behind the others.
  comm::PortMap PortsWithPtyAt(int index) const {
    comm::PortMap ports;
    for (auto& device : ports.devices) device = kNoDevice;
    ports.devices[index] = m_name;
    return ports;
  }

  // Everything written to the slave so far. The test writes a marker byte
  // behind it through its own end of the same terminal, which keeps the
  // order, so the read ends exactly there without guessing at delays.
  std::string Written() {
    constexpr char kMarker = '\x01';
    if (::write(m_slave, &kMarker, 1) != 1) {
      ADD_FAILURE() << "cannot write the marker";
      return {};
    }
    std::string out;
    for (;;) {
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) {
        ADD_FAILURE() << "the marker never arrived; got " << out.size() << " bytes";
        return out;
      }
      char buffer[4096];
      const ssize_t n = ::read(m_master, buffer, sizeof buffer);
      if (n <= 0) continue;
      out.append(buffer, static_cast<std::size_t>(n));
      if (const std::size_t at = out.find(kMarker); at != std::string::npos) {
        out.resize(at);
        return out;
      }
    }
  }

  // Reads everything that is waiting at the master until nothing more comes.
  std::string Drain() {
    std::string out;
    for (;;) {
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) return out;
      char buffer[4096];
      const ssize_t n = ::read(m_master, buffer, sizeof buffer);
      if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // The modem says bytes: they are written at the master, and the call
  // returns once they wait in the slave's input queue, so that the line's
  // next non-blocking read finds them (a pty hands them on through a kernel
  // worker, a moment after the write). Nobody else may read the slave
  // meanwhile; the line under test reads it only when the test lets it.
  void Answer(std::string_view bytes) {
    int before = 0;
    ::ioctl(m_slave, FIONREAD, &before);
    if (::write(m_master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "cannot write the modem's answer";
      return;
    }
    for (int waited = 0; waited < 5000; ++waited) {
      int now = 0;
      ::ioctl(m_slave, FIONREAD, &now);
      if (now >= before + static_cast<int>(bytes.size())) return;
      ::usleep(1000);
    }
    ADD_FAILURE() << "the modem's answer never reached the line";
  }

  // The modem goes away: a USB adapter pulled, the other end of a pty gone.
  void CloseMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
  }

 private:
  int m_master = -1;
  int m_slave = -1;
  std::string m_name;
};

}  // namespace beepline::test
