// build/beepline before its window: --help and --version answer without a
// display, any other argument is refused in one line, and a start without a
// display ends in one line and status 1 instead of Qt's abort.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_folder.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;

struct Result {
  bool exited = false;  // false when a signal ended it (Qt's abort)
  int status = -1;
  std::string out;
  std::string err;
};

class ProgramCommandLine : public ::testing::Test {
 protected:
  // Runs the program with args and nothing of the environment but a PATH,
  // a HOME, the tests' configuration (its [Ports] lead nowhere) and extra;
  // standard output goes to stdoutPath when one is given.
  Result Run(std::vector<std::string> args, std::vector<std::string> extra = {},
             const char* stdoutPath = nullptr) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + m_dir.Path().string()};
    for (const char* name : {"XDG_CONFIG_HOME", "ASAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    args.insert(args.begin(), BEEPLINE_EXE);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const fs::path out = stdoutPath ? fs::path(stdoutPath) : m_dir / "out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (m_dir / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, m_dir.Path().c_str());
    pid_t pid = 0;
    Result result;
    const int rc = posix_spawn(&pid, BEEPLINE_EXE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << BEEPLINE_EXE;
      return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    if (!stdoutPath) result.out = test::ReadFile(out);
    result.err = test::ReadFile(m_dir / "err");
    return result;
  }

  test::TempFolder m_dir{"program"};
};

// None of these has a display; none may need one.
TEST_F(ProgramCommandLine, HelpAndVersionAnswerWithoutADisplay) {
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "beepline " BEEPLINE_VERSION_TEXT "\n");
  EXPECT_EQ(version.err, "");

  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const Result help = Run({option});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(
        help.out.rfind("usage: beepline [--from-desktop]\n       beepline --help | --version\n", 0),
        0u)
        << help.out;
    EXPECT_NE(help.out.find("\n  --from-desktop  "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("[Ports]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
  }
}

TEST_F(ProgramCommandLine, OutputThatCannotBeWrittenIsAFailure) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const Result full = Run({option}, {}, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "beepline: cannot write to standard output: No space left on device\n");
  }
}

TEST_F(ProgramCommandLine, AnyOtherArgumentIsAOneLineUsageError) {
  // Qt's own options included: the program hands none to Qt.
  // After --from-desktop as before it.
  for (const char* argument :
       {"--frobnicate", "-platform", "file.txt", "--help=x", "", "--from-desktop=1"}) {
    for (const bool afterFromDesktop : {false, true}) {
      SCOPED_TRACE(std::string(argument) + (afterFromDesktop ? " after --from-desktop" : ""));
      std::vector<std::string> args = {argument, "--help"};
      if (afterFromDesktop) args.insert(args.begin(), "--from-desktop");
      const Result r = Run(args);
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, std::string("beepline: unknown argument '") + argument +
                           "' (usage: beepline [--from-desktop] | --help | --version)\n");
    }
  }
  // --from-desktop with --help is a help like any other.
  const Result help = Run({"--from-desktop", "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("usage: beepline [--from-desktop]\n", 0), 0u) << help.out;
}

// Qt would print its reasons over several lines and abort (status 134, a
// core dump); the program names the reason in one line and ends with 1.
TEST_F(ProgramCommandLine, WithoutADisplayItSaysSoInOneLine) {
  struct Row {
    std::vector<std::string> environment;
    const char* reason;
  };
  const Row rows[] = {
      {{}, "no display (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {{"QT_QPA_PLATFORM=xcb"}, "no display (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {{"QT_QPA_PLATFORM=no-such-platform"},
       "Could not find the Qt platform plugin \"no-such-platform\" in \"\""},
  };
  for (const Row& row : rows) {
    // Started as the desktop entry starts it, the program wants its window all the same.
    for (const bool fromDesktop : {false, true}) {
      SCOPED_TRACE((row.environment.empty() ? "nothing set" : row.environment[0]) +
                   (fromDesktop ? ", --from-desktop" : ""));
      const Result r =
          Run(fromDesktop ? std::vector<std::string>{"--from-desktop"} : std::vector<std::string>{},
              row.environment);
      EXPECT_TRUE(r.exited) << "ended by a signal\n" << r.err;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("beepline: cannot open a window: ") + row.reason + "\n");
    }
  }
}

}  // namespace
}  // namespace beepline
