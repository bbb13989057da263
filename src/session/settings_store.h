// Loading AppSettings from BEEPLINE.INI and saving it back.
#pragma once

#include <array>
#include <string>

#include "platform/profile/ini_document.h"
#include "platform/profile/private_profile.h"
#include "session/app_settings.h"

namespace beepline {

// Fills settings from the profile document, key by key in the file's order.
// Every field and list is replaced; what the document lacks, or holds in a
// form that cannot be read, takes its default. A string value that the
// record holds cut (at a NUL byte, or after 259 bytes) is noted with its
// bytes in settings.RawValues.
void Load(const profile::IniDocument& doc, AppSettings& settings);
// Writes every key of settings into the document, in the file's order. Lines
// that the store does not own stay as they are. A string that is still what
// Load made of the file's value is written as the file's bytes: a value the
// run did not change goes back byte for byte.
void Save(const AppSettings& settings, profile::IniDocument& doc);

// The same on the file itself: one read for Load, one rewrite for Save.
// Save returns false when the file could not be written (no message); the
// old file then stays as it was. A file that exists but cannot be read is
// not replaced, so that the lines Save does not own are never lost.
void Load(const profile::PrivateProfile& file, AppSettings& settings);
bool Save(const AppSettings& settings, const profile::PrivateProfile& file);

// The devices that the read-only section [Ports] names for COM1..COM4 (keys
// COM1 to COM4, any case), blanks trimmed; an empty string where a key is
// missing or empty. The program writes a key of it only when the user
// chooses a device in the modem settings (through SettingsFile).
inline constexpr int kPortsSectionKeys = 4;
std::array<std::string, kPortsSectionKeys> ReadPortsSection(const profile::IniDocument& doc);

// The record that a missing file loads as.
AppSettings DefaultSettings();

}  // namespace beepline
