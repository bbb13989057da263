// beepline-gateway's SNPP listener, as a monitoring host pages through it:
//
// 1. 1000 pages through Perl's Net::SNPP (PAGE, MESS, SEND in one session
//    on loopback), each SEND's reply time measured by the client, beside the
//    bare durable add of the same job (FolderJobStore::AddAll in this
//    process, on the same file system), in five alternating rounds of 200.
//    Goal: the SEND's median within 1.5 times the bare add's, its 99th
//    percentile under 50 ms.
// 2. 100 000 sessions (connect, PAGE, MESS, RESE, QUIT) on raw sockets,
//    the gateway's resident memory sampled every 10 000. Goal: it grows by
//    under 1 MiB from the first sample to the last.
//
// The gateway runs as its own process with the settings of a temporary
// folder (its ports lead nowhere) and its queue there.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "queue/folder_store.h"
#include "queue/job.h"
#include "queue/runner.h"
#include "tests/support/temp_folder.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kPagesPerRound = 200;
constexpr int kSessions = 100'000;
constexpr int kSampleEvery = 10'000;
constexpr double kMedianGoal = 1.5;
constexpr double kP99GoalMs = 50.0;
constexpr long kGrowthGoalKb = 1024;

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Runs argv with standard output into a pipe; its pid and the pipe.
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, int& out) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  out = fds[0];
  return pid;
}

std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

// One SNPP session on a raw socket: connect, four commands, their replies.
bool RawSession(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(static_cast<std::uint16_t>(port));
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const std::string commands = "PAGE Tanaka\r\nMESS HELLO\r\nRESE\r\nQUIT\r\n";
  if (ok) ok = ::send(fd, commands.data(), commands.size(), MSG_NOSIGNAL) > 0;
  std::string replies;
  char buffer[1024];
  // The greeting and four replies.
  while (ok && std::count(replies.begin(), replies.end(), '\n') < 5) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    replies.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok && replies.find("221") != std::string::npos;
}

int Run() {
  test::TempFolder folder("bench-gateway");
  const fs::path ini = folder / "BEEPLINE.INI";
  {
    std::ofstream file(ini);
    file << "[Ports]\nCOM1=/nonexistent/1\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\n"
            "COM4=/nonexistent/4\n[AddressList]\nAddressSeting=1\n"
            "Address0=Tanaka              0312345678          NTT1 \n"
            "[Gateway]\nSessionsPerAddress=64\n";
  }
  int gatewayOut = -1;
  const pid_t gateway =
      Spawn({BEEPLINE_GATEWAY_EXE, "--ini", ini.string(), "--snpp", "127.0.0.1:0"},
            {"XDG_STATE_HOME=" + (folder / "state").string()}, gatewayOut);
  const std::string listening = ReadLine(gatewayOut);
  const int port = std::atoi(listening.substr(listening.rfind(':') + 1).c_str());
  if (gateway < 0 || port <= 0) {
    std::fprintf(stderr, "the gateway did not start\n");
    return 1;
  }

  // The bare add: the job the gateway makes of one page, in a store of
  // its own on the same file system.
  queue::FolderJobStore bare(folder / "bare");
  queue::Job model;
  model.number = "0312345678";
  model.message = "HELLO";
  model.codeString = "*2*2281037373088969798#";
  model.origin = "snpp 127.0.0.1";

  const std::string script = R"(
    use Time::HiRes qw(time);
    my ($port, $count) = @ARGV;
    my $s = Net::SNPP->new("127.0.0.1", Port => $port) or die "connect";
    for my $i (1 .. $count) {
      $s->pager_id("Tanaka") or die "page";
      $s->content("HELLO") or die "mess";
      my $t = time;
      $s->_SEND or die "send: " . $s->message;
      printf "%.1f\n", (time - $t) * 1e6;
    }
    $s->quit;
  )";
  std::vector<double> sendUs, addUs;
  for (int round = 0; round < kRounds; ++round) {
    int perlOut = -1;
    const pid_t perl = Spawn(
        {"perl", "-MNet::SNPP", "-e", script, std::to_string(port), std::to_string(kPagesPerRound)},
        {}, perlOut);
    std::istringstream lines(ReadAll(perlOut));
    ::close(perlOut);
    int status = 0;
    ::waitpid(perl, &status, 0);
    for (double us; lines >> us;) sendUs.push_back(us);
    for (int i = 0; i < kPagesPerRound; ++i) {
      std::vector<queue::Job> jobs{model};
      jobs[0].created = queue::SystemClock().Now();
      std::vector<bool> duplicate;
      const auto start = Clock::now();
      if (bare.AddAll(jobs, duplicate) != queue::StoreResult::kOk) {
        std::fprintf(stderr, "bare add failed: %s\n", bare.LastError().c_str());
        return 1;
      }
      addUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  const double sendMedian = Percentile(sendUs, 0.5) / 1000,
               addMedian = Percentile(addUs, 0.5) / 1000;
  const double sendP99 = Percentile(sendUs, 0.99) / 1000, addP99 = Percentile(addUs, 0.99) / 1000;
  std::printf("pages: %zu through Net::SNPP, %zu bare adds (%d alternating rounds)\n",
              sendUs.size(), addUs.size(), kRounds);
  std::printf("SEND reply  median %.3f ms  p99 %.3f ms\n", sendMedian, sendP99);
  std::printf("bare add    median %.3f ms  p99 %.3f ms\n", addMedian, addP99);
  const double ratio = addMedian > 0 ? sendMedian / addMedian : 0;
  std::printf("median ratio %.2f (goal <= %.1f), p99 %.3f ms (goal < %.0f ms)\n", ratio,
              kMedianGoal, sendP99, kP99GoalMs);
  bool ok = sendUs.size() == static_cast<std::size_t>(kRounds * kPagesPerRound) &&
            ratio <= kMedianGoal && sendP99 < kP99GoalMs;

  std::vector<long> samples;
  int failed = 0;
  for (int i = 1; i <= kSessions; ++i) {
    if (!RawSession(port)) ++failed;
    if (i % kSampleEvery == 0) samples.push_back(ResidentKb(gateway));
  }
  std::printf("sessions: %d (%d failed), resident KiB every %d:", kSessions, failed, kSampleEvery);
  for (const long kb : samples) std::printf(" %ld", kb);
  const long growth = samples.back() - samples.front();
  std::printf("\ngrowth %ld KiB (goal < %ld)\n", growth, kGrowthGoalKb);
  ok = ok && failed == 0 && growth < kGrowthGoalKb;

  ::kill(gateway, SIGTERM);
  int status = 0;
  ::waitpid(gateway, &status, 0);
  std::printf("%s\n", ok ? "goals met" : "GOALS MISSED");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace beepline

int main() { return beepline::Run(); }
