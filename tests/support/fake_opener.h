// A stand-in for the desktop's opener (xdg-open), alone on PATH while it
// lives. It notes what it was given and ends with the status the test chose;
// no test ever starts the real one, which would open a window on the
// machine's desktop.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/env.h"
#include "support/files.h"

namespace beepline::test {

// The status a real xdg-open ends with when no program can open the file.
inline constexpr int kNoMethodAvailable = 3;

class FakeOpener {
 public:
  // An opener in folder/bin, which is all of PATH, that ends with status;
  // with installed false the folder holds no opener at all.
  FakeOpener(const std::filesystem::path& folder, int status, bool installed = true)
      : m_bin(folder / "bin"), m_seen(folder / "opener-seen"), m_path("PATH", Path(folder)) {
    std::filesystem::create_directories(m_bin);
    if (!installed) return;
    WriteFile(m_bin / "xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " + m_seen.string() +
                                      ".tmp\n/bin/mv " + m_seen.string() + ".tmp " +
                                      m_seen.string() + "\nexit " + std::to_string(status) + "\n");
    std::filesystem::permissions(m_bin / "xdg-open", std::filesystem::perms::owner_all);
  }

  // "<count of arguments>|<first argument>" once the opener has run (it is
  // detached: this waits for it, up to ten seconds), or "" if it never ran.
  std::string Seen() const {
    for (int i = 0; i < 1000 && !std::filesystem::exists(m_seen); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFile(m_seen);
  }

 private:
  // The fake's folder alone, so that the real opener can never be reached;
  // the script names the one tool it uses by its full path.
  static std::optional<std::string> Path(const std::filesystem::path& folder) {
    return (folder / "bin").string();
  }

  std::filesystem::path m_bin;
  std::filesystem::path m_seen;
  ScopedEnv m_path;
};

}  // namespace beepline::test
