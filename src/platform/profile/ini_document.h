// An INI file held in memory, edited in place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace beepline::profile {

// The private profile syntax: "[Section]" lines open sections, "key=value"
// lines give values, and names compare without regard to ASCII case. A line
// ends at CR LF, LF or a CR alone. Every line the program does not write is
// kept byte for byte, and so are the line ends: a written line ends like the
// file's first line (LF in a new file).
//
// Lookups go through an index (sections by name, and the keys of a section
// once it is first looked up), so that a file with many lines the program
// does not know costs time and memory in proportion to its size: the lines
// are kept as small records over the file's own bytes.
//
// This class knows nothing about files; PrivateProfile reads and writes it.
class IniDocument {
 public:
  // The longest string value a read returns; longer values are cut.
  static constexpr std::size_t kMaxValueLength = 259;

  // The most bytes a document holds; Parse keeps no more than these.
  static constexpr std::size_t kMaxBytes = 0xFFFF'FFFF;

  IniDocument() = default;
  static IniDocument Parse(std::string_view bytes);
  // The same, keeping bytes themselves instead of a copy.
  static IniDocument ParseOwned(std::string bytes);
  std::string Serialize() const;
  // The serialized bytes in order, in pieces, without a copy of the whole.
  void ForEachPiece(const std::function<void(std::string_view)>& piece) const;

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
  enum class LineKind : std::uint8_t { kOther, kSection, kKey };
  enum class Ending : std::uint8_t { kNone, kLf, kCr, kCrLf };
  struct Line {
    std::uint32_t offset = 0;       // of the text, in m_bytes (or m_added when added)
    std::uint32_t length = 0;       // of the text, without its line end
    std::uint32_t valueOffset = 0;  // for keys: where the value starts in the text
    Ending ending = Ending::kNone;  // kNone only for a last line without one
    LineKind kind = LineKind::kOther;
    bool added = false;  // written since the parse
    bool blank = false;  // only blanks
  };
  // A section header and the lines up to the next one; the first section
  // holds the lines before any header and has none.
  struct Section {
    std::vector<Line> lines;
    std::uint32_t lastFilled = 0;  // the last line that is not blank (or the header)
    // Lower-cased key -> its first line, made at the section's first lookup.
    mutable std::unordered_map<std::string, std::uint32_t> keys;
    mutable bool indexed = false;
  };

  Line MakeLine(std::string_view text, Ending ending, std::uint32_t offset) const;
  Line AddLine(std::string_view text, Ending ending);
  std::string_view Text(const Line& line) const;
  static std::string_view EndingText(Ending ending);
  std::string LowerName(const Line& line) const;
  void AddSection(Section section);
  const Section* FindSection(std::string_view lowerSection) const;
  void IndexKeys(const Section& section) const;
  // The first line that has a line end sets the one of lines written.
  Ending NewLine() const;
  Line* LastLine();

  std::string m_bom;    // a UTF-8 byte-order mark in front of the first line
  std::string m_bytes;  // the parsed bytes, which unchanged lines point into
  std::string m_added;  // the texts of lines written since
  std::vector<Section> m_sections;
  std::unordered_map<std::string, std::uint32_t> m_sectionIndex;  // lower name -> first section
};

}  // namespace beepline::profile
