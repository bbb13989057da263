#include "platform/profile/ini_document.h"

#include <algorithm>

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

IniDocument::Line IniDocument::Classify(std::string text, std::string ending) {
  Line line;
  line.text = std::move(text);
  line.ending = std::move(ending);
  const std::string_view trimmed = TrimBlanks(line.text);
  if (!trimmed.empty() && trimmed.front() == '[') {
    const std::size_t close = trimmed.find(']');
    line.kind = LineKind::kSection;
    line.name = Lower(TrimBlanks(trimmed.substr(1, close == npos ? npos : close - 1)));
    return line;
  }
  const std::size_t eq = line.text.find('=');
  if (eq != npos) {
    const std::string_view key = TrimBlanks(std::string_view(line.text).substr(0, eq));
    if (!key.empty()) {
      line.kind = LineKind::kKey;
      line.name = Lower(key);
      line.valueOffset = eq + 1;
    }
  }
  return line;
}

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  if (bytes.starts_with(kBom)) {
    doc.bom_ = kBom;
    bytes.remove_prefix(kBom.size());
  }
  // A line ends at CR LF, LF or a CR alone (the line end of old Macintosh
  // editors); each line keeps its own, so that the file is written back
  // with the line ends it had.
  while (!bytes.empty()) {
    const std::size_t textEnd = std::min(bytes.find_first_of("\r\n"), bytes.size());
    std::size_t next = textEnd;
    if (next < bytes.size()) {
      next += bytes.substr(next).starts_with("\r\n") ? 2 : 1;
    }
    doc.lines_.push_back(Classify(std::string(bytes.substr(0, textEnd)),
                                  std::string(bytes.substr(textEnd, next - textEnd))));
    bytes.remove_prefix(next);
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out = bom_;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.ending;
  }
  return out;
}

std::string_view IniDocument::NewLine() const {
  for (const Line& line : lines_) {
    if (!line.ending.empty()) return line.ending;
  }
  return "\n";
}

std::size_t IniDocument::FindSection(std::string_view lowerSection) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == LineKind::kSection && lines_[i].name == lowerSection) return i;
  }
  return npos;
}

std::size_t IniDocument::FindKey(std::size_t sectionLine, std::string_view lowerKey) const {
  for (std::size_t i = sectionLine + 1; i < lines_.size(); ++i) {
    if (lines_[i].kind == LineKind::kSection) break;
    if (lines_[i].kind == LineKind::kKey && lines_[i].name == lowerKey) return i;
  }
  return npos;
}

std::optional<std::string_view> IniDocument::Find(std::string_view section,
                                                  std::string_view key) const {
  const std::size_t s = FindSection(Lower(section));
  if (s == npos) return std::nullopt;
  const std::size_t k = FindKey(s, Lower(key));
  if (k == npos) return std::nullopt;
  return std::string_view(lines_[k].text).substr(lines_[k].valueOffset);
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
  const auto value = Find(section, key);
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
  const std::string lowerKey = Lower(key);
  const std::string newLine(NewLine());

  std::size_t s = FindSection(lowerSection);
  if (s == npos) {
    if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = newLine;
    if (!lines_.empty() && !TrimBlanks(lines_.back().text).empty()) {
      lines_.push_back(Classify("", newLine));
    }
    std::string header(1, '[');
    header.append(section).append(1, ']');
    lines_.push_back(Classify(std::move(header), newLine));
    lines_.push_back(Classify(std::string(key) + "=" + std::string(value), newLine));
    return;
  }
  if (const std::size_t k = FindKey(s, lowerKey); k != npos) {
    Line& line = lines_[k];
    line.text.resize(line.valueOffset);
    line.text += value;
    return;
  }
  // Append after the section's last non-blank line, so that the blank line
  // in front of the next section stays where it is.
  std::size_t last = s;
  for (std::size_t i = s + 1; i < lines_.size() && lines_[i].kind != LineKind::kSection; ++i) {
    if (!TrimBlanks(lines_[i].text).empty()) last = i;
  }
  if (lines_[last].ending.empty()) lines_[last].ending = newLine;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1),
                Classify(std::string(key) + "=" + std::string(value), newLine));
}

void IniDocument::WriteInt(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace beepline::profile
