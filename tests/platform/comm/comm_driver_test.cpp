/*
 * Checks that mode strings such as COM1:2400,N,8,1 become termios settings, that port names lead
 * to device paths and that a write to a pseudo-terminal reports either the full count or an error.
 * BuildCommState returns 0 and edits the LineState it is given, or returns -EINVAL and leaves it
 * alone. The write test shows the order of calls: OpenComm gives a handle, GetCommState reads the
 * settings, BuildCommState edits them and SetCommState applies them.
 */
#include "platform/comm/comm_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/pty.h"

namespace beepline::comm {
namespace {

struct ModeCase {
  const char* mode;
  speed_t speed;
  tcflag_t flags;  // CSIZE, parity and stop bits
};

TEST(CommDriverTest, ModeStringSetsSpeedFrameAndRawBytesButKeepsFlowControl) {
  const ModeCase cases[] = {
      {"COM1:2400,N,8,1", B2400, CS8},
      {":2400,N,8,1", B2400, CS8},
      {"COM2:9600,E,7,2", B9600, CS7 | PARENB | CSTOPB},
      {"com4:1200,o,8,1", B1200, CS8 | PARENB | PARODD},
      {"COM3: 19200 , S , 5 , 1", B19200, CS5 | PARENB | CMSPAR},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    LineState state;
    ::cfsetspeed(&state.tio, B9600);
    // Parity, stop bits and the processing flags are set beforehand, so a bit that should have
    // been cleared shows up. CRTSCTS, CLOCAL, CREAD, IXON and IXOFF have to survive.
    state.tio.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | CLOCAL | CREAD;
    state.tio.c_iflag = IXON | IXOFF | ICRNL | ISTRIP | BRKINT;
    state.tio.c_oflag = OPOST | ONLCR;
    state.tio.c_lflag = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
    ASSERT_EQ(BuildCommState(c.mode, state), 0);
    EXPECT_EQ(::cfgetospeed(&state.tio), c.speed);
    EXPECT_EQ(::cfgetispeed(&state.tio), c.speed);
    EXPECT_EQ(state.tio.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.flags);
    EXPECT_EQ(state.tio.c_cflag & (CRTSCTS | CLOCAL | CREAD),
              static_cast<tcflag_t>(CRTSCTS | CLOCAL | CREAD));
    EXPECT_EQ(state.tio.c_iflag, static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(state.tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(state.tio.c_lflag, 0u);
  }
}

TEST(CommDriverTest, NotAModeStringLeavesTheStateAlone) {
  const char* const cases[] = {
      "",
      "COM1:",
      "COM1:2401,N,8,1",
      "COM1:2400,X,8,1",
      "COM1:2400,N,9,1",
      "COM1:2400,N,8,3",
      "COM1:2400,N,8",
      "COM1:2400,N,8,1,1",
      "COM1:2400,NN,8,1",
      "COM1:,N,8,1",
  };
  for (const char* mode : cases) {
    SCOPED_TRACE(mode);
    LineState state;
    // COM1:2400,N,9,1 is good up to its parity: if N were applied before the rest is read, PARENB
    // would be lost here.
    state.tio.c_cflag = CS7 | PARENB;
    state.tio.c_oflag = OPOST;
    EXPECT_EQ(BuildCommState(mode, state), -EINVAL);
    EXPECT_EQ(state.tio.c_cflag, static_cast<tcflag_t>(CS7 | PARENB));
    EXPECT_EQ(state.tio.c_oflag, static_cast<tcflag_t>(OPOST));
  }
}

TEST(CommDriverTest, NamedDevicesReplaceTheDefaults) {
  const PortMap ports = PortMap::WithDevices({"/dev/ttyUSB0", "", "", "/dev/ttyACM1"});
  EXPECT_EQ(ports.DeviceFor("COM1"), "/dev/ttyUSB0");
  EXPECT_EQ(ports.DeviceFor("com2"), "/dev/ttyS1");  // no name: the default
  EXPECT_EQ(ports.DeviceFor("COM4"), "/dev/ttyACM1");
  EXPECT_EQ(ports.DeviceFor("COM5"), "");
  EXPECT_EQ(ports.DeviceFor("COM0"), "");
  EXPECT_EQ(ports.DeviceFor("COM1:"), "");
  EXPECT_EQ(PortMap().DeviceFor("COM1"), "/dev/ttyS0");
}

TEST(CommDriverTest, WriteNeverReportsAPartOfTheBytesAsDone) {
  test::Pty pty;
  const int handle = OpenComm("COM1", pty.PortsWithPtyAt(0));
  ASSERT_GE(handle, 0);
  LineState state;
  ASSERT_EQ(GetCommState(handle, state), 0);
  ASSERT_EQ(BuildCommState(":2400,N,8,1", state), 0);
  // SetCommState takes no handle of its own; the state carries it.
  state.id = handle;
  ASSERT_EQ(SetCommState(state), 0);

  // A line far larger than the terminal's queue: the device takes a part of
  // it, and the write fails instead of claiming that part as sent.
  const std::string huge(1 << 20, 'x');
  EXPECT_EQ(WriteComm(handle, huge), -EAGAIN);
  // The count covers all 6 bytes, CR and LF included, and shows that the failed write does not
  // block the next one.
  EXPECT_EQ(WriteComm(handle, "ATH0\r\n"), 6);
  EXPECT_EQ(CloseComm(handle), 0);
  EXPECT_EQ(WriteComm(-1, "ATH0\r\n"), -EBADF);
}

}  // namespace
}  // namespace beepline::comm
