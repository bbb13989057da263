// What an input method or a keyboard without Caps Lock gives, made into the
// half-width characters that a pager shows.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/app_settings.h"
#include "shared/types.h"

namespace beepline {

// The conversion of typed or pasted text, on CP932 bytes. An input method
// gives full-width katakana, hiragana, letters and digits by default, and a
// keyboard with Caps Lock off gives lower-case letters; no carrier has a code
// for any of them. The conversion makes them what the pager shows:
//
//   - full-width katakana and hiragana become half-width katakana, a voiced
//     or semi-voiced kana becoming two characters ("ガ" and "が" become
//     "ｶﾞ", "パ" becomes "ﾊﾟ"); the long-vowel mark, the two sound marks and
//     the kana punctuation ("ー", "゛", "゜", "、", "。", "「", "」", "・")
//     their half-width forms;
//   - full-width letters, digits, signs and the ideographic space become
//     ASCII, and "￥" the byte 0x5C, which is the yen sign of the pagers;
//   - lower-case letters become capitals.
//
// Nothing else changes: a character that is already half-width (ASCII
// other than a to z, half-width katakana) is never touched, and a character
// without a half-width counterpart (kanji, "ヵ", "ゐ", Greek ...) stays as it
// is, so that the encoder refuses it as before.
//
// Some fixed messages hold characters that the conversion would change:
// NTT DoCoMo's "(^o^)", "m(__)m", "(^_^)v" and the illustration messages
// "pｳﾚｼｲ" ... "bｵﾔｽﾐ", and the user's own phrases, which may be written in
// any characters. Those characters are sendable where they belong to such a
// text, so the conversion leaves them alone there (the fixed texts are given;
// see KeptFixedTexts). While a text is being typed, a fixed text that the
// characters before the caret begin keeps them until what follows shows that
// it is not that text.
//
// Knows no window: the composer converts what the user types and pastes, and
// a tool can convert a whole message.

// What a conversion changed.
struct InputChanges {
  bool fullWidth = false;  // full-width katakana, letters, digits, signs or blanks
  bool hiragana = false;   // hiragana
  bool lowerCase = false;  // lower-case letters (full-width ones count as full-width too)

  bool Any() const { return fullWidth || hiragana || lowerCase; }
};

// Text typed or pasted at the caret, converted.
struct TypedInput {
  // Replaces the last `reopened` bytes before the caret and the typed text.
  std::string text;
  // The end of the text before the caret that began a fixed text and is
  // taken up again, since what was typed now decides what it is.
  std::size_t reopened = 0;
  InputChanges changes;
};

// before is the text before the caret, typed what the user puts there now.
TypedInput ConvertTyped(std::string_view before, std::string_view typed,
                        std::span<const std::string_view> fixedTexts = {});

// A whole text converted, with the characters of fixedTexts kept where the
// text holds them whole.
std::string ConvertInput(std::string_view cp932, std::span<const std::string_view> fixedTexts,
                         InputChanges* changes = nullptr);

// A whole text converted with no fixed text kept; *changed (when given) says
// whether anything changed.
std::string ConvertInput(std::string_view cp932, bool* changed = nullptr);

// The fixed texts with characters that the conversion would change, which
// carrier sends with these settings: for NTT DoCoMo the rows that group
// accepts, for Tele Message the user's own phrases where the encoder looks
// for them (region other with ExpansionSetting set). The views point into the
// catalogue and into settings.
std::vector<std::string_view> KeptFixedTexts(const AppSettings& settings, Carrier carrier,
                                             NttPagerGroup group);

}  // namespace beepline
