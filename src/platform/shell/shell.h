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

// The help page of the executable in folder: beside it (help/beepline.html,
// as in the build folder), else where the installation puts it relative to
// the executable (../share/beepline/help/beepline.html under the usual
// layout), else in the source tree for a program that was built elsewhere,
// such as a test.
std::filesystem::path HelpPageFor(const std::filesystem::path& folder);

// The help page of the running executable: HelpPageFor(ExecutableDirectory()).
std::filesystem::path HelpPage();

// Opens the help page (anchor "" for the contents, "using-help" for the
// section on using the help) in the desktop's browser.
bool OpenHelp(std::string_view anchor);

}  // namespace beepline::platform
