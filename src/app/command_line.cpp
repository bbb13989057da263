/*
 * Decides from the first argument whether the program starts or ends with an answer. Help and
 * version both go through Write, so output that fails turns either into status 1.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "shared/version.h"

namespace beepline::app {
namespace {

constexpr std::string_view kUsage =
    "usage: beepline\n"
    "       beepline --help | --version\n"
    "\n"
    "Sends messages to Japanese pagers (Pocket Bell) of NTT DoCoMo and Tele\n"
    "Message through a Hayes-compatible modem, from a window with a Japanese\n"
    "user interface. It takes no other arguments.\n"
    "\n"
    "  $XDG_CONFIG_HOME/beepline/BEEPLINE.INI (usually ~/.config/beepline/)\n"
    "              every setting and list; its [Ports] section names the device\n"
    "              behind COM1..COM4, e.g. COM1=/dev/ttyUSB0\n"
    "  bell.log    one line per completed send, in the folder it starts in\n"
    "\n"
    "Exit status: 0 ended normally (by its exit command, by closing the window,\n"
    "or on SIGTERM, SIGHUP or SIGINT, which save the settings as well), 1 no\n"
    "display, no main window, a bad argument or output that failed.\n";

// Joined by literal concatenation, so BEEPLINE_VERSION must be a string literal.
constexpr std::string_view kVersion = "beepline " BEEPLINE_VERSION "\n";

// Writes the whole text and flushes it: a full disk or a closed pipe shows
// only then. On failure says so on err.
int Write(std::string_view text, std::FILE* out, std::FILE* err) {
  // Cleared so that an older error is not blamed for this failure. If the library sets none, errno
  // stays 0 and the message leaves out the reason.
  errno = 0;
  // The order matters: the flush is tried only after a full write, and the stream's error flag is
  // read last.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                       std::fflush(out) == 0 && !std::ferror(out);
  if (written) return 0;
  const int error = errno;
  std::fprintf(err, "beepline: cannot write to standard output%s%s\n", error ? ": " : "",
               error ? std::strerror(error) : "");
  return 1;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err) {
  // Also covers an argc of 0, where argv[1] must not be read.
  if (argc < 2) return std::nullopt;
  // Later arguments are not looked at: "--help extra" still prints the help and returns 0.
  const std::string_view arg = argv[1];
  if (arg == "--help" || arg == "-h") return Write(kUsage, out, err);
  if (arg == "--version") return Write(kVersion, out, err);
  std::fprintf(err, "beepline: unknown argument '%s' (usage: beepline [--help | --version])\n",
               argv[1]);
  return 1;
}

}  // namespace beepline::app
