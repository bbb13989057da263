#include "session/send_log.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/profile/ini_document.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/send_log_lines.h"
#include "support/temp_folder.h"
#include "support/test_text.h"
#include "support/unprivileged.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;
using Problems = std::vector<LogProblem>;
// The first two come with a result of -1: a failed open reports kCannotOpen and then kNotWritten,
// a failed write after a good open just kNotWritten. kTooLarge is a warning, and the lines still
// go out.
constexpr LogProblem kCannotOpen = LogProblem::kCannotOpen;
constexpr LogProblem kNotWritten = LogProblem::kNotWritten;
constexpr LogProblem kTooLarge = LogProblem::kTooLarge;

// Notes every problem a flush reports, in order.
class RecordingReporter : public LogReporter {
 public:
  void ReportLogProblem(LogProblem problem) override { problems.push_back(problem); }
  // The problems so far; the record starts again empty.
  Problems Take() { return std::exchange(problems, {}); }
  Problems problems;
};

using test::kLogHeader;
using test::kLogLine11;
using test::kLogLine12;
using test::kLogStart;

using test::FileSizeLimit;
using test::ReadFile;
using test::WriteFile;

class SendLogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The date and time columns are local time: fix the zone.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }

  SendLogTest() : m_log(m_folder / "bell.log", m_pending) {
    platform::SetTimeSource([this] { return m_now; });
  }
  ~SendLogTest() override { platform::SetTimeSource(nullptr); }

  // One completed send of a typed number to an NTT DoCoMo pager.
  static LogEntry Entry(const std::string& number, const std::string& code) {
    // Without a picked name the recipient column is the number, whatever the last argument says.
    return {RecipientColumn(number, std::nullopt, 0), "NTT  ", test::Sj("ｱｲｳ"), code};
  }
  void AppendSend(const std::string& number, const std::string& code) {
    m_log.Append(Entry(number, code));
  }

  std::time_t m_now = kLogStart;
  RecordingReporter m_reporter;
  test::TempFolder m_folder{"send-log"};
  std::vector<std::string> m_pending;
  // Must stay below m_folder and m_pending: members are built in the order of declaration, and the
  // log's path is made from m_folder.
  SendLog m_log;
};

TEST_F(SendLogTest, LineHasItsColumnsInBytes) {
  // Both names take 8 bytes before the blanks, as eight half-width characters or as four
  // full-width ones, so 12 blanks fill the 20-byte field.
  const std::string name20 = test::Sj("ﾔﾏﾀﾞ ﾀﾛｳ") + std::string(12, ' ');
  const std::string wideName = test::Sj("山田太郎") + std::string(12, ' ');
  struct Case {
    const char* name;
    std::int16_t logNameWrite;
    std::optional<std::string> picked;  // the picked name field, CP932
    Carrier carrier;
    std::string number;
    std::string expected;  // UTF-8, with the form's own line end
    // Zero-based byte offset of the carrier column. Date and time take 18 bytes, the recipient 20
    // and a blank 1, which makes 39; a number of 25 bytes pushes it to 44.
    std::size_t carrierAt;
  };
  // The name is used only if one was picked and LogNameWrite is 1. A name is cut to the column,
  // but a number is never shortened, since its digits matter more than the alignment.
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
    // Nothing is flushed in this test, so the line of the case before has to be removed here.
    m_pending.clear();
    std::optional<std::string_view> picked;
    // Left unset for a typed number. That differs from a picked name that is empty, which still
    // counts as picked and gives blanks.
    if (c.picked) picked = *c.picked;
    const LogEntry entry{RecipientColumn(c.number, picked, c.logNameWrite),
                         std::string(CarrierColumn(c.carrier)), test::Sj("ｱｲｳ"), "*111213##"};
    m_log.Append(entry);
    ASSERT_EQ(m_pending.size(), 1u);
    // A pending line ends in a bare line feed; the carriage return is added by the flush.
    EXPECT_EQ(test::U8(m_pending[0]), c.expected);
    // The same line, formatted alone at the same time.
    EXPECT_EQ(m_pending[0], FormatLogLine(entry, kLogStart));
    // Starting one byte early also checks the blank before the carrier, so a column shifted by one
    // byte fails.
    EXPECT_EQ(m_pending[0].substr(c.carrierAt - 1, 2),
              c.carrier == Carrier::kTeleMessage ? " T" : " N");
  }
}

