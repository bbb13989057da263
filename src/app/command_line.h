// What build/beepline makes of its command line before any window exists.
#pragma once

#include <cstdio>
#include <optional>

namespace beepline::app {

// The program itself takes no arguments; --help (or -h) and --version are
// answered on standard output without a window or a display, anything else
// is a one-line usage error on standard error. Returns the exit status when
// the command line has been answered (0, or 1 for a bad argument or output
// that could not be written), nothing when the program is to start.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::FILE* out = stdout,
                                     std::FILE* err = stderr);

}  // namespace beepline::app
