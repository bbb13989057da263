// The fixed phrase customisation dialog.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "session/app_settings.h"

namespace beepline {

using PhraseSet = std::array<std::string, kPhraseCount>;

// CPhraseDlg (template 135) edits the ten phrases that stand for the Tele
// Message fixed messages 21 to 30 of region other. "初期値" puts the
// built-in phrases into the edits; OK refuses an empty phrase and otherwise
// hands back all ten (Phrases()). It stores nothing itself: the caller
// stores them with StorePhrases, at once, whatever the calling dialog does
// afterwards.
class CPhraseDlg : public window::Window {
 public:
  // phrases: the current Sentence list; missing entries show as empty.
  explicit CPhraseDlg(const std::vector<std::string>& phrases, window::Window* owner = nullptr);

  const PhraseSet& Phrases() const { return m_phrases; }

  void OnInit() override;
  void OnCommand(int id) override;
  void OnOk() override;

 private:
  PhraseSet m_phrases;
};

// Sentence := phrases, with SentenceLength kept in step (byte lengths).
void StorePhrases(const PhraseSet& phrases, AppSettings& settings);

}  // namespace beepline
