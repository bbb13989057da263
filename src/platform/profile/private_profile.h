// The private profile file: BEEPLINE.INI on disk.
#pragma once

#include <filesystem>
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

// Reads and writes one profile file. Every call works on the file itself, as
// the original profile functions did: a write is on disk when it returns.
// Code that reads or writes many keys at once (the settings store) works on
// an IniDocument from Read() and writes it back once with Write().
class PrivateProfile {
 public:
  explicit PrivateProfile(std::filesystem::path file) : m_file(std::move(file)) {}

  const std::filesystem::path& File() const { return m_file; }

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
  std::filesystem::path m_file;
};

}  // namespace beepline::profile
