#include "session/log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files/base_folders.h"
#include "platform/files/files.h"
#include "shared/sjis.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogName = "bell.log";
constexpr std::string_view kStateUnderHome = ".local/state";

bool Set(const char* value) { return value && *value; }

// Only the desktop entry's "1" moves the log out of the working folder.
bool StartedFromDesktop(const char* fromDesktop) {
  return fromDesktop && std::string_view(fromDesktop) == "1";
}

// The log in the user's state folder; with none (no home folder at all) in
// the working folder.
fs::path LogIn(const fs::path& stateFolder) {
  if (stateFolder.empty()) return fs::path(kLogName);
  return stateFolder / "beepline" / kLogName;
}

bool IsAbsolute(const char* value) { return Set(value) && fs::path(value).is_absolute(); }

// A folder this user alone may use: a real folder, the user's own, closed
// to group and others.
bool IsPrivateFolder(const fs::path& folder) {
  // lstat looks at the name itself, so a symbolic link to a folder fails S_ISDIR. Mode 0700 passes
  // the mask, while 0750 leaves 050 and fails.
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

fs::path SendLogPathFor(const char* fromDesktop, const char* xdgStateHome, const char* home,
                        const char* accountHome) {
  if (!StartedFromDesktop(fromDesktop)) return fs::path(kLogName);
  return LogIn(files::BaseFolderFor(xdgStateHome, home, accountHome, kStateUnderHome));
}

fs::path DefaultSendLogPath(StartedFrom from) {
  const fs::path log =
      from == StartedFrom::kDesktop || StartedFromDesktop(std::getenv(kFromDesktopVariable))
          ? LogIn(files::BaseFolder("XDG_STATE_HOME", kStateUnderHome))
          : fs::path(kLogName);
  // The state folder may not exist yet; without it every write would fail
  // (and keep the lines pending, which the next flush tells the user).
  MakePrivateFolders(log.parent_path());
  return log;
}

bool MakePrivateFolders(const fs::path& folder) {
  // A bare "bell.log" has an empty parent path, so a terminal start makes no folder.
  if (folder.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  // Parents come first because mkdir makes one level only; the root is its own parent, which ends
  // the recursion.
  if (folder.has_parent_path() && folder.parent_path() != folder &&
      !MakePrivateFolders(folder.parent_path())) {
    return false;
  }
  // Another process may make the folder after the check above, so EEXIST still succeeds when a
  // directory stands there.
  return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && fs::is_directory(folder, ec));
}

std::optional<fs::path> PrivateCopyFolderFor(const char* xdgRuntimeDir, const char* tmpDir) {
  // The folder is made only inside a folder that exists: a runtime folder
  // that has gone is no place to make one.
  const auto inside = [](const fs::path& parent,
                         const std::string& name) -> std::optional<fs::path> {
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) return std::nullopt;
    const fs::path folder = parent / name;
    // An existing name is no failure yet: IsPrivateFolder decides whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!IsPrivateFolder(folder)) return std::nullopt;
    return folder;
  };
  if (IsAbsolute(xdgRuntimeDir)) {
    if (auto folder = inside(xdgRuntimeDir, "beepline")) return folder;
  }
  return inside(IsAbsolute(tmpDir) ? tmpDir : "/tmp", "beepline-" + std::to_string(::geteuid()));
}

std::optional<fs::path> PrivateCopyFolder() {
  return PrivateCopyFolderFor(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"));
}

std::optional<fs::path> WriteReadableCopy(const fs::path& log, const fs::path& folder) {
  const std::optional<std::string> cp932 = files::ReadWholeFile(log);
  if (!cp932) return std::nullopt;
  const std::string utf8 = sjis::ToUtf8(*cp932);

  files::IgnoreFileSizeSignal();
  const fs::path copy = folder / log.filename();
  // The temporary file sits in the target folder because rename cannot cross file systems.
  std::string temp = (folder / ("." + log.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::nullopt;
  const bool written = files::WriteAllBytes(fd, utf8) && ::fchmod(fd, 0400) == 0;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), copy.c_str()) != 0) {
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  return copy;
}

}  // namespace beepline
