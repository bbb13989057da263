/*
 * Carries the phrases from the caller's list into the edits and back into a set that is replaced
 * only when every edit holds text. Storing is a separate step, run by the caller after a confirmed
 * dialog.
 */
#include "encoding/dialogs/phrase_dlg.h"

#include "resources/phrase_resources.h"
#include "resources/strings.h"

namespace beepline {
namespace {

constexpr int PhraseEdit(int k) { return res::kIdcPhraseFirst + k; }

}  // namespace

CPhraseDlg::CPhraseDlg(const std::vector<std::string>& phrases, window::Window* owner)
    : Window(res::kPhrasesTemplate, owner) {
  // A shorter list leaves the remaining entries empty, and entries past kPhraseCount are ignored.
  for (int k = 0; k < kPhraseCount && k < static_cast<int>(phrases.size()); ++k) {
    m_phrases[k] = phrases[k];
  }
}

void CPhraseDlg::OnInit() {
  for (int k = 0; k < kPhraseCount; ++k) SetText(PhraseEdit(k), m_phrases[k]);
}

void CPhraseDlg::OnCommand(int id) {
  if (id != res::kIdcPhraseReset) return;
  // Only the edits: nothing counts until OK.
  for (int k = 0; k < kPhraseCount; ++k) SetText(PhraseEdit(k), kBuiltInPhrases[k]);
}

void CPhraseDlg::OnOk() {
  // Read into a local set first, so a refusal halfway leaves m_phrases as it was.
  PhraseSet typed;
  for (int k = 0; k < kPhraseCount; ++k) {
    typed[k] = GetText(PhraseEdit(k));
    if (typed[k].empty()) {
      // Every phrase must match something, so none may be empty; the edits
      // keep what was typed.
      MessageBox(res::Message(res::kStrEmptyPhrase), window::MessageKind::kPlain);
      SetFocus(PhraseEdit(k));
      return;
    }
  }
  m_phrases = std::move(typed);
  EndDialog(window::kIdOk);
}

void StorePhrases(const PhraseSet& phrases, AppSettings& settings) {
  settings.Sentence.assign(phrases.begin(), phrases.end());
  // Rebuilt from nothing so that entry k measures phrase k; two full-width CP932 characters count
  // as 4.
  settings.SentenceLength.clear();
  for (const std::string& phrase : phrases) {
    settings.SentenceLength.push_back(static_cast<std::int16_t>(phrase.size()));
  }
}

}  // namespace beepline
