// What build/beepline makes of its command line before any window exists.
#pragma once

#include <cstdio>
#include <optional>

#include "session/log_files.h"

namespace beepline::app {

// What the command line asks for: an answer (its exit status) or a start.
struct CommandLine {
  std::optional<int> status;  // set when the command line has been answered
  StartedFrom from = StartedFrom::kTerminal;
};

// The program takes one option of its own, --from-desktop, which its
// desktop entry gives; --help (or -h) and --version are answered on
// standard output without a window or a display, anything else is a
// one-line usage error on standard error. The status is 0, or 1 for a bad
// argument or output that could not be written.
CommandLine ReadCommandLine(int argc, const char* const* argv, std::FILE* out = stdout,
                            std::FILE* err = stderr);

}  // namespace beepline::app
