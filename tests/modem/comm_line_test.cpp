/*
 * Drives a CommLine over a pseudo-terminal: the line opens the slave side as if it were a modem
 * port, and the tests compare the bytes that come out on the other side with exact strings. A
 * fixture shares one settings object, one hang-up wait, one reporter and one pty with the line, so
 * a test changes a setting and then calls the line again without rebuilding it. Reading the
 * written bytes also consumes them, which is why opening a line and checking its reset comes
 * before the checks of later commands. An expected problem has to be announced to the reporter
 * before the call that causes it. Failures are checked by return value, by reported problem, and
 * in some tests by the exact text on stderr.
 */
#include "modem/comm_line.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "session/settings_store.h"
#include "support/pty.h"
#include "support/temp_folder.h"

namespace beepline {
namespace {

constexpr LineProblem kOpenError = LineProblem::kCannotOpen;
constexpr LineProblem kLineError = LineProblem::kLineError;

// Checks the problems the line reports against those a test expects, in
// order; one that nobody expected fails the test.
class ExpectingReporter : public LineReporter {
 public:
  void Expect(LineProblem problem) { m_expected.push_back(problem); }
  // Compares with the oldest open expectation and removes it even on a mismatch, so one wrong
  // problem does not shift the comparison of those that follow.
  void ReportLineProblem(LineProblem problem) override {
    m_reported.push_back(problem);
    if (m_expected.empty()) {
      ADD_FAILURE() << "unexpected line problem " << static_cast<int>(problem);
      return;
    }
    EXPECT_EQ(problem, m_expected.front());
    m_expected.erase(m_expected.begin());
  }
  // Clears what is left after reporting it, so a loop can verify per round and the fixture's
  // destructor does not count the same missing problem again.
  void VerifyExpectationsMet() {
    EXPECT_TRUE(m_expected.empty()) << m_expected.size() << " expected problem(s) not reported";
    m_expected.clear();
  }
  // The whole history of the test; verifying expectations does not shorten it.
  const std::vector<LineProblem>& Reported() const { return m_reported; }

 private:
  std::vector<LineProblem> m_expected;
  std::vector<LineProblem> m_reported;
};

class CommLineTest : public testing::Test {
 protected:
  CommLineTest()
      : m_settings(DefaultSettings()),
        m_line(m_settings, m_hangUpWait, m_reporter, m_pty.PortsWithPtyAt(0)) {}

  void OpenLine() {
    // A failed ASSERT leaves just this helper, not the test that called it; the test goes on with
    // whatever state the line has.
    ASSERT_EQ(m_line.Open(), 1);
    // Takes the reset command out of the pty, so that a test's next comparison sees the bytes of
    // its own commands and nothing before them.
    ASSERT_EQ(m_pty.Written(), "ATZ2\r\n");
  }
  void ExpectLineError() { m_reporter.Expect(kLineError); }
  // Catches a problem that was expected but not reported, for tests that do not verify by
  // themselves. It runs before the members are destroyed.
  ~CommLineTest() override { m_reporter.VerifyExpectationsMet(); }

