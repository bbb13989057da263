#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace beepline::platform {
namespace {

namespace fs = std::filesystem;

TEST(StartProgram, RunsTheProgramWithItsOneArgumentAndNoShell) {
  const fs::path folder =
      fs::temp_directory_path() / ("beepline-shell-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path script = folder / "editor";
  const fs::path out = folder / "out";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " << out.string() << "\n";
  fs::permissions(script, fs::perms::owner_all);

  // A shell would run the command after ';'; here it is just an argument.
  ASSERT_TRUE(StartProgram(script.string(), "BELL.LOG; touch pwned"));
  // The program runs on its own: the test looks for its output for up to
  // 10 s, however loaded the machine.
  std::string written;
  for (int i = 0; i < 1000 && written.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::getline(in, written);
  }
  EXPECT_EQ(written, "1|BELL.LOG; touch pwned");
  EXPECT_FALSE(fs::exists("pwned"));
  fs::remove_all(folder);
}

TEST(StartProgram, ReportsAProgramThatCannotBeStarted) {
  EXPECT_FALSE(StartProgram("no-such-editor-beepline", "bell.log"));
  EXPECT_FALSE(StartProgram("/nonexistent/editor", "bell.log"));
  EXPECT_FALSE(StartProgram("", "bell.log"));
  EXPECT_FALSE(StartProgram("/etc/hostname", "bell.log"));  // not executable
}

}  // namespace
}  // namespace beepline::platform