TEST_F(SendLogTest, DateAndTimeAreTakenWhenTheLineIsBuilt) {
  // A day and 10 hours after 03/05 14:07:09 it is 03/07 00:07:09, and 52:50 more gives 00:59:59.
  // The next second then carries into the hour.
  m_now += 24 * 3600 + 10 * 3600 + 52 * 60 + 50;  // to 03/07 00:59:59
  AppendSend("0312345678", "*##");
  m_now += 1;
  AppendSend("0312345678", "*##");
  ASSERT_EQ(m_pending.size(), 2u);
  // Both lines are still pending, so their different times can only come from Append, not from a
  // flush.
  EXPECT_EQ(m_pending[0].substr(0, 18), "24/03/07 00:59:59 ");
  EXPECT_EQ(m_pending[1].substr(0, 18), "24/03/07 01:00:00 ");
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
      {"no file yet", false, "", kLogHeader + std::string(kLogLine11) + kLogLine11,
       kLogHeader + std::string(kLogLine11) + kLogLine11 + kLogLine12},
      {"an empty file", true, "", kLogHeader + std::string(kLogLine11) + kLogLine11,
       kLogHeader + std::string(kLogLine11) + kLogLine11 + kLogLine12},
      {"a file with lines", true, "old\r\n", "old\r\n" + std::string(kLogLine11) + kLogLine11,
       "old\r\n" + std::string(kLogLine11) + kLogLine11 + kLogLine12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, and the file of the case before would otherwise decide whether a
    // header is written.
    fs::remove(m_log.Path());
    if (c.exists) WriteFile(m_log.Path(), c.before);

    // Two equal sends are two lines; duplicates are not merged.
    AppendSend("0312345678", "*11##");
    AppendSend("0312345678", "*11##");
    EXPECT_EQ(m_log.FlushLog(m_reporter), 2);
    EXPECT_TRUE(m_pending.empty());
    EXPECT_EQ(ReadFile(m_log.Path()), c.afterFirst);

    AppendSend("0312345678", "*12##");
    EXPECT_EQ(m_log.FlushLog(m_reporter), 1);
    EXPECT_EQ(ReadFile(m_log.Path()), c.afterSecond);
  }
}

// Every writer of the log takes its lock (beepline-send appends to the same
// file). One that holds it for good is waited for a while, then the lines go
// out all the same: nothing is lost and nothing hangs.
TEST_F(SendLogTest, AFlushTakesTheLogsLockAndDoesNotWaitForeverForIt) {
  WriteFile(m_log.Path(), "old\r\n");
  // A flock lock belongs to the open file, not to the process, so this second descriptor can play
  // the other program.
  const int holder = ::open(m_log.Path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  AppendSend("0312345678", "*11##");
  testing::internal::CaptureStderr();
  EXPECT_EQ(m_log.FlushLog(m_reporter), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "beepline: " + m_log.Path().string() +
                     " stays locked by another program; written without the lock\n");
  EXPECT_EQ(ReadFile(m_log.Path()), "old\r\n" + std::string(kLogLine11));
  // The missing lock is mentioned on stderr only. The lines were written, so the reporter has no
  // problem to hear of.
  EXPECT_TRUE(m_reporter.Take().empty());

  // Free again: the next flush takes the lock and says nothing.
  ::close(holder);
  AppendSend("0312345678", "*12##");
  testing::internal::CaptureStderr();
  EXPECT_EQ(m_log.FlushLog(m_reporter), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadFile(m_log.Path()), "old\r\n" + std::string(kLogLine11) + kLogLine12);
}

TEST_F(SendLogTest, AFlushWithNothingPendingStillWritesTheHeaderOnce) {
  // The header is not counted, so the result is 0 although the file has grown.
  EXPECT_EQ(m_log.FlushLog(m_reporter), 0);
  EXPECT_EQ(m_log.FlushLog(m_reporter), 0);
  EXPECT_EQ(ReadFile(m_log.Path()), kLogHeader);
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
    WriteFile(m_log.Path(), std::string(c.size, 'x'));
    // The check comes before the lines: this flush is judged by the old size,
    // the next one by the grown file, and it warns again at each flush.
    AppendSend("0312345678", "*11##");
    EXPECT_EQ(m_log.FlushLog(m_reporter), 1);
    EXPECT_EQ(m_reporter.Take(), c.warns ? Problems{kTooLarge} : Problems{});
    // The warning does not hold the lines back: the file grows in the 50001-byte case too.
    EXPECT_GT(fs::file_size(m_log.Path()), c.size);

    // One line takes even 49999 bytes past the limit, so each case warns now, with nothing
    // pending.
    EXPECT_EQ(m_log.FlushLog(m_reporter), 0);
    EXPECT_EQ(m_reporter.Take(), Problems{kTooLarge});
  }
}

