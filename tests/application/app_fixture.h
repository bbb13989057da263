// A whole application on the headless backend, with its files in a fresh
// temporary folder. COM1 to COM4 lead to a pseudo-terminal that the test
// can read (Modem()), never to a real serial port.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application/application.h"
#include "platform/files/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/profile/private_profile.h"
#include "resources/images/images.h"
#include "support/pty.h"
#include "support/send_log_lines.h"
#include "support/temp_folder.h"
#include "support/test_text.h"

namespace beepline::test {

class AppFixture : public testing::Test {
 protected:
  void SetUp() override {
    res::RegisterImages();
    m_ports = "\n[Ports]\n";
    for (int n = 1; n <= 4; ++n)
      m_ports += "COM" + std::to_string(n) + "=" + m_modem.SlaveName() + "\n";
    WriteProfile("");
  }
  void TearDown() override { m_app.reset(); }

  // Replaces the profile with content, followed by the [Ports] section.
  void WriteProfile(const std::string& content) {
    files::ReplaceFileAtomically(ProfilePath(), content + m_ports);
  }
  // Everything the program has written to the modem since the last call.
  std::string Modem() { return m_modem.Written(); }

  std::filesystem::path ProfilePath() const { return m_folder / "BEEPLINE.INI"; }
  std::string ProfileText() const {
    return files::ReadWholeFile(ProfilePath()).value_or("<missing>");
  }

  // The send log's lines (CP932, "\n" at the end), as they are in bell.log
  // now; ForgetLog removes the file, for a case of its own.
  std::vector<std::string> LoggedLines() const { return LinesOfLog(LogPath()); }
  void ForgetLog() const { std::filesystem::remove(LogPath()); }
  std::filesystem::path LogPath() const { return m_folder / "bell.log"; }
  // The page queue beside the window's files, never the user's own.
  std::filesystem::path QueueFolder() const { return m_folder / "queue"; }

  // Starts a new run of the program.
  CBeeplineApp& Start() {
    AppEnvironment environment{ProfilePath(), LogPath()};
    environment.queueFolder = QueueFolder();
    m_app = std::make_unique<CBeeplineApp>(environment);
    EXPECT_TRUE(m_app->InitInstance());
    return *m_app;
  }

  headless::HeadlessBackend m_backend;
  TempFolder m_folder{"app"};
  std::unique_ptr<CBeeplineApp> m_app;
  Pty m_modem;
  std::string m_ports;
};

}  // namespace beepline::test
