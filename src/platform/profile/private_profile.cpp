#include "platform/profile/private_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace beepline::profile {

std::filesystem::path DefaultProfilePath() {
  std::filesystem::path folder;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::filesystem::path(home) / ".config";
  } else {
    folder = ".";
  }
  return folder / "beepline" / "BEEPLINE.INI";
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  char buffer[16384];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

namespace {

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view content) {
  const std::filesystem::path folder =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);

  std::string name(1, '.');
  name.append(file.filename().string()).append(".XXXXXX");
  std::string temp = (folder / name).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // Keep the old file's permissions; a new file gets the usual 0644 less umask.
  struct stat old {};
  if (::stat(file.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  const bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

IniDocument PrivateProfile::Read() const {
  const auto content = ReadWholeFile(file_);
  return content ? IniDocument::Parse(*content) : IniDocument();
}

bool PrivateProfile::Write(const IniDocument& doc) const {
  return ReplaceFileAtomically(file_, doc.Serialize());
}

int PrivateProfile::ReadInt(std::string_view section, std::string_view key, int fallback) const {
  return Read().ReadInt(section, key, fallback);
}

std::string PrivateProfile::ReadString(std::string_view section, std::string_view key,
                                       std::string_view fallback) const {
  return Read().ReadString(section, key, fallback);
}

bool PrivateProfile::WriteString(std::string_view section, std::string_view key,
                                 std::string_view value) const {
  // A file that exists but cannot be read must not be replaced by one that
  // holds nothing but this key.
  const auto content = ReadWholeFile(file_);
  std::error_code ec;
  if (!content && std::filesystem::exists(file_, ec)) return false;
  IniDocument doc = content ? IniDocument::Parse(*content) : IniDocument();
  doc.WriteString(section, key, value);
  return Write(doc);
}

bool PrivateProfile::WriteInt(std::string_view section, std::string_view key, int value) const {
  return WriteString(section, key, std::to_string(value));
}

}  // namespace beepline::profile
