// beepline-gateway's SNPP listener through its real binary, with Perl's
// Net::SNPP as the client and raw sockets for what no polite client sends;
// each test checks the jobs in the queue, not only the replies.
#include <crypt.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "gateway_process.h"
#include "queue/job.h"
#include "queue/status.h"
#include "support/net_address.h"

namespace beepline::test {
namespace {

using queue::Job;

// A crypt(3) hash of password, made here.
std::string Hash(const std::string& password) {
  // The struct starts zeroed because crypt_r reads its state on the first call. The "$6$" prefix
  // picks SHA-512 and the salt is fixed, so one password gives the same hash in each run.
  crypt_data data{};
  const char* hash = crypt_r(password.c_str(), "$6$beeplinetest$", &data);
  // The hash is copied into a string before data, which can hold it, goes out of scope; a null
  // result becomes an empty string.
  return hash ? hash : "";
}

// The ids a "250 queued ID..." reply names.
std::vector<std::string> IdsOf(const std::string& reply) {
  std::vector<std::string> ids;
  std::string_view rest = reply;
  const std::string_view head = "250 queued ";
  // Any other reply gives an empty list, so a test can compare the number of ids instead of
  // looking at the code first.
  if (!rest.starts_with(head)) return ids;
  rest.remove_prefix(head.size());
  while (!rest.empty()) {
    // Cuts at single blanks: "250 queued a b" gives "a" and then "b", and the last id takes what
    // is left. The reply must come without its line end, which would otherwise become part of the
    // last id.
    const std::size_t blank = rest.find(' ');
    ids.emplace_back(rest.substr(0, blank));
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return ids;
}

// Jobs with the same id fall into one entry, the later one winning, so the size of the map counts
// distinct ids.
std::map<std::string, Job> ById(const std::vector<Job>& jobs) {
  std::map<std::string, Job> map;
  for (const Job& job : jobs) map[job.id] = job;
  return map;
}

// Gives each test its own folder with settings and queue, and a gateway process that StartGateway
// launches on demand. The tests talk to m_port through Net::SNPP or a raw LineClient and then read
// the queue back through m_folder. StartGateway must have succeeded before Perl or StopGateway is
// used, since m_gateway is null and m_port is 0 until then.
class SnppGatewayTest : public testing::Test {
 protected:
  // The gateway on 127.0.0.1 with a free port, in Tokyo time; false when it
  // did not start.
  bool StartGateway(std::vector<std::string> args = {}, const std::string& gatewayKeys = "") {
    // The settings are written before the process starts, so that its first read of them sees the
    // test's keys.
    m_folder.WriteIni(gatewayKeys);
    // Port 0 lets the system choose a free port, so the real number has to be asked for once the
    // gateway runs. The time zone decides what a HOLD time without an offset means.
    args.insert(args.begin(), {"--snpp", "127.0.0.1:0"});
    m_gateway = m_folder.Start(args, {"TZ=Asia/Tokyo"});
    m_port = GatewayFolder::PortOf(*m_gateway, "snpp");
    return m_port > 0;
  }
  // The scripts take the port from $ARGV[0]. A script that dies stops printing, so the tests
  // notice it as missing output, and its error text is kept apart in perl.err.
  std::string Perl(const std::string& script, int* status = nullptr) {
    return RunNetSnpp(script, m_port, m_folder.Path() / "perl.err", status);
  }
  // The gateway stopped as a service manager stops it: its exit status.
  int StopGateway() {
    m_gateway->Signal(SIGTERM);
    return m_gateway->Wait();
  }

  // Declared before m_gateway and so destroyed after it: the folder outlives the process object
  // that works in it.
  GatewayFolder m_folder;
  std::unique_ptr<Process> m_gateway;
  int m_port = 0;
};

TEST_F(SnppGatewayTest, NetSnppPagesTwoPagersWithHoldAndLevel) {
  ASSERT_TRUE(StartGateway());
  // 1893888000 is 2030-01-06 00:00 UTC, which Net::SNPP sends with +0000;
  // 300105090000 without an offset is 09:00 in Tokyo, 00:00 UTC.
  const std::string out = Perl(R"(
    my $s = Net::SNPP->new("127.0.0.1", Port => $ARGV[0]) or die "connect";
    $s->send(Pager => ["Tanaka", "ops"], Message => "DISK FULL 42", Hold => 1893888000,
             ServiceLevel => 3) or die "send: " . $s->code . " " . $s->message;
    print "first ", $s->code, " ", $s->message;
    $s->pager_id("Suzuki") or die "page";
    $s->content("LOCAL HOLD") or die "mess";
    $s->command("HOLD", "300105090000")->response() == Net::Cmd::CMD_OK or die "hold";
    $s->service_level(9) or die "leve";
    $s->_SEND or die "send 2: " . $s->message;
    print "second ", $s->code, " ", $s->message;
    $s->quit;
  )");
  // The word "second" is printed only after both pages went through, so its absence means that the
  // script died on the way.
  const std::size_t second = out.find("second ");
  ASSERT_NE(second, std::string::npos) << out << m_folder.Log();
  // "first " is 6 characters and "second " is 7; cutting them off, and the line end too, leaves
  // the bare reply that IdsOf expects.
  const std::vector<std::string> firstIds = IdsOf(out.substr(6, out.find('\n') - 6));
  const std::vector<std::string> secondIds =
      IdsOf(out.substr(second + 7, out.find('\n', second) - second - 7));
  // One SEND to two pagers makes two jobs and names both ids in one reply, in the order in which
  // the pagers were given.
  ASSERT_EQ(firstIds.size(), 2u) << out;
  ASSERT_EQ(secondIds.size(), 1u) << out;

  const std::map<std::string, Job> jobs = ById(m_folder.Jobs());
  ASSERT_EQ(jobs.size(), 3u);
  struct Expected {
    std::string id, number, message;
    queue::TimeMs notBefore;
    int expireMinutes;
  };
  // Times are in milliseconds. The second HOLD, 2030-01-05 09:00 in Tokyo, is 1893801600, exactly
  // 86400 seconds before the first. Level 3 lets a job expire after 15 minutes and level 9 after
  // 60. The name "ops" leads to the same number as "Suzuki".
  const Expected expected[] = {
      {firstIds[0], "0312345678", "DISK FULL 42", 1893888000'000, 15},
      {firstIds[1], "0398765432", "DISK FULL 42", 1893888000'000, 15},
      {secondIds[0], "0398765432", "LOCAL HOLD", 1893801600'000, 60},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    // Checked first because at() throws on an id that is not in the map.
    ASSERT_TRUE(jobs.count(e.id));
    const Job& job = jobs.at(e.id);
    EXPECT_EQ(job.number, e.number);
    EXPECT_EQ(job.message, e.message);
    EXPECT_EQ(job.notBefore, e.notBefore);
    EXPECT_EQ(job.expireMinutes, e.expireMinutes);
    EXPECT_EQ(job.origin, "snpp 127.0.0.1");
    EXPECT_EQ(job.state, queue::JobState::kQueued);
    // The code is already worked out when the job enters the queue, not left for the time of
    // sending.
    EXPECT_FALSE(job.codeString.empty());
  }
  // --status shows where each came from.
  queue::FolderJobStore store(m_folder.Queue());
  // The text searched for ends with the line end, so the origin has to be the last thing on its
  // row.
  const std::string status = queue::FormatStatusTable(store.List(queue::JobSet::kActive));
  EXPECT_NE(status.find("0312345678      snpp 127.0.0.1\n"), std::string::npos) << status;
  // The two pagers of one SEND may belong to different carriers; each job takes the carrier of its
  // own pager.
  EXPECT_EQ(jobs.at(firstIds[0]).carrier, Carrier::kNttDocomo);
  EXPECT_EQ(jobs.at(firstIds[1]).carrier, Carrier::kTeleMessage);
  EXPECT_EQ(StopGateway(), 0);
}

TEST_F(SnppGatewayTest, NetSnppDataKeepsALineThatStartsWithADotAndHelpEndsWith250) {
  ASSERT_TRUE(StartGateway());
  // No pager here shows ".": the line of a single dot, which Net::SNPP
  // stuffs, reaches the message as its 7th character and does not end it.
  const std::string out = Perl(R"(
    my $s = Net::SNPP->new("127.0.0.1", Port => $ARGV[0]) or die "connect";
    my @help = $s->help() or die "help";
    print "help ", scalar(@help), " ", $s->code, "\n";
    print map { "| $_" } @help;
    $s->pager_id("Suzuki") or die "page";
    $s->data("FIRST\n.\n-LAST\n") or die "data: " . $s->message;
    print "dotted ", ($s->_SEND ? "sent" : $s->code), " ", $s->message;
    $s->pager_id("Suzuki") or die "page";
    $s->data("AB\n-CD\n") or die "data: " . $s->message;
    $s->_SEND or die "send: " . $s->message;
    print "sent ", $s->message;
    $s->quit;
  )");
  EXPECT_NE(out.find("help "), std::string::npos) << out;
  // The code is printed after the help lines have been read, so it belongs to the reply that ends
  // them.
  EXPECT_NE(out.find(" 250\n"), std::string::npos) << out;  // the last reply of HELP
  EXPECT_NE(out.find("| SEND"), std::string::npos) << out;
  // Line ends become blanks, so the text is "FIRST . -LAST": five letters, a blank, and the dot as
  // character 7. Had the dot ended the input, "FIRST" alone would have been sent. The refusal
  // comes at SEND; the DATA before it succeeds.
  EXPECT_NE(out.find("dotted 550 pager \"Suzuki\": character 7 (\".\")"), std::string::npos) << out;
  const std::vector<Job> jobs = m_folder.Jobs();
  // The refused page leaves no job, and the same session can go on to page again.
  ASSERT_EQ(jobs.size(), 1u) << out << m_folder.Log();
  // The inner line end is one blank and the last one leaves nothing behind.
  EXPECT_EQ(jobs[0].message, "AB -CD");
  EXPECT_EQ(jobs[0].number, "0398765432");
}

// The README's Net::SNPP one-liner, as it is written there, at this
// gateway instead of pagerhost:4444.
TEST_F(SnppGatewayTest, TheReadmesOneLinerQueuesItsPage) {
  ASSERT_TRUE(StartGateway());
  const std::string readme = ReadFile(BEEPLINE_README);
  const std::size_t start = readme.find("    perl -MNet::SNPP -e '");
  ASSERT_NE(start, std::string::npos) << "no Net::SNPP one-liner in the README";
  // The inner search finds the opening quote and the outer one the first quote after it that ends
  // a line. Quotes inside the script that do not end a line are passed over.
  const std::size_t end = readme.find("'\n", readme.find('\'', start) + 1);
  ASSERT_NE(end, std::string::npos);
  // The length takes in the closing quote but not the line end after it.
  std::string command = readme.substr(start, end + 1 - start);
  // Only the host and the port are swapped. If the README's wording changes so that either is not
  // found, the test stops here and does not contact some other host.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"\"pagerhost\"", "\"127.0.0.1\""},
        {"Port => 4444", "Port => " + std::to_string(m_port)}}) {
    const std::size_t at = command.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << command;
    command.replace(at, from.size(), to);
  }
  // Run through sh, so that the quoting shown in the README is tested along with the Perl.
  Process shell({"sh", "-c", command}, {}, m_folder.Path() / "perl.err");
  const std::string out = shell.AllOutput();
  EXPECT_EQ(shell.Wait(), 0) << ReadFile(m_folder.Path() / "perl.err");
  const std::vector<Job> jobs = m_folder.Jobs();
  ASSERT_EQ(jobs.size(), 1u) << out;
  // Compared whole: the one-liner prints the reply's text without its code, and nothing else.
  EXPECT_EQ(out, "queued " + jobs[0].id + "\n");
  EXPECT_EQ(jobs[0].message, "DISK FULL");
  EXPECT_EQ(jobs[0].number, "0398765432");  // ops, the alias of Suzuki
}

TEST_F(SnppGatewayTest, LoginsAreCheckedAndTooManyFailuresClose) {
  // The file needs mode 0600, as the gateway does not start with a users file that its group can
  // read. The line that starts with # is a comment, not a user.
  const fs::path users =
      m_folder.WriteSecret("users", "# who may page\nalice:" + Hash("s3cret pass") + "\n", 0600);
  // With a limit of 3, two failures are answered 550 and the third one 421.
  ASSERT_TRUE(StartGateway({"--users-file", users.string()}, "SnppFailedLogins=3\n"));
  const std::string out = Perl(R"(
    my $s = Net::SNPP->new("127.0.0.1", Port => $ARGV[0]) or die "connect";
    for my $try (["alice", "wrong"], ["bob", "s3cret"], ["alice", "s3cret"]) {
      print "login ", ($s->login(@$try) ? "ok" : "no"), " ", $s->code, "\n";
    }
    my $t = Net::SNPP->new("127.0.0.1", Port => $ARGV[0]) or die "connect 2";
    $t->command("LOGI", "alice", "s3cret pass")->response();
    print "login ", $t->code, "\n";
    $t->send(Pager => "Tanaka", Message => "AS ALICE") or die "send";
    print "sent ", $t->message;
    $t->quit;
  )");
  // A wrong password and an unknown user get the same code. The third try is the right password
  // cut at its blank, which must fail; the whole one then logs in, so LOGI takes the rest of the
  // line as the password. The second connection also shows that the failures of the first do not
  // count against it.
  EXPECT_NE(out.find("login no 550\nlogin no 550\nlogin no 421\nlogin 250\n"), std::string::npos)
      << out;
  const std::vector<Job> jobs = m_folder.Jobs();
  ASSERT_EQ(jobs.size(), 1u) << out;
  // A user who has logged in is named before the address; without a login the origin is the
  // address alone.
  EXPECT_EQ(jobs[0].origin, "snpp alice@127.0.0.1");
  // The password never reaches the log.
  EXPECT_EQ(m_folder.Log().find("s3cret"), std::string::npos) << m_folder.Log();
}

// Replies, line by line, to what a client that no one would write sends.
TEST_F(SnppGatewayTest, RefusesWhatNoClientShouldSend) {
  // Ten bad commands are answered 500 and the eleventh ends the session with 421.
  ASSERT_TRUE(StartGateway({}, "SnppBadCommands=10\n"));
  struct Case {
    const char* name;
    std::vector<std::string> lines;        // sent one by one, each with CR LF
    std::vector<std::string> replyStarts;  // the reply to each line, its start
    bool closed;                           // the gateway ends the session
  };
  const std::string longLine(10 * 1024, 'A');
  // Each line needs its own entry in replyStarts, because the loop reads both by the same index.
  // HOLD 301345000000 names month 13 and day 45. The byte in the UTF-8 refusal counts from 1
  // within the message: A, B, then the bad one. After the long line, QUIT must get 221, which
  // shows that the rest of that line is not taken for another command.
  const std::vector<Case> cases = {
      {"eleven bad commands",
       std::vector<std::string>(11, "XYZZY"),
       {"500", "500", "500", "500", "500", "500", "500", "500", "500", "500", "421"},
       true},
      {"a 10 kB line, then the session goes on",
       {"MESS " + longLine, "QUIT"},
       {"500 line too long", "221"},
       true},
      {"a second MESS, and SEND without PAGE",
       {"MESS ONE", "MESS TWO", "SEND", "RESE", "QUIT"},
       {"250", "503", "503", "250", "221"},
       true},
      {"an unknown pager, a raw number, a bad HOLD and level",
       {"PAGE nobody", "PAGE 0311112222", "HOLD 301345000000", "LEVE 12", "QUIT"},
       {"550 unknown pager", "550 unknown pager", "550", "550", "221"},
       true},
      {"text that is not UTF-8",
       {"MESS AB\xff", "QUIT"},
       {"550 the message is not UTF-8 (byte 3)", "221"},
       true},
      {"commands count by their first four letters, in any case",
       {"pager Tanaka", "MessAGE HELLO", "alert 1", "coverage 3", "Subject X", "rese", "quit"},
       {"250", "250", "250", "250", "250", "250", "221"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A connection for each case, all to the same gateway, so what one session did must not spoil
    // the next.
    LineClient client("127.0.0.1", m_port);
    ASSERT_TRUE(client.Connected());
    EXPECT_TRUE(client.Reply().starts_with("220"));
    // A line goes out only after the reply to the one before it was read, so a missing or extra
    // reply shows up at the line that caused it.
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      client.Send(c.lines[i] + "\r\n");
      const std::string reply = client.Reply();
      EXPECT_TRUE(reply.starts_with(c.replyStarts[i])) << i << ": " << reply;
    }
    if (c.closed) {
      EXPECT_TRUE(client.ClosedByPeer());
    }
  }
  // No case gets as far as an accepted SEND; the only SEND among them is refused for want of a
  // pager.
  EXPECT_TRUE(m_folder.Jobs().empty());
  EXPECT_EQ(StopGateway(), 0);
}

TEST_F(SnppGatewayTest, PeerTextIsLoggedAsDataNeverAsAFormat) {
  ASSERT_TRUE(StartGateway());
  LineClient client("127.0.0.1", m_port);
  ASSERT_TRUE(client.Reply().starts_with("220"));
  // The first MESS is accepted. The second is refused as a repeat and the third line is no
  // command, and the log must quote these two.
  for (const char* line : {"MESS %n%s", "MESS %n%s%s%s", "XX%n%s\x1b[2J"}) {
    client.Send(std::string(line) + "\r\n");
    client.Reply();
  }
  client.Send("QUIT\r\n");
  EXPECT_TRUE(client.Reply().starts_with("221"));
  // The log is read only after the gateway has ended, so nothing is still to be written. Exit
  // status 0 also shows that the %n did not bring it down.
  EXPECT_EQ(StopGateway(), 0);
  const std::string log = m_folder.Log();
  // The percent signs must appear just as they were sent; a text used as a format would have them
  // replaced.
  EXPECT_NE(log.find("(to \"MESS %n%s%s%s\")"), std::string::npos) << log;
  // The escape byte is logged as the four characters \x1b, so it cannot steer the terminal of
  // someone who reads the log.
  EXPECT_NE(log.find("(to \"XX%n%s\\x1b[2J\")"), std::string::npos) << log;
}

TEST_F(SnppGatewayTest, SilenceOutlastingTheIdleTimeoutEndsTheSession) {
  // One second of silence is enough here, which keeps the test short.
  ASSERT_TRUE(StartGateway({}, "SnppIdleSeconds=1\n"));
  LineClient client("127.0.0.1", m_port);
  ASSERT_TRUE(client.Reply().starts_with("220"));
  client.Send("PAGE Tanaka\r\n");
  EXPECT_TRUE(client.Reply().starts_with("250"));
  client.Send("MESS NEVER SENT\r\n");
  EXPECT_TRUE(client.Reply().starts_with("250"));
  // This 421 answers no command: the gateway sends it by itself when the time is up.
  EXPECT_TRUE(client.Reply().starts_with("421"));
  EXPECT_TRUE(client.ClosedByPeer());
  // A pager and a message were both in place, but without a SEND they are dropped.
  EXPECT_TRUE(m_folder.Jobs().empty());
}

// What a client that goes, or a gateway killed, before SEND's 250 leaves:
// nothing.
TEST_F(SnppGatewayTest, NothingIsQueuedBeforeSendIsAnswered) {
  ASSERT_TRUE(StartGateway());
  {
    // The block ends this client with its page complete except for SEND, before the second client
    // connects.
    LineClient client("127.0.0.1", m_port);
    ASSERT_TRUE(client.Reply().starts_with("220"));
    client.Send("PAGE Tanaka\r\nMESS GONE BEFORE SEND\r\n");
    EXPECT_TRUE(client.Reply().starts_with("250"));
    EXPECT_TRUE(client.Reply().starts_with("250"));
  }
  // The store's lock is held here, so that the SEND waits for it; the
  // gateway is killed while it waits.
  ASSERT_TRUE(fs::create_directories(m_folder.Queue()) || fs::is_directory(m_folder.Queue()));
  // O_CREAT, because the lock file may not exist yet.
  const int lock = ::open((m_folder.Queue() / "store.lock").c_str(), O_RDWR | O_CREAT, 0600);
  // An flock lock belongs to the open file, so the gateway, which opens store.lock for itself, has
  // to wait for this one even though the file is the same.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  LineClient client("127.0.0.1", m_port);
  ASSERT_TRUE(client.Reply().starts_with("220"));
  client.Send("PAGE Tanaka\r\nMESS KILLED\r\n");
  EXPECT_TRUE(client.Reply().starts_with("250"));
  EXPECT_TRUE(client.Reply().starts_with("250"));
  client.Send("SEND\r\n");
  // On Linux each entry here is a link to a file the process has open. Once store.lock is among
  // them, the SEND has reached the store.
  const fs::path fds = "/proc/" + std::to_string(m_gateway->Pid()) + "/fd";
  EXPECT_TRUE(WaitUntil([&] {
    // A descriptor can be closed between the listing and the reading of its link. The error code
    // turns that into an empty path, which does not match, where the other overload would throw.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
      if (fs::read_symlink(entry.path(), error).filename() == "store.lock") return true;
    }
    return false;
  }));
  m_gateway->Signal(SIGKILL);
  // Death by a signal is reported the way a shell does it: 128 + 9 = 137.
  EXPECT_EQ(m_gateway->Wait(), 128 + SIGKILL);
  // An empty reply means that the connection ended without an answer, so the client was never told
  // that its page was queued.
  EXPECT_EQ(client.Reply(), "");
  ::close(lock);
  EXPECT_TRUE(m_folder.Jobs().empty());
}

TEST_F(SnppGatewayTest, StopFinishesTheSendInFlight) {
  ASSERT_TRUE(StartGateway());
  // create_directories returns false when the folder is already there, hence the second condition.
  ASSERT_TRUE(fs::create_directories(m_folder.Queue()) || fs::is_directory(m_folder.Queue()));
  const int lock = ::open((m_folder.Queue() / "store.lock").c_str(), O_RDWR | O_CREAT, 0600);
  // Holding the lock keeps the SEND below unfinished for as long as the test needs.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  LineClient client("127.0.0.1", m_port);
  ASSERT_TRUE(client.Reply().starts_with("220"));
  client.Send("PAGE Suzuki\r\nMESS IN FLIGHT\r\nSEND\r\n");
  EXPECT_TRUE(client.Reply().starts_with("250"));
  EXPECT_TRUE(client.Reply().starts_with("250"));
  // The signal comes while the lock is held, so the SEND cannot have been completed yet.
  m_gateway->Signal(SIGTERM);
  // The lock is let go only once the log shows that the stop has begun; otherwise the SEND could
  // finish before it and the test would prove nothing.
  EXPECT_TRUE(WaitUntil([&] { return m_folder.Log().find("stopping") != std::string::npos; }));
  ::close(lock);
  const std::string reply = client.Reply();
  // The client still gets its id first, and only then the 421 that says goodbye.
  EXPECT_EQ(IdsOf(reply).size(), 1u) << reply;
  EXPECT_TRUE(client.Reply().starts_with("421"));
  EXPECT_EQ(m_gateway->Wait(), 0);
  const std::vector<Job> jobs = m_folder.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The id the client was given is that of the job in the queue, so the answer was not an empty
  // promise.
  EXPECT_EQ(jobs[0].id, IdsOf(reply)[0]);
}

TEST_F(SnppGatewayTest, AStoreThatCannotTakeTheJobsAnswers554AndQueuesNone) {
  ASSERT_TRUE(StartGateway());
  const fs::path away = m_folder.Path() / "queue-away";
  // rename throws if the folder is not there, so the gateway must have made its queue by the time
  // it reports its port.
  fs::rename(m_folder.Queue(), away);
  // A plain file under the queue's name makes the store fail even for root, whom file permissions
  // would not stop.
  WriteFile(m_folder.Queue(), "not a folder");
  LineClient client("127.0.0.1", m_port);
  ASSERT_TRUE(client.Reply().starts_with("220"));
  client.Send("PAGE Tanaka\r\nPAGE Suzuki\r\nMESS STORM\r\nSEND\r\n");
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(client.Reply().starts_with("250"));
  EXPECT_TRUE(client.Reply().starts_with("250"));
  // One 554 answers for both pagers; neither gets a job of its own.
  EXPECT_TRUE(client.Reply().starts_with("554"));
  // The file goes first, since a folder cannot be renamed onto a file.
  fs::remove(m_folder.Queue());
  fs::rename(away, m_folder.Queue());
  EXPECT_TRUE(m_folder.Jobs().empty());
  // The same connection goes on after the failure. MESS is accepted again, so the old text is
  // gone, and a single id shows that the two earlier pagers are gone as well.
  client.Send("PAGE Tanaka\r\nMESS AGAIN\r\nSEND\r\n");
  EXPECT_TRUE(client.Reply().starts_with("250"));
  EXPECT_TRUE(client.Reply().starts_with("250"));
  EXPECT_EQ(IdsOf(client.Reply()).size(), 1u);
  EXPECT_EQ(m_folder.Jobs().size(), 1u);
}

TEST_F(SnppGatewayTest, APeerBeyondLoopbackNeedsTheAllowListAndALogin) {
  const std::string address = test::NonLoopbackAddress();
  if (address.empty()) GTEST_SKIP() << "this machine has no address beyond loopback";
  const fs::path users = m_folder.WriteSecret("users", "alice:" + Hash("pw") + "\n", 0600);
  // StartGateway is not used here because it binds to 127.0.0.1.
  m_folder.WriteIni();
  struct Case {
    std::string allow;
    std::vector<std::string> replies;  // greeting, then to PAGE, LOGI, PAGE
  };
  const Case cases[] = {
      {"203.0.113.0/24", {"421 not allowed"}},
      {address + "/32", {"220", "550 log in first", "250 logged in", "250 pager ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allow);
    auto gateway = m_folder.Start(
        {"--snpp", address + ":0", "--users-file", users.string(), "--allow", c.allow});
    const int port = GatewayFolder::PortOf(*gateway, "snpp");
    ASSERT_GT(port, 0) << m_folder.Log();
    LineClient client(address, port);
    // Line i - 1 is answered by replies[i], as replies[0] is the greeting. The same PAGE is
    // refused before the login and accepted after it.
    const char* lines[] = {"PAGE Tanaka", "LOGI alice pw", "PAGE Tanaka"};
    EXPECT_TRUE(client.Reply().starts_with(c.replies[0]));
    for (std::size_t i = 1; i < c.replies.size(); ++i) {
      client.Send(std::string(lines[i - 1]) + "\r\n");
      EXPECT_TRUE(client.Reply().starts_with(c.replies[i]));
    }
    gateway->Signal(SIGTERM);
    EXPECT_EQ(gateway->Wait(), 0);
  }
}

// Configurations the gateway refuses to start with, and its exit status.
TEST(GatewayStartTest, RefusesUnsafeOrBrokenConfigurations) {
  GatewayFolder folder;
  folder.WriteIni();
  const std::string users = folder.WriteSecret("users", "alice:" + Hash("pw") + "\n", 0600);
  // 0640 lets the group read, and 0604 below lets everyone else read; either is enough for a
  // refusal.
  const std::string shared = folder.WriteSecret("shared", "alice:" + Hash("pw") + "\n", 0640);
  const std::string token = folder.WriteSecret("token", "0123456789abcdef0123\n", 0604);
  // No file is ever written at this path.
  const std::string badIni = (folder.Path() / "missing.ini").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"no listener", {}, 1, "nothing to listen on"},
      {"beyond loopback without authentication",
       {"--snpp", "0.0.0.0:0"},
       1,
       "without authentication"},
      {"beyond loopback without an allow list",
       {"--snpp", "0.0.0.0:0", "--users-file", users},
       1,
       "without an --allow"},
      {"beyond loopback with only loopback allowed",
       {"--snpp", "0.0.0.0:0", "--users-file", users, "--allow", "127.0.0.0/8"},
       1,
       "without an --allow"},
      {"a users file its group can read",
       {"--snpp", "0", "--users-file", shared},
       1,
       "can be read or written by others"},
      {"a token file others can read",
       {"--snpp", "0", "--token-file", token},
       1,
       "can be read or written by others"},
      {"an allow entry that is no address block",
       {"--snpp", "0", "--allow", "10.0.0.0/33"},
       1,
       "no address block"},
      {"a listener that is no port", {"--snpp", "localhost:http"}, 1, "not [ADDRESS:]PORT"},
      {"a certificate without its key", {"--snpp", "0", "--tls-cert", users}, 1, "--tls-key"},
      {"an unknown option", {"--snpp", "0", "--verbose"}, 1, "unknown argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The messages of the case before would otherwise remain and could satisfy this case's search.
    fs::remove(folder.ErrFile());
    auto gateway = folder.Start(c.args);
    // Refusals go to the error file; standard output stays empty.
    EXPECT_EQ(gateway->AllOutput(), "");
    EXPECT_EQ(gateway->Wait(), c.status);
    EXPECT_NE(folder.Log().find(c.says), std::string::npos) << folder.Log();
  }
  // The settings file, and the queue.
  fs::remove(folder.ErrFile());
  // Started by hand so that --ini can name the missing file. XDG_STATE_HOME keeps its state inside
  // the test's folder.
  Process missing({BEEPLINE_GATEWAY_EXE, "--ini", badIni, "--snpp", "0"},
                  {"XDG_STATE_HOME=" + (folder.Path() / "state").string()}, folder.ErrFile());
  // Status 2 is for settings that cannot be read and 7, below, for a queue that cannot be used,
  // while the command lines above gave 1.
  EXPECT_EQ(missing.Wait(), 2);
  // Only the parent is made, so that a plain file can take the place of the queue's folder.
  fs::create_directories(folder.Queue().parent_path());
  WriteFile(folder.Queue(), "a file where the queue's folder should be");
  auto noQueue = folder.Start({"--snpp", "0"});
  EXPECT_EQ(noQueue->Wait(), 7);
}

}  // namespace
}  // namespace beepline::test
