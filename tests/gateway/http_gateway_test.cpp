// The webhook listener against the peers users run: curl for every answer
// of the HTTP side, a real Prometheus Alertmanager (and amtool) for whole
// notification flows, raw sockets for what no client does on purpose (a
// header dripped byte by byte). Each test checks the jobs in the store, not
// only the answers.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gateway/http_server.h"
#include "gateway/intake.h"
#include "gateway/metrics.h"
#include "queue/folder_store.h"
#include "send/page/page.h"
#include "support/net_address.h"
#include "support/temp_folder.h"
#include "support/test_text.h"

namespace beepline::gateway {
namespace {

namespace fs = std::filesystem;
using test::Contains;
using namespace std::chrono_literals;

// The token the tests give the gateway and write to the file Alertmanager reads, so both sides
// agree. The wrong token among the refusals below differs from it in its last letter only.
constexpr const char* kToken = "s3cret-token";
constexpr auto kPatience = 60s;  // how long a test waits for what must come

// A file that cannot be opened reads as an empty string, so a loop may poll a log before the
// program that writes it has created it.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Replaces what the file held. The stream is a temporary that closes at the end of its statement,
// so the text is on file before the permissions are set and before any program started next reads
// it.
void WriteFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0600)) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// Waits until done() holds; false after kPatience.
bool WaitFor(const std::function<bool()>& done) {
  // The steady clock does not jump when the system time is set, so the wait keeps its length.
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    // The deadline is looked at only after done() has failed, so the condition is tried at least
    // once, and once more after the last sleep.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A program started by the test, its output in a file; ended by the test
// (SIGTERM) when the object goes.
class Process {
 public:
  // args[0] must be a path, because execv does not search PATH. The constructor does not wait for
  // the program: a failed start shows only as exit status 127 from Wait().
  Process(const std::vector<std::string>& args, const fs::path& log,
          const std::vector<std::string>& env = {}) {
    m_pid = ::fork();
    if (m_pid == 0) {
      // The child itself empties the log and points both outputs at it, so for a moment after the
      // constructor returns the file may be missing or hold old text.
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      // putenv keeps the pointer and makes no copy. That works here because the strings live in
      // the child's memory until execv takes over the environment.
      for (const std::string& assignment : env) ::putenv(const_cast<char*>(assignment.c_str()));
      std::vector<char*> argv;
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      // execv finds the end of the arguments by this null pointer. It returns only on failure, and
      // then _exit leaves without running the exit handlers and flushing the buffers the child
      // inherited from the test.
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  // The check matters: m_pid is -1 after a failed fork or after Wait(), and kill(-1, ...) would
  // signal every process the user may signal.
  ~Process() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      Wait();
    }
  }
  // Its exit status (-1 when it ended by a signal).
  int Wait() {
    // Stays 0 when there is no child left to wait for, so only the first call gives the program's
    // own exit status.
    int status = 0;
    if (m_pid > 0) ::waitpid(m_pid, &status, 0);
    // Forgets the child once it is collected, so the destructor neither signals nor waits for a
    // process number the system may have given to another process.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // It is -1 once Wait() has run, so a test that signals the program must do so before waiting.
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
};

// A program run to its end: its exit status and standard output.
struct Ran {
  int status = -1;
  std::string out;
};
// Blocks until the program closes its output and ends. A status of -1 means that the pipe could
// not be made or that a signal ended the program; 127 means that it could not be started.
Ran RunToEnd(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    // Error output is dropped, so `out` holds nothing but what the program wrote to standard
    // output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  // The parent has just closed its own writing end. While it stayed open, read() below would never
  // report the end of the output.
  Ran ran;
  char buffer[4096];
  // The output is drained before waitpid: a program that writes more than the pipe holds would
  // block, and the two would wait for each other for ever.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) ran.out.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// curl's answer: the status and the body.
struct Answer {
  int status = 0;
  std::string body;
};
// Runs curl with the given arguments after the common ones. The status is 0 when no HTTP answer
// came, which a test can tell from every real status.
Answer Curl(std::vector<std::string> args) {
  // The -w format makes curl write a line break and the status after the body; --max-time ends a
  // request that hangs after 30 seconds.
  args.insert(args.begin(), {CURL_EXE, "-s", "--max-time", "30", "-w", "\n%{http_code}"});
  const Ran ran = RunToEnd(args);
  Answer answer;
  // The last line break is the one -w added, so a body may have its own: "a\nb\n404" gives the
  // body "a\nb" and the status 404.
  const std::size_t newline = ran.out.rfind('\n');
  // Without any line break curl did not get as far as writing its status, and the answer keeps
  // status 0.
  if (newline == std::string::npos) return answer;
  answer.body = ran.out.substr(0, newline);
  // curl writes 000 when it got no HTTP response, and that becomes 0. The HTTPS test counts on
  // this for clear text sent to the TLS port.
  answer.status = std::atoi(ran.out.c_str() + newline + 1);
  return answer;
}

// An Alertmanager body (version "4") of one group with alerts alerts
// "NAME instance-I" (or given ones).
std::string Notification(int alerts, const std::string& name = "X",
                         const std::string& status = "firing") {
  // The name and status go in without escaping, so they must not hold quotes or backslashes.
  // Nothing here depends on the time, so equal arguments give equal bytes, which the duplicate
  // tests need.
  std::string body = "{\"version\":\"4\",\"groupKey\":\"{}:{alertname=\\\"" + name +
                     "\\\"}\",\"status\":\"" + status +
                     "\",\"receiver\":\"pager\",\"truncatedAlerts\":0,\"alerts\":[";
  for (int i = 0; i < alerts; ++i) {
    if (i > 0) body += ",";
    // The first alert has the instance "Y" and the later ones "host1", "host2" and so on, each
    // with its own fingerprint. Pages of one alert named DISK therefore read "DISK Y".
    body += "{\"status\":\"" + status + "\",\"labels\":{\"alertname\":\"" + name +
            "\",\"instance\":\"" + (i == 0 ? std::string("Y") : "host" + std::to_string(i)) +
            "\"},\"startsAt\":\"2027-01-04T01:00:00Z\",\"fingerprint\":\"f" + std::to_string(i) +
            "\"}";
  }
  return body + "]}";
}

// The settings file of every run here: the ports lead nowhere, and the
// phone book has the pagers OPS (NTT DoCoMo) and TELE (Tele Message).
constexpr const char* kIni =
    "[Ports]\nCOM1=/nonexistent/com1\nCOM2=/nonexistent/com2\nCOM3=/nonexistent/com3\n"
    "COM4=/nonexistent/com4\n[AddressList]\nAddressSeting=1\n"
    "Address0=OPS                 0312345678          NTT1 \n"
    "Address1=TELE                0398765432          TELE1\n";

// A gateway in this process with its own queue folder, an HTTP listener on
// a free port, the token kToken and a virtual clock.
class GatewayTest : public testing::Test {
 protected:
  // Prepares the settings but starts nothing, so a test can still change m_settings and m_secrets
  // before it calls Start().
  void SetUp() override {
    WriteFile(m_folder.Path() / "BEEPLINE.INI", kIni);
    std::string problem;
    ASSERT_TRUE(page::LoadSettings((m_folder.Path() / "BEEPLINE.INI").string(), m_loaded, problem))
        << problem;
    // Port 0 lets the system choose a free port, so tests can run side by side. The real number
    // comes from Port() after Listen().
    m_settings.http = Listener{"127.0.0.1", 0};
    // 65,536 bytes. The test of 500 alerts posts about 61,000 and must stay below it, while the
    // refusal test sends one byte more than the cap.
    m_settings.limits.httpBodyMax = 64 * 1024;
    m_secrets.SetToken(kToken);
  }

  // Everything the gateway needs is in place before its thread runs: the intake it works on, the
  // clock, and the listening socket. A test can connect as soon as this returns, because the port
  // is already open.
  void Start() {
    m_intake = std::make_unique<Intake>(m_settings, m_loaded,
                                        std::make_unique<queue::FolderJobStore>(m_root));
    m_gateway = std::make_unique<HttpGateway>(m_settings, m_secrets, *m_intake, m_metrics);
    // The clock reads m_now at each call, so a test moves the gateway's time by adding to m_now
    // and does not have to sleep through hours.
    m_gateway->SetClock([this] { return m_now.load(); });
    std::string reason;
    ASSERT_TRUE(m_gateway->Listen(&reason)) << reason;
    ASSERT_GT(m_gateway->Port(), 0);
    // Run() needs a thread of its own, since the test goes on posting meanwhile; Stop() in
    // TearDown() is what ends it.
    m_thread = std::thread([this] { m_gateway->Run(); });
  }

  // Stop() comes first, as join() waits for Run() to return. Both checks allow for a test that
  // never called Start(), and for one that already called TearDown() itself and let the gateway
  // go.
  void TearDown() override {
    if (m_gateway) m_gateway->Stop();
    if (m_thread.joinable()) m_thread.join();
  }

  // Usable only after Start(), when there is a gateway and its port is known.
  std::string Url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(m_gateway->Port()) + path;
  }

  // curl's post of body to path with the token.
  Answer Post(const std::string& path, const std::string& body) {
    // The body goes through a file because --data-binary with "@" sends its bytes unchanged, line
    // breaks included. Each call overwrites the file of the one before.
    const fs::path file = m_folder.Path() / "body.json";
    WriteFile(file, body);
    return Curl({"-H", std::string("Authorization: Bearer ") + kToken, "-H",
                 "Content-Type: application/json", "--data-binary", "@" + file.string(),
                 Url(path)});
  }

  // Opens the queue folder afresh on every call, so the tests see what was really stored and not
  // what the gateway remembers.
  std::vector<queue::Job> Jobs() {
    return queue::FolderJobStore(m_root).List(queue::JobSet::kAll).jobs;
  }
  // The gauges are default values here; only the counters in this text say something about the
  // run.
  std::string MetricsText() { return m_metrics.Render(Intake::Gauges{}); }

  // Must stay above m_root, whose initial value is made from its path.
  test::TempFolder m_folder{"http-gateway"};
  fs::path m_root = m_folder.Path() / "queue";
  page::LoadedSettings m_loaded;
  GatewaySettings m_settings;
  Secrets m_secrets;
  Metrics m_metrics;
  // In milliseconds, so 60'000 is one minute. Atomic because the test's thread changes it while
  // the gateway's thread reads it.
  std::atomic<TimeMs> m_now{1'800'000'000'000};
  // Declared before m_gateway, which is built on it: members are destroyed in reverse order, so
  // the gateway goes first.
  std::unique_ptr<Intake> m_intake;
  std::unique_ptr<HttpGateway> m_gateway;
  std::thread m_thread;
};

// All rows run in order against one gateway, and the counts at the end are sums over them. A row
// added, removed or moved can change those counts or turn "queued" into "duplicate".
TEST_F(GatewayTest, CurlHearsEveryRefusalAndOnlyTheGoodPostIsQueued) {
  // A user of the users file, for basic credentials beside the token.
  const Ran hash = RunToEnd({OPENSSL_EXE, "passwd", "-6", "open-sesame"});
  ASSERT_EQ(hash.status, 0);
  // openssl ends the hash with a line break, which is not part of it and is cut off.
  m_secrets.SetUser("grafana", hash.out.substr(0, hash.out.find('\n')));
  Start();
  const fs::path good = m_folder.Path() / "good.json";
  WriteFile(good, Notification(1, "DISK"));
  const fs::path resolved = m_folder.Path() / "resolved.json";
  WriteFile(resolved, Notification(1, "DISK", "resolved"));
  const fs::path big = m_folder.Path() / "big.json";
  // One byte over the cap, 65,537 blanks. The size alone must bring the refusal, before anyone
  // asks whether the body is JSON.
  WriteFile(big, std::string(m_settings.limits.httpBodyMax + 1, ' '));
  const std::string bearer = std::string("Authorization: Bearer ") + kToken;
  const std::string json = "Content-Type: application/json";
  const std::string body = "@" + good.string();
  // What curl is given, the status expected, and a piece of text the answer's body must contain.
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  } rows[] = {
      {"no token",
       {"-H", json, "--data-binary", body, Url("/alertmanager/OPS")},
       401,
       "authentication required"},
      {"a wrong token",
       {"-H", "Authorization: Bearer s3cret-tokem", "-H", json, "--data-binary", body,
        Url("/alertmanager/OPS")},
       401,
       "authentication required"},
      {"a scheme without credentials",
       {"-H", "Authorization: Bearer", "-H", json, "--data-binary", body, Url("/alertmanager/OPS")},
       401,
       "authentication required"},
      {"basic credentials with a wrong password",
       {"-u", "grafana:wrong", "-H", json, "--data-binary", body, Url("/alertmanager/OPS")},
       401,
       "authentication required"},
      {"basic credentials of another user",
       {"-u", "nobody:open-sesame", "-H", json, "--data-binary", body, Url("/alertmanager/OPS")},
       401,
       "authentication required"},
      {"an unknown pager",
       {"-H", bearer, "-H", json, "--data-binary", body, Url("/alertmanager/NOBODY")},
       404,
       "unknown pager \"NOBODY\""},
      {"an unknown path", {"-H", bearer, Url("/prometheus/OPS")}, 404, "no such resource"},
      {"a GET of a webhook", {"-H", bearer, Url("/alertmanager/OPS")}, 405, "use POST"},
      {"a POST of the metrics", {"-H", bearer, "-d", "x", Url("/metrics")}, 405, "use GET"},
      {"a chunked body",
       {"-H", bearer, "-H", json, "-H", "Transfer-Encoding: chunked", "--data-binary", body,
        Url("/alertmanager/OPS")},
       411,
       "not chunked"},
      {"a body over the cap",
       {"-H", bearer, "-H", json, "--data-binary", "@" + big.string(), Url("/alertmanager/OPS")},
       413,
       "larger than"},
      {"a body that is no JSON by its type",
       {"-H", bearer, "-H", "Content-Type: text/plain", "--data-binary", body,
        Url("/alertmanager/OPS")},
       415,
       "application/json"},
      {"a body that is no JSON",
       {"-H", bearer, "-H", json, "--data-binary", "{\"version\":", Url("/alertmanager/OPS")},
       400,
       "not JSON"},
      {"Alertmanager's body on Grafana's route",
       {"-H", bearer, "-H", json, "--data-binary", body, Url("/grafana/OPS")},
       400,
       "\"version\" is \"4\", not \"1\""},
      {"the metrics without the token", {Url("/metrics")}, 401, "authentication required"},
      {"the metrics", {"-H", bearer, Url("/metrics")}, 200, "beepline_gateway_received_total"},
      {"the health, which needs no token", {Url("/healthz")}, 200, "ok"},
      {"the good post",
       {"-H", bearer, "-H", json, "--data-binary", body, Url("/alertmanager/OPS")},
       200,
       "\"status\":\"queued\""},
      {"a resolved notification, which is not paged by default",
       {"-H", bearer, "-H", json, "--data-binary", "@" + resolved.string(),
        Url("/alertmanager/OPS")},
       200,
       "resolved, not paged"},
      {"the good post with basic credentials",
       {"-u", "grafana:open-sesame", "-H", json, "--data-binary", body, Url("/alertmanager/OPS")},
       200,
       "\"status\":\"duplicate\""},
      {"the good post, with JSON's charset",
       {"-H", bearer, "-H", "Content-Type: application/json; charset=utf-8", "--data-binary", body,
        Url("/alertmanager/OPS")},
       200,
       "\"status\":\"duplicate\""},
  };
  // The three good posts carry the same body, so the first is queued and the two after it are
  // duplicates, whichever credentials or charset they came with.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Answer answer = Curl(row.args);
    EXPECT_EQ(answer.status, row.status) << answer.body;
    EXPECT_TRUE(Contains(answer.body, row.says)) << answer.body;
  }
  const std::vector<queue::Job> jobs = Jobs();
  // Of all the rows only the first good post may leave a job: the refused, the resolved and the
  // duplicate ones leave none.
  ASSERT_EQ(jobs.size(), 1u);
  // The number that the phone book in kIni gives for OPS, the pager named in the path.
  EXPECT_EQ(jobs[0].number, "0312345678");
  EXPECT_EQ(jobs[0].message, "DISK Y");
  EXPECT_EQ(jobs[0].origin, "alertmanager 127.0.0.1");
  EXPECT_TRUE(jobs[0].intakeKey.starts_with("alertmanager:")) << jobs[0].intakeKey;
  const std::string metrics = MetricsText();
  // The six rows that expect 401: no token, a wrong token, a scheme without credentials, a wrong
  // password, another user, and the metrics without the token.
  EXPECT_TRUE(Contains(metrics, "beepline_gateway_auth_failures_total 6")) << metrics;
  EXPECT_TRUE(Contains(metrics, "reason=\"chunked\"} 1")) << metrics;
  // The good post repeated with basic credentials and with the charset.
  EXPECT_TRUE(Contains(metrics, "beepline_gateway_duplicate_total 2")) << metrics;
  // The resolved notification was not paged either, but it does not count as suppressed; that
  // counter is for posts over the hourly limit.
  EXPECT_TRUE(Contains(metrics, "beepline_gateway_suppressed_total 0")) << metrics;
}

