// A whole application on the headless backend, with its files in a fresh
// temporary folder. COM1 to COM4 lead to a pseudo-terminal that the test
// can read (Modem()), never to a real serial port.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "application/application.h"
#include "platform/files/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/profile/private_profile.h"
#include "resources/images/images.h"
#include "support/pty.h"
#include "support/test_text.h"

namespace beepline::test {

class AppFixture : public testing::Test {
 protected:
  void SetUp() override {
    res::RegisterImages();
    folder_ = std::filesystem::temp_directory_path() /
              ("beepline-app-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ports_ = "\n[Ports]\n";
    for (int n = 1; n <= 4; ++n)
      ports_ += "COM" + std::to_string(n) + "=" + modem_.SlaveName() + "\n";
    WriteProfile("");
  }
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(folder_);
  }

  // Replaces the profile with content, followed by the [Ports] section.
  void WriteProfile(const std::string& content) {
    files::ReplaceFileAtomically(ProfilePath(), content + ports_);
  }
  // Everything the program has written to the modem since the last call.
  std::string Modem() { return modem_.Written(); }

  std::filesystem::path ProfilePath() const { return folder_ / "BEEPLINE.INI"; }
  std::string ProfileText() const {
    return files::ReadWholeFile(ProfilePath()).value_or("<missing>");
  }

  // Starts a new run of the program.
  CBeeplineApp& Start() {
    app_ = std::make_unique<CBeeplineApp>(AppEnvironment{ProfilePath(), folder_ / "bell.log"});
    EXPECT_TRUE(app_->InitInstance());
    return *app_;
  }

  headless::HeadlessBackend backend_;
  std::filesystem::path folder_;
  std::unique_ptr<CBeeplineApp> app_;
  Pty modem_;
  std::string ports_;
};

}  // namespace beepline::test