TEST_F(SendLogTest, LinesThatCannotBeWrittenStayPendingForTheNextFlush) {
  // Neither open nor create can work in a folder that does not exist.
  const fs::path path = m_folder / "missing" / "bell.log";
  // A separate log and vector, because the fixture's log has a path in a folder that exists.
  std::vector<std::string> pending;
  SendLog log(path, pending);
  log.Append(Entry("0312345678", "*11##"));
  const std::vector<std::string> before = pending;

  EXPECT_EQ(log.FlushLog(m_reporter), -1);
  EXPECT_EQ(m_reporter.Take(), (Problems{kCannotOpen, kNotWritten}));
  EXPECT_EQ(pending, before);

  // Once the folder is there, the next flush writes the kept line and the new one.
  fs::create_directories(path.parent_path());
  log.Append(Entry("0312345678", "*12##"));
  // The count covers the kept line as well as the new one, and the kept line goes first.
  EXPECT_EQ(log.FlushLog(m_reporter), 2);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(ReadFile(path), kLogHeader + std::string(kLogLine11) + kLogLine12);
}

TEST_F(SendLogTest, AFifoInPlaceOfTheLogIsNeverWrittenAndNothingBlocks) {
  const fs::path path = m_folder / "bell.log";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  // An ordinary open for writing would go wrong in two ways: with a reader the lines would vanish
  // into the pipe, without one the open would block.
  for (const bool withReader : {true, false}) {
    SCOPED_TRACE(withReader ? "someone reads the FIFO" : "nobody reads the FIFO");
    // O_NONBLOCK lets the reading end open at once though nobody has the FIFO open for writing.
    const int reader = withReader ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    AppendSend("0312345678", "*11##");
    // No flush succeeds here, so the second round starts with two pending lines, and both must be
    // kept.
    const std::vector<std::string> before = m_pending;
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_log.FlushLog(m_reporter), -1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr(path.string() + " is not a regular file"));
    EXPECT_EQ(m_reporter.Take(), (Problems{kCannotOpen, kNotWritten}));
    EXPECT_EQ(m_pending, before);
    if (reader >= 0) {
      char byte = 0;
      // An empty FIFO gives 0 or -1 here; a result of 1 means that a byte of the log got in.
      EXPECT_LT(::read(reader, &byte, 1), 1) << "lines went into the FIFO";
      ::close(reader);
    }
    EXPECT_TRUE(fs::is_fifo(path));
  }
}

TEST_F(SendLogTest, AWriteThatFailsHalfwayLeavesTheFileAsItWas) {
  WriteFile(m_log.Path(), "old\r\n");
  AppendSend("0312345678", "*11##");
  AppendSend("0312345678", "*12##");
  {
    // The file may grow by one line and a half, then the disk is "full".
    FileSizeLimit limit(5 + std::string(kLogLine11).size() + 20);
    // The old text takes 5 bytes and the first line fits, but the second is cut after 20 bytes.
    // What was written must be taken back, or the next flush would write the first line twice.
    EXPECT_EQ(m_log.FlushLog(m_reporter), -1);
    EXPECT_EQ(m_reporter.Take(), Problems{kNotWritten});
  }
  EXPECT_EQ(ReadFile(m_log.Path()), "old\r\n");
  EXPECT_EQ(m_pending.size(), 2u);

  // The size limit ended with its block, so the same two lines now go out in full and in order.
  EXPECT_EQ(m_log.FlushLog(m_reporter), 2);
  EXPECT_EQ(ReadFile(m_log.Path()), "old\r\n" + std::string(kLogLine11) + kLogLine12);
}

