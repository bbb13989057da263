#include "encoding/dialogs/pager_settings_dlg.h"

#include <array>
#include <string_view>
#include <vector>

#include "encoding/dialogs/phrase_dlg.h"
#include "platform/window/dialog_data.h"
#include "platform/window/radio_group.h"
#include "resources/pager_settings_resources.h"
#include "resources/strings.h"

namespace beepline {
namespace {

constexpr int kRegionOther = 3;

// The command edits in their order, with the message for an empty one.
struct CommandEdit {
  int id;
  std::string_view emptyMessage;
};
constexpr std::array<CommandEdit, 3> kCommandEdits = {{
    {res::kIdcPagerFreeWord, res::kStrNoFreeWordCommand},
    {res::kIdcPagerTeikei, res::kStrNoTeikeiCommand},
    {res::kIdcPagerMsgEnd, res::kStrNoMsgEndCommand},
}};

}  // namespace

CPagerSettingsDlg::CPagerSettingsDlg(PagerServiceSettings values, AppSettings& phrasesOwner,
                                     window::Window* owner)
    : Window(res::kPagerSettingsTemplate, owner),
      m_values(std::move(values)),
      m_phrasesOwner(phrasesOwner) {}

void CPagerSettingsDlg::OnInit() {
  // The current values, whatever the region: a command edited into the
  // file shows until a region radio is clicked.
  SetText(res::kIdcPagerFreeWord, m_values.TeleMsgFreeWord);
  SetText(res::kIdcPagerTeikei, m_values.TeleMsgTeikei);
  SetText(res::kIdcPagerMsgEnd, m_values.TeleMsgMsgEnd);
  window::CheckRadioAt(*this, res::kPagerRegionRadios, m_values.TeleMsgNo);
  SetCheck(res::kIdcPagerQuestion, m_values.TeleMsgMsgQuestion != 0);
  SetText(res::kIdcPagerFreeEnd, m_values.TeleMsgFreeEnd);
  SetCheck(res::kIdcPagerNttFirst, m_values.NttFirstSet != 0);
  // Region other keeps the commands as the user's; any other region
  // (also one that no radio stands for) greys them out.
  const bool other = m_values.TeleMsgNo == kRegionOther;
  if (other) {
    m_userFreeWord = m_values.TeleMsgFreeWord;
    m_userTeikei = m_values.TeleMsgTeikei;
    m_userMsgEnd = m_values.TeleMsgMsgEnd;
  }
  for (const CommandEdit& edit : kCommandEdits) Enable(edit.id, other);
  Show(res::kIdcPagerCustom, other);
}

void CPagerSettingsDlg::OnCommand(int id) {
  if (const int region = window::RadioIndex(res::kPagerRegionRadios, id); region >= 0) {
    ShowRegion(region);
    return;
  }
  if (id == res::kIdcPagerCustom) {
    CPhraseDlg phrases(m_phrasesOwner.Sentence, this);
    if (phrases.DoModal() == window::kIdOk) StorePhrases(phrases.Phrases(), m_phrasesOwner);
  }
}

void CPagerSettingsDlg::ShowRegion(int region) {
  const bool other = region == kRegionOther;
  if (other) {
    SetText(res::kIdcPagerFreeWord, m_userFreeWord);
    SetText(res::kIdcPagerTeikei, m_userTeikei);
    SetText(res::kIdcPagerMsgEnd, m_userMsgEnd);
  } else {
    const res::RegionCommands& preset = res::kRegionPresets[region];
    SetText(res::kIdcPagerFreeWord, preset.freeWord);
    SetText(res::kIdcPagerTeikei, preset.teikei);
    SetText(res::kIdcPagerMsgEnd, preset.msgEnd);
  }
  for (const CommandEdit& edit : kCommandEdits) Enable(edit.id, other);
  Show(res::kIdcPagerCustom, other);
}

void CPagerSettingsDlg::OnOk() {
  PagerServiceSettings read;
  if (!ReadControls(read)) return;
  m_values = std::move(read);
  EndDialog(window::kIdOk);
}

bool CPagerSettingsDlg::ReadControls(PagerServiceSettings& out) {
  // An empty command stops the confirmation at once.
  for (const CommandEdit& edit : kCommandEdits) {
    if (GetText(edit.id).empty()) {
      MessageBox(res::Message(edit.emptyMessage), window::MessageKind::kExclamation);
      SetFocus(edit.id);
      return false;
    }
  }
  // Then every value in the order of the exchange, lengths checked as read.
  if (!window::ReadText(*this, res::kIdcPagerFreeWord, res::kPagerCommandMaxBytes,
                        out.TeleMsgFreeWord) ||
      !window::ReadText(*this, res::kIdcPagerTeikei, res::kPagerCommandMaxBytes,
                        out.TeleMsgTeikei) ||
      !window::ReadText(*this, res::kIdcPagerMsgEnd, res::kPagerCommandMaxBytes,
                        out.TeleMsgMsgEnd)) {
    return false;
  }
  const int region = window::CheckedRadioIndex(*this, res::kPagerRegionRadios);
  if (region < 0) {
    // A region from the file that no radio stands for.
    MessageBox(res::Message(res::kStrChooseRegion), window::MessageKind::kExclamation);
    SetFocus(res::kIdcPagerTokyo);
    return false;
  }
  out.TeleMsgNo = static_cast<std::int16_t>(region);
  out.TeleMsgMsgQuestion = GetCheck(res::kIdcPagerQuestion) ? 1 : 0;
  // May be empty: a ";" then adds nothing to the codes.
  if (!window::ReadText(*this, res::kIdcPagerFreeEnd, res::kPagerFreeEndMaxBytes,
                        out.TeleMsgFreeEnd)) {
    return false;
  }
  out.NttFirstSet = GetCheck(res::kIdcPagerNttFirst) ? 1 : 0;
  return true;
}

void PagerSettingsCommand(Session& session, window::Window* owner) {
  AppSettings& settings = session.settings;
  const std::vector<std::string> phrasesBefore = settings.Sentence;
  CPagerSettingsDlg dialog(PagerServiceSettings::From(settings), settings, owner);
  const bool confirmed = dialog.DoModal() == window::kIdOk;
  if (confirmed) dialog.Values().StoreInto(settings);
  // Phrases confirmed behind "ｶｽﾀﾑ" count even when this dialog was
  // cancelled; the form's list must not go on offering the old ones.
  if (confirmed || settings.Sentence != phrasesBefore) {
    session.composerLists = ComposerLists::kStale;
  }
}

}  // namespace beepline