TEST_F(GatewayTest, TheSamePostTwiceIsOneJobAndAfterTheWindowARepeatIsAReminder) {
  // Two minutes. The posts come at 0, 60,000 and 180,000 ms: the second falls inside the window of
  // 120,000 ms, the third outside it.
  m_settings.duplicateWindowMs = 2 * 60'000;
  Start();
  const std::string body = Notification(2, "DISK");
  EXPECT_EQ(Post("/alertmanager/OPS", body).status, 200);
  m_now += 60'000;
  EXPECT_TRUE(Contains(Post("/alertmanager/OPS", body).body, "duplicate"));
  EXPECT_EQ(Jobs().size(), 1u);
  m_now += 2 * 60'000;  // past the window of the first post
  EXPECT_TRUE(Contains(Post("/alertmanager/OPS", body).body, "queued"));
  const std::vector<queue::Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  // The bodies are the same, so the key must depend on more than the body; with an equal key the
  // reminder would look like the first page again.
  EXPECT_NE(jobs[0].intakeKey, jobs[1].intakeKey);
  EXPECT_EQ(jobs[1].message, jobs[0].message);
}

TEST_F(GatewayTest, FiveHundredAlertsInOneGroupAreOnePage) {
  Start();
  // The alerts share one notification, so they make one page that names the first alert and counts
  // the other 499.
  const Answer answer = Post("/alertmanager/OPS", Notification(500));
  EXPECT_EQ(answer.status, 200) << answer.body;
  const std::vector<queue::Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // "X Y +499": the pager shows no "+", which the fitting makes a blank.
  EXPECT_EQ(jobs[0].message, "X Y 499");
}

