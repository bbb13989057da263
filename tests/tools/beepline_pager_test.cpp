// beepline-pager as a real process on its real pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace beepline {
namespace {

namespace fs = std::filesystem;

// No wait here is longer than this; past it the test fails instead of hanging.
constexpr int kPatienceMs = 10'000;

// The simulator with short times (a ring and a prompt of 50 ms, dial pauses
// of 20 ms), its standard output on a pipe, its standard error in a file,
// the test's end of the line opened through the link. The moments of the
// tones of one dial string are counted from the moment it was read, so how
// pauses fall against the end of the prompt does not depend on the
// machine's speed; between two command lines the test waits at least as long
// as it says.
class Simulator {
 public:
  // extra: more options; closed: the standard descriptors it starts without.
  Simulator(const fs::path& dir, std::vector<std::string> extra = {}, std::vector<int> closed = {})
      : m_link(dir / "modem"), m_err(dir / ("stderr-" + std::to_string(++m_started))) {
    // The tool opens no COM port, but like every run here it gets a
    // configuration whose ports lead nowhere.
    fs::create_directories(dir / "config" / "beepline");
    std::ofstream(dir / "config" / "beepline" / "BEEPLINE.INI")
        << "[Ports]\nCOM1=/nonexistent/1\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\n"
           "COM4=/nonexistent/4\n";
    std::vector<std::string> args = {
        BEEPLINE_PAGER_EXE, "--no-window", "--link",       m_link.string(), "--ring-time", "0.05",
        "--prompt-time",    "0.05",        "--comma-time", "0.02"};
    args.insert(args.end(), extra.begin(), extra.end());
    const bool withOutput = std::find(closed.begin(), closed.end(), 1) == closed.end();
    m_status = Start(args, dir, closed, withOutput);
    if (m_status != 0) return;
    if (withOutput) {
      m_path = ReadLine(kPatienceMs);
    } else {
      // Nothing to read the path from: the link says it is up.
      for (int i = 0; i < kPatienceMs / 10 && !fs::is_symlink(m_link); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::error_code error;
      m_path = fs::read_symlink(m_link, error).string();
    }
    if (m_path.empty()) return;
    m_line = ::open(m_link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    if (m_line >= 0 && ::tcgetattr(m_line, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(m_line, TCSANOW, &tio);
    }
  }
  ~Simulator() {
    if (m_line >= 0) ::close(m_line);
    Stop(SIGTERM);
    if (m_out >= 0) ::close(m_out);
  }

  // Starts args with standard output on a pipe (unless it is to be closed)
  // and standard error in the file m_err; 0 or an errno.
  int Start(std::vector<std::string> args, const fs::path& dir, const std::vector<int>& closed,
            bool withOutput) {
    int pipeFds[2] = {-1, -1};
    if (withOutput && ::pipe(pipeFds) != 0) return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (withOutput) {
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
      posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
      posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    }
    for (const int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string config = "XDG_CONFIG_HOME=" + (dir / "config").string();
    std::vector<char*> env = {config.data(), nullptr};
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (withOutput) {
      ::close(pipeFds[1]);
      m_out = pipeFds[0];
    }
    return rc;
  }

  // One line of the simulator's standard output, or "" after timeout ms.
  std::string ReadLine(int timeoutMs) {
    if (m_out < 0) return "";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (const std::size_t eol = m_buffered.find('\n'); eol != std::string::npos) {
        std::string line = m_buffered.substr(0, eol);
        m_buffered.erase(0, eol + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      pollfd p{m_out, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return "";
      char buffer[4096];
      const ssize_t n = ::read(m_out, buffer, sizeof buffer);
      if (n <= 0) return "";
      m_buffered.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // The next "call" line, skipping notes.
  std::string NextCall() {
    for (std::string line; !(line = ReadLine(kPatienceMs)).empty();) {
      if (line.starts_with("call\t")) return line;
    }
    return "";
  }

  void Write(std::string_view bytes) {
    ASSERT_EQ(::write(m_line, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Waits for the answers to contain expected and takes them up to its end.
  // Returns whether they came.
  bool AnswersUntil(std::string_view expected) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    for (;;) {
      if (const std::size_t at = m_answers.find(expected); at != std::string::npos) {
        m_answers.erase(0, at + expected.size());
        return true;
      }
      if (m_line < 0 || std::chrono::steady_clock::now() > end) return false;
      pollfd p{m_line, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_line, buffer, sizeof buffer);
        if (n > 0) m_answers.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }

  // What comes back on the line within ms, taken off.
  std::string Arrived(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (m_line >= 0 && std::chrono::steady_clock::now() < end) {
      pollfd p{m_line, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_line, buffer, sizeof buffer);
        if (n > 0) m_answers.append(buffer, static_cast<std::size_t>(n));
      }
    }
    std::string arrived;
    arrived.swap(m_answers);
    return arrived;
  }

  // Ends the process with signal; its exit status, or -1.
  int Stop(int signal) {
    if (m_pid <= 0) return -1;
    ::kill(m_pid, signal);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Whether it still runs.
  bool Running() const {
    siginfo_t info{};
    return m_pid > 0 &&
           ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  // What it wrote to standard error.
  std::string Err() const {
    std::ifstream in(m_err);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  pid_t Pid() const { return m_pid; }

  int StartStatus() const { return m_status; }
  const std::string& Path() const { return m_path; }
  const fs::path& LinkPath() const { return m_link; }
  bool LineOpen() const { return m_line >= 0; }

 private:
  static inline int m_started = 0;  // names the files of standard error
  fs::path m_link;
  fs::path m_err;
  pid_t m_pid = -1;
  int m_out = -1;
  int m_line = -1;
  int m_status = -1;
  std::string m_path, m_buffered, m_answers;
};

class BeeplinePager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps it apart from the same test run from another
    // checkout of the repository on this machine at the same time.
    m_dir = fs::path(::testing::TempDir()) /
            ("beepline_pager_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
             std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path m_dir;
};

// The fields of a call line after "call" and the time.
std::string Fields(const std::string& call) {
  std::size_t at = call.find('\t', call.find('\t') + 1);
  return at == std::string::npos ? call : call.substr(at + 1);
}

TEST_F(BeeplinePager, TakesSplitAndNonSplitSends) {
  Simulator sim(m_dir);
  ASSERT_EQ(sim.StartStatus(), 0);
  ASSERT_TRUE(sim.Path().starts_with("/dev/pts/")) << sim.Path();
  ASSERT_TRUE(sim.LineOpen());
  EXPECT_EQ(fs::read_symlink(sim.LinkPath()), sim.Path());

  struct Send {
    const char* name;
    std::vector<const char*> lines;  // each written after the answer to the one before
    const char* fields;
  };
  const Send sends[] = {
      {"split, tone",
       {"ATZ2\r\n", "ATDT0312345678;\r\n", "ATDT*1112##;\r\n", "ATH0\r\n"},
       "0312345678\tNTT DoCoMo (guessed from the codes)\t*1112##\tｱｲ\tdelivered"},
      {"split, pulse, a prefix command and an outside line",
       {"AT&K0X3\r\n", "ATDP0,0312345678;\r\n", "ATDT*2*21112#;\r\n", "ATH0\r\n"},
       "0,0312345678\tTele Message (guessed from the codes)\t*2*21112#\tｱｲ\tdelivered"},
      // Ten pauses of 20 ms: the codes come 100 ms after the prompt has ended.
      {"non-split, tone",
       {"ATDT0312345678,,,,,,,,,,**0510##;\r\n", "ATH0\r\n"},
       "0312345678\tNTT DoCoMo (guessed from the codes)\t**0510##\tTELｸﾀﾞｻｲ\tdelivered"},
      {"non-split, pulse: the codes in tones after DT",
       {"ATDP0,0312345678,,,,,,,,,,DT*4*401#;\r\n", "ATH0\r\n"},
       "0,0312345678\tTele Message (guessed from the codes)\t*4*401#\tｷﾝｷｭｳ\tdelivered"},
      // Two pauses: the codes come 60 ms before the prompt has ended.
      {"non-split, the codes too early",
       {"ATDT0312345678,,**0510##;\r\n", "ATH0\r\n"},
       "0312345678\t-\t**0510##\t\tcodes too early and lost"},
      {"hung up before the codes",
       {"ATDT0312345678;\r\n", "ATH0\r\n"},
       "0312345678\t-\t\t\thung up before the codes"},
  };
  for (const Send& send : sends) {
    SCOPED_TRACE(send.name);
    for (const char* line : send.lines) {
      sim.Write(line);
      // Every line is echoed up to its CR and answered "OK".
      const std::string echo(line, std::string_view(line).find('\n'));
      EXPECT_TRUE(sim.AnswersUntil(echo + "\r\nOK\r\n")) << line;
      // The centre answers after its ring and prompt; Beepline waits longer.
      if (std::string_view(line).starts_with("ATD") && send.lines.size() > 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
    }
    // Notes may follow (when it hung up: still ringing, or in the prompt).
    EXPECT_EQ(Fields(sim.NextCall()).substr(0, std::string_view(send.fields).size()), send.fields);
  }
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(sim.LinkPath())));
}

TEST_F(BeeplinePager, EndsCleanlyOnInterrupt) {
  Simulator sim(m_dir);
  ASSERT_EQ(sim.StartStatus(), 0);
  EXPECT_TRUE(fs::is_symlink(sim.LinkPath()));
  EXPECT_EQ(sim.Stop(SIGINT), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(sim.LinkPath())));
}

// What stands at the path of --link before the start: only the link that an
// earlier simulator left behind, to a pseudo-terminal, is replaced; the
// user's own files and links are left as they are.
TEST_F(BeeplinePager, ReplacesOnlyTheLinkOfAnEarlierRun) {
  const fs::path mine = m_dir / "mine";
  std::ofstream(mine) << "mine";
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> make;  // what it finds at the path
    bool replaced;
    std::string message;  // when refused: on standard error, after the path
  };
  const auto linkTo = [](fs::path target) {
    return [target](const fs::path& link) { fs::create_symlink(target, link); };
  };
  const std::string notPty = ", not to the pseudo-terminal of an earlier run; it is left alone";
  const Row rows[] = {
      {"nothing", [](const fs::path&) {}, true, ""},
      {"the link of an earlier run, its pty gone", linkTo("/dev/pts/999999"), true, ""},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "keep"; }, false,
       " exists and is no symbolic link; it is left alone"},
      {"the user's link to a file", linkTo(mine), false, " leads to " + mine.string() + notPty},
      {"the user's link to a folder", linkTo(m_dir), false, " leads to " + m_dir.string() + notPty},
      {"a link to the multiplexer of pseudo-terminals", linkTo("/dev/pts/ptmx"), false,
       " leads to /dev/pts/ptmx" + notPty},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = m_dir / std::to_string(++n);
    fs::create_directories(dir);
    row.make(dir / "modem");
    const fs::file_status before = fs::symlink_status(dir / "modem");
    std::error_code error;
    const fs::path target = fs::read_symlink(dir / "modem", error);
    Simulator sim(dir);
    if (row.replaced) {
      ASSERT_TRUE(sim.LineOpen()) << sim.Err();
      EXPECT_EQ(fs::read_symlink(dir / "modem"), sim.Path());
      EXPECT_EQ(sim.Stop(SIGTERM), 0);
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "modem")));
    } else {
      EXPECT_EQ(sim.Path(), "");
      EXPECT_EQ(sim.Stop(SIGTERM), 1);
      EXPECT_EQ(sim.Err(), "beepline-pager: " + (dir / "modem").string() + row.message + "\n");
      EXPECT_EQ(fs::symlink_status(dir / "modem").type(), before.type());
      if (fs::is_symlink(before)) {
        EXPECT_EQ(fs::read_symlink(dir / "modem"), target);
      }
    }
  }
  std::ifstream kept(m_dir / "3" / "modem");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  std::ifstream stillMine(mine);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stillMine), {}), "mine");
}

// Two simulators on one link would take turns at the user's line: the
// second is refused and names the first; one that was killed leaves its
// link behind, and the next takes it over.
TEST_F(BeeplinePager, ASecondSimulatorOnTheSameLinkIsRefused) {
  auto first = std::make_unique<Simulator>(m_dir);
  ASSERT_TRUE(first->LineOpen()) << first->Err();
  {
    Simulator second(m_dir);
    EXPECT_EQ(second.Path(), "");
    EXPECT_EQ(second.Stop(SIGTERM), 1);
    EXPECT_EQ(second.Err(), "beepline-pager: " + (m_dir / "modem").string() +
                                " is the line of another beepline-pager (pid " +
                                std::to_string(first->Pid()) + "), still running\n");
  }
  EXPECT_EQ(fs::read_symlink(m_dir / "modem"), first->Path());
  first->Write("AT\r");
  EXPECT_TRUE(first->AnswersUntil("AT\r\r\nOK\r\n"));

  EXPECT_EQ(first->Stop(SIGKILL), -1);
  EXPECT_TRUE(fs::is_symlink(m_dir / "modem"));
  Simulator third(m_dir);
  ASSERT_TRUE(third.LineOpen()) << third.Err();
  EXPECT_EQ(fs::read_symlink(m_dir / "modem"), third.Path());
  third.Write("AT\r");
  EXPECT_TRUE(third.AnswersUntil("AT\r\r\nOK\r\n"));
  EXPECT_EQ(third.Stop(SIGTERM), 0);
  first.reset();
  // Nothing of the line is left beside it.
  for (const fs::directory_entry& entry : fs::directory_iterator(m_dir)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("modem")) << entry.path();
  }
}

// Started without standard input and output (from a service, or with
// "<&- >&-"), it runs as it does with them: its own descriptors never take
// their numbers, so its first line cannot reach its own quit pipe.
TEST_F(BeeplinePager, RunsWithItsStandardStreamsClosed) {
  const struct {
    const char* name;
    std::vector<int> closed;
  } rows[] = {
      {"input and output", {0, 1}},
      {"all three", {0, 1, 2}},
      {"output", {1}},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Simulator sim(m_dir / std::to_string(++n), {}, row.closed);
    ASSERT_TRUE(sim.LineOpen());
    EXPECT_TRUE(sim.Path().starts_with("/dev/pts/")) << sim.Path();
    sim.Write("AT\r");
    EXPECT_TRUE(sim.AnswersUntil("AT\r\r\nOK\r\n"));
    EXPECT_TRUE(sim.Running());
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(sim.LinkPath())));
  }
}

