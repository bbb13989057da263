// The user's base folders as the XDG base directory rules give them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace beepline::files {

// The home folder of the user's account, or an empty string when the
// account names none. Asked only when HOME is not set.
std::string AccountHome();

// The base folder that variable's value names (XDG_CONFIG_HOME, say): the
// value when it is an absolute path (a relative one is invalid and ignored),
// else homeRelative (".config", ".local/state") under home, or under
// accountHome without a home. Empty when none of them gives one.
std::filesystem::path BaseFolderFor(const char* value, const char* home, const char* accountHome,
                                    std::string_view homeRelative);

}  // namespace beepline::files
