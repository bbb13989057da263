// Loading AppSettings from BEEPLINE.INI and saving it back.
#pragma once

#include "core/app_settings.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/private_profile.h"

namespace beepline {

// Fills settings from the profile document, key by key in the file's order.
void Load(const profile::IniDocument& doc, AppSettings& settings);
// Writes every key of settings into the document, in the file's order.
void Save(const AppSettings& settings, profile::IniDocument& doc);

// The same on the file itself: one read for Load, one rewrite for Save.
// Save returns false when the file could not be written (no message).
void Load(const profile::PrivateProfile& file, AppSettings& settings);
bool Save(const AppSettings& settings, const profile::PrivateProfile& file);

}  // namespace beepline
