// Test helpers for whole files: read one into a string, write one from
// bytes, make a sparse one.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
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

// Makes path a file of size bytes that are all holes: it takes no room on
// disk, however large it reads. False when it cannot be made.
inline bool MakeSparseFile(const std::filesystem::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool made = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return made;
}

}  // namespace beepline::test