// With a limit of 2, five posts give two jobs and three suppressed ones, and the summary page
// names those three.
TEST_F(GatewayTest, OverTheHourlyLimitPostsAreCountedAndOneSummaryFollowsTheHour) {
  m_settings.hourlyLimit = 2;
  Start();
  for (int i = 0; i < 5; ++i) {
    // Each post has a name of its own, A0 to A4. Equal bodies would be taken for duplicates and
    // never reach the limit. A post over the limit still gets 200, so the sender has no reason to
    // repeat it.
    const Answer answer = Post("/alertmanager/TELE", Notification(1, "A" + std::to_string(i)));
    EXPECT_EQ(answer.status, 200) << answer.body;
  }
  EXPECT_EQ(Jobs().size(), 2u);
  EXPECT_TRUE(Contains(MetricsText(), "beepline_gateway_suppressed_total 3"));
  // 61 minutes, just past the hour.
  m_now += 61 * 60'000;
  // No post brings the summary: the gateway notices by itself that the hour is over, on its own
  // thread, so the test has to wait for the third job.
  ASSERT_TRUE(WaitFor([&] { return Jobs().size() == 3; }));
  EXPECT_EQ(Jobs().back().message, "3 MORE ALERTS");
  EXPECT_EQ(Jobs().back().origin, "gateway hourly limit");
}

