// BEEPLINE.INI over one run: read once at start-up, written once at shut-down.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/private_profile.h"
#include "session/app_settings.h"

namespace beepline {

// The profile file as the program's start-up and shut-down see it. Start-up
// reads the file once (StartupDocument) and every start-up read is served
// from that document: the bar visibility, the settings, the port map. The
// shut-down reads the file once more, so that lines another program or the
// user changed during the run are kept, sets the keys queued for it (the bar
// visibility, the devices chosen for COM ports) and then every setting, and
// writes it once: one temporary file, fsync and rename.
//
// It is not a cache for reads during the run; nothing reads the file then.
class SettingsFile {
 public:
  explicit SettingsFile(std::filesystem::path file) : m_profile(std::move(file)) {}

  const std::filesystem::path& File() const { return m_profile.File(); }

  // Claims the file for this run, before start-up reads it: false when
  // another run of the program holds the same file (the same once symbolic
  // links are followed). Two runs on one file would each write their whole
  // record at shut-down, and the edits of the one that ended first would be
  // lost. The claim lasts as long as this object or the process. Where no
  // claim can be made at all (a folder the user may not write, where no
  // save could succeed either), the run goes on without one.
  bool ClaimForThisRun();

  // The document read at start-up; the file is read at the first call.
  const profile::IniDocument& StartupDocument();
  // Start-up is over: the document read for it is let go.
  void EndStartup() { m_startup.reset(); }

  // A key for the shut-down write, set before the settings in the order given.
  void SetAtShutdown(std::string section, std::string key, int value);
  // The same with a text, written byte for byte (up to a line break, which
  // no value can hold).
  void SetTextAtShutdown(std::string section, std::string key, std::string value);
  bool HasShutdownKeys() const { return !m_shutdownKeys.empty(); }
  // One read, every queued key and (when given) every setting set, one
  // write. Nothing is written when there is nothing to set. False when the
  // file could not be read back or written; the old file then stays.
  bool WriteAtShutdown(const AppSettings* settings);

 private:
  struct Key {
    std::string section;
    std::string key;
    std::string value;
  };

  profile::PrivateProfile m_profile;
  files::FileClaim m_claim;
  std::optional<profile::IniDocument> m_startup;
  std::vector<Key> m_shutdownKeys;
};

}  // namespace beepline
