// What bell.log holds after the sends the send log tests make: its header
// and two lines of a typed number, NTT DoCoMo, message "ｱｲｳ", at kLogStart;
// and the lines of a log as the program built them.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace beepline::test {

// 2024-03-05 14:07:09 UTC.
inline constexpr std::time_t kLogStart = 1709647629;

inline constexpr const char* kLogHeader =
    "DATE     TIME     POCKET BELL ( NAME ) TYPE  MESSAGE\r\n"
    "-------- -------- -------------------- ----- -------------------------------------------\r\n";

// The codes *11## and *12##.
inline constexpr const char* kLogLine11 =
    "24/03/05 14:07:09 0312345678           NTT   \xB1\xB2\xB3(*11##)\r\n";
inline constexpr const char* kLogLine12 =
    "24/03/05 14:07:09 0312345678           NTT   \xB1\xB2\xB3(*12##)\r\n";

// The lines of the log at path after its header, each ending in "\n" as
// the program builds them (the file has CR LF); none when there is no file.
inline std::vector<std::string> LinesOfLog(const std::filesystem::path& path) {
  std::string bytes = ReadFile(path);
  if (bytes.starts_with(kLogHeader)) bytes.erase(0, std::string_view(kLogHeader).size());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at));  // a cut last line stays as it is
      break;
    }
    lines.push_back(bytes.substr(at, end - at) + "\n");
    at = end + 2;
  }
  return lines;
}

}  // namespace beepline::test
