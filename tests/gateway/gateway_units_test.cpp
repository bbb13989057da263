// The gateway's parts without a socket: address blocks and the allow list,
// listeners, HOLD times, service levels, the secrets, the log's escaping,
// the settings, the intake's pager ids and a session's transaction.
#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "gateway/access.h"
#include "gateway/intake.h"
#include "gateway/log.h"
#include "gateway/metrics.h"
#include "gateway/settings.h"
#include "gateway/snpp_session.h"
#include "queue/folder_store.h"
#include "shared/sjis.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace beepline::gateway {
namespace {

sockaddr_storage Peer(const std::string& address) {
  // Zeroed, so the port and the IPv6 scope stay 0; sockaddr_storage has room and alignment for
  // either family.
  sockaddr_storage peer{};
  if (address.find(':') == std::string::npos) {
    auto& in = reinterpret_cast<sockaddr_in&>(peer);
    in.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &in.sin_addr);
  } else {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(peer);
    in6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr);
  }
  return peer;
}

TEST(AllowListTest, LoopbackAlwaysAndOtherPeersOnlyInAnAllowedBlock) {
  GatewaySettings settings;
  for (const char* block : {"192.0.2.0/24", "2001:db8::/32", "198.51.100.7"}) {
    // The blocks cover the three forms: IPv4 with a prefix, IPv6 with a prefix, and a bare
    // address. Each must parse, since the result is used without a check. Loopback is left out of
    // the list on purpose: the cases below need it allowed without being listed.
    settings.allow.push_back(*ParseCidr(block));
  }
  struct Case {
    const char* peer;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1", true},        {"127.9.9.9", true},    {"::1", true},
      {"::ffff:127.0.0.1", true}, {"192.0.2.200", true},  {"::ffff:192.0.2.1", true},
      {"192.0.3.1", false},       {"198.51.100.7", true}, {"198.51.100.8", false},
      {"2001:db8:1::5", true},    {"2001:db9::1", false}, {"10.0.0.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Allowed(settings, Peer(c.peer)), c.allowed) << c.peer;
  }
  // The same network is allowed above, so this refusal comes from the empty list: no entries means
  // loopback only, not everyone.
  EXPECT_FALSE(Allowed(GatewaySettings{}, Peer("192.0.2.1")));
}

TEST(AllowListTest, ParsesBlocksAndRefusesWhatIsNone) {
  struct Case {
    const char* text;
    const char* parsed;  // nullptr: refused
    bool loopback;
  };
  const Case cases[] = {
      {"192.0.2.77/24", "192.0.2.0/24", false},
      {"10.1.2.3", "10.1.2.3/32", false},
      {"0.0.0.0/0", "0.0.0.0/0", false},
      {"127.0.0.0/8", "127.0.0.0/8", true},
      {"::1", "::1/128", true},
      {"2001:db8::1/33", "2001:db8::/33", false},
      {"10.0.0.0/33", nullptr, false},
      {"10.0.0.0/", nullptr, false},
      {"10.0.0.0/-1", nullptr, false},
      {"example.org", nullptr, false},
      {"", nullptr, false},
      {"::/129", nullptr, false},
  };
  for (const Case& c : cases) {
    const std::optional<Cidr> cidr = ParseCidr(c.text);
    // A mismatch ends the test here, so the lines below never read a missing value; a refusal that
    // was expected goes on to the next case.
    ASSERT_EQ(cidr.has_value(), c.parsed != nullptr) << c.text;
    if (!cidr) continue;
    EXPECT_EQ(cidr->ToString(), c.parsed);
    EXPECT_EQ(cidr->IsLoopback(), c.loopback) << c.text;
  }
}

TEST(ListenerTest, AddressAndPort) {
  struct Case {
    const char* text;
    const char* address;  // nullptr: refused
    int port;
  };
  const Case cases[] = {
      {"0", "127.0.0.1", 0},       {"4444", "127.0.0.1", 4444}, {"0.0.0.0:444", "0.0.0.0", 444},
      {"[::1]:8080", "::1", 8080}, {"::1:80", nullptr, 0},      {"host:", nullptr, 0},
      {":80", nullptr, 0},         {"65536", nullptr, 0},       {"localhost:snpp", nullptr, 0},
  };
  for (const Case& c : cases) {
    const std::optional<Listener> listener = ParseListener(c.text);
    ASSERT_EQ(listener.has_value(), c.address != nullptr) << c.text;
    if (!listener) continue;
    EXPECT_EQ(listener->address, c.address);
    EXPECT_EQ(listener->port, c.port);
  }
  EXPECT_TRUE(IsLoopbackAddress("127.0.0.1"));
  EXPECT_TRUE(IsLoopbackAddress("localhost"));
  EXPECT_TRUE(IsLoopbackAddress("::1"));
  // The wildcard addresses take connections on every interface, so they must not count as
  // loopback.
  EXPECT_FALSE(IsLoopbackAddress("0.0.0.0"));
  EXPECT_FALSE(IsLoopbackAddress("::"));
}

TEST(HoldTest, TimesWithAndWithoutAnOffset) {
  // Local time is Tokyo's (no daylight saving time: fixed +09:00).
  const char* savedTz = std::getenv("TZ");
  // Copied, because setenv may invalidate the text getenv returned. After that, savedTz only tells
  // whether TZ was set at all.
  const std::string saved = savedTz ? savedTz : "";
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  constexpr queue::TimeMs k20300105 = 1893801600'000;  // 2030-01-05 00:00:00 UTC
  struct Case {
    const char* text;
    std::optional<queue::TimeMs> when;
  };
  // The digits are YYMMDDHHMM with optional seconds, then an optional offset that is subtracted:
  // 09:30 at +0930 is 00:00 UTC, and 19:00 on the 4th at -05 is 24:00, the start of the 5th.
  // Refused are month 13, 30 February, hour 24, second 60, an odd count of digits, an offset
  // without its sign or out of range, and text left over.
  const Case cases[] = {
      {"300105000000 +0000", k20300105},
      {"300105000000 -0000", k20300105},
      {"300105090000", k20300105},  // local time
      {"3001050900", k20300105},
      {"300105093000 +0930", k20300105},
      {"300104190000 -05", k20300105},
      {"300105090000 +09:00", k20300105},
      {"300105000001 +0000", k20300105 + 1000},
      {"301305000000", std::nullopt},
      {"300230000000", std::nullopt},
      {"300105240000", std::nullopt},
      {"300105000060", std::nullopt},
      {"30010500000", std::nullopt},
      {"300105000000 0900", std::nullopt},
      {"300105000000 +2500", std::nullopt},
      {"300105000000 +0900 x", std::nullopt},
      {"", std::nullopt},
  };
  // EXPECT and not ASSERT: leaving early would keep Tokyo's time zone for the tests that follow.
  for (const Case& c : cases) EXPECT_EQ(ParseHoldTime(c.text), c.when) << c.text;
  // A TZ that was not set is removed again rather than set empty, which would mean UTC and not the
  // system's own zone.
  if (savedTz) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(ServiceLevelTest, MinutesOfEachLevel) {
  // The index is the level: level 3 gives 15 minutes and level 7 gives 1440, a day. Levels 8 to 11
  // all give an hour, so the values don't keep rising.
  const int minutes[] = {5, 5, 5, 15, 60, 240, 720, 1440, 60, 60, 60, 60};
  for (int level = 0; level <= 11; ++level) {
    EXPECT_EQ(ServiceLevelMinutes(level), minutes[level]) << level;
  }
}

TEST(LogTest, PeerTextIsEscaped) {
  struct Case {
    std::string text, logged;
  };
  // Control bytes become \x and two hex digits, so a peer's line end can't start a log line of its
  // own. A backslash is doubled, which keeps a typed "\x0d" apart from an escaped one. Whole UTF-8
  // characters stay; \xe6\x97 is only the start of one and is escaped byte by byte. The last text
  // gives its length because it holds a NUL.
  const Case cases[] = {
      {"MESS %n%s", "MESS %n%s"},
      {"a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
      {"back\\slash", "back\\\\slash"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"日本", "日本"},
      {"\xff\xe6\x97", "\\xff\\xe6\\x97"},
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeForLog(c.text), c.logged);
}

class SecretsTest : public testing::Test {
 protected:
  // The mode is set after writing, so it is exactly the one given, whatever the umask.
  std::string Write(const std::string& name, const std::string& text, mode_t mode) {
    const std::filesystem::path path = m_folder / name;
    test::WriteFile(path, text);
    ::chmod(path.c_str(), mode);
    return path.string();
  }
  static std::string Hash(const char* password, const char* setting) {
    // crypt_r needs this zeroed before its first use and returns a pointer into it; the return
    // copies the hash into a string before data is gone.
    crypt_data data{};
    return crypt_r(password, setting, &data);
  }
  test::TempFolder m_folder{"secrets"};
};

TEST_F(SecretsTest, TokensAndUsersAreChecked) {
  // The file mixes what the reader must cope with: a comment, an empty line, a line ended by \r\n
  // and an entry whose hash is no hash. Were the \r kept as part of alice's hash, her right
  // password would fail.
  const std::string users =
      Write("users",
            "# comment\n\nalice:" + Hash("alice pw", "$6$abcdefgh$") +
                "\r\nbob:" + Hash("bob", "$y$j9T$abcdefghijklmnop$") + "\nlocked:!\n",
            0600);
  // The blanks around the token are no part of it, and the line after it is ignored. A file that
  // even its owner can't write is accepted.
  const std::string token = Write("token", "  0123456789abcdef-token \n# not read\n", 0400);
  Secrets secrets;
  std::string problem;
  ASSERT_TRUE(secrets.Load(token, users, problem)) << problem;
  EXPECT_TRUE(secrets.HasToken());
  EXPECT_TRUE(secrets.HasUsers());
  struct Case {
    const char* user;
    const char* password;
    bool ok;
  };
  // User names are case-sensitive, and one user's password does not serve another name. "!" is no
  // result of hashing, so nothing opens locked, not even "!" itself.
  const Case cases[] = {
      {"alice", "alice pw", true}, {"alice", "alice", false}, {"alice", "", false},
      {"bob", "bob", true},        {"Bob", "bob", false},     {"carol", "alice pw", false},
      {"locked", "", false},       {"locked", "!", false},
  };
  for (const Case& c : cases) EXPECT_EQ(secrets.CheckUser(c.user, c.password), c.ok) << c.user;
  EXPECT_TRUE(secrets.CheckBearer("0123456789abcdef-token"));
  EXPECT_FALSE(secrets.CheckBearer("0123456789abcdef-toke"));
  EXPECT_FALSE(secrets.CheckBearer(""));
  // With no token loaded, an empty bearer text must not count as a match.
  EXPECT_FALSE(Secrets().CheckBearer(""));
}

TEST_F(SecretsTest, FilesOthersCanReadOrThatHoldNoSecretAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    mode_t mode;
    bool token;
    const char* says;
  };
  // The first token has exactly 16 characters, so its length is fine and only the mode can refuse
  // it. One permission bit for the group or for others is enough, for writing as well as reading.
  const Case cases[] = {
      {"group-readable", "0123456789abcdef", 0640, true, "others than its owner"},
      {"world-readable", "alice:x", 0604, false, "others than its owner"},
      {"group-writable", "alice:x", 0620, false, "others than its owner"},
      {"short token", "short", 0600, true, "at least 16"},
      {"no user", "# none\n", 0600, false, "holds no user"},
      {"no hash", "alice\n", 0600, false, "line 1 is not USER:HASH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.text, c.mode);
    Secrets secrets;
    std::string problem;
    // token tells which of the two files the path is handed in as; the other is left empty.
    EXPECT_FALSE(c.token ? secrets.Load(path, "", problem) : secrets.Load("", path, problem));
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
  std::string problem;
  // A missing file and a folder are refused too.
  EXPECT_FALSE(SecretFileSafe((m_folder / "missing").string(), problem));
  EXPECT_FALSE(SecretFileSafe(m_folder.Path().string(), problem));
}

TEST(SettingsTest, GatewayKeysAndTheirProblems) {
  // Good and bad lines are mixed on purpose: a bad one is reported and dropped, and the good ones
  // around it still take effect.
  const profile::IniDocument doc = profile::IniDocument::Parse(
      "[Gateway]\nSnpp=0.0.0.0:4444\nAllow=192.0.2.0/24, 2001:db8::/32 nonsense\n"
      "Alias1=ops:Suzuki\nAlias2=bad id:X\nNumericCode1=db:911\nNumericCode2=db2:9x\n"
      "RawNumbers=1\nPageResolved=yes\nSnppIdleSeconds=2\nSnppBadCommands=0\n"
      "DuplicateWindowSeconds=60\nHttp=nowhere\n");
  std::vector<std::string> problems;
  const GatewaySettings settings = ReadGatewaySettings(doc, problems);
  ASSERT_TRUE(settings.snpp);
  EXPECT_EQ(settings.snpp->address, "0.0.0.0");
  EXPECT_EQ(settings.snpp->port, 4444);
  EXPECT_FALSE(settings.http);
  // Commas and blanks both separate the blocks, and "nonsense" is dropped without losing the two
  // before it.
  EXPECT_EQ(settings.allow.size(), 2u);
  EXPECT_EQ(settings.aliases, (std::map<std::string, std::string>{{"ops", "Suzuki"}}));
  EXPECT_EQ(settings.numericCodes, (std::map<std::string, std::string>{{"db", "911"}}));
  EXPECT_TRUE(settings.rawNumbers);
  EXPECT_FALSE(settings.pageResolved);
  EXPECT_EQ(settings.limits.snppIdleMs, 2000);
  // The 0 in the settings is refused and the limit stays at 10, whereas the idle time of 2 seconds
  // is taken and kept as 2000 ms.
  EXPECT_EQ(settings.limits.snppBadCommands, 10);
  EXPECT_EQ(settings.duplicateWindowMs, 60'000);
  const char* expected[] = {"Http=nowhere", "nonsense",     "Alias2",
                            "NumericCode2", "PageResolved", "SnppBadCommands"};
  // The count together with the search below shows that each bad line is reported once and that no
  // good line is.
  EXPECT_EQ(problems.size(), std::size(expected));
  for (const char* key : expected) {
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
      return p.find(key) != std::string::npos;
    })) << key;
  }
}

// A phone book of two entries, with the intake over no store: Prepare and
// KnowsPager never touch it.
class IntakeTest : public testing::Test {
 protected:
  IntakeTest() {
    const std::filesystem::path ini = m_folder / "BEEPLINE.INI";
    // The phone book has fixed columns: name and number are padded to 20 bytes each. The
    // conversion must come before writing, since half-width kana take one byte each in Shift-JIS
    // but three in UTF-8, which would shift the columns.
    test::WriteFile(ini, sjis::FromUtf8("[Ports]\nCOM1=/nonexistent/1\nCOM2=/nonexistent/2\n"
                                        "COM3=/nonexistent/3\nCOM4=/nonexistent/4\n"
                                        "[AddressList]\nAddressSeting=1\n"
                                        "Address0=Tanaka              0312345678          NTT1 \n"
                                        "Address1=ﾀﾅｶ                 0398765432          TELE1\n"
                                        "[Queue]\nAttempts=5\nRetryDelay=7\n"));
    std::string problem;
    // GoogleTest's ASSERT macros return from the function and can't be used in a constructor.
    EXPECT_TRUE(page::LoadSettings(ini.string(), m_loaded, problem)) << problem;
    m_gateway.aliases["ops"] = "Tanaka";
  }
  test::TempFolder m_folder{"intake"};
  GatewaySettings m_gateway;
  page::LoadedSettings m_loaded;
};

TEST_F(IntakeTest, PagerIdsAreEntriesAliasesOrAllowedRawNumbers) {
  struct Case {
    const char* id;
    bool rawNumbers;
    IntakeStatus status;
    const char* number;
  };
  // An id is tried whole and case-sensitively, so "tanaka" and "Tana" are unknown. Tanaka's own
  // number works without rawNumbers because it is in the book; 0311112222 is not and needs the
  // setting. Even then, an id with characters that don't belong in a number, or with a broken
  // byte, is refused.
  const Case cases[] = {
      {"Tanaka", false, IntakeStatus::kQueued, "0312345678"},
      {"ops", false, IntakeStatus::kQueued, "0312345678"},
      {"0312345678", false, IntakeStatus::kQueued, "0312345678"},
      {"０３１２３４５６７８", false, IntakeStatus::kQueued, "0312345678"},  // converted
      {"タナカ", false, IntakeStatus::kQueued, "0398765432"},                // converted
      {"tanaka", false, IntakeStatus::kUnknownPager, ""},
      {"Tana", false, IntakeStatus::kUnknownPager, ""},
      {"0311112222", false, IntakeStatus::kUnknownPager, ""},
      {"0311112222", true, IntakeStatus::kQueued, "0311112222"},
      {"03-1111;", true, IntakeStatus::kUnknownPager, ""},
      {"\xff", true, IntakeStatus::kUnknownPager, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    m_gateway.rawNumbers = c.rawNumbers;
    Intake intake(m_gateway, m_loaded, nullptr);
    // The lifetime is in milliseconds: 15 * 60'000 is 900'000, which the job must hold as 15
    // minutes.
    PageRequest request{c.id, "HELLO", false, 1'000, 15 * 60'000, "snpp 127.0.0.1", "k"};
    queue::Job job;
    std::string reason;
    EXPECT_EQ(intake.Prepare(request, job, reason), c.status) << reason;
    // KnowsPager must agree with Prepare, or a pager could be accepted when named and fail once
    // the page is made.
    EXPECT_EQ(intake.KnowsPager(c.id), c.status == IntakeStatus::kQueued);
    if (c.status != IntakeStatus::kQueued) continue;
    EXPECT_EQ(job.number, c.number);
    EXPECT_EQ(job.message, "HELLO");
    EXPECT_EQ(job.notBefore, 1'000);
    EXPECT_EQ(job.expireMinutes, 15);
    EXPECT_EQ(job.origin, "snpp 127.0.0.1");
    EXPECT_EQ(job.intakeKey, "k");
    EXPECT_FALSE(job.codeString.empty());
    // [Queue] gives the retries, as for beepline-send --queue.
    EXPECT_EQ(job.maxAttempts, 5);
    // RetryDelay is in minutes and the job keeps seconds: 7 becomes 420.
    EXPECT_EQ(job.retryDelaySeconds, 7 * 60);
  }
}

// Several threads hand pages in at once, as the webhook server's do: every
// job is stored once, each batch whole.
TEST_F(IntakeTest, PagesFromSeveralThreadsAreEachStoredOnce) {
  Intake intake(m_gateway, m_loaded, std::make_unique<queue::FolderJobStore>(m_folder / "queue"));
  constexpr int kThreads = 4, kEach = 10;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::vector<queue::Job> jobs(2);
        std::string reason;
        // The key is unique to thread and round ("0-0" to "3-9"), and the suffixes a and b keep
        // the two jobs of a batch apart, so none is taken for a duplicate.
        const std::string key = std::to_string(t) + "-" + std::to_string(i);
        bool ok = intake.Prepare({"Tanaka", "A", false, {}, {}, "test", key + "a"}, jobs[0],
                                 reason) == IntakeStatus::kQueued &&
                  intake.Prepare({"ops", "B", true, {}, {}, "test", key + "b"}, jobs[1], reason) ==
                      IntakeStatus::kQueued;
        std::vector<bool> duplicate;
        ok = ok && intake.Submit(jobs, duplicate, reason) == IntakeStatus::kQueued;
        if (!ok) ++failures;
        (void)intake.QueueGauges();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(intake.StoreReady());
  // 4 threads, 10 rounds and 2 jobs a batch make 80.
  EXPECT_EQ(intake.QueueGauges().waiting, 2 * kThreads * kEach);
  // A key given again is a duplicate, and nothing more is stored.
  std::vector<queue::Job> again(1);
  std::string reason;
  // "0-0a" is the key of the first job that thread 0 stored.
  ASSERT_EQ(intake.Prepare({"Tanaka", "A", false, {}, {}, "test", "0-0a"}, again[0], reason),
            IntakeStatus::kQueued);
  std::vector<bool> duplicate;
  EXPECT_EQ(intake.Submit(again, duplicate, reason), IntakeStatus::kDuplicate);
  EXPECT_EQ(intake.QueueGauges().waiting, 2 * kThreads * kEach);
}

TEST_F(IntakeTest, StrictTextIsRefusedWithItsPlaceAndLenientTextIsFitted) {
  Intake intake(m_gateway, m_loaded, nullptr);
  queue::Job job;
  std::string reason;
  PageRequest request;
  request.pager = "Tanaka";
  request.text = "AB\xff";
  EXPECT_EQ(intake.Prepare(request, job, reason), IntakeStatus::kRefused);
  EXPECT_NE(reason.find("byte 3"), std::string::npos) << reason;
  request.text = "A☃B";
  // Bad bytes are placed by byte, but characters the pager can't show by character: the snowman
  // starts at character 2 and takes three bytes in UTF-8.
  EXPECT_EQ(intake.Prepare(request, job, reason), IntakeStatus::kRefused);
  EXPECT_NE(reason.find("character 2"), std::string::npos) << reason;
  request.text = std::string(400, 'A');
  EXPECT_EQ(intake.Prepare(request, job, reason), IntakeStatus::kRefused);
  EXPECT_NE(reason.find("too long"), std::string::npos) << reason;

  request.lenient = true;
  request.text = "A☃B";
  ASSERT_EQ(intake.Prepare(request, job, reason), IntakeStatus::kQueued) << reason;
  // The character that can't be shown becomes one blank, so its neighbours don't run together.
  EXPECT_EQ(job.message, "A B");
  // The mark is one the pager can show.
  for (const char* pager : {"Tanaka", "ﾀﾅｶ"}) {
    request.pager = pager;
    request.text = std::string(400, 'A');
    ASSERT_EQ(intake.Prepare(request, job, reason), IntakeStatus::kQueued) << reason;
    // The text was nothing but A, so whatever follows the last A is the mark that shows the cut.
    const std::string mark = job.message.substr(job.message.find_last_of('A') + 1);
    EXPECT_TRUE(mark == ".." || mark == "-") << job.message;
    EXPECT_LT(job.message.size(), 400u);
    // The longest start that fits: one more character does not.
    request.lenient = false;
    // If the fitted message is n times A and the mark, this is n + 1 times A and the same mark. It
    // must be tried strictly, since lenient handling would just cut it again.
    request.text = job.message.substr(0, job.message.size() - mark.size()) + "A" + mark;
    EXPECT_EQ(intake.Prepare(request, job, reason), IntakeStatus::kRefused);
    request.lenient = true;
  }
}

// A session driven without a socket: the store's part is played here.
TEST_F(IntakeTest, ASessionsTransactionEndsWithSendOrReset) {
  // There is no store: the session hands its jobs out through TakeJobs and learns the outcome
  // through Stored.
  Intake intake(m_gateway, m_loaded, nullptr);
  Metrics metrics;
  Secrets secrets;
  SnppSession session(m_gateway, secrets, intake, metrics, SnppPeer{"127.0.0.1", true});
  session.Start();
  session.Receive("PAGE ops\r\nCALL 03\r\nSUBJ AB\r\nMESS CD\r\nRESE\r\nSEND\r\n");
  // RESE dropped the pager and the text, so SEND had nothing to send and no job waits.
  EXPECT_FALSE(session.StorePending());
  // ops is Tanaka's alias: the pager is paged once.
  session.Receive("PAGE Tanaka\r\nPAGE ops\r\nSUBJ AB\r\nCALL 03\r\nMESS CD\r\nSEND\r\nQUIT\r\n");
  ASSERT_TRUE(session.StorePending()) << session.Output();
  std::vector<queue::Job> jobs = session.TakeJobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The parts are joined in a fixed order, call number, subject and text, though SUBJ was sent
  // before CALL here.
  EXPECT_EQ(jobs[0].message, "03 AB CD");
  // QUIT waits for the SEND's answer.
  EXPECT_FALSE(session.Closing());
  jobs[0].id = "20300105-000000-abcdef";
  session.Stored(IntakeStatus::kQueued, jobs, "");
  // Stored gives the outcome of the SEND; Continue then takes up the lines held back behind it,
  // here the QUIT.
  session.Continue();
  EXPECT_TRUE(session.Closing());
  const std::string out = session.Output();
  EXPECT_NE(out.find("503 SEND needs a PAGE first\r\n"), std::string::npos) << out;
  // The two replies are searched as one text, which proves that 221 comes straight after the
  // answer to SEND.
  EXPECT_NE(out.find("250 queued 20300105-000000-abcdef\r\n221 "), std::string::npos) << out;
  // The gauges are handed in by hand, so the 2 waiting jobs come from here, while the queued total
  // of 1 was counted from the job stored above.
  const std::string metricsText = metrics.Render(Intake::Gauges{2, 1.5, true});
  EXPECT_NE(metricsText.find("beepline_gateway_queued_total 1\n"), std::string::npos);
  EXPECT_NE(metricsText.find("beepline_gateway_jobs_waiting 2\n"), std::string::npos);
  EXPECT_NE(metricsText.find("beepline_gateway_runner_holds_queue 1\n"), std::string::npos);
}

TEST_F(IntakeTest, DataIsDotStuffedAndEndsAtALoneDot) {
  Intake intake(m_gateway, m_loaded, nullptr);
  Metrics metrics;
  Secrets secrets;
  struct Case {
    std::string lines;
    std::optional<std::string> message;
  };
  // A leading dot is removed from a line that isn't a lone dot, and lines are joined by a blank:
  // ".." gives "." and "..." gives "..". A dot followed by a blank does not end the text; it
  // leaves one blank, so "A" gets two after it. A bare \n ends a line as well.
  const Case cases[] = {
      {"A\r\n..\r\nB\r\n.\r\n", "A . B"},
      {"..A\r\n...\r\n.\r\n", ".A .."},
      {"A\n.\n", "A"},
      {"A\r\n. \r\n.\r\n", "A  "},
      {".\r\n", std::nullopt},  // empty: refused
      {"A\r\n", std::nullopt},  // not ended yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Each case has a session of its own, so a DATA left open by one can't swallow the next.
    SnppSession session(m_gateway, secrets, intake, metrics, SnppPeer{"127.0.0.1", true});
    session.Receive("DATA\r\n" + c.lines);
    // No message stands for both a refused and an unfinished text; the session's output tells them
    // apart when a case fails.
    EXPECT_EQ(session.Message(), c.message) << session.Output();
  }
}

}  // namespace
}  // namespace beepline::gateway
