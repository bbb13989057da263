/*
 * Finds which process holds a flock by matching the file's device and inode against the rows of
 * /proc/locks, then reads that process's command name from /proc. The answer is a snapshot: the
 * holder may let go or exit before the caller uses it.
 */
#include "platform/files/lock_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "shared/text.h"

namespace beepline::files {

std::optional<LockHolder> FlockHolder(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  // "N: FLOCK  ADVISORY  WRITE PID MM:mm:INODE ..." with the file system's
  // device numbers in hex; waiters carry "->" and are no holders.
  char key[64];
  // For a file with inode 1234 on device 8:1 the key is "08:01:1234", compared as text with the
  // sixth field.
  std::snprintf(key, sizeof key, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string id, kind, advisory, access, pid, lockedFile;
    fields >> id >> kind >> advisory >> access >> pid >> lockedFile;
    if (kind != "FLOCK" || lockedFile != key) continue;
    const std::optional<int> number = ParseDecimal(pid);
    if (!number || *number <= 0) return std::nullopt;
    LockHolder holder;
    holder.pid = static_cast<pid_t>(*number);
    std::ifstream comm("/proc/" + pid + "/comm");
    // If the process has ended by now, the read fails and name stays empty; the pid is still
    // returned.
    std::getline(comm, holder.name);
    return holder;
  }
  return std::nullopt;
}

std::string DescribeHolder(const std::optional<LockHolder>& holder, const std::string& fallback) {
  if (!holder) return fallback;
  return (holder->name.empty() ? std::string("a program") : holder->name) + " (pid " +
         std::to_string(holder->pid) + ")";
}

}  // namespace beepline::files
