/*
 * Chooses a base folder by falling through from an explicit value to a home folder, with the user
 * database as the source for the account's home.
 */
#include "platform/files/base_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace beepline::files {
namespace {

bool IsSet(const char* value) { return value && *value; }

}  // namespace

std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry still yields 0, with found left null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    // Copied into the returned string, since pw_dir points into buffer.
    return found->pw_dir;
  }
  return {};
}

std::filesystem::path BaseFolderFor(const char* value, const char* home, const char* accountHome,
                                    std::string_view homeRelative) {
  if (IsSet(value) && std::filesystem::path(value).is_absolute()) return value;
  // An absolute homeRelative would replace home here, not extend it.
  if (IsSet(home)) return std::filesystem::path(home) / homeRelative;
  if (IsSet(accountHome)) return std::filesystem::path(accountHome) / homeRelative;
  return {};
}

}  // namespace beepline::files
