#include "session/settings_file.h"

#include <utility>

#include "session/settings_store.h"

namespace beepline {

bool SettingsFile::ClaimForThisRun() {
  return m_claim.Claim(m_profile.File()) != files::FileClaim::Result::kInUse;
}

const profile::IniDocument& SettingsFile::StartupDocument() {
  if (!m_startup) m_startup = m_profile.Read();
  return *m_startup;
}

void SettingsFile::SetAtShutdown(std::string section, std::string key, int value) {
  SetTextAtShutdown(std::move(section), std::move(key), std::to_string(value));
}

void SettingsFile::SetTextAtShutdown(std::string section, std::string key, std::string value) {
  m_shutdownKeys.push_back({std::move(section), std::move(key), std::move(value)});
}

bool SettingsFile::WriteAtShutdown(const AppSettings* settings) {
  if (!settings && m_shutdownKeys.empty()) return true;
  // Read again rather than reuse what start-up saw: the user may have
  // changed the file since. A file that cannot be read is not replaced.
  std::optional<profile::IniDocument> doc = m_profile.ReadForUpdate();
  if (!doc) return false;
  for (const Key& k : std::exchange(m_shutdownKeys, {}))
    doc->WriteString(k.section, k.key, k.value);
  if (settings) Save(*settings, *doc);
  return m_profile.Write(*doc);
}

}  // namespace beepline
