// Starting other programs: the editor for the send log, the browser for help.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace beepline::platform {

// Starts program with exactly one argument, detached from this process (it
// outlives Beepline and is never waited for). program is a name looked up on
// PATH, or a path. No shell is involved, so neither string can run anything
// else. The Windows default "NOTEPAD.EXE" (any case) means the desktop's
// default text editor, opened through xdg-open. Returns false when the
// program cannot be started.
bool StartProgram(std::string_view program, std::string_view argument);

// The folder of the running executable.
std::filesystem::path ExecutableDirectory();

// The help page shipped beside the executable (help/beepline.html), falling
// back to the source tree for a build that was never installed.
std::filesystem::path HelpPage();

// Opens the help page (anchor "" for the contents, "using-help" for the
// section on using the help) in the desktop's browser.
bool OpenHelp(std::string_view anchor);

}  // namespace beepline::platform
