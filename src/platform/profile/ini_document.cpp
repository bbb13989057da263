/*
 * Splits INI bytes into small line records grouped by section, answers lookups over them and edits
 * them in place. A record holds offsets, not pointers: parsed lines refer to m_bytes, which stays
 * unchanged after the parse, and written lines to m_added, which only grows. So the document can
 * be moved and m_added can reallocate without touching the records. Lookups go from the section
 * index to a key index built on demand, and both must stay in step with the line vectors on each
 * write. Output walks the records in order and joins each text with its own line end.
 */
#include "platform/profile/ini_document.h"

#include <algorithm>
#include <utility>

#include "shared/text.h"

namespace beepline::profile {
namespace {

constexpr std::size_t npos = std::string::npos;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

}  // namespace

std::string_view IniDocument::EndingText(Ending ending) {
  switch (ending) {
    case Ending::kLf:
      return "\n";
    case Ending::kCr:
      return "\r";
    case Ending::kCrLf:
      return "\r\n";
    case Ending::kNone:
      break;
  }
  return "";
}

// The view points into one of the two buffers. One taken from m_added may dangle once AddLine
// appends, so callers copy the text before adding.
std::string_view IniDocument::Text(const Line& line) const {
  return std::string_view(line.added ? m_added : m_bytes).substr(line.offset, line.length);
}

IniDocument::Line IniDocument::MakeLine(std::string_view text, Ending ending,
                                        std::uint32_t offset) const {
  Line line;
  line.offset = offset;
  line.length = static_cast<std::uint32_t>(text.size());
  line.ending = ending;
  const std::string_view trimmed = TrimBlanks(text);
  line.blank = trimmed.empty();
  // The header test comes before the search for '=', so "[a=b]" opens a section and is not a key.
  if (!trimmed.empty() && trimmed.front() == '[') {
    line.kind = LineKind::kSection;
    return line;
  }
  const std::size_t eq = text.find('=');
  // A line such as "=5" has no name and stays kOther: it is written back but never found. For
  // "Port=80", eq is 4 and the value starts at 5.
  if (eq != npos && !TrimBlanks(text.substr(0, eq)).empty()) {
    line.kind = LineKind::kKey;
    line.valueOffset = static_cast<std::uint32_t>(eq + 1);
  }
  return line;
}

IniDocument::Line IniDocument::AddLine(std::string_view text, Ending ending) {
  Line line = MakeLine(text, ending, static_cast<std::uint32_t>(m_added.size()));
  line.added = true;
  m_added.append(text);
  return line;
}

std::string IniDocument::LowerName(const Line& line) const {
  const std::string_view text = Text(line);
  // valueOffset is one past the '=', so subtracting 1 leaves just the name.
  if (line.kind == LineKind::kKey) return Lower(TrimBlanks(text.substr(0, line.valueOffset - 1)));
  const std::string_view trimmed = TrimBlanks(text);
  const std::size_t close = trimmed.find(']');
  // The name ends at the first ']', or at the end of the line when there is none. "[ Sound ] x"
  // has close at 8, takes the 7 characters after '[' and gives "sound".
  return Lower(TrimBlanks(trimmed.substr(1, close == npos ? npos : close - 1)));
}

void IniDocument::AddSection(Section section) {
  const auto index = static_cast<std::uint32_t>(m_sections.size());
  // Only the first section of a name counts.
  if (!section.lines.empty() && section.lines.front().kind == LineKind::kSection) {
    // emplace leaves an existing entry alone, so a repeated section is kept for output but lookups
    // don't reach it.
    m_sectionIndex.emplace(LowerName(section.lines.front()), index);
  }
  m_sections.push_back(std::move(section));
}

IniDocument IniDocument::Parse(std::string_view bytes) { return ParseOwned(std::string(bytes)); }

IniDocument IniDocument::ParseOwned(std::string bytes) {
  IniDocument doc;
  std::size_t start = 0;
  if (std::string_view(bytes).starts_with(kBom)) {
    doc.m_bom = kBom;
    start = kBom.size();
  }
  // Offsets and lengths are 32 bits wide, and this cut keeps them in range.
  if (bytes.size() > kMaxBytes) bytes.resize(kMaxBytes);
  doc.m_bytes = std::move(bytes);
  // Taken after the move, because the records' offsets must count from the start of doc.m_bytes, a
  // byte-order mark included.
  const std::string_view all = doc.m_bytes;

  Section current;  // the lines before the first section
  // A line ends at CR LF, LF or a CR alone (the line end of old Macintosh
  // editors); each line keeps its own, so that the file is written back
  // with the line ends it had.
  while (start < all.size()) {
    const std::size_t textEnd = std::min(all.find_first_of("\r\n", start), all.size());
    Ending ending = Ending::kNone;
    std::size_t next = textEnd;
    if (textEnd < all.size()) {
      // CR LF is tested first; otherwise the pair would count as two line ends. In "a\r\nb" the
      // text ends at 1 and the next line starts at 3.
      if (all.substr(textEnd).starts_with("\r\n")) {
        ending = Ending::kCrLf;
        next += 2;
      } else {
        ending = all[textEnd] == '\r' ? Ending::kCr : Ending::kLf;
        next += 1;
      }
    }
    const Line line =
        doc.MakeLine(all.substr(start, textEnd - start), ending, static_cast<std::uint32_t>(start));
    if (line.kind == LineKind::kSection) {
      // When the first line is a header, this stores an empty section, so after a parse the first
      // entry is the one without a header. Later entries start with their header line.
      if (!current.lines.empty() || doc.m_sections.empty()) doc.AddSection(std::move(current));
      current = Section();
    }
    // The size before the push is the index this line is about to get.
    if (!line.blank) current.lastFilled = static_cast<std::uint32_t>(current.lines.size());
    current.lines.push_back(line);
    start = next;
  }
  if (!current.lines.empty() || doc.m_sections.empty()) doc.AddSection(std::move(current));
  return doc;
}

void IniDocument::ForEachPiece(const std::function<void(std::string_view)>& piece) const {
  if (!m_bom.empty()) piece(m_bom);
  for (const Section& section : m_sections) {
    for (const Line& line : section.lines) {
      if (line.length > 0) piece(Text(line));
      if (line.ending != Ending::kNone) piece(EndingText(line.ending));
    }
  }
}

std::string IniDocument::Serialize() const {
  std::string out;
  out.reserve(m_bytes.size() + m_added.size() + 64);
  ForEachPiece([&out](std::string_view piece) { out += piece; });
  return out;
}

IniDocument::Ending IniDocument::NewLine() const {
  for (const Section& section : m_sections) {
    for (const Line& line : section.lines) {
      if (line.ending != Ending::kNone) return line.ending;
    }
  }
  return Ending::kLf;
}

IniDocument::Line* IniDocument::LastLine() {
  // Searches backwards because the section in front of the first header may be empty. Returns null
  // when the document has no lines at all.
  for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it) {
    if (!it->lines.empty()) return &it->lines.back();
  }
  return nullptr;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view lowerSection) const {
  const auto it = m_sectionIndex.find(std::string(lowerSection));
  return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

void IniDocument::IndexKeys(const Section& section) const {
  if (section.indexed) return;
  section.indexed = true;
  for (std::uint32_t i = 1; i < section.lines.size(); ++i) {
    if (section.lines[i].kind == LineKind::kKey)
      section.keys.emplace(LowerName(section.lines[i]), i);
  }
}

// The view is raw, with any blanks after the '=', and is good only until the next write or the end
// of the document. The lookup may fill the mutable key index, so even const calls on one document
// must not run at the same time.
std::optional<std::string_view> IniDocument::Find(std::string_view section,
                                                  std::string_view key) const {
  const Section* s = FindSection(Lower(section));
  if (!s) return std::nullopt;
  IndexKeys(*s);
  const auto it = s->keys.find(Lower(key));
  if (it == s->keys.end()) return std::nullopt;
  const Line& line = s->lines[it->second];
  return Text(line).substr(line.valueOffset);
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
  const auto value = Find(section, key);
  // Returns a copy because the document may be a temporary, as it is in
  // PrivateProfile::ReadString.
  return std::string(value ? value->substr(0, kMaxValueLength) : fallback);
}

int IniDocument::ReadInt(std::string_view section, std::string_view key, int fallback) const {
  const auto value = Find(section, key);
  if (!value) return fallback;
  return ParseInt16(*value).value_or(0);
}

void IniDocument::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  value = value.substr(0, value.find_first_of("\r\n"));
  const std::string lowerSection = Lower(section);
  const Ending newLine = NewLine();
  std::string keyLine(key);
  keyLine.append(1, '=').append(value);

  const auto found = m_sectionIndex.find(lowerSection);
  if (found == m_sectionIndex.end()) {
    Line* last = LastLine();
    // Without a line end here, the new header would be joined to the old last line.
    if (last && last->ending == Ending::kNone) last->ending = newLine;
    // Puts one blank line between the old content and the new section, unless the document is
    // empty or already ends in a blank line. lastFilled doesn't count blank lines, so it stays
    // right.
    if (last && !last->blank) m_sections.back().lines.push_back(AddLine("", newLine));
    std::string header(1, '[');
    header.append(section).append(1, ']');
    Section fresh;
    fresh.lines.push_back(AddLine(header, newLine));
    fresh.lines.push_back(AddLine(keyLine, newLine));
    fresh.lastFilled = 1;
    m_sections.push_back(std::move(fresh));
    m_sectionIndex.emplace(lowerSection, static_cast<std::uint32_t>(m_sections.size() - 1));
    return;
  }
  Section& s = m_sections[found->second];
  // The key index must be complete before the search below, or an existing key would be appended a
  // second time.
  IndexKeys(s);
  const std::string lowerKey = Lower(key);
  if (const auto k = s.keys.find(lowerKey); k != s.keys.end()) {
    Line& line = s.lines[k->second];
    // Keeps the file's own spelling and spacing up to the '=': writing 7 over " Volume = 5" gives
    // " Volume =7". That leaves valueOffset and kind correct, so only the text's place and length
    // change.
    std::string text(Text(line).substr(0, line.valueOffset));
    text += value;
    const Line replaced = AddLine(text, line.ending);
    line.offset = replaced.offset;
    line.length = replaced.length;
    line.added = true;
    return;
  }
  // Append after the section's last non-blank line, so that the blank line
  // in front of the next section stays where it is.
  Line& last = s.lines[s.lastFilled];
  // Only the document's last line can lack a line end. Adding y to "[A]\nx=1" first completes the
  // x line, so that y starts on its own.
  if (last.ending == Ending::kNone) last.ending = newLine;
  const std::uint32_t at = s.lastFilled + 1;
  Line line = AddLine(keyLine, newLine);
  // A key name is the program's own; one that looked like a header would
  // still be a line of this section.
  if (line.kind == LineKind::kSection) line.kind = LineKind::kOther;
  // Only blank lines follow lastFilled, so the insertion shifts no line that the key index refers
  // to. It may reallocate the vector, so the reference last must not be used afterwards.
  s.lines.insert(s.lines.begin() + at, line);
  s.lastFilled = at;
  if (line.kind == LineKind::kKey) s.keys.emplace(lowerKey, at);
}

void IniDocument::WriteInt(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace beepline::profile
