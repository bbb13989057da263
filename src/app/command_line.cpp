/*
 * Goes through the arguments in order until one settles the outcome, and returns either an exit
 * status or the way the program was started. Help and version text go through one writer that
 * turns a failed output into status 1. While the status is unset, the caller is to start the
 * program.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "shared/version.h"

namespace beepline::app {
namespace {

constexpr std::string_view kUsage =
    "usage: beepline [--from-desktop]\n"
    "       beepline --help | --version\n"
    "\n"
    "Sends messages to Japanese pagers (Pocket Bell) of NTT DoCoMo and Tele\n"
    "Message through a Hayes-compatible modem, from a window with a Japanese\n"
    "user interface. It takes no other arguments.\n"
    "\n"
    "  --from-desktop  started from the desktop's menu (its entry says so): the\n"
    "              send log goes to $XDG_STATE_HOME/beepline/ (usually\n"
    "              ~/.local/state/beepline/), not into the folder it starts in\n"
    "  --help, -h  print this text\n"
    "  --version   print the version\n"
    "\n"
    "  $XDG_CONFIG_HOME/beepline/BEEPLINE.INI (usually ~/.config/beepline/)\n"
    "              every setting and list; its [Ports] section names the device\n"
    "              behind COM1..COM4, e.g. COM1=/dev/ttyUSB0\n"
    "  bell.log    one line per completed send, in the folder it starts in\n"
    "              (with --from-desktop in $XDG_STATE_HOME/beepline/)\n"
    "\n"
    "Exit status: 0 ended normally (by its exit command, by closing the window,\n"
    "or on SIGTERM, SIGHUP or SIGINT, which save the settings as well), 1 no\n"
    "display, no main window, a bad argument or output that failed.\n";

// The pieces are joined at compile time, so BEEPLINE_VERSION must be a string literal.
constexpr std::string_view kVersion = "beepline " BEEPLINE_VERSION "\n";

// Writes the whole text and flushes it: a full disk or a closed pipe shows
// only then. On failure says so on err.
int Write(std::string_view text, std::FILE* out, std::FILE* err) {
  // Cleared first, so that an error left by some earlier call is not reported as the cause of this
  // one.
  errno = 0;
  // The order counts: a buffered fwrite can succeed although nothing has reached the file, and
  // fflush then brings out the error.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                       std::fflush(out) == 0 && !std::ferror(out);
  if (written) return 0;
  // Saved before fprintf, which may change errno itself. If it is 0, the message ends without a
  // cause.
  const int error = errno;
  std::fprintf(err, "beepline: cannot write to standard output%s%s\n", error ? ": " : "",
               error ? std::strerror(error) : "");
  return 1;
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  CommandLine line;
  // The first argument that sets a status ends the loop, and later ones are not looked at: "--help
  // --bogus" prints the usage and gives 0, while "--bogus --help" gives 1. "--from-desktop" sets
  // no status, so reading goes on after it, and repeating it changes nothing.
  for (int i = 1; i < argc && !line.status; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--from-desktop") {
      line.from = StartedFrom::kDesktop;
    } else if (arg == "--help" || arg == "-h") {
      line.status = Write(kUsage, out, err);
    } else if (arg == "--version") {
      line.status = Write(kVersion, out, err);
    } else {
      std::fprintf(err,
                   "beepline: unknown argument '%s' (usage: beepline [--from-desktop] | "
                   "--help | --version)\n",
                   argv[i]);
      line.status = 1;
    }
  }
  return line;
}

}  // namespace beepline::app
