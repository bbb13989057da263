// Whole files: read in one go, written without short writes, replaced
// atomically. Every file the program writes goes through here.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace beepline::files {

// The whole content of a file, or nullopt when it cannot be read. Only a
// regular file is read; anything else (a FIFO, a device) is not even opened,
// and a line on stderr says so.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);
// The same for a file of at most maxBytes: a larger one is not read at all
// (nullopt, errno EFBIG), so that a file of any size costs no more than
// maxBytes of memory and reading.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes);

// Writes all of bytes to fd, going on after short writes and interruptions.
// False on any failure; part of bytes may have been written then.
bool WriteAllBytes(int fd, std::string_view bytes);

// Makes a rename in folder, or a new entry in it, durable (fsync of the
// folder). False when the folder cannot be opened or synced.
bool SyncFolder(const std::filesystem::path& folder);

// Replaces file with content through a temporary file and a rename, creating
// the folder when it is missing. A symbolic link stays in place: the file it
// leads to is replaced, in that file's folder. The replaced file keeps its
// permissions and, where the process may set it, its owner. Temporary files
// that an earlier, killed save of the same file left behind are removed.
//
// A write that fails at any step leaves the old file as it was and returns
// false; so do a link that leads nowhere, a file the user may not write and
// anything that is not a regular file.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view content);
// The same with the content written by writeContent to the temporary file's
// descriptor; it returns false when it could not write all of it.
bool ReplaceFileAtomically(const std::filesystem::path& file,
                           const std::function<bool(int fd)>& writeContent);

// A claim of one file for this process: an exclusive lock (flock) on a lock
// file beside it, ".NAME.lock" in the folder of the file that file names
// once its symbolic links are followed, so that every link to one file
// shares one lock. The kernel lets the lock go when the process ends,
// however it ends, and the descriptor is closed in programs the process
// starts, so none of them keeps it. The lock file itself stays: removing it
// would let a process that had just opened it lock a file that no longer
// has a name while another one creates and locks a new one.
class FileClaim {
 public:
  enum class Result {
    kClaimed,      // this object holds the claim now
    kInUse,        // another process, or another FileClaim, holds it
    kUnavailable,  // no lock file could be made or locked; nothing is held
  };

  FileClaim() = default;
  ~FileClaim() { Release(); }
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

  // Claims file, creating its folder and the lock file where they are
  // missing. Never waits for another holder. A claim held before is let go
  // first.
  Result Claim(const std::filesystem::path& file);
  void Release();
  bool Held() const { return m_fd >= 0; }

  // The lock file of file's claim.
  static std::filesystem::path LockFileOf(const std::filesystem::path& file);

 private:
  int m_fd = -1;
};

// Makes a write past the process's file-size limit fail like one on a full
// disk, instead of ending the program. Every writer of the program's files
// calls it before it writes.
void IgnoreFileSizeSignal();

// Removes the files of folder that isTemporary names and that nothing uses
// any more: a writer holds a lock on its temporary file until it is done
// with it, so only files abandoned by a killed writer go. Files of other
// users are never touched.
void RemoveAbandonedFiles(const std::filesystem::path& folder,
                          const std::function<bool(std::string_view name)>& isTemporary);

}  // namespace beepline::files
