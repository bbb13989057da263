// A folder of a test's own under the system's temporary folder: made fresh
// when the object is, removed with everything in it when the object goes.
// It is for files a test or a benchmark writes and reads back, not for
// anything that must outlive the run.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace beepline::test {

// Removes path and everything below it. A test may have taken its own
// rights from a folder (to see a write fail); the owner gets them back on
// every folder first, so that nothing is left behind. Symbolic links are
// removed, never followed: what they lead to is not the test's. A path
// that is not there is no fault.
inline void RemoveTree(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  if (fs::symlink_status(path, ignored).type() == fs::file_type::directory) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    // A folder's rights are given back before the iterator steps into it.
    std::error_code walk;
    for (auto it = fs::recursive_directory_iterator(path, walk);
         !walk && it != fs::recursive_directory_iterator(); it.increment(walk)) {
      if (it->symlink_status(ignored).type() == fs::file_type::directory) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
  }
  fs::remove_all(path, ignored);
}

class TempFolder {
 public:
  // Makes <temporary folder>/beepline-<label>-XXXXXX with mkdtemp, so that
  // tests run side by side (ctest -j) or again after a killed run never
  // share a folder. Only its owner may enter it (mode 0700); a test that
  // lets another user in says so with its own permissions. Throws
  // std::system_error when no folder can be made: the test then fails
  // before it writes anywhere else.
  explicit TempFolder(std::string_view label = "test") {
    std::string name =
        (std::filesystem::temp_directory_path() / ("beepline-" + std::string(label) + "-XXXXXX"))
            .string();
    if (::mkdtemp(name.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
    }
    m_path = name;
  }
  ~TempFolder() { RemoveTree(m_path); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  // Path() / relative: a name inside the folder.
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return m_path / relative;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace beepline::test