TEST_F(GatewayTest, GrafanasExampleIsOnePage) {
  Start();
  const Answer answer =
      Post("/grafana/TELE", ReadAll(BEEPLINE_GATEWAY_TEST_DIR "/grafana_example.json"));
  EXPECT_EQ(answer.status, 200) << answer.body;
  const std::vector<queue::Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(jobs[0].origin.starts_with("grafana ")) << jobs[0].origin;
  // The number of TELE in kIni, so the pager comes from the path on Grafana's route too.
  EXPECT_EQ(jobs[0].number, "0398765432");
}

// A raw connection: what it is sent, and what it hears until the gateway
// closes it.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The result is kept for Connected(), because gtest's ASSERT macros cannot be used in a
    // constructor.
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(m_fd); }
  bool Connected() const { return m_connected; }
  // True only if the system took all the bytes at once. MSG_NOSIGNAL makes a send to a closed
  // connection fail with an error; without it SIGPIPE would end the whole test program.
  bool Send(std::string_view bytes) {
    return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Whether anything has arrived by now.
  bool HasAnswer() {
    // A timeout of 0 makes poll return at once. It also reports a connection the gateway has
    // closed, and it takes nothing out, so Answer() can still read everything.
    pollfd fd{m_fd, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
  }
  // What arrives until the gateway closes the connection (or kPatience).
  std::string Answer() {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
      pollfd fd{m_fd, POLLIN, 0};
      // Waits at most 100 ms at a time, so the loop gets back to its deadline even when the
      // gateway stays silent.
      if (::poll(&fd, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
      // 0 is the gateway's close and a negative number an error such as a reset. Either ends the
      // reading, and what came before is still returned.
      if (n <= 0) break;
      text.append(buffer, n);
    }
    return text;
  }

 private:
  int m_fd = -1;
  bool m_connected = false;
};

TEST_F(GatewayTest, RequestsThatComeTooSlowlyOrHeadersTooLargeAreCut) {
  // Each byte comes well within the read timeout; only the total deadline
  // can end the request.
  m_settings.limits.httpHeaderDeadlineMs = 1'000;
  // Far longer than the 50 ms between two bytes, so this timeout cannot be what ends the requests
  // below.
  m_settings.limits.httpReadTimeoutMs = 30'000;
  Start();
  {
    RawConnection dripper(m_gateway->Port());
    ASSERT_TRUE(dripper.Connected());
    // No blank line ever follows, so the headers stay unfinished however many bytes are dripped
    // into the last one.
    const std::string request = "POST /alertmanager/OPS HTTP/1.1\r\nHost: gateway\r\nX-Drip: ";
    ASSERT_TRUE(dripper.Send(request));
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!dripper.HasAnswer() && std::chrono::steady_clock::now() < until) {
      // A failed send means that the gateway has already closed the connection; its answer is then
      // read below.
      if (!dripper.Send("a")) break;
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(dripper.Answer().starts_with("HTTP/1.1 408 ")) << "dripped headers";
  }
  {
    // The body, too, must come in as long again after the headers.
    RawConnection dripper(m_gateway->Port());
    ASSERT_TRUE(dripper.Connected());
    // The headers are complete and valid, and 60,000 bytes lie under the cap, so only time can end
    // this request: at one byte every 50 ms the body would take 50 minutes.
    ASSERT_TRUE(
        dripper.Send(std::string("POST /alertmanager/OPS HTTP/1.1\r\nHost: gateway\r\n") +
                     "Authorization: Bearer " + kToken +
                     "\r\nContent-Type: application/json\r\nContent-Length: 60000\r\n\r\n"));
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!dripper.HasAnswer() && std::chrono::steady_clock::now() < until) {
      if (!dripper.Send(" ")) break;
      std::this_thread::sleep_for(50ms);
    }
    const std::string answer = dripper.Answer();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 408 ")) << "dripped body: " << answer;
    EXPECT_TRUE(Contains(answer, "body did not arrive in time")) << answer;
  }
  {
    RawConnection flood(m_gateway->Port());
    ASSERT_TRUE(flood.Connected());
    std::string request = "POST /alertmanager/OPS HTTP/1.1\r\nHost: gateway\r\n";
    // Each line adds 1,011 bytes, and the loop stops once the request is over the limit. Without a
    // closing blank line the gateway has to refuse on size alone.
    while (request.size() <= kMaxHeaderBytes)
      request += "X-Flood: " + std::string(1000, 'a') + "\r\n";
    // The result is not checked, because the gateway may answer and close before it has taken all
    // the bytes.
    flood.Send(request);
    EXPECT_TRUE(flood.Answer().starts_with("HTTP/1.1 431 ")) << "flooding headers";
  }
  EXPECT_TRUE(Jobs().empty());
  // One for each dripper: the first was cut in its headers, the second in its body.
  EXPECT_TRUE(Contains(MetricsText(), "reason=\"header-deadline\"} 1")) << MetricsText();
  EXPECT_TRUE(Contains(MetricsText(), "reason=\"body-deadline\"} 1")) << MetricsText();
}

TEST_F(GatewayTest, SessionsBeyondThoseAllowedFromOneAddressAreRefused) {
  m_settings.limits.sessionsPerAddress = 2;
  Start();
  // Both connections stay open until the end of the test, and so go on counting against the limit
  // of two.
  RawConnection first(m_gateway->Port()), second(m_gateway->Port());
  ASSERT_TRUE(first.Connected() && second.Connected());
  // Both are sessions once the gateway has taken them: their own requests
  // show it.
  ASSERT_TRUE(first.Send("GET /healthz HTTP/1.1\r\nHost: g\r\n\r\n"));
  ASSERT_TRUE(second.Send("GET /healthz HTTP/1.1\r\nHost: g\r\n\r\n"));
  // HasAnswer() only looks, so both sessions are still open and unread when curl comes as the
  // third.
  ASSERT_TRUE(WaitFor([&] { return first.HasAnswer() && second.HasAnswer(); }));
  // The health page needs no token, so the 503 can only come from the number of connections.
  const Answer third = Curl({Url("/healthz")});
  EXPECT_EQ(third.status, 503);
  EXPECT_TRUE(Contains(third.body, "too many connections from this address")) << third.body;
}

TEST_F(GatewayTest, HttpsServesWithTheCertificateAndKeyGiven) {
  const fs::path cert = m_folder.Path() / "cert.pem", key = m_folder.Path() / "key.pem";
  // A self-signed certificate. -nodes leaves the key without a passphrase, which nobody could type
  // in here, and the subjectAltName is there because curl checks the address in the URL against
  // it.
  ASSERT_EQ(RunToEnd({OPENSSL_EXE, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                      key.string(), "-out", cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1",
                      "-addext", "subjectAltName=IP:127.0.0.1"})
                .status,
            0);
  m_settings.tlsCert = cert.string();
  m_settings.tlsKey = key.string();
  Start();
  const fs::path body = m_folder.Path() / "body.json";
  WriteFile(body, Notification(1, "TLS"));
  const Answer answer =
      Curl({"--cacert", cert.string(), "-H", std::string("Authorization: Bearer ") + kToken, "-H",
            "Content-Type: application/json", "--data-binary", "@" + body.string(),
            Url("/alertmanager/OPS", "https")});
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(Jobs().size(), 1u);
  // Clear text to the TLS port is no request.
  EXPECT_EQ(Curl({Url("/healthz")}).status, 0);
}

TEST_F(GatewayTest, APeerBeyondLoopbackIsServedOnlyFromTheAllowList) {
  const std::string address = test::NonLoopbackAddress();
  if (address.empty()) GTEST_SKIP() << "this machine has no address beyond loopback";
  const fs::path body = m_folder.Path() / "body.json";
  WriteFile(body, Notification(1, "FAR"));
  // The first range is reserved for documentation, so this machine's address does not lie in it;
  // the second, /32, holds exactly this one address.
  struct Row {
    std::string allow;
    int status;
    const char* says;
  } rows[] = {
      {"203.0.113.0/24", 403, "this address may not use the gateway"},
      {address + "/32", 200, "queued"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.allow);
    // Listening on the machine's own outer address makes curl's connection come from that address
    // too, so the peer is not loopback.
    m_settings.http = Listener{address, 0};
    // ParseCidr's result is used without a check, so every allow text in the rows must be valid.
    m_settings.allow = {*ParseCidr(row.allow)};
    Start();
    const Answer answer =
        Curl({"-H", std::string("Authorization: Bearer ") + kToken, "-H",
              "Content-Type: application/json", "--data-binary", "@" + body.string(),
              "http://" + address + ":" + std::to_string(m_gateway->Port()) + "/alertmanager/OPS"});
    EXPECT_EQ(answer.status, row.status) << answer.body;
    EXPECT_TRUE(Contains(answer.body, row.says)) << answer.body;
    // Called by hand because each row needs a new gateway. The thread must be joined before
    // Start() assigns to m_thread: assigning over a running thread ends the program.
    TearDown();
    // The old gateway goes before Start() replaces the intake it was built on.
    m_gateway.reset();
  }
  // Both rows share one queue folder, so a single job shows that the refused post stored nothing.
  EXPECT_EQ(Jobs().size(), 1u);
}

// A real Alertmanager on a free port, without gossip, its storage in the
// test's folder, routing every alert to the gateway's webhook for pager
// with the bearer token from a file.
class Alertmanager {
 public:
  // Returns once Alertmanager's port is known, or with Port() still 0 if it failed or took too
  // long. The gateway must be listening already, since its port goes into the settings.
  Alertmanager(const fs::path& folder, int gatewayPort, const std::string& pager)
      : m_folder(folder) {
    WriteFile(folder / "am-token", kToken);
    // The short group times bring a notification after about a second, while the repeat interval
    // of one hour keeps a firing alert from being sent again during a test. The indentation in
    // these strings is YAML's and has to be kept.
    WriteFile(folder / "alertmanager.yml",
              "route:\n"
              "  receiver: beepline\n"
              "  group_by: [alertname]\n"
              "  group_wait: 1s\n"
              "  group_interval: 1s\n"
              "  repeat_interval: 1h\n"
              "receivers:\n"
              "- name: beepline\n"
              "  webhook_configs:\n"
              "  - url: http://127.0.0.1:" +
                  std::to_string(gatewayPort) + "/alertmanager/" + pager +
                  "\n"
                  "    send_resolved: true\n"
                  "    max_alerts: 20\n"
                  "    http_config:\n"
                  "      authorization:\n"
                  "        type: Bearer\n"
                  "        credentials_file: " +
                  (folder / "am-token").string() + "\n");
    m_process = std::make_unique<Process>(
        std::vector<std::string>{
            ALERTMANAGER_EXE, "--config.file=" + (folder / "alertmanager.yml").string(),
            "--web.listen-address=127.0.0.1:0", "--cluster.listen-address=",
            "--storage.path=" + (folder / "am-data").string(), "--log.level=debug"},
        folder / "alertmanager.log");
    // Alertmanager is started on port 0 and tells the port it got only in its log, so the number
    // is taken from there.
    const std::regex listening("msg=\"Listening on\" address=127\\.0\\.0\\.1:([0-9]+)");
    WaitFor([&] {
      std::smatch match;
      const std::string log = Log();
      if (std::regex_search(log, match, listening)) m_port = std::stoi(match[1]);
      // An error in the log ends the wait early, with m_port still 0; the tests check for that and
      // print the log.
      return m_port > 0 || Contains(log, "level=error");
    });
  }
  int Port() const { return m_port; }
  std::string Log() const { return ReadAll(m_folder / "alertmanager.log"); }

  // amtool's alert: fired now, or resolved (ended a moment ago).
  bool Alert(const std::string& name, const std::string& instance, bool resolved) {
    std::vector<std::string> args = {
        AMTOOL_EXE,
        "alert",
        "add",
        "alertname=" + name,
        "instance=" + instance,
        "--alertmanager.url=http://127.0.0.1:" + std::to_string(m_port)};
    if (resolved) {
      // An end one minute in the past makes Alertmanager take the alert as resolved. The labels
      // are the same as when it fired, and by them it knows the alert again.
      const std::time_t past = std::time(nullptr) - 60;
      char end[32];
      // The Z at the end says UTC, hence gmtime and not the local time.
      std::strftime(end, sizeof end, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&past));
      args.push_back(std::string("--end=") + end);
    }
    return RunToEnd(args).status == 0;
  }

 private:
  fs::path m_folder;
  std::unique_ptr<Process> m_process;
  // 0 until the log has shown the port.
  int m_port = 0;
};

