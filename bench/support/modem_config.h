// A throw-away configuration folder whose COM1..COM4 lead to a
// pseudo-terminal, for benchmarks that run the program for real.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace beepline::bench {

class ModemConfig {
 public:
  // Points XDG_CONFIG_HOME at the folder, and the offscreen platform unless
  // another one is asked for.
  // extraIni is appended to the file as it stands (further sections).
  explicit ModemConfig(const std::string& name, const std::string& extraIni = "") : m_folder(name) {
    char slave[256] = {};
    int slaveFd = -1;
    if (openpty(&m_master, &slaveFd, slave, nullptr, nullptr) == 0) close(slaveFd);
    std::filesystem::create_directories(m_folder / "beepline");
    std::ofstream ini(m_folder / "beepline" / "BEEPLINE.INI");
    ini << "[Ports]\n";
    for (int n = 1; n <= 4; ++n) ini << "COM" << n << "=" << slave << "\n";
    ini << extraIni;
    setenv("XDG_CONFIG_HOME", m_folder.Path().c_str(), 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ~ModemConfig() {
    if (m_master >= 0) close(m_master);
  }
  ModemConfig(const ModemConfig&) = delete;
  ModemConfig& operator=(const ModemConfig&) = delete;

  bool Ok() const { return m_master >= 0; }
  int Master() const { return m_master; }
  const std::filesystem::path& Folder() const { return m_folder.Path(); }

 private:
  test::TempFolder m_folder;
  int m_master = -1;
};

}  // namespace beepline::bench
