// A folder laid out like the machine's "/" where serial devices are
// concerned: dev/, dev/serial/by-id/ and sys/class/tty/. The device lister
// takes it as its root, so a test decides which devices "exist" and which
// one is the console, and no real device is ever looked at.
#pragma once

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/temp_folder.h"

namespace beepline::test {

class FakeDeviceTree {
 public:
  FakeDeviceTree() { std::filesystem::create_directories(m_root / "dev"); }
  FakeDeviceTree(const FakeDeviceTree&) = delete;
  FakeDeviceTree& operator=(const FakeDeviceTree&) = delete;

  const std::filesystem::path& Root() const { return m_root.Path(); }

  // root/relative as a plain file, standing in for a device node.
  std::filesystem::path AddFile(const std::string& relative, const std::string& content = "") {
    WriteFile(m_root / relative, content);
    return m_root / relative;
  }
  // root/relative as a symbolic link to target (a pty, or a relative path
  // as udev writes them: "../../ttyUSB0").
  std::filesystem::path AddLink(const std::string& relative, const std::filesystem::path& target) {
    const std::filesystem::path link = m_root / relative;
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);
    return link;
  }
  // What sys/class/tty/console/active says: the console's device names.
  void SetConsoles(const std::string& names) {
    AddFile("sys/class/tty/console/active", names + "\n");
  }

 private:
  TempFolder m_root{"dev"};
};

}  // namespace beepline::test