TEST_F(GatewayTest, AlertmanagerFiresAndResolvesAnAlertIntoTwoPages) {
  // Off by default, and the second page would then never come.
  m_settings.pageResolved = true;
  Start();
  // Made after Start(), whose port it needs, and destroyed at the end of the test body, so
  // Alertmanager is stopped before TearDown() stops the gateway.
  Alertmanager alertmanager(m_folder.Path(), m_gateway->Port(), "TELE");
  ASSERT_GT(alertmanager.Port(), 0) << alertmanager.Log();
  ASSERT_TRUE(alertmanager.Alert("DiskFull", "db1", false)) << alertmanager.Log();
  // Alertmanager holds the alert for its group wait before it posts, so the job cannot be there at
  // once.
  ASSERT_TRUE(WaitFor([&] { return Jobs().size() == 1; })) << alertmanager.Log();
  EXPECT_EQ(Jobs()[0].message, "DISKFULL DB1");
  ASSERT_TRUE(alertmanager.Alert("DiskFull", "db1", true)) << alertmanager.Log();
  ASSERT_TRUE(WaitFor([&] { return Jobs().size() == 2; })) << alertmanager.Log();
  EXPECT_TRUE(Jobs()[1].message.starts_with("RESOLVED DISK")) << Jobs()[1].message;
  // Shows that Alertmanager sent the token from its file with every notification.
  EXPECT_TRUE(Contains(MetricsText(), "beepline_gateway_auth_failures_total 0"));
}

