// The private profile file: BEEPLINE.INI on disk.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile/ini_document.h"

namespace beepline::profile {

// The profile file in the user's configuration folder:
// $XDG_CONFIG_HOME/beepline/BEEPLINE.INI, or ~/.config/beepline/BEEPLINE.INI.
std::filesystem::path DefaultProfilePath();

// The same from the values DefaultProfilePath looks up: XDG_CONFIG_HOME,
// HOME and the home folder of the user's account (each may be null). A
// relative XDG_CONFIG_HOME is ignored; without a home folder at all the
// file is ./beepline/BEEPLINE.INI.
std::filesystem::path ProfilePathFor(const char* xdgConfigHome, const char* home,
                                     const char* accountHome);

// The whole content of a file, or nullopt when it cannot be read. Only a
// regular file is read; anything else (a FIFO, a device) is not even opened,
// and a line on stderr says so.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

// Writes all of bytes to fd, going on after short writes and interruptions.
// False on any failure; part of bytes may have been written then.
bool WriteAllBytes(int fd, std::string_view bytes);

// Replaces file with content through a temporary file and a rename, creating
// the folder when it is missing. A symbolic link stays in place: the file it
// leads to is replaced, in that file's folder. The replaced file keeps its
// permissions and, where the process may set it, its owner. Temporary files
// that an earlier, killed save of the same file left behind are removed.
//
// A write that fails at any step leaves the old file as it was and returns
// false; so do a link that leads nowhere, a file the user may not write and
// anything that is not a regular file.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view content);
// The same with the content written by writeContent to the temporary file's
// descriptor; it returns false when it could not write all of it.
bool ReplaceFileAtomically(const std::filesystem::path& file,
                           const std::function<bool(int fd)>& writeContent);

// Makes a write past the process's file-size limit fail like one on a full
// disk, instead of ending the program. Every writer of the program's files
// calls it before it writes.
void IgnoreFileSizeSignal();

// Reads and writes one profile file. Every call works on the file itself, as
// the original profile functions did: a write is on disk when it returns.
// Code that reads or writes many keys at once (the settings store) works on
// an IniDocument from Read() and writes it back once with Write().
class PrivateProfile {
 public:
  explicit PrivateProfile(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& File() const { return file_; }

  // The file as a document; an empty one when the file is missing.
  IniDocument Read() const;
  // The same for a change that is written back: nullopt when the file
  // exists but cannot be read, so that a write never replaces lines it
  // could not see.
  std::optional<IniDocument> ReadForUpdate() const;
  bool Write(const IniDocument& doc) const;

  int ReadInt(std::string_view section, std::string_view key, int fallback) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  bool WriteString(std::string_view section, std::string_view key, std::string_view value) const;
  bool WriteInt(std::string_view section, std::string_view key, int value) const;

 private:
  std::filesystem::path file_;
};

}  // namespace beepline::profile
