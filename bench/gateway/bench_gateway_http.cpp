// The webhook listener under load, beside what it must wait for: the
// durable add of its jobs to the folder store.
//
//   1. 1000 webhook posts, 50 at once (each a new notification, so each a
//      job), every reply's time; in the same run, alternating with them
//      (three rounds, each in fresh queue folders), the bare durable adds of
//      the same 1000 jobs: one at a time from 50 threads at once (Add), and
//      in batches of 50 (AddAll), which is the store's work that a reply
//      waits for when fifty posts come together (the gateway adds the jobs
//      that wait together as one batch).
//   2. One post of 500 alerts in one group.
//   3. 100 000 requests, 50 at once, over keep-alive connections: posts of
//      100 notifications again and again (duplicates after the first round),
//      one in ten refused (no token; an unknown pager); the resident memory
//      every 10 000 requests.
//
// Goals: the reply's median within 1.5 times the bare add's (the batch of
// 50), its p99 under 50 ms on loopback; the 500-alert post answered within
// 1 s; the resident memory from request 10 000 to 100 000 grows by under
// 2 MiB.
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/http_server.h"
#include "gateway/intake.h"
#include "gateway/metrics.h"
#include "queue/folder_store.h"
#include "send/page/page.h"
#include "tests/support/temp_folder.h"

