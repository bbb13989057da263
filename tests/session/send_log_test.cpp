#include "session/send_log.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/profile/ini_document.h"
#include "session/settings_store.h"
#include "support/files.h"
#include "support/test_text.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;
using window::MessageKind;

constexpr const char* kCannotOpen =
    "ＬＯＧファイルをオープンできません。\n新しいＬＯＧファイルを作成します。";
constexpr const char* kNotWritten = "ＬＯＧファイルに書き込めませんでした。";
constexpr const char* kTooLarge = "ＬＯＧファイルのサイズが大きくなりました。\n整理して下さい。";
constexpr const char* kEditorNotFound = "ファイルが見つかりませんでした。";

// 2024-03-05 14:07:09 UTC.
constexpr std::time_t kStart = 1709647629;

constexpr const char* kHeader =
    "DATE     TIME     POCKET BELL ( NAME ) TYPE  MESSAGE\r\n"
    "-------- -------- -------------------- ----- -------------------------------------------\r\n";

// A send of kMessage to a typed number, NTT DoCoMo, at kStart, as the file holds it.
constexpr const char* kLine11 =
    "24/03/05 14:07:09 0312345678           NTT   \xB1\xB2\xB3(*11##)\r\n";
constexpr const char* kLine12 =
    "24/03/05 14:07:09 0312345678           NTT   \xB1\xB2\xB3(*12##)\r\n";

// Files this process writes may not grow beyond bytes while it lives: a
// write past it fails as on a full disk (the signal it would raise is
// ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

using test::ReadFile;
using test::WriteFile;

class SendLogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The date and time columns are local time: fix the zone.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }

  SendLogTest()
      : folder_(fs::temp_directory_path() /
                ("beepline-send-log-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name())),
        log_(folder_ / "bell.log", pending_, settings_) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    Load(profile::IniDocument(), settings_);
  }
  ~SendLogTest() override { fs::remove_all(folder_); }

  // One completed send of a typed number to an NTT DoCoMo pager.
  static LogEntry Entry(const std::string& number, const std::string& code) {
    return {RecipientColumn(number, std::nullopt, 0), "NTT  ", test::Sj("ｱｲｳ"), code};
  }
  void AppendSend(const std::string& number, const std::string& code) {
    log_.Append(Entry(number, code));
  }

  headless::HeadlessBackend backend_{kStart};
  fs::path folder_;
  AppSettings settings_;
  std::vector<std::string> pending_;
  SendLog log_;
};

