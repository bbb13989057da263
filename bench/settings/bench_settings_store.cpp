// Start-up Load and shut-down Save of a full BEEPLINE.INI: 50 phone book
// entries, 10 saved messages, every user slot and every phrase filled.
// Goal: Load + Save under 2 ms together, and one rewrite of the file per
// Save (counted with inotify), not one per key.
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "session/settings_store.h"
#include "shared/sjis.h"
#include "tests/support/temp_folder.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;

// Fills each list to its limit, so that Load and Save meet the largest file these settings give.
// Text passes through FromUtf8 because the settings hold Shift-JIS bytes, not the UTF-8 of this
// source.
AppSettings FullSettings() {
  AppSettings s = DefaultSettings();
  s.ExtCommand = "AT&F E0 X3";
  s.CKExtension = 1;
  s.Extension = "0,";
  for (int i = 0; i < kMaxPhoneBookEntries; ++i) {
    // Two fields padded to 20, then a five-character tail: 45 in all, whether the index has one
    // digit or two.
    s.AddressList.push_back(sjis::PadRight(sjis::FromUtf8("ﾔﾏﾀﾞ ﾀﾛｳ") + std::to_string(i), 20) +
                            sjis::PadRight("090123456" + std::to_string(i), 20) + "NTT1 ");
  }
  for (int i = 0; i < kMaxSavedMessages; ++i) {
    s.UserMsgList.push_back(sjis::FromUtf8("ｷｮｳﾊ ｵｿｸﾅﾙ ｺﾞﾒﾝﾈ ") + std::to_string(i));
  }
  for (auto& slot : s.AddMsgListNtt) slot = sjis::FromUtf8("ｶｲｷﾞﾁｭｳ ﾃﾞｽ");
  for (auto& slot : s.AddMsgListTele) slot = sjis::FromUtf8("会議中です。後で電話します");
  for (std::size_t i = 0; i < s.Sentence.size(); ++i) {
    s.Sentence[i] = sjis::FromUtf8("ｽｸﾞﾆ ﾚﾝﾗｸｼﾃ") + std::to_string(i);
    // Counted in bytes after the conversion: a half-width kana is one byte in Shift-JIS but three
    // in UTF-8, so phrase 0 gives 11 + 1 = 12.
    s.SentenceLength[i] = static_cast<std::int16_t>(s.Sentence[i].size());
  }
  return s;
}

class FullFile {
 public:
  FullFile() : m_file(m_folder / "BEEPLINE.INI") {
    m_file.WriteInt("BarSet", "ToolBar", 1);
    m_file.WriteInt("BarSet", "StatusBar", 1);
    Save(FullSettings(), m_file);
  }
  const profile::PrivateProfile& File() const { return m_file; }
  const fs::path& Folder() const { return m_folder.Path(); }

 private:
  // Must stay declared before m_file, whose path is built from it in the constructor.
  test::TempFolder m_folder{"bench"};
  profile::PrivateProfile m_file;
};

// How many times one Save replaces the file.
int RewritesPerSave(const FullFile& full, const AppSettings& settings) {
  // Non-blocking, so that the read loop below ends once the queued events are used up; a blocking
  // read would wait there forever.
  const int fd = ::inotify_init1(IN_NONBLOCK);
  if (fd < 0) return -1;
  ::inotify_add_watch(fd, full.Folder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  // The watch is already in place, so the kernel queues the events of this Save until they are
  // read.
  Save(settings, full.File());
  int renames = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->mask & IN_MOVED_TO) ++renames;
      // Records vary in size: len counts the name with its padding, and is not part of sizeof.
      p += sizeof(inotify_event) + event->len;
    }
  }
  ::close(fd);
  return renames;
}

void BM_LoadAndSaveFullFile(benchmark::State& state) {
  const FullFile full;
  AppSettings settings;
  for (auto _ : state) {
    Load(full.File(), settings);
    benchmark::DoNotOptimize(settings);
    if (!Save(settings, full.File())) state.SkipWithError("Save failed");
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(full.File().File()));
  // Runs one more Save, after the timed loop, so it does not count towards the measured time.
  state.counters["rewrites_per_save"] = RewritesPerSave(full, settings);
}
BENCHMARK(BM_LoadAndSaveFullFile)->Unit(benchmark::kMicrosecond);

// The same without the disk: parsing and key lookups alone.
void BM_LoadAndSaveInMemory(benchmark::State& state) {
  const FullFile full;
  const std::string bytes = full.File().Read().Serialize();
  AppSettings settings;
  for (auto _ : state) {
    // Parsed anew in each round, so that parsing is timed and no round starts from a document that
    // Save has already changed.
    profile::IniDocument doc = profile::IniDocument::Parse(bytes);
    Load(doc, settings);
    Save(settings, doc);
    benchmark::DoNotOptimize(doc.Serialize());
  }
}
BENCHMARK(BM_LoadAndSaveInMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace beepline

BENCHMARK_MAIN();