  ExpectingReporter m_reporter;
  test::Pty m_pty;
  AppSettings m_settings;
  // A start value that no test expects as a result, so a wait that was not set shows up as -99.
  std::int16_t m_hangUpWait = -99;
  // Declared last because members are built in declaration order and destroyed in reverse: the
  // settings, wait, reporter and pty it is built from exist before it and outlive it.
  CommLine m_line;
};

TEST_F(CommLineTest, OpenSetsRawLineAt2400N81KeepsFlowControlAndResetsTheModem) {
  // The port as another program left it: cooked, 9600 bit/s, two stop bits,
  // hardware and software flow control.
  termios before{};
  ASSERT_EQ(::tcgetattr(m_pty.Slave(), &before), 0);
  before.c_cflag |= CSTOPB | CRTSCTS;
  before.c_iflag |= IXON | IXOFF | ICRNL;
  before.c_oflag |= OPOST | ONLCR;
  before.c_lflag |= ECHO | ICANON | ISIG;
  ::cfsetspeed(&before, B9600);
  // Terminal settings belong to the terminal and not to one descriptor, so what is set through the
  // test's slave descriptor is what the line finds when it opens the same device.
  ASSERT_EQ(::tcsetattr(m_pty.Slave(), TCSANOW, &before), 0);

  ASSERT_EQ(m_line.Open(), 1);
  EXPECT_TRUE(m_line.IsOpen());
  // "\r\n" as written, not "\r\r\n": no output processing.
  EXPECT_EQ(m_pty.Written(), "ATZ2\r\n");

  termios after{};
  ASSERT_EQ(::tcgetattr(m_pty.Slave(), &after), 0);
  EXPECT_EQ(::cfgetospeed(&after), B2400);
  EXPECT_EQ(::cfgetispeed(&after), B2400);
  // CSIZE covers several bits, so the masked value is compared with CS8 as a whole instead of
  // being tested for non-zero.
  EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // No PARENB means no parity, and no CSTOPB means one stop bit, though the port was handed over
  // with two.
  EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(after.c_oflag & OPOST, 0u);
  // With ECHO left on, the terminal would send the modem's answers back to it; with ICANON, input
  // would be held until a line end.
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(after.c_iflag & ICRNL, 0u);
  // Both kinds of flow control were switched on above and must survive the switch to raw mode,
  // which is easily lost if the flags are rebuilt from zero.
  EXPECT_EQ(after.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
  EXPECT_EQ(after.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
}

TEST_F(CommLineTest, OpenPicksTheDeviceOfCommPort) {
  struct Case {
    std::int16_t commPort;
    int ptyAt;  // COM index the pty stands at; -1: at none
  };
  // CommPort counts from 0, so 0 is COM1 and 3 is COM4. {0, 3} asks for COM1 while the pty stands
  // at COM4 and must fail; 4 and -1 must fail too and not fall back to the pty at COM1.
  const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {0, 3}, {4, 0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("CommPort " + std::to_string(c.commPort) + ", pty at COM" +
                 std::to_string(c.ptyAt + 1));
    m_settings.CommPort = c.commPort;
    m_line.SetPortMap(m_pty.PortsWithPtyAt(c.ptyAt));
    if (c.commPort == c.ptyAt) {
      EXPECT_EQ(m_line.Open(), 1);
      EXPECT_EQ(m_pty.Written(), "ATZ2\r\n");
    } else {
      m_reporter.Expect(kOpenError);
      EXPECT_EQ(m_line.Open(), 0);
      EXPECT_FALSE(m_line.IsOpen());
      EXPECT_EQ(m_pty.Written(), "");
    }
    // Runs after failed opens as well, so the next round starts from a closed line.
    m_line.Close();
  }
}

const std::string kNumber = "0312345678";
const std::string kCode = "*2*2112233#";
std::string Commas(int n) { return std::string(static_cast<std::size_t>(n), ','); }

// Returns what the line returns: 0 when the dial line went out, -1 when it could not be written.
std::int16_t DialNtt(CommLine& line) {
  Dialer& dialer = line;  // the encoder dials through this interface
  return dialer.Dial(kNumber, kCode, Carrier::kNttDocomo);
}
std::int16_t DialTele(CommLine& line) { return line.Dial(kNumber, kCode, Carrier::kTeleMessage); }

// One row of settings plus the exact bytes they must produce. The row's name appears in the
// failure message through SCOPED_TRACE.
struct DialCase {
  const char* name;
  std::int16_t phoneType;    // 0 pulse
  std::int16_t ckExtension;  // 1: Extension in front of the number
  const char* extension;
  std::int16_t modemSw;  // 1: non-split sending
  std::int16_t alertTime;
  std::int16_t alertTime2;
  Carrier carrier;
  std::string expected;
};

// In non-split mode the code follows the number after a run of commas. The rows fit time / 2 + 1
// in whole numbers, with at least one comma: 18 gives 10, 3 gives 2, 0 and 1 give 1, and -4 gives
// 1. The NTT rows take AlertTime and the Tele row AlertTime2; the unused one holds a value with
// another comma count, so a mix-up fails. On a pulse line "DT" precedes the code, since * and #
// exist only as tones.
TEST_F(CommLineTest, DialLinesByteForByte) {
  constexpr auto kNtt = Carrier::kNttDocomo;
  constexpr auto kTele = Carrier::kTeleMessage;
  // clang-format off
  const DialCase cases[] = {
      {"pulse",                  0, 0, "",   0, 18, 18, kNtt, "ATDP" + kNumber + ";\r\n"},
      {"tone",                   1, 0, "",   0, 18, 18, kNtt, "ATDT" + kNumber + ";\r\n"},
      {"any other type is tone", 2, 0, "",   0, 18, 18, kNtt, "ATDT" + kNumber + ";\r\n"},
      {"outside-line prefix",    1, 1, "0,", 0, 18, 18, kNtt, "ATDT0," + kNumber + ";\r\n"},
      {"prefix switched off",    1, 0, "0,", 0, 18, 18, kNtt, "ATDT" + kNumber + ";\r\n"},
      {"prefix switch 2 is off", 0, 2, "9",  0, 18, 18, kNtt, "ATDP" + kNumber + ";\r\n"},
      {"split: no codes",        0, 0, "",   0, 18, 18, kTele, "ATDP" + kNumber + ";\r\n"},
      {"non-split tone, A 18",   1, 0, "",   1, 18, 0, kNtt,
       "ATDT" + kNumber + Commas(10) + kCode + ";\r\n"},
      {"non-split pulse, A 18",  0, 0, "",   1, 18, 0, kNtt,
       "ATDP" + kNumber + Commas(10) + "DT" + kCode + ";\r\n"},
      {"non-split, A 0",         1, 0, "",   1, 0, 18, kNtt,
       "ATDT" + kNumber + Commas(1) + kCode + ";\r\n"},
      {"non-split, A 1",         1, 0, "",   1, 1, 18, kNtt,
       "ATDT" + kNumber + Commas(1) + kCode + ";\r\n"},
      {"non-split, A 3",         1, 0, "",   1, 3, 18, kNtt,
       "ATDT" + kNumber + Commas(2) + kCode + ";\r\n"},
      {"non-split, A negative",  1, 0, "",   1, -4, 18, kNtt,
       "ATDT" + kNumber + Commas(1) + kCode + ";\r\n"},
      {"non-split Tele, A2 4",   0, 0, "",   1, 18, 4, kTele,
       "ATDP" + kNumber + Commas(3) + "DT" + kCode + ";\r\n"},
      {"non-split with prefix",  1, 1, "9,", 1, 2, 18, kNtt,
       "ATDT9," + kNumber + Commas(2) + kCode + ";\r\n"},
  };
  // clang-format on
  OpenLine();
  // The line stays open while the settings change, so this also shows that they are read at the
  // time of each dial and not stored at open.
  for (const DialCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.PhoneType = c.phoneType;
    m_settings.CKExtension = c.ckExtension;
    m_settings.Extension = c.extension;
    m_settings.ModemSw = c.modemSw;
    m_settings.AlertTime = c.alertTime;
    m_settings.AlertTime2 = c.alertTime2;
    EXPECT_EQ(c.carrier == kNtt ? DialNtt(m_line) : DialTele(m_line), 0);
    EXPECT_EQ(m_pty.Written(), c.expected);
  }
}

// The callable gets the settings as well as the line, so a row can set what it needs right before
// its call.
struct OtherLineCase {
  const char* name;
  std::function<std::int16_t(CommLine&, AppSettings&)> run;
  std::string expected;
};

TEST_F(CommLineTest, PrefixCodeAndHangUpLinesByteForByte) {
  const std::vector<OtherLineCase> cases = {
      {"empty prefix writes nothing",
       [](CommLine& l, AppSettings& s) {
         s.ExtCommand = "";
         return l.SendPrefixCommand();
       },
       ""},
      {"prefix as typed, no AT added",
       [](CommLine& l, AppSettings& s) {
         s.ExtCommand = "S0=0 X3";
         return l.SendPrefixCommand();
       },
       "S0=0 X3\r\n"},
      {"code line is tone on a pulse line",
       [](CommLine& l, AppSettings& s) {
         // Set to pulse on purpose: the expected line still begins with ATDT, because a code can
         // contain * and #.
         s.PhoneType = 0;
         return l.SendCode(kCode, Carrier::kNttDocomo);
       },
       "ATDT" + kCode + ";\r\n"},
      {"long code line goes out whole",
       [](CommLine& l, AppSettings&) {
         // The complete line is 207 bytes: 4 for ATDT, 200 digits, and 3 for the semicolon and
         // line end. A short fixed buffer would cut it.
         return l.SendCode(std::string(200, '9'), Carrier::kTeleMessage);
       },
       "ATDT" + std::string(200, '9') + ";\r\n"},
      {"hang-up",
       [](CommLine& l, AppSettings&) {
         l.HangUp();
         // HangUp gives no result, so the row supplies the 0 that the loop compares with.
         return std::int16_t{0};
       },
       "ATH0\r\n"},
  };
  OpenLine();
  for (const OtherLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(m_line, m_settings), 0);
    EXPECT_EQ(m_pty.Written(), c.expected);
  }
}

struct WaitCase {
  Carrier carrier;
  std::int16_t offTime, offTime2, defaultOffTime;
  std::int16_t expected;
};

// The wait is DefaultOffTime plus OffTime for NTT or OffTime2 for Tele: 10 + 9 = 19 and 10 + 5 =
// 15. 32767 + 10 would wrap to -32759 in 16 bits, so the sum has to stop at 32767.
TEST_F(CommLineTest, SendCodeSetsTheHangUpWaitAlsoWhenTheWriteFails) {
  const WaitCase cases[] = {
      {Carrier::kNttDocomo, 2, 2, 10, 12},
      {Carrier::kTeleMessage, 2, 2, 10, 12},
      {Carrier::kNttDocomo, 9, 5, 10, 19},
      {Carrier::kTeleMessage, 9, 5, 10, 15},
      {Carrier::kTeleMessage, 9, 5, 0, 5},
      {Carrier::kNttDocomo, 32767, 0, 10, 32767},  // no wrap into a negative wait
  };
  // The open pass must come first: the Close at its end is what leaves the line closed for the
  // second pass.
  for (const bool open : {true, false}) {
    if (open) OpenLine();
    for (const WaitCase& c : cases) {
      SCOPED_TRACE(std::string(open ? "open" : "closed") + " line, carrier " +
                   std::to_string(static_cast<int>(c.carrier)) + ", expected " +
                   std::to_string(c.expected));
      m_settings.OffTime = c.offTime;
      m_settings.OffTime2 = c.offTime2;
      m_settings.DefaultOffTime = c.defaultOffTime;
      // Put back before each call; otherwise a wait left by the row before could pass for a new
      // one, as the first two rows both expect 12.
      m_hangUpWait = -99;
      if (!open) ExpectLineError();
      EXPECT_EQ(m_line.SendCode("1", c.carrier), open ? 0 : -1);
      EXPECT_EQ(m_hangUpWait, c.expected);
    }
    // The rows' output is read once at the end of the pass: six identical lines when open, and
    // nothing at all when closed.
    std::string lines;
    if (open) {
      for (std::size_t i = 0; i < std::size(cases); ++i) lines += "ATDT1;\r\n";
    }
    EXPECT_EQ(m_pty.Written(), lines);
    m_line.Close();
  }
}

TEST_F(CommLineTest, MissingDeviceFailsOpenAndEveryLaterWrite) {
  m_settings.ExtCommand = "ATX3";
  m_line.SetPortMap(m_pty.PortsWithPtyAt(1));  // COM1 is a path that does not exist
  m_reporter.Expect(kOpenError);
  EXPECT_EQ(m_line.Open(), 0);
  EXPECT_FALSE(m_line.IsOpen());

  // The second round shows that a failed write changes nothing for the next: the same calls fail
  // and report again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectLineError();
    EXPECT_EQ(m_line.SendPrefixCommand(), -1);
    ExpectLineError();
    EXPECT_EQ(DialNtt(m_line), -1);
    ExpectLineError();
    EXPECT_EQ(m_line.SendCode(kCode, Carrier::kNttDocomo), -1);
    // Follows from the default settings, as this test sets no off times, and is set although the
    // write just failed.
    EXPECT_EQ(m_hangUpWait, 12);
    // A report here would find no expectation waiting and fail the test, which is how the silence
    // is checked.
    m_line.HangUp();  // silent
    m_reporter.VerifyExpectationsMet();
  }
  m_settings.ExtCommand = "";
  EXPECT_EQ(m_line.SendPrefixCommand(), 0);  // nothing to write, nothing to fail
  m_line.Close();                            // nothing to close, nothing shown
  // One failed open plus two rounds of three failed writes; the hang-ups, the empty prefix and the
  // close add nothing.
  EXPECT_EQ(m_reporter.Reported().size(), 7u);
}

// The rows depend on their order. The second writes to the line that the first failed to open and
// expects the same device name in its message. The last closes the pty's master, after which no
// row could use the pty.
TEST_F(CommLineTest, EveryFailedOpenOrWriteLeavesOneLineOnStderr) {
  namespace fs = std::filesystem;
  const test::TempFolder folder("comm-stderr");
  const fs::path plainFile = folder / "plain-file";
  // Creates an empty regular file: it can be opened like a device, but setting terminal attributes
  // on it fails with ENOTTY.
  std::ofstream(plainFile).close();
  const std::string pty = m_pty.SlaveName();
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string expected;
  };
  const Case cases[] = {
      {"open of a missing device",
       [&] {
         m_line.SetPortMap(m_pty.PortsWithPtyAt(1));
         m_reporter.Expect(kOpenError);
         m_line.Open();
       },
       std::string("beepline: COM1 (") + test::kNoDevice +
           "): cannot open: No such file or directory\n"},
      {"write without an open port",
       [&] {
         ExpectLineError();
         DialNtt(m_line);
       },
       std::string("beepline: COM1 (") + test::kNoDevice +
           "): cannot write, the port is not open: Bad file descriptor\n"},
      {"a device that is no serial port",
       [&] {
         comm::PortMap ports = m_pty.PortsWithPtyAt(0);
         ports.devices[0] = plainFile.string();
         m_line.SetPortMap(ports);
         m_reporter.Expect(kOpenError);
         m_line.Open();
       },
       "beepline: COM1 (" + plainFile.string() +
           "): cannot set the line to 2400,N,8,1: Inappropriate ioctl for device\n"},
      {"write to a device that went away",
       [&] {
         m_line.SetPortMap(m_pty.PortsWithPtyAt(0));
         OpenLine();
         m_pty.CloseMaster();
         // The reporter hears nothing of a failed hang-up, yet stderr still gets its line.
         m_line.HangUp();
       },
       "beepline: COM1 (" + pty + "): cannot write: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    c.act();
    // Compares the complete captured text, so a second message or a missing line end fails as
    // well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    m_reporter.VerifyExpectationsMet();
  }
}

TEST_F(CommLineTest, TheActiveSystemConsoleIsNeverOpened) {
  namespace fs = std::filesystem;
  const test::TempFolder folder("console");
  const fs::path list = folder / "active";
  const fs::path link = folder / "modem";
  fs::create_symlink(m_pty.SlaveName(), link);
  // The kernel lists consoles without the /dev/ prefix, so a slave such as /dev/pts/5 has to
  // appear in the list as pts/5.
  const std::string ptyName = m_pty.SlaveName().substr(std::string("/dev/").size());
  struct Case {
    const char* name;
    std::string consoles;  // the kernel's list
    std::string device;    // what [Ports] names as COM1
    bool opens;
  };
  // The link row has a path that matches no list entry by name, so the check must follow the link
  // to the device behind it.
  const Case cases[] = {
      {"the console itself", "tty0 " + ptyName + "\n", m_pty.SlaveName(), false},
      {"a link to the console", ptyName + "\n", link.string(), false},
      {"another device is the console", "tty0 ttyS0\n", m_pty.SlaveName(), true},
      {"no list", "", m_pty.SlaveName(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the list of the row before, so that the row with no consoles really runs without a
    // file.
    fs::remove(list);
    // The temporary stream is closed at the end of the statement, so the list is on disk before
    // Open reads it.
    if (!c.consoles.empty()) std::ofstream(list) << c.consoles;
    comm::SetConsoleListPath(list.string());
    comm::PortMap ports = m_pty.PortsWithPtyAt(0);
    ports.devices[0] = c.device;
    m_line.SetPortMap(ports);
    if (!c.opens) m_reporter.Expect(kOpenError);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_line.Open(), c.opens ? 1 : 0);
    const std::string err = testing::internal::GetCapturedStderr();
    m_reporter.VerifyExpectationsMet();
    // A refused console must not receive even the reset command.
    EXPECT_EQ(m_pty.Written(), c.opens ? "ATZ2\r\n" : "");
    if (!c.opens) {
      // The message names the device as configured, so for the link row it shows the link's path
      // and not its target.
      EXPECT_EQ(err, "beepline: COM1 (" + c.device +
                         ") is the active system console and is not opened; map COM1 to the "
                         "modem in the [Ports] section of BEEPLINE.INI, e.g. "
                         "COM1=/dev/ttyUSB0\n");
    }
    m_line.Close();
  }
  // The path outlives this test's objects, so it is put back for the tests that run later in the
  // same process.
  comm::SetConsoleListPath(comm::kConsoleListPath);
}

TEST_F(CommLineTest, PortHeldByAnotherProgramCannotBeOpenedAndSaysWhoHoldsIt) {
  // Another program: a child that holds the port until it is killed.
  int ready[2];
  // The pipe orders the two processes: without it the parent could try the port before the child
  // holds it.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = comm::OpenComm("COM1", m_pty.PortsWithPtyAt(0));
    // The child passes its result on as one byte, because a test assertion failing in the child
    // would not be seen by the parent.
    [[maybe_unused]] const ssize_t n = ::write(ready[1], fd >= 0 ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  char opened = 0;
  // Blocks until the child has tried to open the port.
  ASSERT_EQ(::read(ready[0], &opened, 1), 1);
  ASSERT_EQ(opened, 'y');
  std::int16_t otherWait = 0;
  CommLine other(m_settings, otherWait, m_reporter, m_pty.PortsWithPtyAt(0));
  m_reporter.Expect(kOpenError);
  testing::internal::CaptureStderr();
  EXPECT_EQ(other.Open(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  // The error is kept as a negative errno value; -EBUSY stands for a port held by another process.
  EXPECT_EQ(other.LastOpenError(), -EBUSY);
  // The refusal comes before the reset, so the other program's modem is not disturbed.
  EXPECT_EQ(m_pty.Written(), "");
  // The holder by the name the kernel gives it (a child keeps its parent's).
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  EXPECT_EQ(err, "beepline: COM1 (" + m_pty.SlaveName() + "): cannot open: held by " + name +
                     " (pid " + std::to_string(holder) + ")\n");

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // waitpid has returned, so the holder has ended and its descriptors are closed; the same line
  // object can now open the port.
  EXPECT_EQ(other.Open(), 1);
  EXPECT_EQ(other.LastOpenError(), 0);
  EXPECT_EQ(m_pty.Written(), "ATZ2\r\n");
}

// A port this very process holds is nobody's to wait for: a second line on
// it is refused at once, and a descriptor left open after its line was
// closed (a close that failed) does not keep the port locked.
TEST_F(CommLineTest, APortThisProcessHoldsIsNoReasonToWait) {
  OpenLine();
  std::int16_t otherWait = 0;
  CommLine other(m_settings, otherWait, m_reporter, m_pty.PortsWithPtyAt(0));
  m_reporter.Expect(kOpenError);
  testing::internal::CaptureStderr();
  EXPECT_EQ(other.Open(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  // A different value from the -EBUSY for another process, so a caller can tell that waiting for
  // the holder would be pointless.
  EXPECT_EQ(other.LastOpenError(), -EDEADLK);
  EXPECT_EQ(err, "beepline: COM1 (" + m_pty.SlaveName() +
                     "): cannot open: held by this program itself, through a descriptor it "
                     "could not close\n");
  m_line.Close();

  // The driver's own descriptor, kept open past its close as a failed close
  // would keep it.
  const int handle = comm::OpenComm("COM1", m_pty.PortsWithPtyAt(0));
  ASSERT_GE(handle, 0);
  // The duplicate shares the open file description with the original, so closing the original
  // alone does not end it. A lock tied to that description would remain unless it is released
  // explicitly.
  const int leaked = ::dup(handle);
  EXPECT_EQ(comm::CloseComm(handle), 0);
  EXPECT_EQ(other.Open(), 1);
  EXPECT_EQ(other.LastOpenError(), 0);
  other.Close();
  ::close(leaked);
}

// The modem's answers wait in the port until the line reads them; nothing
// the line writes waits for them.
TEST_F(CommLineTest, ReadAnswersCollectsWhatTheModemSaidWithoutWaiting) {
  OpenLine();
  EXPECT_TRUE(m_line.ReadAnswers().empty());  // nothing there: back at once
  EXPECT_FALSE(m_line.Talks());

  // An echo alone is no answer: the modem does not talk.
  m_pty.Answer("ATZ2\r\n");
  std::vector<ModemAnswer> answers = m_line.ReadAnswers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].kind, ModemAnswer::Kind::kEcho);
  EXPECT_FALSE(m_line.Talks());

  // Half a result waits for its line end; the whole one makes a modem that talks.
  m_pty.Answer("\r\nO");
  EXPECT_TRUE(m_line.ReadAnswers().empty());
  EXPECT_FALSE(m_line.Talks());
  m_pty.Answer("K\r\n");
  answers = m_line.ReadAnswers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, ResultCode::kOk);
  EXPECT_TRUE(m_line.Talks());

  // A new open is a new reset: the modem has to answer again.
  m_line.Close();
  // Reading a closed line gives an empty list and reports no problem.
  EXPECT_TRUE(m_line.ReadAnswers().empty());
  OpenLine();
  EXPECT_FALSE(m_line.Talks());
  // The numeric form of OK, as a modem sends it with verbose results off: a digit and a carriage
  // return, without a line feed.
  m_pty.Answer("0\r");
  EXPECT_EQ(m_line.ReadAnswers().size(), 1u);
  EXPECT_TRUE(m_line.Talks());

  // A modem that went away gives nothing and stops nothing.
  m_pty.CloseMaster();
  EXPECT_TRUE(m_line.ReadAnswers().empty());
}

// The static functions build the text from settings alone, without a port. Comparing them with the
// bytes sent keeps a dry run from drifting away from the real commands. Tone and non-split are set
// so that the dial line carries the code too.
TEST_F(CommLineTest, TheDryRunLinesAreTheLinesWritten) {
  m_settings.ExtCommand = "ATX3";
  m_settings.PhoneType = 1;
  m_settings.ModemSw = 1;
  OpenLine();
  EXPECT_EQ(m_line.SendPrefixCommand(), 0);
  EXPECT_EQ(m_pty.Written(), CommLine::PrefixLine(m_settings));
  EXPECT_EQ(m_line.Dial(kNumber, "*1112##", Carrier::kNttDocomo), 0);
  EXPECT_EQ(m_pty.Written(),
            CommLine::DialLine(m_settings, kNumber, "*1112##", Carrier::kNttDocomo));
  EXPECT_EQ(m_line.SendCode("*1112##", Carrier::kTeleMessage), 0);
  EXPECT_EQ(m_pty.Written(), CommLine::CodeLine("*1112##"));
  EXPECT_EQ(m_hangUpWait, CommLine::HangUpWaitFor(m_settings, Carrier::kTeleMessage));
  m_line.HangUp();
  EXPECT_EQ(m_pty.Written(), CommLine::kHangUpLine);
}

TEST_F(CommLineTest, DeviceThatIsNoSerialPortIsClosedAndNeverWrittenLater) {
  namespace fs = std::filesystem;
  const test::TempFolder folder("comm");
  const fs::path notATty = folder / "plain-file";
  const fs::path laterFile = folder / "later-file";
  std::ofstream(notATty).close();
  comm::PortMap ports = m_pty.PortsWithPtyAt(0);
  // A plain file opens without error and fails when the line is set up, so Open already has a
  // descriptor that it must give back.
  ports.devices[0] = notATty.string();
  m_line.SetPortMap(ports);

  m_reporter.Expect(kOpenError);
  EXPECT_EQ(m_line.Open(), 0);
  EXPECT_FALSE(m_line.IsOpen());

  // The descriptor the line had is free again; the next file gets it. The
  // line must not write its commands into that file.
  FILE* later = std::fopen(laterFile.c_str(), "w");
  ASSERT_NE(later, nullptr);
  ExpectLineError();
  EXPECT_EQ(DialNtt(m_line), -1);
  m_line.HangUp();
  m_line.Close();
  // Closing flushes the stream, so the sizes read below include whatever reached the file.
  std::fclose(later);
  EXPECT_EQ(fs::file_size(notATty), 0u);
  EXPECT_EQ(fs::file_size(laterFile), 0u);
}

TEST_F(CommLineTest, DeviceThatVanishesFailsEveryLaterWrite) {
  OpenLine();
  // Unlike a missing device, this one was opened properly first; with the master closed, writes to
  // the slave fail with EIO.
  m_pty.CloseMaster();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    m_settings.ExtCommand = "ATX3";
    ExpectLineError();
    EXPECT_EQ(m_line.SendPrefixCommand(), -1);
    ExpectLineError();
    EXPECT_EQ(DialTele(m_line), -1);
    ExpectLineError();
    EXPECT_EQ(m_line.SendCode(kCode, Carrier::kTeleMessage), -1);
    m_line.HangUp();
    m_reporter.VerifyExpectationsMet();
  }
  m_line.Close();  // shows nothing, also without a device behind it
  EXPECT_FALSE(m_line.IsOpen());
}

TEST_F(CommLineTest, DeviceThatStopsTakingBytesFailsAtOnceAndRecovers) {
  OpenLine();
  // The modem stops taking bytes, as after its XOFF: while output is
  // suspended the terminal takes none at all, so the line finds it full at
  // once. (Filling its queues instead leaves the test guessing when the
  // kernel's worker has settled them.)
  ASSERT_EQ(::tcflow(m_pty.Slave(), TCOOFF), 0);
  ExpectLineError();
  // The call has to come back with an error instead of blocking until the modem takes bytes again.
  EXPECT_EQ(DialNtt(m_line), -1);
  m_line.HangUp();  // silent
  m_reporter.VerifyExpectationsMet();

  // The modem reads again: no piece of the lines that failed went out or
  // waits in the queue, and the next line goes out whole.
  ASSERT_EQ(::tcflow(m_pty.Slave(), TCOON), 0);
  // Output runs again, so a leftover of the failed dial or hang-up would appear here, ahead of the
  // next command.
  EXPECT_EQ(m_pty.Written(), "");
  EXPECT_EQ(DialNtt(m_line), 0);
  EXPECT_EQ(m_pty.Written(), "ATDP" + kNumber + ";\r\n");
}

TEST_F(CommLineTest, CloseDropsTheLineWithoutAWord) {
  OpenLine();
  m_line.Close();  // a pty has no RTS to clear; nothing is shown
  EXPECT_FALSE(m_line.IsOpen());
  // A second close finds nothing to do and must be as silent as the first.
  m_line.Close();
  ExpectLineError();
  EXPECT_EQ(DialNtt(m_line), -1);
  // Neither the two closes nor the refused dial sent a byte; the reset was already read in
  // OpenLine.
  EXPECT_EQ(m_pty.Written(), "");
}

}  // namespace
}  // namespace beepline