TEST_F(SendLogTest, LineHasItsColumnsInBytes) {
  const std::string name20 = test::Sj("ﾔﾏﾀﾞ ﾀﾛｳ") + std::string(12, ' ');
  const std::string wideName = test::Sj("山田太郎") + std::string(12, ' ');
  struct Case {
    const char* name;
    std::int16_t logNameWrite;
    std::optional<std::string> picked;  // the picked name field, CP932
    Carrier carrier;
    std::string number;
    std::string expected;  // UTF-8, with the form's own line end
    std::size_t carrierAt;
  };
  const Case cases[] = {
      {"typed number, NTT DoCoMo", 0, std::nullopt, Carrier::kNttDocomo, "0312345678",
       "24/03/05 14:07:09 0312345678           NTT   ｱｲｳ(*111213##)\n", 39},
      {"typed number, Tele Message", 0, std::nullopt, Carrier::kTeleMessage, "0312345678",
       "24/03/05 14:07:09 0312345678           TELE  ｱｲｳ(*111213##)\n", 39},
      {"picked name, LogNameWrite 1: the name field", 1, name20, Carrier::kNttDocomo, "0312345678",
       "24/03/05 14:07:09 ﾔﾏﾀﾞ ﾀﾛｳ             NTT   ｱｲｳ(*111213##)\n", 39},
      {"picked full-width name, LogNameWrite 1", 1, wideName, Carrier::kNttDocomo, "0312345678",
       "24/03/05 14:07:09 山田太郎             NTT   ｱｲｳ(*111213##)\n", 39},
      {"picked name, LogNameWrite 0: the number", 0, name20, Carrier::kNttDocomo, "0312345678",
       "24/03/05 14:07:09 0312345678           NTT   ｱｲｳ(*111213##)\n", 39},
      {"typed number, LogNameWrite 1: the number", 1, std::nullopt, Carrier::kNttDocomo,
       "0312345678", "24/03/05 14:07:09 0312345678           NTT   ｱｲｳ(*111213##)\n", 39},
      {"an empty picked name, LogNameWrite 1: blanks", 1, "", Carrier::kNttDocomo, "0312345678",
       "24/03/05 14:07:09                      NTT   ｱｲｳ(*111213##)\n", 39},
      {"a name longer than the column is cut at 20 bytes", 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
       Carrier::kNttDocomo, "0312345678",
       "24/03/05 14:07:09 ABCDEFGHIJKLMNOPQRST NTT   ｱｲｳ(*111213##)\n", 39},
      {"a number of 25 bytes is written whole", 0, std::nullopt, Carrier::kNttDocomo,
       "0312345678901234567890123",
       "24/03/05 14:07:09 0312345678901234567890123 NTT   ｱｲｳ(*111213##)\n", 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pending_.clear();
    std::optional<std::string_view> picked;
    if (c.picked) picked = *c.picked;
    const LogEntry entry{RecipientColumn(c.number, picked, c.logNameWrite),
                         std::string(CarrierColumn(c.carrier)), test::Sj("ｱｲｳ"), "*111213##"};
    log_.Append(entry);
    ASSERT_EQ(pending_.size(), 1u);
    EXPECT_EQ(test::U8(pending_[0]), c.expected);
    // The same line, formatted alone at the same time.
    EXPECT_EQ(pending_[0], FormatLogLine(entry, kStart));
    EXPECT_EQ(pending_[0].substr(c.carrierAt - 1, 2),
              c.carrier == Carrier::kTeleMessage ? " T" : " N");
  }
}

TEST_F(SendLogTest, DateAndTimeAreTakenWhenTheLineIsBuilt) {
  backend_.Advance((24 * 3600 + 10 * 3600 + 52 * 60 + 50) * 1000LL);  // to 03/07 00:59:59
  AppendSend("0312345678", "*##");
  backend_.Advance(1000);
  AppendSend("0312345678", "*##");
  ASSERT_EQ(pending_.size(), 2u);
  EXPECT_EQ(pending_[0].substr(0, 18), "24/03/07 00:59:59 ");
  EXPECT_EQ(pending_[1].substr(0, 18), "24/03/07 01:00:00 ");
}

TEST_F(SendLogTest, HeaderGoesOnlyIntoANewOrEmptyFileAndLinesEndInCrLf) {
  struct Case {
    const char* name;
    bool exists;
    std::string before;
    std::string afterFirst;   // two sends, then a flush
    std::string afterSecond;  // one more send, then a flush
  };
  const Case cases[] = {
      {"no file yet", false, "", kHeader + std::string(kLine11) + kLine11,
       kHeader + std::string(kLine11) + kLine11 + kLine12},
      {"an empty file", true, "", kHeader + std::string(kLine11) + kLine11,
       kHeader + std::string(kLine11) + kLine11 + kLine12},
      {"a file with lines", true, "old\r\n", "old\r\n" + std::string(kLine11) + kLine11,
       "old\r\n" + std::string(kLine11) + kLine11 + kLine12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log_.Path());
    if (c.exists) WriteFile(log_.Path(), c.before);

    AppendSend("0312345678", "*11##");
    AppendSend("0312345678", "*11##");
    EXPECT_EQ(log_.FlushLog(nullptr), 2);
    EXPECT_TRUE(pending_.empty());
    EXPECT_EQ(ReadFile(log_.Path()), c.afterFirst);

    AppendSend("0312345678", "*12##");
    EXPECT_EQ(log_.FlushLog(nullptr), 1);
    EXPECT_EQ(ReadFile(log_.Path()), c.afterSecond);
  }
}

TEST_F(SendLogTest, AFlushWithNothingPendingStillWritesTheHeaderOnce) {
  EXPECT_EQ(log_.FlushLog(nullptr), 0);
  EXPECT_EQ(log_.FlushLog(nullptr), 0);
  EXPECT_EQ(ReadFile(log_.Path()), kHeader);
}

TEST_F(SendLogTest, EveryFlushWarnsWhileTheFileIsLargerThan50000Bytes) {
  struct Case {
    const char* name;
    std::size_t size;
    bool warns;
  };
  const Case cases[] = {
      {"49999 bytes", 49999, false},
      {"exactly 50000 bytes", 50000, false},
      {"50001 bytes", 50001, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(log_.Path(), std::string(c.size, 'x'));
    // The check comes before the lines: this flush is judged by the old size,
    // the next one by the grown file, and it warns again at each flush.
    if (c.warns) backend_.ExpectMessage(kTooLarge, MessageKind::kExclamation);
    AppendSend("0312345678", "*11##");
    EXPECT_EQ(log_.FlushLog(nullptr), 1);
    backend_.VerifyExpectationsMet();
    EXPECT_GT(fs::file_size(log_.Path()), c.size);

    backend_.ExpectMessage(kTooLarge, MessageKind::kExclamation);
    EXPECT_EQ(log_.FlushLog(nullptr), 0);
    backend_.VerifyExpectationsMet();
  }
}

TEST_F(SendLogTest, LinesThatCannotBeWrittenStayPendingForTheNextFlush) {
  // Neither open nor create can work in a folder that does not exist.
  const fs::path path = folder_ / "missing" / "bell.log";
  std::vector<std::string> pending;
  SendLog log(path, pending, settings_);
  log.Append(Entry("0312345678", "*11##"));
  const std::vector<std::string> before = pending;

  for (const char* m : {kCannotOpen, kNotWritten}) {
    backend_.ExpectMessage(m, MessageKind::kExclamation);
  }
  EXPECT_EQ(log.FlushLog(nullptr), -1);
  backend_.VerifyExpectationsMet();
  EXPECT_EQ(pending, before);

  // Once the folder is there, the next flush writes the kept line and the new one.
  fs::create_directories(path.parent_path());
  log.Append(Entry("0312345678", "*12##"));
  EXPECT_EQ(log.FlushLog(nullptr), 2);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(ReadFile(path), kHeader + std::string(kLine11) + kLine12);
}

TEST_F(SendLogTest, AFifoInPlaceOfTheLogIsNeverWrittenAndNothingBlocks) {
  const fs::path path = folder_ / "bell.log";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  for (const bool withReader : {true, false}) {
    SCOPED_TRACE(withReader ? "someone reads the FIFO" : "nobody reads the FIFO");
    const int reader = withReader ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    AppendSend("0312345678", "*11##");
    const std::vector<std::string> before = pending_;
    for (const char* m : {kCannotOpen, kNotWritten}) {
      backend_.ExpectMessage(m, MessageKind::kExclamation);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(log_.FlushLog(nullptr), -1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr(path.string() + " is not a regular file"));
    backend_.VerifyExpectationsMet();
    EXPECT_EQ(pending_, before);
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LT(::read(reader, &byte, 1), 1) << "lines went into the FIFO";
      ::close(reader);
    }
    EXPECT_TRUE(fs::is_fifo(path));
  }
}

TEST_F(SendLogTest, AWriteThatFailsHalfwayLeavesTheFileAsItWas) {
  WriteFile(log_.Path(), "old\r\n");
  AppendSend("0312345678", "*11##");
  AppendSend("0312345678", "*12##");
  {
    // The file may grow by one line and a half, then the disk is "full".
    FileSizeLimit limit(5 + std::string(kLine11).size() + 20);
    backend_.ExpectMessage(kNotWritten, MessageKind::kExclamation);
    EXPECT_EQ(log_.FlushLog(nullptr), -1);
    backend_.VerifyExpectationsMet();
  }
  EXPECT_EQ(ReadFile(log_.Path()), "old\r\n");
  EXPECT_EQ(pending_.size(), 2u);

  EXPECT_EQ(log_.FlushLog(nullptr), 2);
  EXPECT_EQ(ReadFile(log_.Path()), "old\r\n" + std::string(kLine11) + kLine12);
}

TEST_F(SendLogTest, OpenLogFlushesThenStartsTheEditorOnTheSameFile) {
  // A stand-in editor that notes its arguments and what the file held.
  const fs::path editor = folder_ / "editor";
  const fs::path seen = folder_ / "seen";
  std::ofstream(editor) << "#!/bin/sh\n{ printf '%s|%s\\n' \"$#\" \"$1\"; cat \"$1\"; } > "
                        << (folder_ / "seen.tmp").string() << "\nmv "
                        << (folder_ / "seen.tmp").string() << ' ' << seen.string() << '\n';
  fs::permissions(editor, fs::perms::owner_all);
  settings_.EditExeFile = editor.string();
  AppendSend("0312345678", "*11##");
  AppendSend("0312345678", "*12##");

  EXPECT_EQ(log_.OpenLogInEditor(nullptr), 0);

  std::string shown;
  // The editor runs on its own: up to 10 s, however loaded the machine.
  for (int i = 0; i < 1000 && !fs::exists(seen); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  shown = ReadFile(seen);
  const std::string file = ReadFile(log_.Path());
  EXPECT_EQ(shown, "1|" + fs::absolute(log_.Path()).string() + "\n" + file);
  EXPECT_EQ(file, kHeader + std::string(kLine11) + kLine12);
  EXPECT_TRUE(pending_.empty());

  // A third send waits for the next flush.
  AppendSend("0312345678", "*13##");
  EXPECT_EQ(ReadFile(log_.Path()), file);
  EXPECT_EQ(pending_.size(), 1u);
}

TEST_F(SendLogTest, AnEditorThatCannotBeStartedIsReportedAfterTheFlush) {
  for (const char* editor : {"/nonexistent/beepline-editor", "", "no-such-editor-beepline"}) {
    SCOPED_TRACE(editor);
    settings_.EditExeFile = editor;
    AppendSend("0312345678", "*11##");
    backend_.ExpectMessage(kEditorNotFound, MessageKind::kExclamation);
    EXPECT_EQ(log_.OpenLogInEditor(nullptr), -1);
    backend_.VerifyExpectationsMet();
    EXPECT_TRUE(pending_.empty());
  }
  EXPECT_EQ(ReadFile(log_.Path()), kHeader + std::string(kLine11) + kLine11 + kLine11);
}

}  // namespace
}  // namespace beepline
