/*
 * Writes buffered text to standard output for the line loop, --help and --version.
 */
#include "tools/beepline_encode/line_input.h"

#include "platform/files/files.h"
#include "platform/profile/private_profile.h"

namespace beepline::tools {

bool WriteAll(std::string& out) {
  // Cleared so that a failure that sets no errno is reported as EIO, not as some earlier error.
  errno = 0;
  if (!files::WriteAllBytes(STDOUT_FILENO, out)) {
    std::fprintf(stderr, "beepline-encode: cannot write standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  out.clear();
  return true;
}

}  // namespace beepline::tools
