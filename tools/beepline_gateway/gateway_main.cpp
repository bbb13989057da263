#include "tools/beepline_gateway/gateway_main.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "gateway/access.h"
#include "gateway/http_server.h"
#include "gateway/intake.h"
#include "gateway/log.h"
#include "gateway/metrics.h"
#include "gateway/snpp_server.h"
#include "queue/defaults.h"
#include "queue/folder_store.h"
#include "send/page/page.h"
#include "tools/beepline_gateway/exit_status.h"

namespace beepline::tools {
namespace {

using gateway::GatewaySettings;
using gateway::Listener;
using gateway::LogLine;

std::string ListenerText(const Listener& listener, int port) {
  const bool v6 = listener.address.find(':') != std::string::npos;
  return (v6 ? "[" + listener.address + "]" : listener.address) + ":" + std::to_string(port);
}

// Standard output takes the listener lines; false when it cannot.
bool PrintListening(const std::string& kind, const Listener& listener, int port) {
  const std::string line = kind + " " + ListenerText(listener, port) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return std::fflush(stdout) == 0;
}

}  // namespace

bool MergeOptions(const GatewayOptions& options, GatewaySettings& settings,
                  std::vector<std::string>& problems) {
  const std::size_t before = problems.size();
  for (const auto& [name, given, target] : {std::tuple{"--snpp", &options.snpp, &settings.snpp},
                                            std::tuple{"--http", &options.http, &settings.http}}) {
    if (!*given) continue;
    *target = gateway::ParseListener(**given);
    if (!*target) problems.push_back(std::string(name) + " " + **given + " is not [ADDRESS:]PORT");
  }
  if (!options.allow.empty()) {
    // The command line's list replaces the file's.
    settings.allow.clear();
    for (const std::string& text : options.allow) {
      if (const std::optional<gateway::Cidr> cidr = gateway::ParseCidr(text)) {
        settings.allow.push_back(*cidr);
      } else {
        problems.push_back("--allow " + text + " is no address block (such as 192.0.2.0/24)");
      }
    }
  }
  for (const auto& [given, target] : {std::pair{&options.tokenFile, &settings.tokenFile},
                                      std::pair{&options.usersFile, &settings.usersFile},
                                      std::pair{&options.tlsCert, &settings.tlsCert},
                                      std::pair{&options.tlsKey, &settings.tlsKey}}) {
    if (*given) *target = **given;
  }
  return problems.size() == before;
}

std::string RefusalOf(const GatewaySettings& settings, bool hasToken, bool hasUsers) {
  if (!settings.snpp && !settings.http) {
    return "nothing to listen on: give --snpp or --http (or Snpp= or Http= in [Gateway])";
  }
  if (settings.tlsCert.empty() != settings.tlsKey.empty()) {
    return "HTTPS needs both --tls-cert and --tls-key";
  }
  bool nonLoopbackAllow = false;
  for (const gateway::Cidr& cidr : settings.allow) nonLoopbackAllow |= !cidr.IsLoopback();
  const auto beyond = [&](const char* kind, const Listener& listener,
                          bool authenticated) -> std::string {
    if (gateway::IsLoopbackAddress(listener.address)) return {};
    const std::string where = std::string(kind) + " on " + listener.address;
    if (!authenticated) {
      return "refusing to listen for " + where + " beyond loopback without authentication" +
             (std::string(kind) == "snpp" ? " (give --users-file)"
                                          : " (give --token-file or --users-file)");
    }
    if (!nonLoopbackAllow) {
      return "refusing to listen for " + where +
             " beyond loopback without an --allow for the peers beyond it";
    }
    return {};
  };
  if (settings.snpp) {
    if (std::string refusal = beyond("snpp", *settings.snpp, hasUsers); !refusal.empty()) {
      return refusal;
    }
  }
  if (settings.http) {
    if (std::string refusal = beyond("http", *settings.http, hasToken || hasUsers);
        !refusal.empty()) {
      return refusal;
    }
  }
  return {};
}

int RunGateway(const GatewayOptions& options) {
  page::LoadedSettings loaded;
  std::string problem;
  if (!page::LoadSettings(options.ini, loaded, problem)) {
    LogLine(problem);
    return kGatewayExitSettings;
  }
  std::vector<std::string> problems;
  GatewaySettings settings = gateway::ReadGatewaySettings(loaded.doc, problems);
  if (!problems.empty()) {
    for (const std::string& line : problems) LogLine(line);
    return kGatewayExitSettings;
  }
  if (!MergeOptions(options, settings, problems)) {
    for (const std::string& line : problems) LogLine(line);
    return kGatewayExitUsage;
  }
  gateway::Secrets secrets;
  if (!secrets.Load(settings.tokenFile, settings.usersFile, problem)) {
    LogLine("refusing to start: " + problem);
    return kGatewayExitUsage;
  }
  if (!settings.tlsKey.empty() && !gateway::SecretFileSafe(settings.tlsKey, problem)) {
    LogLine("refusing to start: " + problem);
    return kGatewayExitUsage;
  }
  if (const std::string refusal = RefusalOf(settings, secrets.HasToken(), secrets.HasUsers());
      !refusal.empty()) {
    LogLine(refusal);
    return kGatewayExitUsage;
  }

  const std::filesystem::path folder = queue::DefaultQueueFolder();
  if (folder.empty()) {
    LogLine("there is no home folder for the queue");
    return kGatewayExitQueue;
  }
  auto store = std::make_unique<queue::FolderJobStore>(folder);
  if (!store->EnsureFolders() || store->List(queue::JobSet::kActive).failed) {
    LogLine("the queue cannot be used: " + store->LastError());
    return kGatewayExitQueue;
  }
  // The [Queue] defaults every job takes, as beepline-send's.
  problems.clear();
  queue::ReadQueueDefaults(loaded.doc, problems);
  for (const std::string& line : problems) LogLine(line);
  gateway::Intake intake(settings, loaded, std::move(store));
  gateway::Metrics metrics;

  // The end signals are taken by this thread alone, with sigwait: the
  // servers' threads never see them.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGTERM);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

  std::unique_ptr<gateway::SnppServer> snpp;
  if (settings.snpp) {
    snpp = std::make_unique<gateway::SnppServer>(settings, secrets, intake, metrics);
    if (!snpp->Listen(&problem)) {
      LogLine(problem);
      return kGatewayExitUsage;
    }
  }
  // The webhook listener.
  std::unique_ptr<gateway::HttpGateway> http;
  if (settings.http) {
    http = std::make_unique<gateway::HttpGateway>(settings, secrets, intake, metrics);
    if (!http->Listen(&problem)) {
      LogLine(problem);
      return kGatewayExitUsage;
    }
  }
  if (snpp && !PrintListening("snpp", *settings.snpp, snpp->Port())) return kGatewayExitUsage;
  if (http && !PrintListening("http", *settings.http, http->Port())) return kGatewayExitUsage;

  std::thread snppThread;
  if (snpp) snppThread = std::thread([&] { snpp->Run(); });
  std::thread httpThread;
  if (http) httpThread = std::thread([&] { http->Run(); });
  int signal = 0;
  sigwait(&endSignals, &signal);
  LogLine(std::string("stopping (") +
          (signal == SIGTERM  ? "SIGTERM"
           : signal == SIGINT ? "SIGINT"
                              : "SIGHUP") +
          "): finishing what is in flight");
  if (snpp) snpp->Stop();
  if (http) http->Stop();
  if (snppThread.joinable()) snppThread.join();
  if (httpThread.joinable()) httpThread.join();
  return kGatewayExitStopped;
}

}  // namespace beepline::tools
