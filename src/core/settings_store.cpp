#include "core/settings_store.h"

// Placeholder bodies; the settings store proper replaces them.
namespace beepline {
void Load(const profile::IniDocument&, AppSettings&) {}
void Save(const AppSettings&, profile::IniDocument&) {}
void Load(const profile::PrivateProfile& file, AppSettings& settings) { Load(file.Read(), settings); }
bool Save(const AppSettings& settings, const profile::PrivateProfile& file) {
  profile::IniDocument doc = file.Read();
  Save(settings, doc);
  return file.Write(doc);
}
}  // namespace beepline
