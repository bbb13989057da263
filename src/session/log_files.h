// Where the send log lives, and the readable copy the desktop's viewer gets.
#pragma once

#include <filesystem>
#include <optional>

namespace beepline {

// Where the program was started: from a terminal, or from the desktop's
// menu (its entry gives the option --from-desktop).
enum class StartedFrom { kTerminal, kDesktop };

// The environment variable that says the same as --from-desktop ("1"), for
// desktop entries and scripts written before the option.
inline constexpr const char* kFromDesktopVariable = "BEEPLINE_FROM_DESKTOP";

// The send log of a run. Started from a terminal, the program keeps it in
// the working folder, as it always has: "bell.log". Started from its desktop
// entry, it works in the home folder (a desktop starts programs there), so
// the log goes where the XDG base directory rules put a program's state:
// $XDG_STATE_HOME/beepline/bell.log, by default ~/.local/state/beepline/.
// A relative XDG_STATE_HOME is ignored, as the rules say; without a home
// folder at all the log stays in the working folder.
//
// The arguments are the values DefaultSendLogPath looks up: the variable
// above, XDG_STATE_HOME, HOME and the home folder of the user's account
// (each may be null).
std::filesystem::path SendLogPathFor(const char* fromDesktop, const char* xdgStateHome,
                                     const char* home, const char* accountHome);
// The same from the environment, from the desktop also when from says so;
// the log's folder is made when missing.
std::filesystem::path DefaultSendLogPath(StartedFrom from = StartedFrom::kTerminal);

// Makes folder and every missing folder above it, each readable by the user
// alone (0700, as the XDG rules want for the folders a program makes).
// True when folder exists afterwards; an empty path is the working folder.
bool MakePrivateFolders(const std::filesystem::path& folder);

// A folder only this user can reach, for copies of the user's own files:
// $XDG_RUNTIME_DIR/beepline when the session has a runtime folder (an
// absolute XDG_RUNTIME_DIR that exists), else beepline-<uid> in $TMPDIR (an
// absolute one) or /tmp. It is made when missing. One that exists already is used only when it is a
// real folder (no link), owned by this user, that no one else may enter: in a shared /tmp anyone
// could have made it first. nullopt when there is none.
std::optional<std::filesystem::path> PrivateCopyFolderFor(const char* xdgRuntimeDir,
                                                          const char* tmpDir);
std::optional<std::filesystem::path> PrivateCopyFolder();

// Writes a UTF-8 copy of the CP932 log into folder, under the log's own
// name: read-only (0400), line ends as in the log, and a byte that is not
// CP932 as U+FFFD. An earlier copy is replaced in one rename, so a viewer
// never sees half of one. The log itself is only read. The copy's path, or
// nullopt when the log cannot be read or the copy cannot be written.
std::optional<std::filesystem::path> WriteReadableCopy(const std::filesystem::path& log,
                                                       const std::filesystem::path& folder);

}  // namespace beepline
