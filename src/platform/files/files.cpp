#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <system_error>
#include <vector>

namespace beepline::files {
namespace {

namespace fs = std::filesystem;

// How many links a chain may hold before it counts as a loop (the kernel's
// own limit).
constexpr int kMaxLinks = 40;

// The six characters mkstemp puts at the end of a temporary file's name.
constexpr std::size_t kTempSuffixLength = 6;

void ReportNotRegular(const fs::path& file) {
  std::fprintf(stderr, "beepline: %s is not a regular file; it is neither read nor written\n",
               file.c_str());
}

// The file that file names once every symbolic link on the way is followed:
// file itself when it is no link. nullopt for a link that leads nowhere (a
// dangling link or a loop): writing there would create a file the user
// never named.
std::optional<fs::path> FollowLinks(const fs::path& file) {
  fs::path current = file;
  for (int i = 0; i <= kMaxLinks; ++i) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno == ENOENT && i == 0) return current;
      return std::nullopt;
    }
    if (!S_ISLNK(info.st_mode)) return current;
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
    const fs::path target(std::string(buffer.data(), static_cast<std::size_t>(n)));
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return std::nullopt;
}

// Six letters and digits as mkstemp makes them. A suffix of lower-case
// letters only could be a word ("backup") in a name the user chose, so it
// does not count; the rare temporary file of that kind is left behind.
bool IsTempSuffix(std::string_view suffix) {
  if (suffix.size() != kTempSuffixLength) return false;
  bool mixed = false;
  for (const char c : suffix) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool other = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    if (!lower && !other) return false;
    mixed = mixed || other;
  }
  return mixed;
}

// The temporary files an earlier save of file left behind when it was killed
// half-way.
void RemoveStaleTempFiles(const fs::path& folder, const std::string& prefix) {
  RemoveAbandonedFiles(folder, [&prefix](std::string_view name) {
    return name.starts_with(prefix) && IsTempSuffix(name.substr(prefix.size()));
  });
}

}  // namespace

void RemoveAbandonedFiles(const std::filesystem::path& folder,
                          const std::function<bool(std::string_view name)>& isTemporary) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!isTemporary(it->path().filename().native())) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(it->path().c_str());
    }
    ::close(fd);
  }
}

std::filesystem::path FileClaim::LockFileOf(const std::filesystem::path& file) {
  // A link that leads nowhere has no file to share: its own name does.
  const fs::path target = FollowLinks(file).value_or(file);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return folder / ("." + target.filename().string() + ".lock");
}

FileClaim::Result FileClaim::Claim(const std::filesystem::path& file) {
  Release();
  const fs::path lock = LockFileOf(file);
  std::error_code ec;
  fs::create_directories(lock.parent_path(), ec);
  // Never a FIFO, a device or a link in the lock file's place; a lock file
  // that this user may not write (another user's, in a shared folder) is
  // locked all the same: flock needs no write access.
  constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
  if (fd < 0) fd = ::open(lock.c_str(), O_RDONLY | kFlags);
  if (fd < 0) return Result::kUnavailable;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Result::kUnavailable;
  }
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool inUse = errno == EWOULDBLOCK;
    ::close(fd);
    return inUse ? Result::kInUse : Result::kUnavailable;
  }
  m_fd = fd;
  return Result::kClaimed;
}

void FileClaim::Release() {
  if (m_fd < 0) return;
  ::close(m_fd);  // closing the only descriptor lets the lock go
  m_fd = -1;
}

void IgnoreFileSizeSignal() {
  // Past the file-size limit a write then fails with EFBIG, as on a full
  // disk, instead of the signal ending the program in the middle of a save.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  return ReadWholeFile(file, std::numeric_limits<std::size_t>::max());
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes) {
  // A FIFO or a device is never opened: opening a FIFO waits for a writer,
  // opening a serial port raises its lines. O_NONBLOCK covers a file that
  // is swapped for one of them in between.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    if (!S_ISDIR(info.st_mode)) ReportNotRegular(file);
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return std::nullopt;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const auto tooLarge = [fd] {
    ::close(fd);
    errno = EFBIG;
    return std::nullopt;
  };
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::uintmax_t>(std::max<off_t>(info.st_size, 0));
  if (size > maxBytes) return tooLarge();
  // Read straight into a string of the file's size: no copy, and no
  // doubling of the buffer on a large file. A file that grows meanwhile is
  // read to its end all the same, up to one byte past maxBytes, which
  // tells that it has grown too large.
  const std::size_t room =
      maxBytes < std::numeric_limits<std::size_t>::max() ? maxBytes + 1 : maxBytes;
  std::string content(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t used = 0;
  while (true) {
    if (used == content.size()) {
      if (used >= room) return tooLarge();
      content.resize(std::min(content.size() * 2, room));
    }
    const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (used > maxBytes) {
    errno = EFBIG;
    return std::nullopt;
  }
  content.resize(used);
  return content;
}

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view content) {
  return ReplaceFileAtomically(file, [content](int fd) { return WriteAllBytes(fd, content); });
}

bool ReplaceFileAtomically(const std::filesystem::path& file,
                           const std::function<bool(int fd)>& writeContent) {
  IgnoreFileSizeSignal();
  // A link (people keep their settings in a folder of dotfiles) stays a
  // link: the file it leads to is the one replaced, in that file's folder.
  const std::optional<fs::path> target = FollowLinks(file);
  if (!target) return false;

  struct stat old {};
  const bool exists = ::stat(target->c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    if (!S_ISDIR(old.st_mode)) ReportNotRegular(file);
    return false;
  }
  // A file the user may not write is left alone, even in a folder where a
  // rename could replace it.
  if (exists && ::access(target->c_str(), W_OK) != 0) return false;

  const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
  std::error_code ec;
  if (!exists) fs::create_directories(folder, ec);

  std::string prefix(1, '.');
  prefix.append(target->filename().string()).append(1, '.');
  RemoveStaleTempFiles(folder, prefix);

  std::string temp = (folder / (prefix + "XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // The lock marks the temporary file as in use until the rename, so that
  // another instance's clean-up leaves it alone.
  ::flock(fd, LOCK_EX | LOCK_NB);
  if (exists) {
    // Keep the old file's permissions and, where the process may, its owner.
    ::fchmod(fd, old.st_mode & 07777);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
      ::fchmod(fd, old.st_mode & 07777);  // fchown may have cleared set-id bits
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  const bool written = writeContent(fd) && ::fsync(fd) == 0;
  if (!written || ::rename(temp.c_str(), target->c_str()) != 0) {
    ::unlink(temp.c_str());
    ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

bool SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace beepline::files
