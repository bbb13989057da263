// The order of every sorted list box of the program.
#pragma once

#include <string_view>

namespace beepline::window {

// Compares two rows of a sorted list box (CP932): first without regard to
// the case of ASCII letters, then, for rows that are equal that way, by
// their bytes, so that "B" comes before "b" and every pair of different rows
// has one fixed order. Only single-byte ASCII letters fold: the second byte
// of a two-byte character is part of that character even where it has the
// value of a letter. Negative, 0 or positive, as a comes before, equals or
// follows b.
//
// The layer keeps the rows of a sorted list in this order itself, and each
// backend shows the rows as the layer has them, so the phone book, the
// picker and the saved messages show one order in a real window and in a
// test alike.
int CompareListRows(std::string_view a, std::string_view b);

inline bool ListRowLess(std::string_view a, std::string_view b) {
  return CompareListRows(a, b) < 0;
}

}  // namespace beepline::window
