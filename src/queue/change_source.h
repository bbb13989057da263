// What tells the folder store which job files changed, so that it rereads
// only those.
#pragma once

#include <string>
#include <vector>

namespace beepline::queue {

// Says which job files changed since it was last asked (the folder's
// inotify events, say), so that the store rereads only those.
class JobChangeSource {
 public:
  virtual ~JobChangeSource() = default;
  // Appends the ids of the job files that appeared, changed or went since
  // the last call, without waiting; false when some changes may have been
  // lost (an overflow), so that every job must be read again.
  virtual bool TakeChanged(std::vector<std::string>& ids) = 0;
};

}  // namespace beepline::queue