TEST_F(GatewayTest, AlertmanagerRetriesWhileTheQueueCannotTakeThePageAndItBecomesOneJob) {
  Start();
  // The queue's folder swapped for a file: no job can be stored.
  fs::create_directories(m_root);
  // The folder is moved aside and not deleted, so the queue can be put back whole later in the
  // test.
  fs::rename(m_root, m_folder.Path() / "queue.away");
  WriteFile(m_root, "not a folder");
  // Shows that the swap has worked: the health page reports the queue as unusable before any alert
  // is sent.
  EXPECT_EQ(Curl({Url("/healthz")}).status, 503);

  Alertmanager alertmanager(m_folder.Path(), m_gateway->Port(), "OPS");
  ASSERT_GT(alertmanager.Port(), 0) << alertmanager.Log();
  ASSERT_TRUE(alertmanager.Alert("Storm", "s1", false)) << alertmanager.Log();
  // Alertmanager hears 503 and tries again.
  ASSERT_TRUE(WaitFor([&] {
    // Takes the number that follows the label in the metrics text. One refusal could be the first
    // attempt alone; two show that Alertmanager has tried again.
    const std::string text = MetricsText();
    const std::string counter = "reason=\"store\"} ";
    const std::size_t at = text.find(counter);
    return at != std::string::npos && std::atoi(text.c_str() + at + counter.size()) >= 2;
  })) << MetricsText();

  // The file has to go first, as a folder cannot be renamed onto a file.
  fs::remove(m_root);
  fs::rename(m_folder.Path() / "queue.away", m_root);
  // Nothing is fired a second time: the job comes from Alertmanager's next retry of the same
  // notification.
  ASSERT_TRUE(WaitFor([&] { return !Jobs().empty(); })) << alertmanager.Log();
  EXPECT_EQ(Curl({Url("/healthz")}).status, 200);
  const std::vector<queue::Job> jobs = Jobs();
  // The attempts that failed left nothing behind, so the one that succeeded makes the only job.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].message, "STORM S1");
}

