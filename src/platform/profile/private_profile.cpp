#include "platform/profile/private_profile.h"

#include <system_error>
#include <utility>

#include "platform/files/base_folders.h"
#include "platform/files/files.h"

namespace beepline::profile {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kConfigUnderHome = ".config";

// The file in the user's configuration folder; with none (no home folder at
// all) in the working folder.
fs::path ProfileIn(fs::path configFolder) {
  if (configFolder.empty()) configFolder = ".";
  return configFolder / "beepline" / "BEEPLINE.INI";
}

}  // namespace

std::filesystem::path ProfilePathFor(const char* xdgConfigHome, const char* home,
                                     const char* accountHome) {
  return ProfileIn(files::BaseFolderFor(xdgConfigHome, home, accountHome, kConfigUnderHome));
}

std::filesystem::path DefaultProfilePath() {
  return ProfileIn(files::BaseFolder("XDG_CONFIG_HOME", kConfigUnderHome));
}

IniDocument PrivateProfile::Read() const {
  auto content = files::ReadWholeFile(m_file);
  return content ? IniDocument::ParseOwned(std::move(*content)) : IniDocument();
}

bool PrivateProfile::Write(const IniDocument& doc) const {
  // Written in blocks straight from the document: a large file is never
  // held a second time as one string.
  return files::ReplaceFileAtomically(m_file, [&doc](int fd) {
    constexpr std::size_t kBlock = 64 * 1024;
    std::string block;
    block.reserve(kBlock);
    bool ok = true;
    doc.ForEachPiece([&](std::string_view piece) {
      if (!ok) return;
      if (block.size() + piece.size() > kBlock) {
        ok = files::WriteAllBytes(fd, block);
        block.clear();
      }
      if (piece.size() >= kBlock) {
        ok = ok && files::WriteAllBytes(fd, piece);
      } else {
        block += piece;
      }
    });
    return ok && files::WriteAllBytes(fd, block);
  });
}

std::optional<IniDocument> PrivateProfile::ReadForUpdate() const {
  auto content = files::ReadWholeFile(m_file);
  // A document holds no more than kMaxBytes: a larger file is left alone.
  if (content && content->size() > IniDocument::kMaxBytes) return std::nullopt;
  if (content) return IniDocument::ParseOwned(std::move(*content));
  // A file that may be there (exists() itself failed) counts as there.
  std::error_code ec;
  if (std::filesystem::exists(m_file, ec) || ec) return std::nullopt;
  return IniDocument();
}

int PrivateProfile::ReadInt(std::string_view section, std::string_view key, int fallback) const {
  return Read().ReadInt(section, key, fallback);
}

std::string PrivateProfile::ReadString(std::string_view section, std::string_view key,
                                       std::string_view fallback) const {
  return Read().ReadString(section, key, fallback);
}

bool PrivateProfile::WriteString(std::string_view section, std::string_view key,
                                 std::string_view value) const {
  // A file that exists but cannot be read must not be replaced by one that
  // holds nothing but this key.
  std::optional<IniDocument> doc = ReadForUpdate();
  if (!doc) return false;
  doc->WriteString(section, key, value);
  return Write(*doc);
}

bool PrivateProfile::WriteInt(std::string_view section, std::string_view key, int value) const {
  return WriteString(section, key, std::to_string(value));
}

}  // namespace beepline::profile