// A name in the pagers file and a wording in the sender's settings are the
// user's text: a tab in them must not split the record, and a control byte
// must not reach the terminal. (A tab ends a name in the pagers file, so
// there the name brings a backslash and an escape sequence.)
TEST_F(BeeplinePager, TabsAndControlBytesInNamesAndWordingsAreEscapedInTheRecord) {
  std::ofstream(m_dir / "pagers") << "0312345678\tntt\t1\tHana\\ko\x1b[2J\n";
  // Slot 45: "ｶ", a tab, an escape sequence, a backslash, "ｷ".
  std::ofstream(m_dir / "BEEPLINE.INI") << "[AddMsgList]\nNTT45=\xB6\t\x1B[31m\\\xB7\n";
  Simulator sim(
      m_dir, {"--pagers", (m_dir / "pagers").string(), "--ini", (m_dir / "BEEPLINE.INI").string()});
  ASSERT_TRUE(sim.LineOpen()) << sim.Err();
  sim.Write("ATDT0312345678;\r");
  ASSERT_TRUE(sim.AnswersUntil("\r\nOK\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the ring and the prompt
  sim.Write("ATDT**0545##;\rATH0\r");
  ASSERT_TRUE(sim.AnswersUntil("\r\nOK\r\n"));
  const std::string call = sim.NextCall();
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t tab; (tab = call.find('\t', at)) != std::string::npos; at = tab + 1) {
    fields.push_back(call.substr(at, tab - at));
  }
  fields.push_back(call.substr(at));
  ASSERT_EQ(fields.size(), 8u) << call;
  EXPECT_EQ(fields[3], "NTT DoCoMo Hana\\\\ko\\x1b[2J");
  EXPECT_EQ(fields[4], "**0545##");
  EXPECT_EQ(fields[5], "ｶ\\t\\x1b[31m\\\\ｷ");
  EXPECT_EQ(fields[6], "delivered");
  EXPECT_EQ(fields[7], "answer");

  // Bytes of the line that a note quotes, outside a call.
  sim.Write("AT\x1b[2J\r");
  ASSERT_TRUE(sim.AnswersUntil("\r\nERROR\r\n"));
  std::string note;
  while (!(note = sim.ReadLine(kPatienceMs)).empty() && !note.starts_with("note\t")) {
  }
  EXPECT_EQ(note, "note\trefused \"AT\\x1b[2J\": unknown command '\\x1b'");
}

// A pagers file with a number for each outcome.
void WriteOutcomePagers(const fs::path& path) {
  std::ofstream(path) << "0312345678\tntt\t1\tHanako\n"
                         "0311110001\tntt\t1\tBusy\tbusy\n"
                         "0311110002\tntt\t1\tAway\tno-answer\n"
                         "0311110003\tntt\t1\tDead line\tno-dialtone\n"
                         "0311110004\tntt\t1\tRefused\terror\n";
}

// The outcome of each number through the real line, as a program that
// reads the answers sees them: each answer comes right after the echo of
// its command line, nothing between, and the record ends with the outcome.
TEST_F(BeeplinePager, EachNumberAnswersWithItsOutcome) {
  WriteOutcomePagers(m_dir / "pagers");
  Simulator sim(m_dir, {"--pagers", (m_dir / "pagers").string(), "--busy-time", "0.05"});
  ASSERT_TRUE(sim.LineOpen()) << sim.Err();
  const struct {
    const char* number;
    const char* dial;   // what the dial answers after its echo
    const char* codes;  // what the code dial answers after its echo
    const char* fields;
  } rows[] = {
      {"0312345678", "\r\nOK\r\n", "\r\nOK\r\n",
       "0312345678\tNTT DoCoMo Hanako\t*1112##\tｱｲ\tdelivered"},
      {"0311110001", "\r\nBUSY\r\n", "\r\nNO CARRIER\r\n", "0311110001\t-\t\t\tnot connected"},
      {"0311110002", "\r\nNO ANSWER\r\n", "\r\nNO CARRIER\r\n", "0311110002\t-\t\t\tnot connected"},
      {"0311110003", "\r\nNO DIALTONE\r\n", "\r\nNO DIALTONE\r\n",
       "0311110003\t-\t\t\tnot connected"},
      {"0311110004", "\r\nERROR\r\n", "\r\nERROR\r\n", "0311110004\t-\t\t\tnot connected"},
  };
  const char* outcomes[] = {"answer", "busy", "no-answer", "no-dialtone", "error"};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(outcomes[i]);
    const std::string dial = std::string("ATDT") + row.number + ";\r";
    sim.Write(dial);
    EXPECT_TRUE(sim.AnswersUntil(dial + row.dial));
    // Past the ring and the prompt of a call that is answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sim.Write("ATDT*1112##;\r");
    EXPECT_TRUE(sim.AnswersUntil(std::string("ATDT*1112##;\r") + row.codes));
    sim.Write("ATH0\r");
    EXPECT_TRUE(sim.AnswersUntil("ATH0\r\r\nOK\r\n"));
    const std::string call = sim.NextCall();
    EXPECT_EQ(Fields(call).substr(0, std::string_view(row.fields).size()), row.fields) << call;
    EXPECT_EQ(call.substr(call.rfind('\t') + 1), outcomes[i]) << call;
  }
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

// --silent: a modem that says nothing at all, to anything, and still
// dials and plays the codes; the records are those of a talking modem.
TEST_F(BeeplinePager, ASilentModemAnswersNothing) {
  WriteOutcomePagers(m_dir / "pagers");
  // No ring and no prompt: with no answer to wait for, the codes may follow
  // the dial at once.
  Simulator sim(m_dir, {"--pagers", (m_dir / "pagers").string(), "--silent", "--ring-time", "0",
                        "--prompt-time", "0", "--busy-time", "0.05"});
  ASSERT_TRUE(sim.LineOpen()) << sim.Err();
  for (const char* number : {"0312345678", "0311110001"}) {
    SCOPED_TRACE(number);
    for (const std::string& line :
         {std::string("AT\rATE1V1Q0\rATS7?\rATJ\r"), std::string("ATDT") + number + ";\r",
          std::string("ATDT*1112##;\r"), std::string("ATH0\r")}) {
      sim.Write(line);
      // Past the busy tone.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    const std::string call = sim.NextCall();
    EXPECT_EQ(call.substr(call.rfind('\t') + 1),
              std::string_view(number) == "0312345678" ? "answer" : "busy")
        << call;
    if (std::string_view(number) == "0312345678") {
      EXPECT_TRUE(Fields(call).starts_with("0312345678\tNTT DoCoMo Hanako\t*1112##\tｱｲ\tdelivered"))
          << call;
    }
  }
  // Whatever it had to say would have been written before the second call
  // was read.
  EXPECT_EQ(sim.Arrived(100), "");
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST_F(BeeplinePager, RefusesBadOptionsAndFilesItCannotRead) {
  std::ofstream(m_dir / "pagers") << "0312345678\tntt\t9\tHanako\n";
  const std::string missing = (m_dir / "missing.ini").string();
  const std::string seconds = " takes seconds from 0 to 3600, not '";
  const struct {
    std::vector<std::string> args;
    std::string message;  // the first line on standard error
  } rows[] = {
      {{"--ring-time", "soon"}, "--ring-time" + seconds + "soon'"},
      // seconds as digits, at most nine decimals
      {{"--comma-time", "1e-2"}, "--comma-time" + seconds + "1e-2'"},
      {{"--prompt-time", "0.0000000001"}, "--prompt-time" + seconds + "0.0000000001'"},
      {{"--ring-time", "3600.000000001"}, "--ring-time" + seconds + "3600.000000001'"},
      {{"--ring-time", "-1"}, "--ring-time" + seconds + "-1'"},
      {{"--ring-time", "1."}, "--ring-time" + seconds + "1.'"},
      {{"--pagers", (m_dir / "pagers").string()},
       (m_dir / "pagers").string() + ": line 1: the group is 1 to 5"},
      {{"--pagers", (m_dir / "no-pagers").string()},
       "cannot read " + (m_dir / "no-pagers").string() + ": No such file or directory"},
      // A mistyped name must not quietly give the default settings.
      {{"--ini", missing}, "cannot read " + missing + ": No such file or directory"},
      {{"--ini", m_dir.string()}, "cannot read " + m_dir.string() + ": Is a directory"},
      {{"--ntt-prefix", "03-"}, "--ntt-prefix takes digits, not '03-'"},
      {{"--what"}, "unknown or incomplete option '--what'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    Simulator sim(m_dir / "bad", row.args);
    EXPECT_EQ(sim.Path(), "");
    EXPECT_EQ(sim.Stop(SIGTERM), 2);
    const std::string err = sim.Err();
    EXPECT_EQ(err.substr(0, err.find('\n')), "beepline-pager: " + row.message);
  }
}

// What --help and --version print must arrive: a standard output that
// cannot take it (a full device, or none at all) ends them with status 1.
TEST_F(BeeplinePager, HelpAndVersionEndWithStatus1WhenTheirTextCannotBeWritten) {
  const fs::path out = m_dir / "out";
  const fs::path err = m_dir / "err";
  // Like every run here: a configuration whose ports lead nowhere.
  fs::create_directories(m_dir / "config" / "beepline");
  std::ofstream(m_dir / "config" / "beepline" / "BEEPLINE.INI")
      << "[Ports]\nCOM1=/nonexistent/1\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\n"
         "COM4=/nonexistent/4\n";
  const struct {
    const char* option;
    const char* output;  // a path for standard output, or null to start without one
    int status;
    const char* starts;  // what standard output then starts with, or standard error
  } rows[] = {
      {"--help", "", 0, "usage: beepline-pager "},
      {"--version", "", 0, "beepline-pager "},
      {"--help", "/dev/full", 1,
       "beepline-pager: cannot write standard output: No space left on device\n"},
      {"--version", "/dev/full", 1,
       "beepline-pager: cannot write standard output: No space left on device\n"},
      {"--help", nullptr, 1, "beepline-pager: cannot write standard output: Bad file descriptor\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.option) + " to " + (row.output ? row.output : "nothing"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!row.output) {
      posix_spawn_file_actions_addclose(&actions, 1);
    } else {
      const std::string path = *row.output ? row.output : out.string();
      posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string exe = BEEPLINE_PAGER_EXE, option = row.option;
    char* argv[] = {exe.data(), option.data(), nullptr};
    std::string config = "XDG_CONFIG_HOME=" + (m_dir / "config").string();
    char* env[] = {config.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, env), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, row.status);
    std::ifstream in(row.status == 0 ? out : err);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(text.starts_with(row.starts)) << text;
  }
}

TEST_F(BeeplinePager, KeepsAnsweringWhenNobodyReadsItsOutput) {
  Simulator sim(m_dir);
  ASSERT_TRUE(sim.LineOpen());
  sim.Write("ATE0\r");
  ASSERT_TRUE(sim.AnswersUntil("\r\nOK\r\n"));
  // Far more call lines than a pipe holds (64 KiB), its standard output unread.
  for (int call = 0; call < 1500; ++call) {
    sim.Write("ATDT0312345678;\rATH0\r");
    ASSERT_TRUE(sim.AnswersUntil("\r\nOK\r\n\r\nOK\r\n")) << "call " << call;
  }
  sim.Write("AT\r");
  EXPECT_TRUE(sim.AnswersUntil("\r\nOK\r\n"));
}

}  // namespace
}  // namespace beepline
