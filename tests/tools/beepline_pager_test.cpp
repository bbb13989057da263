// beepline-pager as a real process on its real pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace beepline {
namespace {

namespace fs = std::filesystem;

// The simulator with short times (a ring and a prompt of 50 ms, dial pauses
// of 20 ms), its standard output on a pipe, the test's end of the line
// opened through the link. The moments of the tones of one dial string are
// counted from the moment it was read, so how pauses fall against the end of
// the prompt does not depend on the machine's speed; between two command
// lines the test waits at least as long as it says.
class Simulator {
 public:
  Simulator(const fs::path& dir, std::vector<std::string> extra = {}) : link_(dir / "modem") {
    // The tool opens no COM port, but like every run here it gets a
    // configuration whose ports lead nowhere.
    fs::create_directories(dir / "config" / "beepline");
    std::ofstream(dir / "config" / "beepline" / "BEEPLINE.INI")
        << "[Ports]\nCOM1=/nonexistent/1\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\n"
           "COM4=/nonexistent/4\n";
    std::vector<std::string> args = {
        BEEPLINE_PAGER_EXE, "--no-window", "--link",       link_.string(), "--ring-time", "0.05",
        "--prompt-time",    "0.05",        "--comma-time", "0.02"};
    args.insert(args.end(), extra.begin(), extra.end());
    status_ = Start(args, dir);
    if (status_ != 0) return;
    path_ = ReadLine(5000);
    line_ = ::open(link_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    if (line_ >= 0 && ::tcgetattr(line_, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(line_, TCSANOW, &tio);
    }
  }
  ~Simulator() {
    if (line_ >= 0) ::close(line_);
    Stop(SIGTERM);
    if (out_ >= 0) ::close(out_);
  }

  // Starts args with standard output on a pipe; 0 or an errno.
  int Start(std::vector<std::string> args, const fs::path& dir) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string config = "XDG_CONFIG_HOME=" + (dir / "config").string();
    std::vector<char*> env = {config.data(), nullptr};
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
    return rc;
  }

  // One line of the simulator's standard output, or "" after timeout ms.
  std::string ReadLine(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (const std::size_t eol = buffered_.find('\n'); eol != std::string::npos) {
        std::string line = buffered_.substr(0, eol);
        buffered_.erase(0, eol + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      pollfd p{out_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return "";
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return "";
      buffered_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // The next "call" line, skipping notes.
  std::string NextCall() {
    for (std::string line; !(line = ReadLine(5000)).empty();) {
      if (line.starts_with("call\t")) return line;
    }
    return "";
  }

  void Write(std::string_view bytes) {
    ASSERT_EQ(::write(line_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Waits for the answers to contain expected and takes them up to its end.
  // Returns whether they came.
  bool AnswersUntil(std::string_view expected) {
    for (int i = 0; i < 500; ++i) {
      if (const std::size_t at = answers_.find(expected); at != std::string::npos) {
        answers_.erase(0, at + expected.size());
        return true;
      }
      pollfd p{line_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(line_, buffer, sizeof buffer);
        if (n > 0) answers_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return false;
  }

  // Ends the process with signal; its exit status, or -1.
  int Stop(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int StartStatus() const { return status_; }
  const std::string& Path() const { return path_; }
  const fs::path& LinkPath() const { return link_; }
  bool LineOpen() const { return line_ >= 0; }

 private:
  fs::path link_;
  pid_t pid_ = -1;
  int out_ = -1;
  int line_ = -1;
  int status_ = -1;
  std::string path_, buffered_, answers_;
};

class BeeplinePager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps it apart from the same test run from another
    // checkout of the repository on this machine at the same time.
    dir_ = fs::path(::testing::TempDir()) /
           ("beepline_pager_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The fields of a call line after "call" and the time.
std::string Fields(const std::string& call) {
  std::size_t at = call.find('\t', call.find('\t') + 1);
  return at == std::string::npos ? call : call.substr(at + 1);
}

TEST_F(BeeplinePager, TakesSplitAndNonSplitSends) {
  Simulator sim(dir_);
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

TEST_F(BeeplinePager, EndsCleanlyOnInterruptAndLeavesOtherFilesAlone) {
  {
    Simulator sim(dir_);
    ASSERT_EQ(sim.StartStatus(), 0);
    EXPECT_TRUE(fs::is_symlink(sim.LinkPath()));
    EXPECT_EQ(sim.Stop(SIGINT), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(sim.LinkPath())));
  }
  // A file that is not a link is never replaced.
  std::ofstream(dir_ / "modem") << "keep";
  Simulator refused(dir_);
  EXPECT_EQ(refused.Path(), "");
  EXPECT_EQ(refused.Stop(SIGTERM), 1);
  std::ifstream kept(dir_ / "modem");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

TEST_F(BeeplinePager, RefusesBadOptions) {
  std::ofstream(dir_ / "pagers") << "0312345678\tntt\t9\tHanako\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--ring-time", "soon"},
                                               // seconds as digits, at most nine decimals
                                               {"--comma-time", "1e-2"},
                                               {"--prompt-time", "0.0000000001"},
                                               {"--ring-time", "3600.000000001"},
                                               {"--ring-time", "-1"},
                                               {"--ring-time", "1."},
                                               {"--pagers", (dir_ / "pagers").string()},
                                               {"--ntt-prefix", "03-"},
                                               {"--what"}}) {
    Simulator sim(dir_ / "bad", args);
    EXPECT_EQ(sim.Path(), "") << args[0] << " " << args.back();
    EXPECT_EQ(sim.Stop(SIGTERM), 2) << args[0] << " " << args.back();
  }
}

TEST_F(BeeplinePager, KeepsAnsweringWhenNobodyReadsItsOutput) {
  Simulator sim(dir_);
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
