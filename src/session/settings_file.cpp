#include "session/settings_file.h"

#include <utility>

#include "session/settings_store.h"

namespace beepline {

bool SettingsFile::ClaimForThisRun() {
  return claim_.Claim(profile_.File()) != files::FileClaim::Result::kInUse;
}

const profile::IniDocument& SettingsFile::StartupDocument() {
  if (!startup_) startup_ = profile_.Read();
  return *startup_;
}

void SettingsFile::SetAtShutdown(std::string section, std::string key, int value) {
  SetTextAtShutdown(std::move(section), std::move(key), std::to_string(value));
}

void SettingsFile::SetTextAtShutdown(std::string section, std::string key, std::string value) {
  shutdownKeys_.push_back({std::move(section), std::move(key), std::move(value)});
}

bool SettingsFile::WriteAtShutdown(const AppSettings* settings) {
  if (!settings && shutdownKeys_.empty()) return true;
  // Read again rather than reuse what start-up saw: the user may have
  // changed the file since. A file that cannot be read is not replaced.
  std::optional<profile::IniDocument> doc = profile_.ReadForUpdate();
  if (!doc) return false;
  for (const Key& k : std::exchange(shutdownKeys_, {})) doc->WriteString(k.section, k.key, k.value);
  if (settings) Save(*settings, *doc);
  return profile_.Write(*doc);
}

}  // namespace beepline
