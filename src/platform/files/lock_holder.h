// Who holds a file locked with flock(): the kernel lists every lock in
// /proc/locks, which is the one place that knows, also in the moment before
// a lock's holder has written anything into its file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace beepline::files {

struct LockHolder {
  pid_t pid = 0;
  std::string name;  // the process's command name; empty when unknown
};

// The process that holds file flock()ed, or nullopt when none does or the
// kernel's list does not say.
std::optional<LockHolder> FlockHolder(const std::filesystem::path& file);

// "NAME (pid N)", or fallback when holder is empty.
std::string DescribeHolder(const std::optional<LockHolder>& holder, const std::string& fallback);

}  // namespace beepline::files
