// beepline-send through its real binary. The modem is played at the master
// end of a pseudo-terminal: by a stand-in of this test that answers each
// command line as a table says (busy, no dial tone, numeric codes, silence,
// ...), or by beepline-pager for a call that goes through. Every run reads
// an INI whose [Ports] lead to that pty or nowhere.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "modem/comm_line.h"
#include "session/settings_store.h"
#include "shared/sjis.h"
#include "support/files.h"
#include "support/pty.h"
#include "support/temp_folder.h"
#include "support/test_text.h"
#include "tools/pager_process.h"
#include "tools/sender_process.h"

extern char** environ;

namespace beepline {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kNumber = "0312345678";
constexpr const char* kPrefixLine = "ATE1";
constexpr const char* kDialLine = "ATDP0312345678;";
constexpr const char* kCodeLine = "ATDT*111213##;";  // ｱｲｳ to NTT DoCoMo
using test::kShortWaits;

using test::Contains;

// A folder of its own for each test: the INI and the log.
class Folder {
 public:
  const fs::path& Path() const { return m_path; }
  fs::path Ini() const { return m_path / "BEEPLINE.INI"; }
  fs::path Log() const { return m_path / "bell.log"; }

  // BEEPLINE.INI in CP932 (written as UTF-8 here): COM1 is device, the other
  // ports lead nowhere; setting holds more lines of [Setting], more further
  // sections.
  void WriteIni(const std::string& device, const std::string& setting = kShortWaits,
                const std::string& more = "") const {
    test::WriteFile(Ini(), sjis::FromUtf8(test::SenderIni(device, setting, more)));
  }

 private:
  test::TempFolder m_folder{"send"};
  fs::path m_path = m_folder.Path();
};

// The modem at the master end: every command line it gets is noted with its
// moment, and answered as answer says (an empty answer says nothing). An
// answer may come late: the stand-in goes on reading meanwhile, and notes
// every line that came before the answer it was still to give. After the
// line that the answer calls the last, the port goes away (the master end
// closes, as when the modem's process dies).
class ModemStandIn {
 public:
  struct Reply {
    std::string bytes;
    int lateMs = 0;
    bool last = false;  // the port goes away after it
  };
  using Answer = std::function<Reply(const std::string& line)>;

