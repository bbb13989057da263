// An INI file held in memory, edited in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace beepline::profile {

// The private profile syntax: "[Section]" lines open sections, "key=value"
// lines give values, and names compare without regard to ASCII case. A line
// ends at CR LF, LF or a CR alone. Every line the program does not write is
// kept byte for byte, and so are the line ends: a written line ends like the
// file's first line (LF in a new file).
//
// This class knows nothing about files; PrivateProfile reads and writes it.
class IniDocument {
 public:
  // The longest string value a read returns; longer values are cut.
  static constexpr std::size_t kMaxValueLength = 259;

  IniDocument() = default;
  static IniDocument Parse(std::string_view bytes);
  std::string Serialize() const;

  // The raw value of section/key, or nullopt when either is missing. Only the
  // first section of a name counts, as in the original profile functions.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  // The value cut after kMaxValueLength bytes, or fallback when missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;

  // The value as a 16-bit decimal number, or fallback when missing. A value
  // that is not a decimal number (or does not fit 16 bits) reads as 0.
  int ReadInt(std::string_view section, std::string_view key, int fallback) const;

  // Replaces the value in place, or appends the key to its section, or the
  // section (with the key) to the end of the document. A line break in value
  // would split the line, so the value ends at its first CR or LF.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInt(std::string_view section, std::string_view key, int value);

 private:
  enum class LineKind { kOther, kSection, kKey };
  struct Line {
    std::string text;    // without its line end
    std::string ending;  // "\r\n", "\n", "\r" or "" (last line without one)
    LineKind kind = LineKind::kOther;
    std::string name;             // lower-cased section name or key
    std::size_t valueOffset = 0;  // for keys: where the value starts in text
  };

  static Line Classify(std::string text, std::string ending);
  // Index of the first section line called section, or npos.
  std::size_t FindSection(std::string_view lowerSection) const;
  // Index of the key line within the section that starts at sectionLine.
  std::size_t FindKey(std::size_t sectionLine, std::string_view lowerKey) const;
  std::string_view NewLine() const;

  std::string bom_;  // a UTF-8 byte-order mark in front of the first line
  std::vector<Line> lines_;
};

}  // namespace beepline::profile