// A completed send's line, as the window writes it: in the file at once,
// with no flush, the header first into a new or empty file.
TEST_F(SendLogTest, ASendsLineIsInTheFileAtOnceWithTheHeaderAsBefore) {
  struct Case {
    const char* name;
    bool exists;
    std::string before;
  };
  const Case cases[] = {
      {"no file yet", false, ""},
      {"an empty file", true, ""},
      {"a file with lines", true, "old\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_log.Path());
    if (c.exists) WriteFile(m_log.Path(), c.before);
    const std::string start = c.before.empty() ? std::string(kLogHeader) : c.before;

    testing::internal::CaptureStderr();
    EXPECT_EQ(m_log.AppendAndWrite(Entry("0312345678", "*11##")), 1);
    EXPECT_TRUE(m_pending.empty());
    EXPECT_EQ(ReadFile(m_log.Path()), start + kLogLine11);
    EXPECT_EQ(m_log.AppendAndWrite(Entry("0312345678", "*12##")), 1);
    EXPECT_EQ(ReadFile(m_log.Path()), start + kLogLine11 + kLogLine12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The flushes find nothing left to write.
    EXPECT_EQ(m_log.FlushLog(m_reporter), 0);
    EXPECT_EQ(ReadFile(m_log.Path()), start + kLogLine11 + kLogLine12);
    EXPECT_TRUE(m_reporter.Take().empty());
  }
}

// A send's write that finds no place for its line keeps it pending, in
// order; once the place is mended, whatever writes next (the next send, or
// a flush: the open-log command, shut-down) writes every kept line first.
// Each row runs as an unprivileged user in a folder of its own: root would
// write into a read-only folder all the same.
TEST_F(SendLogTest, ALineThatCannotBeWrittenWaitsForTheNextWriteAndKeepsItsPlace) {
  using Change = void (*)(const fs::path& log);
  struct Blocked {
    const char* name;
    Change block;
    Change mend;
  };
  const Blocked blocks[] = {
      {"a folder in the log's place", [](const fs::path& log) { fs::create_directory(log); },
       [](const fs::path& log) { fs::remove(log); }},
      {"a read-only folder",
       [](const fs::path& log) {
         fs::permissions(log.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
       },
       [](const fs::path& log) { fs::permissions(log.parent_path(), fs::perms::owner_all); }},
  };
  enum class Next { kSend, kFlush };
  const std::string line13 = [] {
    std::string line = kLogLine12;
    line.replace(line.find("*12##"), 5, "*13##");
    return line;
  }();
  // The whole story of one row, told in the child; what went wrong, or "".
  const auto story = [&](const Blocked& b, const fs::path& path, Next next) -> std::string {
    std::vector<std::string> pending;
    SendLog log(path, pending);
    b.block(path);
    if (log.AppendAndWrite(Entry("0312345678", "*11##")) != -1) return "the first send wrote";
    if (log.AppendAndWrite(Entry("0312345678", "*12##")) != -1) return "the second send wrote";
    if (pending.size() != 2) return "not both lines are pending";
    b.mend(path);
    std::string expected = kLogHeader + std::string(kLogLine11) + kLogLine12;
    RecordingReporter reporter;
    if (next == Next::kSend) {
      if (log.AppendAndWrite(Entry("0312345678", "*13##")) != 3) return "the next send wrote not 3";
      expected += line13;
    } else if (log.FlushLog(reporter) != 2) {
      return "the flush wrote not 2";
    }
    if (!reporter.problems.empty()) return "the mended flush reported a problem";
    if (!pending.empty()) return "lines are still pending";
    const std::string file = ReadFile(path);
    return file == expected ? "" : "the log holds:\n" + file;
  };
  if (::geteuid() == 0)
    fs::permissions(m_folder.Path(), fs::perms::owner_all | fs::perms::others_exec);
  int row = 0;
  for (const Blocked& b : blocks) {
    for (const Next next : {Next::kSend, Next::kFlush}) {
      SCOPED_TRACE(testing::Message()
                   << b.name << (next == Next::kSend ? ", next a send" : ", next a flush"));
      const fs::path folder = m_folder / ("row" + std::to_string(++row));
      fs::create_directory(folder);
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
      }
      const int status = test::RunUnprivileged([&] {
        const std::string wrong = story(b, folder / "bell.log", next);
        if (wrong.empty()) return 0;
        std::fprintf(stderr, "%s\n", wrong.c_str());
        return 1;
      });
      if (status == test::kCannotDropPrivileges) GTEST_SKIP() << "cannot drop privileges here";
      EXPECT_EQ(status, 0) << "see the row's line on stderr";
    }
  }
}

// The boxes come where they always came: a send's write tells the user
// nothing (a failure gets a line on stderr), and the next flush meets the
// problem and reports it.
TEST_F(SendLogTest, ASendsWriteTellsNothingAndTheNextFlushReportsTheProblem) {
  struct Case {
    const char* name;
    bool tooLarge;  // else a folder stands in the log's place
    std::int16_t written;
    const char* err;  // on stderr at the send
    Problems atFlush;
  };
  const Case cases[] = {
      {"a log grown past 50000 bytes", true, 1, "", Problems{kTooLarge}},
      {"a folder in the log's place", false, -1,
       " could not be written; the line is kept for the next write\n",
       Problems{kCannotOpen, kNotWritten}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_log.Path());
    m_pending.clear();
    if (c.tooLarge) {
      WriteFile(m_log.Path(), std::string(50001, 'x'));
    } else {
      fs::create_directory(m_log.Path());
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_log.AppendAndWrite(Entry("0312345678", "*11##")), c.written);
    const std::string err = testing::internal::GetCapturedStderr();
    if (*c.err) {
      EXPECT_THAT(err, testing::EndsWith("beepline: " + m_log.Path().string() + c.err));
    } else {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(m_pending.size(), c.written < 0 ? 1u : 0u);

    testing::internal::CaptureStderr();
    m_log.FlushLog(m_reporter);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_reporter.Take(), c.atFlush);
  }
}

}  // namespace
}  // namespace beepline
