/*
 * Keeps the outcomes of job attempts as small text files, one for each attempt, until they are
 * removed. Keep writes what FormatOutboxEntry makes, and Waiting reads the folder back through
 * ParseOutboxEntry, so the two must agree on keys and layout. FileOf derives the file name from
 * the fence, which lets Remove find an entry without reading it and lets Waiting check that a file
 * belongs where it lies. Changes to the folder are followed by a sync, so that they outlast a
 * crash.
 */
#include "queue/outbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <system_error>

#include "platform/files/files.h"

namespace beepline::queue {
namespace {

namespace fs = std::filesystem;

// Waiting looks only at names with this ending, so SetAside takes a file out of its sight by
// adding another.
constexpr std::string_view kSuffix = ".outcome";
constexpr std::string_view kHead = "beepline-outbox=1";
// An entry is a few hundred bytes; anything far larger is none.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

std::string OptionalTime(const std::optional<TimeMs>& time) {
  return time ? std::to_string(*time) : std::string();
}

std::optional<TimeMs> ParseTime(std::string_view text) {
  TimeMs value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end is compared too: "12x" is
  // refused, not read as 12.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (value < kEarliestJobTime || value > kLatestJobTime) return std::nullopt;
  return value;
}

}  // namespace

std::string FormatOutboxEntry(const OutboxEntry& entry) {
  // Each piece starts with the newline that ends the line before it. The closing "end" line lets
  // the parser tell a whole entry from one cut short.
  std::string out(kHead);
  out += "\nid=" + entry.fence.id;
  out += "\nattempt=" + std::to_string(entry.fence.attempt);
  out += "\nowner=" + FormatClaimant(entry.fence.owner);
  out += "\nwhen=" + std::to_string(entry.when);
  out += "\noutcome=" + std::string(OutcomeName(entry.outcome));
  out += "\nstate=" + std::string(StateName(entry.next.state));
  out += "\nnext_try=" + OptionalTime(entry.next.nextTry);
  out += "\nended=" + OptionalTime(entry.next.ended);
  out += std::string("\nexpired=") + (entry.next.expired ? "1" : "0");
  out += "\nend\n";
  return out;
}

std::optional<OutboxEntry> ParseOutboxEntry(std::string_view text) {
  if (!text.starts_with(kHead) || !text.ends_with("\nend\n")) return std::nullopt;
  std::map<std::string, std::string, std::less<>> fields;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      // The split is at the first '=', so a value may hold more of them. emplace keeps the first
      // of two equal keys, and unknown keys do no harm: the head line itself lands here as one.
      fields.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
  }
  // A missing key reads as an empty value.
  const auto field = [&fields](std::string_view key) -> std::string_view {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string_view() : std::string_view(it->second);
  };
  OutboxEntry entry;
  entry.fence.id = std::string(field("id"));
  const std::string_view attempt = field("attempt");
  const auto parsed =
      std::from_chars(attempt.data(), attempt.data() + attempt.size(), entry.fence.attempt);
  const std::optional<Claimant> owner = ParseClaimant(field("owner"));
  const std::optional<TimeMs> when = ParseTime(field("when"));
  const std::optional<SendOutcome> outcome = ParseOutcomeName(field("outcome"));
  const std::optional<JobState> state = ParseStateName(field("state"));
  // The whole attempt text has to be a number of at least 1: "3x" leaves parsed.ptr short of the
  // end and "0" is too small. One bad field refuses the entire entry.
  if (!IsValidJobId(entry.fence.id) || parsed.ec != std::errc() ||
      parsed.ptr != attempt.data() + attempt.size() || entry.fence.attempt < 1 || !owner || !when ||
      !outcome || !state) {
    return std::nullopt;
  }
  entry.fence.owner = *owner;
  entry.when = *when;
  entry.outcome = *outcome;
  entry.next.state = *state;
  // Empty stands for no time. A time that is there but cannot be read refuses the entry, so that
  // it is not mistaken for none.
  if (!field("next_try").empty()) {
    entry.next.nextTry = ParseTime(field("next_try"));
    if (!entry.next.nextTry) return std::nullopt;
  }
  if (!field("ended").empty()) {
    entry.next.ended = ParseTime(field("ended"));
    if (!entry.next.ended) return std::nullopt;
  }
  entry.next.expired = field("expired") == "1";
  return entry;
}

fs::path Outbox::FileOf(const Fence& fence) const {
  // Attempt 2 of a job gives its id followed by "-2.outcome". Keeping the same attempt again
  // replaces its file, while another attempt gets its own.
  return m_folder / (fence.id + "-" + std::to_string(fence.attempt) + std::string(kSuffix));
}

bool Outbox::Keep(const OutboxEntry& entry, std::string* error) const {
  std::error_code ec;
  // The error is not looked at here: without the folder the write below fails and is reported.
  fs::create_directories(m_folder, ec);
  ::chmod(m_folder.c_str(), 0700);
  files::IgnoreFileSizeSignal();
  const fs::path file = FileOf(entry.fence);
  // The new name is sure to survive a crash only once the folder is synced too. If just the sync
  // fails, the result is false although the file may already be in place.
  if (!files::ReplaceFileAtomically(file, FormatOutboxEntry(entry)) ||
      !files::SyncFolder(m_folder)) {
    if (error) *error = "cannot write " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  ::chmod(file.c_str(), 0600);
  return true;
}

void Outbox::Remove(const Fence& fence) const {
  // Without the sync a crash could bring the removed entry back. When nothing was unlinked there
  // is nothing to sync.
  if (::unlink(FileOf(fence).c_str()) == 0) files::SyncFolder(m_folder);
}

Outbox::Contents Outbox::Waiting() const {
  Contents contents;
  std::error_code ec;
  // A folder that is absent or cannot be opened yields empty contents. An error on the way ends
  // the listing with what was found so far.
  for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(kSuffix) || name.starts_with('.')) continue;
    const std::optional<std::string> text = files::ReadWholeFile(it->path(), kMaxEntryBytes);
    std::optional<OutboxEntry> entry = text ? ParseOutboxEntry(*text) : std::nullopt;
    // An entry under another name than its fence gives is not accepted, since Remove would look
    // for a different file. It is listed as unreadable, as is one that does not parse or cannot be
    // read; a file that vanished after the listing is passed over.
    if (entry && it->path() == FileOf(entry->fence)) {
      contents.entries.push_back(std::move(*entry));
    } else if (text || fs::exists(it->path())) {
      contents.unreadable.push_back(it->path().string());
    }
  }
  // Oldest first, with the id to settle equal times, because a directory listing has no order of
  // its own.
  std::sort(contents.entries.begin(), contents.entries.end(),
            [](const OutboxEntry& a, const OutboxEntry& b) {
              return a.when != b.when ? a.when < b.when : a.fence.id < b.fence.id;
            });
  std::sort(contents.unreadable.begin(), contents.unreadable.end());
  return contents;
}

void Outbox::SetAside(const std::string& file) const {
  // A file set aside earlier under the same name is replaced by the rename.
  if (::rename(file.c_str(), (file + ".unreadable").c_str()) == 0) files::SyncFolder(m_folder);
}

}  // namespace beepline::queue
