// Test helpers for whole files: read one into a string, write one from bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace beepline::test {

// The file's bytes; a file that cannot be read reads as empty. A /proc file
// of a process that ends while it is read fails with ESRCH, which the stream
// reports by throwing: that too reads as empty.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  try {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

// Writes bytes as the whole file, making its folder first where it can; a
// file that cannot be written is left as it is.
inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace beepline::test
