// The inputs a fuzz target's replay test runs: its seeds and the inputs that
// once broke it, one file each.
#pragma once

#include <filesystem>
#include <vector>

namespace beepline::test {

// The files in dir, in no set order; none when dir does not exist. Dot files
// (the one that keeps an empty folder in git) are not inputs.
inline std::vector<std::filesystem::path> FuzzInputsIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file() && !entry.path().filename().string().starts_with('.')) {
      files.push_back(entry.path());
    }
  }
  return files;
}

}  // namespace beepline::test
