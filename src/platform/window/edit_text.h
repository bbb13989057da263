// CP932 text of an edit, as typing, cutting and pasting change it. Internal
// to the window layer.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace beepline::window {

// What stayed of an edit's text when the user changed it: the bytes at its
// start and at its end, both on character boundaries and not overlapping.
struct EditSpan {
  std::size_t start = 0;    // bytes kept at the start
  std::size_t keptEnd = 0;  // bytes kept at the end
};

// The span of old that became something else in typed. With caret (the
// byte offset in typed where the caret stands after the change, or -1),
// the change ends at the caret when the text after it is the old end; so
// "a" typed between the two of "aa" counts as typed there, not at the end.
EditSpan ChangedSpan(std::string_view old, std::string_view typed, int caret);

// The longest start of text that has at most maxBytes bytes and ends on a
// character boundary.
std::size_t CutToBytes(std::string_view text, std::size_t maxBytes);

// What a single-line edit takes of a paste: the text up to its first line break.
std::string_view FirstLine(std::string_view text);

// The selection [start, end) in bytes, in order, inside text and on
// character boundaries (a boundary inside a two-byte character widens it).
std::pair<std::size_t, std::size_t> SelectionRange(std::string_view text, int start, int end);

}  // namespace beepline::window
