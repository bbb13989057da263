#include "platform/files/base_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace beepline::files {
namespace {

bool IsSet(const char* value) { return value && *value; }

// The home folder of the user's account, or an empty string when the
// account names none. Asked only when HOME is not set.
std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::filesystem::path BaseFolderFor(const char* value, const char* home, const char* accountHome,
                                    std::string_view homeRelative) {
  if (IsSet(value) && std::filesystem::path(value).is_absolute()) return value;
  if (IsSet(home)) return std::filesystem::path(home) / homeRelative;
  if (IsSet(accountHome)) return std::filesystem::path(accountHome) / homeRelative;
  return {};
}

std::filesystem::path BaseFolder(const char* variable, std::string_view homeRelative) {
  const char* home = std::getenv("HOME");
  const std::string account = IsSet(home) ? std::string() : AccountHome();
  return BaseFolderFor(std::getenv(variable), home, account.c_str(), homeRelative);
}

}  // namespace beepline::files