  explicit ModemStandIn(Answer answer) : m_answer(std::move(answer)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~ModemStandIn() {
    m_stop = true;
    m_thread.join();
  }

  const std::string& Device() const { return m_pty.SlaveName(); }
  // Called in the stand-in's thread for each line, before it is answered.
  void OnLine(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  // The lines that came while an answer was still to be given.
  std::vector<std::string> BeforeTheAnswer() {
    std::lock_guard lock(m_mutex);
    return m_early;
  }
  // Waits up to timeoutMs for a line equal to line.
  bool WaitFor(const std::string& line, int timeoutMs = 20000) {
    const auto end = Clock::now() + milliseconds(timeoutMs);
    while (Clock::now() < end) {
      for (const std::string& l : Lines()) {
        if (l == line) return true;
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }

 private:
  void Run() {
    std::string partial;
    std::optional<Clock::time_point> due;  // of the answer still to be given
    Reply pending;
    while (!m_stop && m_pty.Master() >= 0) {
      if (due && Clock::now() >= *due) {
        due.reset();
        Give(pending);
        continue;
      }
      pollfd p{m_pty.Master(), POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(m_pty.Master(), buffer, sizeof buffer);
      if (n <= 0) continue;
      for (ssize_t i = 0; i < n && m_pty.Master() >= 0; ++i) {
        if (buffer[i] != '\n') {
          partial += buffer[i];
          continue;
        }
        if (!partial.empty() && partial.back() == '\r') partial.pop_back();
        const std::string line = std::exchange(partial, {});
        std::function<void(const std::string&)> hook;
        {
          std::lock_guard lock(m_mutex);
          m_lines.push_back(line);
          if (due) m_early.push_back(line);
          hook = m_hook;
        }
        if (hook) hook(line);
        Reply reply = m_answer(line);
        if (reply.lateMs > 0) {
          due = Clock::now() + milliseconds(reply.lateMs);
          pending = std::move(reply);
        } else {
          Give(reply);
        }
      }
    }
  }

  void Give(const Reply& reply) {
    if (!reply.bytes.empty()) {
      [[maybe_unused]] const ssize_t w =
          ::write(m_pty.Master(), reply.bytes.data(), reply.bytes.size());
    }
    if (reply.last) m_pty.CloseMaster();
  }

  test::Pty m_pty;
  Answer m_answer;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
  std::vector<std::string> m_early;
  std::function<void(const std::string&)> m_hook;
  std::thread m_thread;
};

// A Hayes modem that answers every line OK, but failures where the table
// says: in words (V1) or numbers (V0), with or without the echo. A line may
// be echoed without a result code (as after ATQ1), answered late, or be
// the last before the port goes away.
struct HayesAnswers {
  bool echo = true;
  bool verbose = true;
  std::map<std::string, std::string> failures;  // command line -> result word
  bool silent = false;                          // answers nothing at all
  bool echoOnly = false;                        // echoes, gives no result code
  std::set<std::string> unanswered;             // lines echoed without a result code
  std::map<std::string, int> lateMs;            // line -> milliseconds before its answer
  std::string lastLine;                         // the port goes away after it
};

ModemStandIn::Answer Hayes(HayesAnswers how) {
  return [how](const std::string& line) -> ModemStandIn::Reply {
    ModemStandIn::Reply reply;
    reply.last = !how.lastLine.empty() && line == how.lastLine;
    if (const auto late = how.lateMs.find(line); late != how.lateMs.end()) {
      reply.lateMs = late->second;
    }
    if (how.silent) return reply;
    reply.bytes = how.echo || how.echoOnly ? line + "\r\n" : std::string();
    if (how.echoOnly || how.unanswered.contains(line)) return reply;
    const auto failure = how.failures.find(line);
    const std::string word = failure == how.failures.end() ? "OK" : failure->second;
    if (how.verbose) {
      reply.bytes += "\r\n" + word + "\r\n";
      return reply;
    }
    static const std::map<std::string, std::string> kNumbers = {
        {"OK", "0"},          {"NO CARRIER", "3"}, {"ERROR", "4"},
        {"NO DIALTONE", "6"}, {"BUSY", "7"},       {"NO ANSWER", "8"}};
    reply.bytes += kNumbers.at(word) + "\r";
    return reply;
  };
}

// One run of beepline-send with its standard streams.
using test::Tool;

std::vector<std::string> SendArgs(const Folder& folder, std::vector<std::string> more) {
  std::vector<std::string> args = {"--ini", folder.Ini().string(), "--log", folder.Log().string()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// ---- every outcome of a send, against the stand-in ----

struct OutcomeCase {
  const char* name;
  HayesAnswers modem;
  std::vector<std::string> extraArgs;
  int exitStatus;
  std::vector<std::string> lines;  // what reaches the modem, in order
  bool logged;
  std::vector<std::string> json;      // parts of the object
  std::string setting = kShortWaits;  // the lines of [Setting]
  std::vector<std::string> err;       // parts of standard error
  std::string number = kNumber;       // NUMBER and MESSAGE as given
  std::string message = "ｱｲｳ";
};

// A failing row names itself.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class SendOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(SendOutcome, ExitStatusLinesLogAndObject) {
  const OutcomeCase& c = GetParam();
  Folder folder;
  ModemStandIn modem(Hayes(c.modem));
  folder.WriteIni(modem.Device(), c.setting);
  std::vector<std::string> args = SendArgs(folder, {"--json"});
  args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
  args.insert(args.end(), {c.number, c.message});

  Tool tool(args);
  EXPECT_EQ(tool.Wait(), c.exitStatus) << tool.Err();

  // The modem's stand-in may note the last line a moment after the exit.
  if (!c.lines.empty()) modem.WaitFor(c.lines.back(), 2000);
  EXPECT_EQ(modem.Lines(), c.lines) << tool.Err();
  // A modem that talks gets no line before it has answered the last one.
  EXPECT_EQ(modem.BeforeTheAnswer(), std::vector<std::string>()) << tool.Err();
  for (const std::string& part : c.err) EXPECT_TRUE(Contains(tool.Err(), part)) << tool.Err();
  const std::string log = test::ReadFile(folder.Log());
  if (c.logged) {
    EXPECT_TRUE(Contains(log, sjis::FromUtf8(" 0312345678           NTT   ｱｲｳ(*111213##)\r\n")))
        << log;
  } else {
    EXPECT_FALSE(fs::exists(folder.Log())) << log;
  }
  // One object, one line, on standard output.
  ASSERT_TRUE(tool.Out().starts_with("{") && tool.Out().ends_with("}\n")) << tool.Out();
  EXPECT_EQ(std::count(tool.Out().begin(), tool.Out().end(), '\n'), 1);
  for (const std::string& part : c.json) EXPECT_TRUE(Contains(tool.Out(), part)) << part;
  EXPECT_TRUE(Contains(tool.Out(), "\"exit\":" + std::to_string(c.exitStatus)));
}

const std::vector<std::string> kWholeSend = {"ATZ2", kPrefixLine, kDialLine, kCodeLine, "ATH0"};

// clang-format off
const OutcomeCase kOutcomes[] = {
    {"AModemThatSaysOk", {}, {}, 0, kWholeSend, true,
     {"\"outcome\":\"sent\"", "\"listened\":true", "\"failure\":null", "\"logged\":true",
      "\"code\":\"*111213##\"", "\"carrier\":\"ntt\"",
      "{\"step\":\"dial\",\"planned_ms\":3500,\"actual_ms\":3",
      "{\"step\":\"hang-up\",\"planned_ms\":5500,\"actual_ms\":5",
      "\"after\":\"reset\",\"kind\":\"result\",\"text\":\"OK\""}},
    {"Busy", {.failures = {{kDialLine, "BUSY"}}}, {}, 5,
     {"ATZ2", kPrefixLine, kDialLine, "ATH0"}, false,
     {"\"outcome\":\"busy\"", "\"failure\":{\"answer\":\"BUSY\",\"after\":\"dial\"}",
      "{\"step\":\"code\",\"planned_ms\":4500,\"actual_ms\":null}", "\"logged\":false",
      "\"after\":\"dial\",\"kind\":\"echo\",\"text\":\"ATDP0312345678;\""}},
    {"NoDialtoneAsANumberWithoutEcho", {.echo = false, .verbose = false,
                                        .failures = {{kDialLine, "NO DIALTONE"}}}, {}, 5,
     {"ATZ2", kPrefixLine, kDialLine, "ATH0"}, false,
     {"\"outcome\":\"no-dialtone\"", "\"text\":\"6\""}},
    {"NoAnswer", {.failures = {{kDialLine, "NO ANSWER"}}}, {}, 5,
     {"ATZ2", kPrefixLine, kDialLine, "ATH0"}, false, {"\"outcome\":\"no-answer\""}},
    {"ErrorToThePrefixDialsNothing", {.failures = {{kPrefixLine, "ERROR"}}}, {}, 5,
     {"ATZ2", kPrefixLine, "ATH0"}, false,
     {"\"outcome\":\"error\"", "\"failure\":{\"answer\":\"ERROR\",\"after\":\"prefix\"}",
      "{\"step\":\"dial\",\"planned_ms\":3500,\"actual_ms\":null}"}},
    // Once the codes have gone out, a failure may have come after their
    // tones: the page is possibly sent, never sent again unasked.
    {"NoCarrierAfterTheCodesIsPossiblySent", {.failures = {{kCodeLine, "NO CARRIER"}}}, {}, 8,
     {"ATZ2", kPrefixLine, kDialLine, kCodeLine, "ATH0"}, false,
     {"\"outcome\":\"possibly-sent\"",
      "\"failure\":{\"answer\":\"NO CARRIER\",\"after\":\"code\"}"},
     kShortWaits, {"the page is possibly sent"}},
    {"NoResultToTheCodesIsPossiblySent", {.unanswered = {kCodeLine}}, {}, 8, kWholeSend, false,
     {"\"outcome\":\"possibly-sent\"", "{\"step\":\"hang-up\",\"planned_ms\":4500,"},
     "ExtCommand=ATE1\nAlertTime=1\nOffTime=0\nDefaultOffTime=0\n",
     {"no result code to the code command", "the page is possibly sent"}},
    // With no wait after the codes the hang-up waits for their result.
    {"TheHangUpWaitsForALateResultToTheCodes", {.lateMs = {{kCodeLine, 300}}}, {}, 0, kWholeSend,
     true, {"\"outcome\":\"sent\""},
     "ExtCommand=ATE1\nAlertTime=1\nOffTime=0\nDefaultOffTime=0\n"},
    // The port goes away (the simulator killed): the hang-up cannot be
    // written. Without the codes' result the page is possibly sent.
    {"ThePortGoesAwayBeforeTheCodesAreAnswered", {.unanswered = {kCodeLine}, .lastLine = kCodeLine},
     {}, 8, {"ATZ2", kPrefixLine, kDialLine, kCodeLine}, false,
     {"\"outcome\":\"possibly-sent\"", "\"logged\":false"}},
    {"ThePortGoesAwayAfterCodesSentBlind", {.echoOnly = true, .lastLine = kCodeLine},
     {"--no-answers"}, 8, {"ATZ2", kPrefixLine, kDialLine, kCodeLine}, false,
     {"\"outcome\":\"possibly-sent\"", "\"listened\":false"},
     kShortWaits, {"the line failed after the code command"}},
    // The modem answered its reset, then its prefix command silenced it
    // (ATQ1): it cannot tell a busy line from a page that went out.
    {"APrefixThatSilencesTheModemDialsNothing", {.unanswered = {kPrefixLine}}, {}, 5,
     {"ATZ2", kPrefixLine, "ATH0"}, false,
     {"\"outcome\":\"silent-modem\"", "\"listened\":false",
      "{\"step\":\"dial\",\"planned_ms\":3500,\"actual_ms\":null}"},
     kShortWaits, {"not to the prefix command ATE1"}},
    {"APrefixThatSilencesTheModemIsSentBlindWithNoAnswers",
     {.failures = {{kDialLine, "BUSY"}}, .unanswered = {kPrefixLine}}, {"--no-answers"}, 0,
     kWholeSend, true, {"\"outcome\":\"sent\"", "\"listened\":false"}},
    // The codes go out only once the dial has its result.
    {"NoResultToTheDialEndsTheSendBeforeTheCodes", {.unanswered = {kDialLine}}, {}, 5,
     {"ATZ2", kPrefixLine, kDialLine, "ATH0"}, false,
     {"\"outcome\":\"dial-unanswered\"",
      "{\"step\":\"code\",\"planned_ms\":4500,\"actual_ms\":null}"},
     kShortWaits, {"no result code to the dial command"}},
    {"ADialWhosePausesOutlastTheAlertWait", {.unanswered = {"ATDP0,,0312345678;"}}, {}, 5,
     {"ATZ2", kPrefixLine, "ATDP0,,0312345678;", "ATH0"}, false,
     {"\"outcome\":\"dial-unfinished\""},
     std::string(kShortWaits) + "CKExtension=1\nExtension=0,,\n",
     {"pauses (4 s: 2 commas of 2 s) are not shorter than the alert wait (1 s)"}},
    {"ASilentModemIsNotSentTo", {.silent = true}, {}, 5, {"ATZ2"}, false,
     {"\"outcome\":\"silent-modem\"", "\"listened\":false", "\"answers\":[]"}},
    {"AnEchoIsNoAnswer", {.echoOnly = true}, {}, 5, {"ATZ2"}, false,
     {"\"outcome\":\"silent-modem\"", "\"kind\":\"echo\",\"text\":\"ATZ2\""}},
    {"NoAnswersSendsBlind", {.echoOnly = true}, {"--no-answers"}, 0, kWholeSend, true,
     {"\"outcome\":\"sent\"", "\"listened\":false"}},
    // A line that is no UTF-8 goes into the object byte for byte, each byte
    // as the character of its value: "\xff\xfe" is "ÿþ".
    // Typed as an input method gives it, the page goes out as the window
    // would have converted it while it was typed.
    {"AFullWidthNumberAndAHiraganaMessage", {}, {}, 0, kWholeSend, true,
     {"\"outcome\":\"sent\"", "\"number\":\"0312345678\"", "\"message\":\"ｱｲｳ\"",
      "\"code\":\"*111213##\""},
     kShortWaits, {"the number and the message were converted as the window converts typed text"},
     "０３１２３４５６７８", "あいう"},
    {"BytesThatAreNoUtf8", {.failures = {{kPrefixLine, "OK\r\n\xff\xfe"}}}, {}, 0, kWholeSend,
     true, {"\"outcome\":\"sent\"", "\"after\":\"prefix\",\"kind\":\"other\",\"text\":\"ÿþ\""}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(AgainstAStandIn, SendOutcome, testing::ValuesIn(kOutcomes),
                         [](const testing::TestParamInfo<OutcomeCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- a call that goes through, against the real simulator ----

// beepline-pager's "call" lines, read without blocking; with a pagers file
// when the test needs busy numbers.
class Pager {
 public:
  explicit Pager(const fs::path& link, const fs::path& pagers = {})
      : m_process(Args(link, pagers)) {
    for (int i = 0; i < 250 && !fs::is_symlink(link); ++i) {
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  // The first "call" line, waiting up to timeoutMs for it.
  std::string Call(int timeoutMs) {
    const std::vector<std::string> calls = m_process.Calls(1, timeoutMs);
    return calls.empty() ? std::string() : calls.front();
  }

 private:
  static std::vector<std::string> Args(const fs::path& link, const fs::path& pagers) {
    std::vector<std::string> args = {
        BEEPLINE_PAGER_EXE, "--no-window", "--link",      link.string(), "--ring-time", "0.2",
        "--prompt-time",    "0.3",         "--busy-time", "0.2"};
    if (!pagers.empty()) args.insert(args.end(), {"--pagers", pagers.string()});
    return args;
  }

  test::PagerProcess m_process;
};

TEST(BeeplineSend, ACallToTheSimulatorIsDeliveredAndLoggedAsTheWindowLogsIt) {
  Folder folder;
  const fs::path link = folder.Path() / "modem";
  Pager pager(link);
  ASSERT_TRUE(fs::is_symlink(link));
  // The name goes into the log in place of the number.
  folder.WriteIni(link.string(), kShortWaits,
                  "[Service]\nLogNameWrite=1\n[AddressList]\nAddressSeting=1\n"
                  "Address0=ﾀﾅｶ                 0312345678          NTT1 \n");

  Tool tool(SendArgs(folder, {"--json", "--to", "ﾀﾅｶ", "ｱｲｳ"}));
  ASSERT_EQ(tool.Wait(), 0) << tool.Err();

  const std::string call = pager.Call(5000);
  EXPECT_TRUE(Contains(call, "\t0312345678\t")) << call;
  EXPECT_TRUE(Contains(call, "\t*111213##\tｱｲｳ\tdelivered")) << call;
  const std::string log = test::ReadFile(folder.Log());
  EXPECT_TRUE(
      log.starts_with("DATE     TIME     POCKET BELL ( NAME ) TYPE  MESSAGE\r\n"
                      "-------- -------- -------------------- ----- "
                      "-------------------------------------------\r\n"))
      << log;
  EXPECT_TRUE(log.ends_with(sjis::FromUtf8(" ﾀﾅｶ                  NTT   ｱｲｳ(*111213##)\r\n")))
      << log;
  EXPECT_TRUE(Contains(tool.Out(), "\"outcome\":\"sent\""));
  EXPECT_TRUE(Contains(tool.Out(), "\"listened\":true"));
}

// What the simulated modem makes of the prefix command and of the dial's
// pauses: ATQ1 silences it after it answered its reset, S8=n makes each
// comma n seconds, and a byte written into a dial that has not finished
// ends it.
TEST(BeeplineSend, AgainstTheSimulatorTheSendEndsWhereTheModemCannotBeHeard) {
  constexpr const char* kBusy = "0399999999";
  struct Case {
    const char* name;
    const char* setting;
    const char* number;
    int exitStatus;
    std::vector<std::string> out;  // parts of the object
    std::vector<std::string> err;  // parts of standard error
    const char* verdict;           // the end of the call line; empty: no call
  };
  // clang-format off
  const Case cases[] = {
      {"ATQ1 before a busy number: nothing dialled",
       "ExtCommand=ATQ1\nAlertTime=1\nOffTime=0\nDefaultOffTime=1\n", kBusy, 5,
       {"\"outcome\":\"silent-modem\"", "\"listened\":false"}, {"not to the prefix command ATQ1"},
       ""},
      {"a comma of 3 s (S8=3) before a 1 s alert wait: no codes into the dial",
       "ExtCommand=ATE1S8=3\nAlertTime=1\nOffTime=0\nDefaultOffTime=1\nCKExtension=1\nExtension=0,\n",
       kNumber, 5, {"\"outcome\":\"dial-unfinished\""},
       {"pauses (3 s: 1 comma of 3 s) are not shorter than the alert wait (1 s)"}, ""},
      {"a comma of 1 s (S8=1) before a 3 s alert wait: delivered",
       "ExtCommand=ATE1S8=1\nAlertTime=3\nOffTime=0\nDefaultOffTime=1\nCKExtension=1\nExtension=0,\n",
       kNumber, 0, {"\"outcome\":\"sent\""}, {"sent to 0312345678"}, "\tdelivered"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const fs::path link = folder.Path() / "modem";
    const fs::path pagers = folder.Path() / "pagers.tsv";
    test::WriteFile(pagers, std::string(kNumber) + "\tntt\t1\tgood\tanswer\n" + kBusy +
                                "\tntt\t1\tbusy\tbusy\n");
    Pager pager(link, pagers);
    ASSERT_TRUE(fs::is_symlink(link));
    folder.WriteIni(link.string(), c.setting);

    Tool tool(SendArgs(folder, {"--json", c.number, "ｱｲｳ"}));
    EXPECT_EQ(tool.Wait(), c.exitStatus) << tool.Err();
    for (const std::string& part : c.out) EXPECT_TRUE(Contains(tool.Out(), part)) << tool.Out();
    for (const std::string& part : c.err) EXPECT_TRUE(Contains(tool.Err(), part)) << tool.Err();
    EXPECT_EQ(fs::exists(folder.Log()), c.exitStatus == 0);
    // The simulator ends a call when the hang-up comes; the tool has ended.
    const std::string call = pager.Call(*c.verdict ? 5000 : 200);
    if (*c.verdict) {
      EXPECT_TRUE(Contains(call, c.verdict)) << call;
    } else {
      EXPECT_EQ(call, "") << "dialled";
    }
  }
}

// ---- the port's lock ----

// A page that went out but could not be logged ends with 0 (sending it
// again would page twice), and says so on standard error even with --quiet.
TEST(BeeplineSend, APageSentButNotLoggedSaysSoEvenQuietly) {
  Folder folder;
  ModemStandIn modem(Hayes({}));
  folder.WriteIni(modem.Device());
  // A folder where the log should be: no line can be appended.
  fs::create_directories(folder.Log());
  Tool tool(SendArgs(folder, {"--quiet", kNumber, "ｱｲｳ"}));
  EXPECT_EQ(tool.Wait(), 0) << tool.Err();
  EXPECT_TRUE(modem.WaitFor("ATH0", 2000));
  EXPECT_TRUE(Contains(tool.Err(), "beepline-send: sent to " + std::string(kNumber) +
                                       ", but the send log " + folder.Log().string() +
                                       " could not be written\n"))
      << tool.Err();
  EXPECT_TRUE(tool.Out().empty()) << tool.Out();
}

// --help and --version that cannot reach standard output end with 1 and
// say why, as the other tools do.
TEST(BeeplineSend, HelpAndVersionThatCannotBeWrittenSayWhy) {
  struct Case {
    const char* option;
    bool full;  // /dev/full, else closed
    const char* err;
  };
  const Case cases[] = {
      {"--help", true, "beepline-send: cannot write standard output: No space left on device\n"},
      {"--version", true, "beepline-send: cannot write standard output: No space left on device\n"},
      {"--help", false, "beepline-send: cannot write standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.full ? " to /dev/full" : " closed"));
    const int full = c.full ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : test::kClosedStream;
    Tool tool({c.option}, "", {}, -1, full);
    EXPECT_EQ(tool.Wait(), 1);
    EXPECT_EQ(tool.Err(), c.err);
    if (full >= 0) ::close(full);
  }
  Tool fine({"--version"});
  EXPECT_EQ(fine.Wait(), 0);
  EXPECT_TRUE(fine.Out().starts_with("beepline-send ")) << fine.Out();
}

TEST(BeeplineSend, APortHeldByAnotherSenderEndsAtOnceAndNamesTheHolder) {
  Folder folder;
  ModemStandIn modem(Hayes({}));
  folder.WriteIni(modem.Device(), "ExtCommand=ATE1\nAlertTime=60\n");
  Tool first(SendArgs(folder, {kNumber, "ｱｲｳ"}));
  ASSERT_TRUE(modem.WaitFor(kDialLine));

  Tool second(SendArgs(folder, {"--json", kNumber, "ｱｲｳ"}));
  EXPECT_EQ(second.Wait(), 3) << second.Err();
  EXPECT_TRUE(Contains(second.Err(), "COM1 (" + modem.Device() +
                                         "): cannot open: held by beepline-send (pid " +
                                         std::to_string(first.Pid()) + ")"))
      << second.Err();
  EXPECT_TRUE(Contains(second.Out(), "\"outcome\":\"port-held\""));

  ::kill(first.Pid(), SIGTERM);
  EXPECT_EQ(first.Wait(), 6);
  EXPECT_TRUE(modem.WaitFor("ATH0", 2000));
  EXPECT_EQ(modem.Lines(), (std::vector<std::string>{"ATZ2", kPrefixLine, kDialLine, "ATH0"}));
  EXPECT_FALSE(fs::exists(folder.Log()));
}

// The window holds its port for the whole run: a CommLine in this process
// stands for it.
TEST(BeeplineSend, APortHeldByTheWindowIsWaitedForWithWait) {
  Folder folder;
  ModemStandIn modem(Hayes({}));
  folder.WriteIni(modem.Device());
  AppSettings settings = DefaultSettings();
  std::int16_t hangUpWait = 0;
  struct Quiet : LineReporter {
    void ReportLineProblem(LineProblem) override {}
  } reporter;
  comm::PortMap ports;
  for (auto& device : ports.devices) device = test::kNoDevice;
  ports.devices[0] = modem.Device();
  auto window = std::make_unique<CommLine>(settings, hangUpWait, reporter, ports);
  ASSERT_EQ(window->Open(), 1);
  ASSERT_TRUE(modem.WaitFor("ATZ2"));

  // Without --wait: at once, with the holder.
  Tool atOnce(SendArgs(folder, {kNumber, "ｱｲｳ"}));
  EXPECT_EQ(atOnce.Wait(), 3);
  EXPECT_TRUE(Contains(atOnce.Err(), "held by ")) << atOnce.Err();
  EXPECT_TRUE(Contains(atOnce.Err(), "(pid " + std::to_string(::getpid()) + ")")) << atOnce.Err();

  // With --wait: the send starts once the window lets the port go.
  Tool waiting(SendArgs(folder, {"--wait", "30", kNumber, "ｱｲｳ"}));
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(modem.Lines(), std::vector<std::string>{"ATZ2"}) << "sent while the port was held";
  window.reset();
  EXPECT_EQ(waiting.Wait(), 0) << waiting.Err();
  EXPECT_FALSE(Contains(waiting.Err(), "held by")) << waiting.Err();
  std::vector<std::string> expected = {"ATZ2"};
  expected.insert(expected.end(), kWholeSend.begin(), kWholeSend.end());
  EXPECT_TRUE(modem.WaitFor("ATH0", 2000));
  EXPECT_EQ(modem.Lines(), expected);
}

// ---- a signal in each stage ----

struct SignalCase {
  const char* name;
  HayesAnswers modem;
  const char* trigger;  // the line after which the signal comes
  int signal;
  std::vector<std::string> lines;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SendSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(SendSignal, HangsUpLogsNothingAndEndsWithSix) {
  const SignalCase& c = GetParam();
  Folder folder;
  ModemStandIn modem(Hayes(c.modem));
  folder.WriteIni(modem.Device(), "ExtCommand=ATE1\nAlertTime=5\nOffTime=0\nDefaultOffTime=5\n");
  std::atomic<pid_t> pid{-1};
  std::atomic<bool> sent{false};
  const auto signal = [&pid, &sent, &c] {
    if (pid > 0 && !sent.exchange(true)) ::kill(pid, c.signal);
  };
  modem.OnLine([&signal, &c](const std::string& line) {
    if (line == c.trigger) signal();
  });
  Tool tool(SendArgs(folder, {"--json", kNumber, "ｱｲｳ"}));
  pid = tool.Pid();
  // The trigger may have come before the pid was known.
  ASSERT_TRUE(modem.WaitFor(c.trigger));
  signal();
  const int status = tool.Wait();
  EXPECT_EQ(status, 6) << tool.Err();
  EXPECT_TRUE(modem.WaitFor("ATH0", 2000));
  EXPECT_EQ(modem.Lines(), c.lines);
  EXPECT_FALSE(fs::exists(folder.Log()));
  EXPECT_TRUE(Contains(tool.Out(), "\"outcome\":\"interrupted\"")) << tool.Out();
}

// clang-format off
const SignalCase kSignals[] = {
    {"WhileTheModemResets", {.silent = true}, "ATZ2", SIGINT, {"ATZ2", "ATH0"}},
    {"WhileInitialising", {}, kPrefixLine, SIGTERM, {"ATZ2", kPrefixLine, "ATH0"}},
    {"WhileDialling", {}, kDialLine, SIGHUP, {"ATZ2", kPrefixLine, kDialLine, "ATH0"}},
    {"WhileSendingTheMessage", {}, kCodeLine, SIGINT,
     {"ATZ2", kPrefixLine, kDialLine, kCodeLine, "ATH0"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EachStage, SendSignal, testing::ValuesIn(kSignals),
                         [](const testing::TestParamInfo<SignalCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- what is refused before any port is opened ----

TEST(BeeplineSend, BadArgumentsSettingsAndMessagesEndBeforeThePortIsTouched) {
  Folder folder;
  ModemStandIn modem(Hayes({}));
  folder.WriteIni(modem.Device(), kShortWaits,
                  "[AddressList]\nAddressSeting=1\n"
                  "Address0=ﾀﾅｶ                 0312345678          NTT1 \n"
                  "Address1=ﾀﾅｶ                 0398765432          TELE1\n"
                  "Address2=ﾔﾏﾀﾞ                0311112222          NTT2 \n");
  const std::string ini = folder.Ini().string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::vector<std::string> err;  // parts of standard error
  };
  // clang-format off
  const Case cases[] = {
      {"no arguments", {}, "", 1, {"NUMBER and MESSAGE are needed"}},
      {"an unknown option", {"--ini", ini, "--fast", kNumber, "x"}, "", 1, {"unknown option '--fast'"}},
      {"a group out of range", {"--ini", ini, "--group", "6", kNumber, "x"}, "", 1, {"--group takes"}},
      {"a mode for NTT DoCoMo", {"--ini", ini, "--mode", "2", kNumber, "x"}, "", 1, {"--mode is for"}},
      {"--to with a number", {"--ini", ini, "--to", "ﾀﾅｶ", kNumber, "x"}, "", 1, {"--to NAME takes"}},
      {"--to with a carrier", {"--ini", ini, "--tele", "--to", "ﾀﾅｶ", "x"}, "", 1, {"--to takes"}},
      {"a name with a line end", {"--ini", ini, "--name", "a\nb", kNumber, "x"}, "", 1, {"--name may not"}},
      {"no line on standard input", {"--ini", ini, kNumber, "-"}, "", 1, {"no message on standard input"}},
      {"a settings file that is missing", {"--ini", ini + ".missing", kNumber, "x"}, "", 2,
       {"cannot read", "No such file or directory"}},
      {"a character without code", {"--ini", ini, kNumber, "ｱｲ€ｳ"}, "", 4,
       {"送信できない文字がメッセージに含まれます。", "character 3, \"€\" (U+20AC), has no code for NTT DoCoMo"}},
      {"a character without code, from standard input", {"--ini", ini, kNumber, "-"}, "ｱ漢\n", 4,
       {"character 2, \"漢\" (U+6F22)"}},
      {"a digit-only pager without the digit", {"--ini", ini, "--numeric", kNumber, "12A"}, "", 4,
       {"character 3, \"A\" (U+0041), has no code for NTT DoCoMo in numeric mode"}},
      {"a message over the limit", {"--ini", ini, kNumber, "ｱｲｳｴｵｶｷｸｹｺｻｼｽ"}, "", 4,
       {"文字数がオーバーしています。", "at most 24"}},
      {"no UTF-8", {"--ini", ini, kNumber, "ab\xff"}, "", 4, {"not UTF-8 (byte 3)"}},
      {"a number with a command in it", {"--ini", ini, "03;\rATH", "x"}, "", 4, {"is no pager number"}},
      {"a number of 5000 digits", {"--ini", ini, std::string(5000, '3'), "x"}, "", 4,
       {"is too long for a pager number: at most 32 characters"}},
      {"a number of 33 characters", {"--ini", ini, "03-1234-5678,,,,,,,,,,,,,,,,,,,,,", "x"}, "", 4,
       {"at most 32 characters"}},
      {"a name that is nobody's", {"--ini", ini, "--to", "ﾔﾏ", "x"}, "", 4,
       {"no phone book entry is named \"ﾔﾏ\"; names that hold it:", "ﾔﾏﾀﾞ\t0311112222\tNTT2"}},
      {"a name that two have", {"--ini", ini, "--to", "ﾀﾅｶ", "x"}, "", 4,
       {"2 phone book entries are named \"ﾀﾅｶ\":", "0312345678", "0398765432"}},
      // What the window's conversion leaves unsendable is refused as before,
      // and the character is named as it was given.
      {"a kanji beside hiragana", {"--ini", ini, kNumber, "あ漢"}, "", 4,
       {"character 2, \"漢\" (U+6F22), has no code", "\"あ漢\" -> \"ｱ漢\""}},
      {"a character CP932 lacks beside a converted one", {"--ini", ini, kNumber, "a€"}, "", 4,
       {"character 2, \"€\" (U+20AC), has no code"}},
      {"a full-width number with a letter", {"--ini", ini, "０３Ａ", "x"}, "", 4,
       {"'03A' is no pager number"}},
      // The phone book keeps names as they were typed: a full-width name is
      // not the half-width one.
      {"a full-width name that is nobody's, as typed or converted",
       {"--ini", ini, "--to", "サトウ", "x"}, "", 4, {"no phone book entry is named \"サトウ\""}},
      // The runners' places.
      {"a port beyond COM4", {"--ini", ini, "--run-queue", "--port", "COM5"}, "", 1,
       {"--port takes a port COM1 to COM4, not 'COM5'"}},
      {"a port of a host for a runner", {"--ini", ini, "--run-queue", "--port", "h:COM1"}, "", 1,
       {"--port takes a port"}},
      {"a pin to no port", {"--ini", ini, "--queue", "--via", "h:LPT1", kNumber, "x"}, "", 1,
       {"--via takes a port COM1 to COM4 or HOST:COMn, not 'h:LPT1'"}},
      {"a host id with a blank", {"--ini", ini, "--run-queue", "--host-id", "a b"}, "", 1,
       {"--host-id takes"}},
      {"a port for a single send", {"--ini", ini, "--port", "COM2", kNumber, "x"}, "", 1,
       {"--port goes with --run-queue, not with a send"}},
      {"a pin for a single send", {"--ini", ini, "--via", "COM2", kNumber, "x"}, "", 1,
       {"--via goes with --queue, not with a send"}},
      {"a store for a single send", {"--ini", ini, "--store", "/tmp/q", kNumber, "x"}, "", 1,
       {"--store goes with --queue, --run-queue, --status, --cancel, --resend and --init-store, "
        "not with a send"}},
      {"--init-store without a store", {"--ini", ini, "--init-store"}, "", 1,
       {"--init-store needs --store"}},
      {"a store that is neither", {"--ini", ini, "--status", "--store", "queue"}, "", 7,
       {"is neither an absolute folder nor a database's connection string"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tool tool(c.args, c.input);
    EXPECT_EQ(tool.Wait(), c.status) << tool.Err();
    for (const std::string& part : c.err) EXPECT_TRUE(Contains(tool.Err(), part)) << tool.Err();
    EXPECT_EQ(tool.Out(), "");
  }
  // --quiet keeps everything but usage errors off standard error.
  Tool quiet({"--ini", ini, "--quiet", kNumber, "ｱ漢"});
  EXPECT_EQ(quiet.Wait(), 4);
  EXPECT_EQ(quiet.Err(), "");
  EXPECT_TRUE(modem.Lines().empty()) << "the port was opened";
}

TEST(BeeplineSend, DryRunShowsTheCodePortAndScheduleAndOpensNothing) {
  Folder folder;
  ModemStandIn modem(Hayes({}));
  folder.WriteIni(modem.Device(), "PhoneType=1\nExtCommand=ATE1\n");
  Tool tool(SendArgs(folder, {"--dry-run", "--tele", "--mode", "2", kNumber, "ｱｲｳ"}));
  ASSERT_EQ(tool.Wait(), 0) << tool.Err();
  EXPECT_EQ(tool.Out(),
            "number   0312345678\n"
            "carrier  Tele Message, display mode 2\n"
            "message  ｱｲｳ\n"
            "code     *2*2111213#\n"
            "port     COM1 " +
                modem.Device() +
                "\n"
                "log      " +
                folder.Log().string() +
                "\n"
                "schedule\n"
                "     open  reset   ATZ2 (then up to 2 s for the modem's answer)\n"
                "    0.0 s  prefix  ATE1\n"
                "    3.5 s  dial    ATDT0312345678;\n"
                "   21.5 s  code    ATDT*2*2111213#;\n"
                "   33.5 s  hang-up ATH0\n");
  EXPECT_EQ(tool.Err(), "");
  // Not even locked: this process can take the port at once.
  const int fd = ::open(modem.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);

  // Pauses in the dial that last as long as the alert wait or longer: the
  // dial would not have finished when the codes are due.
  struct Case {
    const char* setting;
    const char* number;
    const char* warning;  // empty: none
  };
  // clang-format off
  const Case cases[] = {
      {"ExtCommand=ATS8=4\nAlertTime=8\nCKExtension=1\nExtension=0,\n", "03,12345678",
       "warning: the dial's pauses (8 s: 2 commas of 4 s) are not shorter than the NTT DoCoMo "
       "alert wait (AlertTime=8 s)"},
      {"ExtCommand=ATS8=4\nAlertTime=9\nCKExtension=1\nExtension=0,\n", "03,12345678", ""},
      {"AlertTime=2\nCKExtension=0\nExtension=0,,,\n", "0312345678", ""},
      // 32 characters are a number still.
      {"AlertTime=18\n", "03-1234-5678,,,,,,,,,,,,,,,,,,,,", "(40 s: 20 commas of 2 s)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    folder.WriteIni(modem.Device(), c.setting);
    Tool warned(SendArgs(folder, {"--dry-run", c.number, "ｱｲｳ"}));
    EXPECT_EQ(warned.Wait(), 0) << warned.Err();
    if (*c.warning) {
      EXPECT_TRUE(Contains(warned.Err(), c.warning)) << warned.Err();
    } else {
      EXPECT_EQ(warned.Err(), "");
    }
  }
  EXPECT_TRUE(modem.Lines().empty());
}

// What the window's edits do to typed or pasted text, beepline-send does to
// NUMBER and MESSAGE: the dry run, the object and the one line on standard
// error show the converted page.
TEST(BeeplineSend, NumberAndMessageAreConvertedAsTheWindowConvertsTypedText) {
  Folder folder;
  ModemStandIn modem(Hayes({}));
  folder.WriteIni(modem.Device(), kShortWaits,
                  "[AddressList]\nAddressSeting=1\n"
                  "Address0=ﾀﾅｶ                 0312345678          NTT1 \n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> out;  // parts of standard output
    std::string err;               // all of standard error
  };
  const std::string said =
      "beepline-send: the message was converted as the window converts typed text: ";
  // clang-format off
  const Case cases[] = {
      {"lower-case letters", {kNumber, "abc"},
       {"message  ABC\n", "\"message\":\"ABC\""}, said + "\"abc\" -> \"ABC\"\n"},
      {"hiragana", {kNumber, "あいう"},
       {"message  ｱｲｳ\n", "code     *111213##\n", "\"message\":\"ｱｲｳ\""},
       said + "\"あいう\" -> \"ｱｲｳ\"\n"},
      {"full-width letters and digits", {kNumber, "ＡＢＣ１２３"},
       {"\"message\":\"ABC123\""}, said + "\"ＡＢＣ１２３\" -> \"ABC123\"\n"},
      {"voiced katakana", {kNumber, "ガギ"},
       {"\"message\":\"ｶﾞｷﾞ\""}, said + "\"ガギ\" -> \"ｶﾞｷﾞ\"\n"},
      {"lower-case letters to Tele Message", {"--tele", kNumber, "abc"},
       {"\"message\":\"ABC\"", "\"carrier\":\"tele\""}, said + "\"abc\" -> \"ABC\"\n"},
      {"full-width digits on a digit-only pager", {"--numeric", kNumber, "１２３"},
       {"\"message\":\"123\"", "\"numeric\":true"}, said + "\"１２３\" -> \"123\"\n"},
      {"a full-width number", {"０３１２３４５６７８", "ｱｲｳ"},
       {"number   0312345678\n", "ATDP0312345678;", "\"number\":\"0312345678\""},
       "beepline-send: the number was converted as the window converts typed text: "
       "\"０３１２３４５６７８\" -> \"0312345678\"\n"},
      {"number and message", {"０３１２３４５６７８", "abc"},
       {"\"number\":\"0312345678\"", "\"message\":\"ABC\""},
       "beepline-send: the number and the message were converted as the window converts typed "
       "text: \"０３１２３４５６７８\" -> \"0312345678\", \"abc\" -> \"ABC\"\n"},
      {"a phone book entry's page", {"--to", "ﾀﾅｶ", "あいう"},
       {"\"number\":\"0312345678\"", "\"message\":\"ｱｲｳ\""},
       said + "\"あいう\" -> \"ｱｲｳ\"\n"},
      // No entry is named タナカ as typed: the name as the window converts it.
      {"a full-width name", {"--to", "タナカ", "ｱｲｳ"}, {"\"number\":\"0312345678\""}, ""},
      // The face group's "(^o^)" is sendable with its lower-case "o".
      {"a fixed message of the face group", {"--group", "3", kNumber, "(^o^)"},
       {"\"message\":\"(^o^)\""}, ""},
      {"nothing to convert", {kNumber, "ｱｲｳ"}, {"message  ｱｲｳ\n", "\"message\":\"ｱｲｳ\""}, ""},
      {"quiet", {"--quiet", kNumber, "abc"}, {"\"message\":\"ABC\""}, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--dry-run", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Tool tool(SendArgs(folder, args));
    EXPECT_EQ(tool.Wait(), 0) << tool.Err();
    for (const std::string& part : c.out) EXPECT_TRUE(Contains(tool.Out(), part)) << tool.Out();
    EXPECT_EQ(tool.Err(), c.err);
  }
  EXPECT_TRUE(modem.Lines().empty());
}

// ---- what a person sees ----

TEST(BeeplineSend, TheStatusIsOneLinePerStageOrOneLineInPlaceOnATerminal) {
  Folder folder;
  ModemStandIn modem(Hayes({}));
  folder.WriteIni(modem.Device());
  // Into a pipe, from the working folder: one line per stage, bell.log there.
  {
    Tool tool({"--ini", folder.Ini().string(), kNumber, "ｱｲｳ"}, "", folder.Path());
    ASSERT_EQ(tool.Wait(), 0) << tool.Err();
    EXPECT_EQ(tool.Err(),
              "beepline-send: COM1 (" + modem.Device() +
                  ") open, the modem reset\n"
                  "beepline-send: the modem answers: its answers are listened to\n"
                  "beepline-send: initialising\n"
                  "beepline-send: dialling 0312345678\n"
                  "beepline-send: sending the codes *111213##\n"
                  "beepline-send: sent to 0312345678 (NTT DoCoMo), logged in bell.log\n");
    EXPECT_TRUE(test::ReadFile(folder.Log()).ends_with(")\r\n"));
  }
  // On a terminal: the status is rewritten in place, and the last line stays.
  {
    test::Pty terminal;
    Tool tool(SendArgs(folder, {kNumber, "ｱｲｳ"}), "", {}, terminal.Slave());
    ASSERT_EQ(tool.Wait(), 0);
    const std::string shown = terminal.Drain();
    EXPECT_TRUE(Contains(shown, "\r\x1b[Kdialling 0312345678  (code in ")) << shown;
    EXPECT_TRUE(Contains(shown, "\r\x1b[Kbeepline-send: sent to 0312345678")) << shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
  }
  // --quiet: nothing at all.
  {
    Tool tool(SendArgs(folder, {"--quiet", kNumber, "ｱｲｳ"}));
    ASSERT_EQ(tool.Wait(), 0);
    EXPECT_EQ(tool.Err(), "");
    EXPECT_EQ(tool.Out(), "");
  }
}

}  // namespace
}  // namespace beepline