namespace beepline::gateway {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPosts = 1000;
constexpr int kAtOnce = 50;
constexpr int kRounds = 3;
constexpr int kMemoryRequests = 100'000;
constexpr int kSampleEvery = 10'000;
constexpr const char* kToken = "bench-token";
constexpr double kMedianGoal = 1.5;
constexpr double kP99GoalMs = 50.0;
constexpr double kBigGoalMs = 1000.0;
constexpr long kGrowthGoalKb = 2048;

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t at =
      std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

std::string Notification(int id, int alerts = 1) {
  std::string body = "{\"version\":\"4\",\"groupKey\":\"{}:{alertname=\\\"A" + std::to_string(id) +
                     "\\\"}\",\"status\":\"firing\",\"receiver\":\"pager\",\"alerts\":[";
  for (int i = 0; i < alerts; ++i) {
    if (i > 0) body += ",";
    body += "{\"status\":\"firing\",\"labels\":{\"alertname\":\"A" + std::to_string(id) +
            "\",\"instance\":\"host" + std::to_string(i) +
            "\"},\"startsAt\":\"2027-01-04T01:00:00Z\",\"fingerprint\":\"f" + std::to_string(i) +
            "\"}";
  }
  return body + "]}";
}

// Runs work(i) for i in [0, count) on kAtOnce threads; each call's time.
std::vector<double> AtOnce(int count, const std::function<void(int, int)>& work) {
  std::vector<double> times(count);
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kAtOnce; ++t) {
    threads.emplace_back([&, t] {
      for (int i; (i = next++) < count;) {
        const auto start = Clock::now();
        work(t, i);
        times[i] = Ms(Clock::now() - start);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return times;
}

constexpr const char* kIni =
    "[Ports]\nCOM1=/nonexistent/com1\nCOM2=/nonexistent/com2\nCOM3=/nonexistent/com3\n"
    "COM4=/nonexistent/com4\n[AddressList]\nAddressSeting=1\n"
    "Address0=OPS                 0312345678          NTT1 \n";

// A gateway in this process on a queue folder of its own.
struct Gateway {
  explicit Gateway(const fs::path& root, const page::LoadedSettings& loaded) {
    settings.http = Listener{"127.0.0.1", 0};
    settings.hourlyLimit = 0;
    settings.limits.sessionsPerAddress = kAtOnce + 8;
    settings.limits.sessionsTotal = kAtOnce + 8;
    secrets.SetToken(kToken);
    intake =
        std::make_unique<Intake>(settings, loaded, std::make_unique<queue::FolderJobStore>(root));
    http = std::make_unique<HttpGateway>(settings, secrets, *intake, metrics);
    std::string reason;
    if (!http->Listen(&reason)) std::fprintf(stderr, "cannot listen: %s\n", reason.c_str());
    thread = std::thread([this] { http->Run(); });
  }
  ~Gateway() {
    http->Stop();
    thread.join();
  }
  GatewaySettings settings;
  Secrets secrets;
  Metrics metrics;
  std::unique_ptr<Intake> intake;
  std::unique_ptr<HttpGateway> http;
  std::thread thread;
};

std::vector<std::unique_ptr<httplib::Client>> Clients(int port) {
  std::vector<std::unique_ptr<httplib::Client>> clients;
  for (int t = 0; t < kAtOnce; ++t) {
    clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
    clients.back()->set_keep_alive(true);
    clients.back()->set_bearer_token_auth(kToken);
  }
  return clients;
}

int Run() {
  test::TempFolder folder("bench-gateway");
  std::ofstream(folder.Path() / "BEEPLINE.INI") << kIni;
  page::LoadedSettings loaded;
  std::string problem;
  if (!page::LoadSettings((folder.Path() / "BEEPLINE.INI").string(), loaded, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  // The gateway's log lines are not what is measured.
  std::freopen("/dev/null", "w", stderr);

  // The jobs of the bare adds: what the gateway makes of the same posts.
  std::vector<queue::Job> prepared(kPosts);
  {
    GatewaySettings settings;
    Intake maker(settings, loaded, nullptr);
    for (int i = 0; i < kPosts; ++i) {
      PageRequest request{"OPS",   "A" + std::to_string(i) + " HOST0", true, {}, {},
                          "bench", "bench:" + std::to_string(i)};
      std::string reason;
      maker.Prepare(request, prepared[i], reason);
    }
  }

  bool ok = true;
  std::atomic<int> addFailures{0}, postFailures{0};
  std::vector<double> httpTimes, addTimes, batchTimes;
  for (int round = 0; round < kRounds; ++round) {
    {
      const fs::path root = folder.Path() / ("bare-" + std::to_string(round));
      std::vector<std::unique_ptr<queue::FolderJobStore>> stores;
      for (int t = 0; t < kAtOnce; ++t)
        stores.push_back(std::make_unique<queue::FolderJobStore>(root));
      stores[0]->EnsureFolders();
      const auto phase = Clock::now();
      const auto times = AtOnce(kPosts, [&](int t, int i) {
        queue::Job job = prepared[i];
        if (stores[t]->Add(job) != queue::StoreResult::kOk) ++addFailures;
      });
      addTimes.insert(addTimes.end(), times.begin(), times.end());
      std::printf("  round %d: bare adds took %.0f ms\n", round, Ms(Clock::now() - phase));
    }
    {
      // The durable work a reply waits for when fifty come together: the
      // all-or-none add of fifty jobs, one batch after another.
      queue::FolderJobStore store(folder.Path() / ("batch-" + std::to_string(round)));
      const auto phase = Clock::now();
      for (int first = 0; first < kPosts; first += kAtOnce) {
        std::vector<queue::Job> jobs(prepared.begin() + first, prepared.begin() + first + kAtOnce);
        std::vector<bool> duplicate;
        const auto start = Clock::now();
        if (store.AddAll(jobs, duplicate) != queue::StoreResult::kOk) ++addFailures;
        batchTimes.push_back(Ms(Clock::now() - start));
      }
      std::printf("  round %d: batched adds took %.0f ms\n", round, Ms(Clock::now() - phase));
    }
    {
      Gateway gateway(folder.Path() / ("http-" + std::to_string(round)), loaded);
      auto clients = Clients(gateway.http->Port());
      const auto phase = Clock::now();
      const auto times = AtOnce(kPosts, [&](int t, int i) {
        const auto result = clients[t]->Post("/alertmanager/OPS", Notification(round * kPosts + i),
                                             "application/json");
        if (!result || result->status != 200) {
          ++postFailures;
          std::printf("post %d: %s\n", i,
                      result ? std::to_string(result->status).c_str()
                             : httplib::to_string(result.error()).c_str());
        }
      });
      httpTimes.insert(httpTimes.end(), times.begin(), times.end());
      std::printf("  round %d: posts took %.0f ms\n", round, Ms(Clock::now() - phase));
    }
  }
  if (addFailures > 0 || postFailures > 0) {
    std::printf("failed: %d bare adds, %d posts\n", addFailures.load(), postFailures.load());
    ok = false;
  }
  const double addMedian = Percentile(batchTimes, 0.5), httpMedian = Percentile(httpTimes, 0.5);
  const double httpP99 = Percentile(httpTimes, 0.99);
  std::printf("%d rounds of %d posts, %d at once (alternating with as many bare adds)\n", kRounds,
              kPosts, kAtOnce);
  std::printf("  bare durable add, 50 threads: median %7.2f ms  p99 %7.2f ms\n",
              Percentile(addTimes, 0.5), Percentile(addTimes, 0.99));
  std::printf("  bare add of %d at once (all-or-none): median %7.2f ms  p99 %7.2f ms\n", kAtOnce,
              Percentile(batchTimes, 0.5), Percentile(batchTimes, 0.99));
  std::printf("  webhook reply:     median %7.2f ms  p99 %7.2f ms  (%.2fx the batch's median)\n",
              httpMedian, httpP99, httpMedian / addMedian);
  const bool medianOk = httpMedian <= kMedianGoal * addMedian;
  const bool p99Ok = httpP99 < kP99GoalMs;
  std::printf("  goal median <= %.1fx: %s; goal p99 < %.0f ms: %s\n", kMedianGoal,
              medianOk ? "met" : "MISSED", kP99GoalMs, p99Ok ? "met" : "MISSED");

  double bigMs = 0;
  {
    Gateway gateway(folder.Path() / "big", loaded);
    httplib::Client client("127.0.0.1", gateway.http->Port());
    client.set_bearer_token_auth(kToken);
    const std::string body = Notification(0, 500);
    const auto start = Clock::now();
    const auto result = client.Post("/alertmanager/OPS", body, "application/json");
    bigMs = Ms(Clock::now() - start);
    if (!result || result->status != 200) ok = false;
    std::printf("500 alerts in one post (%zu bytes): answered in %.1f ms (goal < %.0f ms: %s)\n",
                body.size(), bigMs, kBigGoalMs, bigMs < kBigGoalMs ? "met" : "MISSED");
  }

  long growthKb = 0;
  {
    Gateway gateway(folder.Path() / "memory", loaded);
    auto clients = Clients(gateway.http->Port());
    std::vector<std::unique_ptr<httplib::Client>> strangers;
    for (int t = 0; t < kAtOnce; ++t) {
      strangers.push_back(std::make_unique<httplib::Client>("127.0.0.1", gateway.http->Port()));
      strangers.back()->set_keep_alive(true);
    }
    std::vector<std::string> bodies;
    for (int i = 0; i < 100; ++i) bodies.push_back(Notification(i));
    long firstKb = 0;
    std::printf("resident memory over %d requests:", kMemoryRequests);
    for (int done = 0; done < kMemoryRequests; done += kSampleEvery) {
      AtOnce(kSampleEvery, [&](int t, int i) {
        const int n = done + i;
        if (n % 20 == 0) {
          strangers[t]->Post("/alertmanager/OPS", bodies[n % 100], "application/json");
        } else if (n % 20 == 10) {
          clients[t]->Post("/alertmanager/NOBODY", bodies[n % 100], "application/json");
        } else {
          clients[t]->Post("/alertmanager/OPS", bodies[n % 100], "application/json");
        }
      });
      const long kb = ResidentKb();
      if (done == 0) firstKb = kb;
      std::printf(" %ld", kb);
    }
    growthKb = ResidentKb() - firstKb;
    std::printf(" KiB\n  growth from request %d on: %ld KiB (goal < %ld KiB: %s)\n", kSampleEvery,
                growthKb, kGrowthGoalKb, growthKb < kGrowthGoalKb ? "met" : "MISSED");
  }
  if (!ok) std::printf("some requests or adds failed\n");
  return ok && medianOk && p99Ok && bigMs < kBigGoalMs && growthKb < kGrowthGoalKb ? 0 : 1;
}

}  // namespace
}  // namespace beepline::gateway

int main() { return beepline::gateway::Run(); }
