#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/fake_opener.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace beepline::platform {
namespace {

namespace fs = std::filesystem;

TEST(StartProgram, RunsTheProgramWithItsOneArgumentAndNoShell) {
  const test::TempFolder folder("shell");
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
}

TEST(StartProgram, ReportsAProgramThatCannotBeStarted) {
  EXPECT_FALSE(StartProgram("no-such-editor-beepline", "bell.log"));
  EXPECT_FALSE(StartProgram("/nonexistent/editor", "bell.log"));
  EXPECT_FALSE(StartProgram("", "bell.log"));
  EXPECT_FALSE(StartProgram("/etc/hostname", "bell.log"));  // not executable
}

// A folder of the test's own, gone at its end.
class ShellFolder : public testing::Test {
 protected:
  // Polls opening as the window's timer does, until it has decided.
  static DesktopOpening::State Decision(DesktopOpening& opening) {
    DesktopOpening::State state = opening.Poll();
    for (int i = 0; i < 1000 && state == DesktopOpening::State::kWorking; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      state = opening.Poll();
    }
    return state;
  }

  test::TempFolder m_folder{"opening"};
};

using DesktopOpeningTest = ShellFolder;

// The opener's status says whether anything could show the file: 0 that
// something does, anything else (3: no method, 4: the program it chose
// failed) that nothing does. The target is its one argument, never a
// command.
TEST_F(DesktopOpeningTest, TheOpenersStatusSaysWhetherAnythingShowsTheFile) {
  const struct {
    int status;
    DesktopOpening::State state;
  } rows[] = {
      {0, DesktopOpening::State::kOpened},
      {test::kNoMethodAvailable, DesktopOpening::State::kNothingCanOpen},
      {4, DesktopOpening::State::kNothingCanOpen},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    const fs::path here = m_folder / std::to_string(row.status);
    test::FakeOpener opener(here, row.status);
    std::optional<DesktopOpening> opening = DesktopOpening::Start("/tmp/a b; touch pwned");
    ASSERT_TRUE(opening);
    EXPECT_EQ(Decision(*opening), row.state);
    EXPECT_EQ(opening->Poll(), row.state);  // the decision stays
    EXPECT_EQ(opener.Seen(), "1|/tmp/a b; touch pwned");
  }
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(DesktopOpeningTest, NoOpenerAtAllIsKnownAtOnce) {
  test::FakeOpener none(m_folder.Path(), 0, /*installed=*/false);
  EXPECT_FALSE(DesktopOpening::Start("/tmp/bell.log"));
  EXPECT_FALSE(OpenHelp(""));
}

// The opener may run as long as the viewer it starts. Neither it nor the
// process that watches it keeps a descriptor of the program's: a serial
// port would stay open and locked after the program closed it.
TEST_F(DesktopOpeningTest, TheOpenerKeepsNothingOfTheProgramOpen) {
  test::FakeOpener opener(m_folder.Path(), 0);
  // An opener that runs until the test lets it go.
  const fs::path release = m_folder / "release";
  test::WriteFile(m_folder / "bin/xdg-open",
                  "#!/bin/sh\ni=0\nwhile [ ! -e " + release.string() +
                      " ] && [ $i -lt 1000 ]; do i=$((i+1)); /bin/sleep 0.01; done\n");
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);  // no close-on-exec, as a careless open leaves it
  std::optional<DesktopOpening> opening = DesktopOpening::Start("/tmp/bell.log");
  ASSERT_TRUE(opening);
  ::close(ends[1]);
  // The only writer is gone once the program's own end is closed: end of
  // file at once, while the opener still runs.
  pollfd reader{ends[0], POLLIN, 0};
  ASSERT_EQ(::poll(&reader, 1, 5000), 1);
  char byte = 0;
  EXPECT_EQ(::read(ends[0], &byte, 1), 0);
  EXPECT_EQ(opening->Poll(), DesktopOpening::State::kWorking);
  test::WriteFile(release, "");
  EXPECT_EQ(Decision(*opening), DesktopOpening::State::kOpened);
  ::close(ends[0]);
}

}  // namespace
}  // namespace beepline::platform
