/*
 * Works out, in byte offsets into CP932 text, which part of an edit changed, how much of a text
 * fits and what a selection covers. Offsets are kept on character boundaries, because a cut inside
 * a two-byte character would leave half of it behind. Boundaries are found by walking from the
 * start with sjis::NextCharacter, and the functions share no state.
 */
#include "platform/window/edit_text.h"

#include <algorithm>
#include <vector>

#include "shared/sjis.h"

namespace beepline::window {
namespace {

// The bytes where characters start, and the size at the end.
std::vector<std::size_t> Boundaries(std::string_view text) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < text.size(); i = sjis::NextCharacter(text, i)) at.push_back(i);
  // An empty text gives {0}, so the list has at least one entry and size() - 1 in ChangedSpan
  // cannot wrap.
  at.push_back(text.size());
  return at;
}

bool IsBoundary(const std::vector<std::size_t>& boundaries, std::size_t at) {
  return std::binary_search(boundaries.begin(), boundaries.end(), at);
}

}  // namespace

EditSpan ChangedSpan(std::string_view old, std::string_view typed, int caret) {
  const std::vector<std::size_t> oldAt = Boundaries(old);
  const std::vector<std::size_t> typedAt = Boundaries(typed);

  // The same characters at the start: the boundaries agree while the bytes do.
  std::size_t prefix = 0;
  for (std::size_t k = 1; k < oldAt.size() && k < typedAt.size(); ++k) {
    if (oldAt[k] != typedAt[k] || old.substr(oldAt[k - 1], oldAt[k] - oldAt[k - 1]) !=
                                      typed.substr(typedAt[k - 1], typedAt[k] - typedAt[k - 1])) {
      break;
    }
    prefix = oldAt[k];
  }

  if (caret >= 0 && static_cast<std::size_t>(caret) <= typed.size()) {
    const auto at = static_cast<std::size_t>(caret);
    const std::size_t tail = typed.size() - at;
    // ends_with compares bytes and could match from the middle of a character, hence the boundary
    // tests in both texts.
    if (tail <= old.size() && old.ends_with(typed.substr(at)) && IsBoundary(typedAt, at) &&
        IsBoundary(oldAt, old.size() - tail)) {
      // When "aa" becomes "aaa" with the caret at 2, prefix is 2 and tail is 1, so start is 2 - 1
      // = 1 and the result {1, 1}. Without the caret it would be {2, 0}. The minimum also keeps
      // the two kept parts from overlapping.
      const std::size_t start = std::min({prefix, at, old.size() - tail});
      if (IsBoundary(oldAt, start) && IsBoundary(typedAt, start)) return {start, tail};
    }
  }

  // The same characters at the end, short of the start.
  std::size_t suffix = 0;
  for (std::size_t i = oldAt.size() - 1, j = typedAt.size() - 1; i > 0 && j > 0; --i, --j) {
    const std::size_t oldChar = oldAt[i - 1];
    const std::size_t typedChar = typedAt[j - 1];
    if (oldChar < prefix || typedChar < prefix ||
        old.substr(oldChar, oldAt[i] - oldChar) !=
            typed.substr(typedChar, typedAt[j] - typedChar)) {
      break;
    }
    suffix = old.size() - oldChar;
  }
  return {prefix, suffix};
}

std::size_t CutToBytes(std::string_view text, std::size_t maxBytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = sjis::NextCharacter(text, end);
    // For two two-byte characters and maxBytes 3, the second would end at 4, so the result is 2.
    if (next > maxBytes) break;
    end = next;
  }
  return end;
}

std::string_view FirstLine(std::string_view text) {
  return text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
}

std::pair<std::size_t, std::size_t> SelectionRange(std::string_view text, int start, int end) {
  const auto size = static_cast<int>(text.size());
  const auto low = static_cast<std::size_t>(std::clamp(std::min(start, end), 0, size));
  const auto high = static_cast<std::size_t>(std::clamp(std::max(start, end), 0, size));
  std::size_t first = 0;
  if (low == high) {
    // A caret: the boundary at or before it.
    for (std::size_t i = 0; i < text.size() && i <= low; i = sjis::NextCharacter(text, i)) {
      first = i;
    }
    // The loop stops short of the end, so a caret there would otherwise land before the last
    // character.
    if (low == text.size()) first = low;
    return {first, first};
  }
  std::size_t last = text.size();
  for (std::size_t i = 0; i < text.size(); i = sjis::NextCharacter(text, i)) {
    // In two two-byte characters, 1 to 3 widens to 0 to 4: first stays at 0, and no character
    // starts at or after 3, so last keeps the text size.
    if (i <= low) first = i;
    if (i >= high) {
      last = i;
      break;
    }
  }
  return {first, std::max(first, last)};
}

}  // namespace beepline::window
