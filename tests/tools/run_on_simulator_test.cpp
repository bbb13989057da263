// make run's script: the program and the simulator start together and end
// together, and the configuration it makes keeps every port off the
// machine's serial devices.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace beepline {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;

// A build folder of links to the real programs, as the script expects it.
class RunScript : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_symlink(BEEPLINE_EXE, m_build / "beepline");
    fs::create_symlink(BEEPLINE_PAGER_EXE, m_build / "beepline-pager");
  }
  // Every script runs in a process group of its own with the simulator and
  // the program it starts, so that a test that stops half-way still ends all
  // three: a child left running would keep ctest's output pipe open.
  void TearDown() override {
    for (const pid_t group : m_groups) ::kill(-group, SIGKILL);
    if (m_pid > 0) End(0);
  }

  void Start() {
    std::vector<std::string> args = {"/bin/bash", BEEPLINE_RUN_SCRIPT, m_build.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen",
                                    "ASAN_OPTIONS=detect_leaks=0", "HOME=" + m_build.string()};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // As from a terminal: Ctrl+C reaches the script, whatever this test ignores.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    ASSERT_EQ(posix_spawn(&m_pid, argv[0], nullptr, &attr, argv.data(), envp.data()), 0);
    posix_spawnattr_destroy(&attr);
    m_groups.push_back(m_pid);
  }

  // The script's children once both run (the simulator and the program).
  std::vector<pid_t> Children() {
    for (int i = 0; i < 300; ++i) {
      std::ifstream in("/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) +
                       "/children");
      std::vector<pid_t> children;
      for (pid_t child; in >> child;) children.push_back(child);
      bool both = children.size() == 2;
      for (const pid_t child : children) {
        const std::string comm = ReadFile("/proc/" + std::to_string(child) + "/comm");
        both = both && (comm == "beepline\n" || comm == "beepline-pager\n");
      }
      if (both && fs::is_symlink(Link())) return children;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }
  static pid_t Named(const std::vector<pid_t>& pids, const std::string& name) {
    for (const pid_t pid : pids) {
      if (ReadFile("/proc/" + std::to_string(pid) + "/comm") == name + "\n") return pid;
    }
    return -1;
  }
  // Signals the script and waits for it; its exit status, or -1.
  int End(int signal) {
    if (signal) ::kill(m_pid, signal);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Wait() { return End(0); }

  fs::path Link() const { return m_build / "run" / "modem"; }
  fs::path Ini() const { return m_build / "run" / "config" / "beepline" / "BEEPLINE.INI"; }

  test::TempFolder m_folder{"run"};
  fs::path m_build = m_folder.Path();
  pid_t m_pid = -1;
  std::vector<pid_t> m_groups;  // the process group of every script started
};

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0; }

TEST_F(RunScript, BothEndOnCtrlCAndWhenEitherEnds) {
  Start();
  std::vector<pid_t> children = Children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(ReadFile(Ini()), "[Ports]\r\nCOM1=" + Link().string() +
                                 "\r\nCOM2=" + (m_build / "run" / "no-COM2").string() +
                                 "\r\nCOM3=" + (m_build / "run" / "no-COM3").string() +
                                 "\r\nCOM4=" + (m_build / "run" / "no-COM4").string() + "\r\n");
  EXPECT_EQ(End(SIGINT), 130);
  for (const pid_t child : children) EXPECT_TRUE(Gone(child));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
  // Whatever the program wrote at shut-down, the ports stay, and the next
  // run keeps the file as it is.
  const std::string written = ReadFile(Ini());
  EXPECT_NE(written.find("COM1=" + Link().string()), std::string::npos);

  // The simulator ends: the program follows.
  Start();
  children = Children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(ReadFile(Ini()), written);
  ::kill(Named(children, "beepline-pager"), SIGTERM);
  Wait();
  for (const pid_t child : children) EXPECT_TRUE(Gone(child));

  // The program ends: the simulator follows, and takes its link along.
  Start();
  children = Children();
  ASSERT_EQ(children.size(), 2u);
  ::kill(Named(children, "beepline"), SIGTERM);
  Wait();
  for (const pid_t child : children) EXPECT_TRUE(Gone(child));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
}

TEST_F(RunScript, RefusesAConfigurationThatReachesASerialPort) {
  fs::create_directories(Ini().parent_path());
  for (const char* ports : {"[Ports]\nCOM1=/tmp/x\nCOM2=/dev/ttyS1\nCOM3=/n/3\nCOM4=/n/4\n",
                            "[Setting]\nCommPort=0\n"}) {
    std::ofstream(Ini()) << ports;
    Start();
    EXPECT_EQ(Wait(), 1) << ports;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
    EXPECT_EQ(ReadFile(Ini()), ports);
  }
}

}  // namespace
}  // namespace beepline