// The program itself, with its settings file: the listener's line on
// standard output, a post queued, and a clean stop on SIGTERM.
TEST(BeeplineGatewayHttp, TheProgramListensQueuesAndStopsCleanly) {
  test::TempFolder folder("gateway-program");
  // The section is added to the common settings. It names no token, and the post below is accepted
  // without one.
  WriteFile(folder.Path() / "BEEPLINE.INI", std::string(kIni) + "[Gateway]\nHttp=127.0.0.1:0\n");
  const fs::path out = folder.Path() / "out.txt";
  // XDG_STATE_HOME puts the program's queue below the test's folder, at beepline/queue, and not in
  // the user's own. The folder is declared first, so it outlives the program even when an ASSERT
  // leaves the test early.
  Process gateway({BEEPLINE_GATEWAY_EXE, "--ini", (folder.Path() / "BEEPLINE.INI").string()}, out,
                  {"XDG_STATE_HOME=" + folder.Path().string()});
  int port = 0;
  // The line break is part of the pattern, so a line that is only half written cannot give a port
  // with digits missing.
  const std::regex line("http 127\\.0\\.0\\.1:([0-9]+)\n");
  ASSERT_TRUE(WaitFor([&] {
    std::smatch match;
    const std::string text = ReadAll(out);
    if (std::regex_search(text, match, line)) port = std::stoi(match[1]);
    return port > 0;
  })) << ReadAll(out);
  WriteFile(folder.Path() / "body.json", Notification(1, "UP"));
  const Answer answer = Curl({"-H", "Content-Type: application/json", "--data-binary",
                              "@" + (folder.Path() / "body.json").string(),
                              "http://127.0.0.1:" + std::to_string(port) + "/alertmanager/OPS"});
  EXPECT_EQ(answer.status, 200) << answer.body << ReadAll(out);
  ::kill(gateway.Pid(), SIGTERM);
  // 0 means that the program caught SIGTERM and ended by itself; ended by the signal, it would
  // give -1.
  EXPECT_EQ(gateway.Wait(), 0) << ReadAll(out);
  // Read after the program has ended, so the job must have been stored on disk to be found.
  const auto jobs =
      queue::FolderJobStore(folder.Path() / "beepline" / "queue").List(queue::JobSet::kAll).jobs;
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].message, "UP Y");
}

}  // namespace
}  // namespace beepline::gateway
