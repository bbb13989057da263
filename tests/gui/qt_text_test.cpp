// CP932 text at the edge of the widgets: conversion both ways and the
// mapping between the layer's byte offsets and widget positions.
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/qt_text.h"
#include "support/test_text.h"

namespace beepline::qt {
namespace {

using beepline::test::Sj;

TEST(QtTextTest, ConvertsBothWaysThroughCp932) {
  struct Row {
    const char* name;
    std::string cp932;
    const char* utf8;
  };
  const Row rows[] = {
      {"ascii", "AZ09 ", "AZ09 "},
      {"backslash is not yen", "\x5C", "\\"},
      {"tilde is not overline", "\x7E", "~"},
      {"half-width katakana", "\xB1\xB2\xDF", "ｱｲﾟ"},
      {"full-width kanji", "\x8A\xBF\x8E\x9A", "漢字"},
      {"geta", "\x81\xAC", "〓"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ToQString(row.cp932), QString::fromUtf8(row.utf8));
    EXPECT_EQ(FromQString(QString::fromUtf8(row.utf8)), row.cp932);
  }
}

TEST(QtTextTest, WhatCp932CannotHoldBecomesGeta) {
  struct Row {
    const char* name;
    const char* typed;
    std::string cp932;
  };
  const Row rows[] = {
      {"hangul", "A한B",
       "A\x81\xAC"
       "B"},
      {"emoji outside the BMP", "😀", "\x81\xAC"},
      {"euro sign", "€", "\x81\xAC"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FromQString(QString::fromUtf8(row.typed)), row.cp932);
  }
}

TEST(QtTextTest, BytesThatAreNoCp932ShowAsOneHalfWidthMarkEach) {
  // One byte, one column: the mark is the half-width katakana middle dot,
  // itself one byte of CP932, so that columns padded in bytes line up and
  // byte offsets and widget positions still agree.
  struct Row {
    const char* name;
    std::string cp932;
    const char* shown;
  };
  const Row rows[] = {
      {"undefined single bytes",
       "A\x80\xFD\xFF"
       "B",
       "A･･･B"},
      {"a lead byte without its trail", "\x81 A", "･ A"},
      {"a lead byte at the end", "AB\x82", "AB･"},
      {"an undefined pair: the lead byte, then the trail as what it is", "\x85\x40", "･@"},
      {"among full-width text", "\x8A\xBF\x80\x8E\x9A", "漢･字"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString shown = QString::fromUtf8(row.shown);
    EXPECT_EQ(ToQString(row.cp932), shown);
    // Positions still count one per shown character, bytes one per byte.
    const auto bytes = static_cast<int>(row.cp932.size());
    EXPECT_EQ(QtPosition(row.cp932, bytes), shown.size());
    EXPECT_EQ(ByteOffset(shown, static_cast<int>(shown.size())), bytes);
  }
}

TEST(QtTextTest, ByteOffsetsAndWidgetPositionsMeetAtCharacterBoundaries) {
  // "ｱ漢ｲ": bytes ｱ = 0, 漢 = 1..2, ｲ = 3; positions 0, 1, 2.
  const std::string text = Sj("ｱ漢ｲ");
  const QString shown = QString::fromUtf8("ｱ漢ｲ");
  struct Row {
    const char* name;
    int bytes;
    int position;
  };
  const Row rows[] = {
      {"start", 0, 0},
      {"after the half-width", 1, 1},
      {"inside the kanji counts as its start", 2, 1},
      {"after the kanji", 3, 2},
      {"end", 4, 3},
      {"past the end is the end", 9, 3},
      {"negative is the start", -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(QtPosition(text, row.bytes), row.position);
  }
  for (int position = 0; position <= shown.size(); ++position) {
    SCOPED_TRACE(position);
    const int bytes = ByteOffset(shown, position);
    EXPECT_EQ(QtPosition(text, bytes), position);
  }
  EXPECT_EQ(ByteOffset(shown, 2), 3);
  // A character outside the BMP is two positions and one "〓" of two bytes.
  EXPECT_EQ(ByteOffset(QString::fromUtf8("😀A"), 2), 2);
}

TEST(QtTextTest, ATrailingLeadByteIsOneCharacter) {
  // A cut string may end in a lone lead byte; it must not reach past the end.
  const std::string text = "A\x8A";
  EXPECT_EQ(QtPosition(text, 1), 1);
  EXPECT_EQ(QtPosition(text, 2), ToQString(text).size());
}

}  // namespace
}  // namespace beepline::qt
