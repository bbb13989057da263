#include "gateway/http_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "gateway/log.h"
#include "gateway/webhook_limit.h"
#include "gateway/webhook_page.h"
#include "gateway/webhook_payload.h"
#include "queue/runner.h"

namespace beepline::gateway {
namespace {

using Clock = std::chrono::steady_clock;
using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

// How long a connection waits for its next request, and how many requests
// one connection may make.
constexpr int kKeepAliveMs = 5'000;
constexpr int kKeepAliveRequests = 100;
// How often a waiting connection looks whether the gateway is stopping.
constexpr int kStopCheckMs = 200;

// What ends a connection before its request is served.
enum class Cut {
  kNone,
  kHeaderDeadline,  // the headers did not arrive in time: 408
  kBodyDeadline,    // nor the body, in as long again after them: 408
  kHeaderSize,      // they are larger than kMaxHeaderBytes: 431
};

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// One connection's byte stream for the library, plain or TLS, on a
// non-blocking socket. Until its request's headers are in, every read is
// bounded by the headers' deadline as well as by the read timeout, and the
// bytes read are counted against kMaxHeaderBytes; a request cut so is
// answered 408 or 431 whatever the library then tries to write.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, SSL* ssl, int readTimeoutMs, int writeTimeoutMs,
                   std::chrono::milliseconds bodyDeadline)
      : m_fd(fd),
        m_ssl(ssl),
        m_readTimeoutMs(readTimeoutMs),
        m_writeTimeoutMs(writeTimeoutMs),
        m_bodyDeadlineAfter(bodyDeadline) {}

  // A new request's headers are due by deadline.
  void StartRequest(Clock::time_point deadline) {
    m_headerDeadline = deadline;
    m_bodyDeadline.reset();
    m_headerBytes = 0;
    m_cut = Cut::kNone;
    m_cutAnswered = false;
  }
  // The library has parsed the headers: the body is due as long after them
  // as they were after the request began.
  void HeadersDone() {
    m_headerDeadline.reset();
    m_bodyDeadline = Clock::now() + m_bodyDeadlineAfter;
  }
  Cut CutReason() const { return m_cut; }
  bool CutAnswered() const { return m_cutAnswered; }
  // The connection closes after this request (its body was left unread).
  void CloseAfterRequest() { m_closeAfter = true; }
  bool ClosesAfterRequest() const { return m_closeAfter; }

  bool HasBufferedInput() const {
    return m_begin < m_end || (m_ssl != nullptr && SSL_pending(m_ssl) > 0);
  }

  bool is_readable() const override { return HasBufferedInput() || WaitFor(POLLIN); }
  bool is_writable() const override { return WaitFor(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    if (m_cut != Cut::kNone) return -1;
    if (m_begin == m_end && !Fill()) return -1;
    const std::size_t n = std::min(size, m_end - m_begin);
    std::memcpy(ptr, m_buffer + m_begin, n);
    m_begin += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (m_cut != Cut::kNone) {
      // Whatever the library answers to a cut request, the peer hears why.
      if (!m_cutAnswered) {
        m_cutAnswered = true;
        WriteAll(CutAnswer());
      }
      return static_cast<ssize_t>(size);
    }
    return WriteAll(std::string_view(ptr, size)) ? static_cast<ssize_t>(size) : -1;
  }

  // Writes text whole; false when the peer does not take it in time.
  bool WriteAll(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = WriteSome(text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 || !WaitFor(POLLOUT)) return false;
    }
    return true;
  }

  // The answer to a cut request.
  std::string CutAnswer() const {
    const bool large = m_cut == Cut::kHeaderSize;
    const std::string body = large ? "the request's headers are too large\n"
                             : m_cut == Cut::kBodyDeadline
                                 ? "the request's body did not arrive in time\n"
                                 : "the request's headers did not arrive in time\n";
    return std::string(large ? "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                             : "HTTP/1.1 408 Request Timeout\r\n") +
           "Content-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(false, ip, port);
  }
  socket_t socket() const override { return m_fd; }

 private:
  // Waits until the socket is ready for events, within the read (or write)
  // timeout and, while the headers are due, their deadline; a read of the
  // body, within the body's.
  bool WaitFor(short events) const {
    int timeout = events == POLLIN ? m_readTimeoutMs : m_writeTimeoutMs;
    if (m_headerDeadline) timeout = std::min(timeout, RemainingMs(*m_headerDeadline));
    const bool body = events == POLLIN && m_bodyDeadline.has_value();
    if (body) timeout = std::min(timeout, RemainingMs(*m_bodyDeadline));
    pollfd fd{m_fd, events, 0};
    for (;;) {
      const int ready = ::poll(&fd, 1, timeout);
      if (ready > 0) return true;
      if (ready == 0 || errno != EINTR) break;
    }
    if (m_headerDeadline && RemainingMs(*m_headerDeadline) == 0) m_cut = Cut::kHeaderDeadline;
    if (body && RemainingMs(*m_bodyDeadline) == 0) m_cut = Cut::kBodyDeadline;
    return false;
  }

  // Reads what there is into the buffer, waiting for it as WaitFor does.
  bool Fill() {
    m_begin = m_end = 0;
    for (;;) {
      ssize_t n;
      bool wantWrite = false;
      if (m_ssl != nullptr) {
        n = SSL_read(m_ssl, m_buffer, sizeof m_buffer);
        if (n <= 0) {
          const int error = SSL_get_error(m_ssl, static_cast<int>(n));
          if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
          wantWrite = error == SSL_ERROR_WANT_WRITE;
          n = -1;
          errno = EAGAIN;
        }
      } else {
        n = ::recv(m_fd, m_buffer, sizeof m_buffer, 0);
        if (n == 0) return false;
      }
      if (n > 0) {
        m_end = static_cast<std::size_t>(n);
        if (m_headerDeadline) {
          m_headerBytes += m_end;
          if (m_headerBytes > kMaxHeaderBytes) {
            m_cut = Cut::kHeaderSize;
            return false;
          }
        }
        return true;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!WaitFor(wantWrite ? POLLOUT : POLLIN)) return false;
    }
  }

  ssize_t WriteSome(const char* data, std::size_t size) {
    if (m_ssl != nullptr) {
      const int n = SSL_write(m_ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
      if (n > 0) return n;
      const int error = SSL_get_error(m_ssl, n);
      return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
    }
    const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
    if (n >= 0) return n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
  }

  void Address(bool remote, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int result = remote ? ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length)
                              : ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (result != 0) return;
    ip = PeerAddress(address);
    if (address.ss_family == AF_INET) {
      port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    } else if (address.ss_family == AF_INET6) {
      port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
  }

  const int m_fd;
  SSL* const m_ssl;
  const int m_readTimeoutMs, m_writeTimeoutMs;
  const std::chrono::milliseconds m_bodyDeadlineAfter;
  std::optional<Clock::time_point> m_headerDeadline, m_bodyDeadline;
  std::size_t m_headerBytes = 0;
  mutable Cut m_cut = Cut::kNone;
  bool m_cutAnswered = false;
  bool m_closeAfter = false;
  char m_buffer[16 * 1024];
  std::size_t m_begin = 0, m_end = 0;
};

// The stream of the request this thread serves, for the routing hooks.
thread_local ConnectionStream* t_stream = nullptr;

// The jobs of requests that arrive together, stored together: whoever
// finds no add under way adds every job that waits, its own among them,
// through the store's all-or-none add, so that fifty posts at once cost one
// listing of the store and one batch rather than fifty one after another.
// A job is durable when Submit returns kQueued (or was there already:
// kDuplicate); kStoreFailed stores none of the batch.
class Committer {
 public:
  explicit Committer(Intake& intake) : m_intake(intake) {}

  IntakeStatus Submit(queue::Job& job, std::string& reason) {
    Waiting waiting{&job};
    std::unique_lock lock(m_mutex);
    m_pending.push_back(&waiting);
    while (!waiting.done) {
      if (m_busy) {
        m_finished.wait(lock);
        continue;
      }
      m_busy = true;
      std::vector<Waiting*> batch;
      const std::size_t take = std::min(m_pending.size(), kMaxBatch);
      batch.assign(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(take));
      m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(take));
      lock.unlock();
      Commit(batch);
      lock.lock();
      m_busy = false;
      m_finished.notify_all();
    }
    reason = waiting.reason;
    return waiting.status;
  }

 private:
  static constexpr std::size_t kMaxBatch = 64;

  struct Waiting {
    queue::Job* job;
    IntakeStatus status = IntakeStatus::kStoreFailed;
    std::string reason;
    bool done = false;
  };

  // Runs without the lock; the results are published under it.
  void Commit(const std::vector<Waiting*>& batch) {
    std::vector<queue::Job> jobs;
    jobs.reserve(batch.size());
    for (const Waiting* waiting : batch) jobs.push_back(*waiting->job);
    std::vector<bool> duplicate;
    std::string reason;
    const IntakeStatus status = m_intake.Submit(jobs, duplicate, reason);
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      Waiting& waiting = *batch[i];
      if (status == IntakeStatus::kStoreFailed) {
        waiting.status = IntakeStatus::kStoreFailed;
        waiting.reason = reason;
      } else {
        *waiting.job = jobs[i];
        waiting.status = duplicate[i] ? IntakeStatus::kDuplicate : IntakeStatus::kQueued;
      }
      waiting.done = true;
    }
  }

  Intake& m_intake;
  std::mutex m_mutex;
  std::condition_variable m_finished;
  std::vector<Waiting*> m_pending;
  bool m_busy = false;
};

// Why a connection is refused before any request is read.
enum class SessionVerdict { kOpen, kNotAllowed, kTooMany, kTooManyFromAddress };

}  // namespace

class HttpGateway::Impl {
 public:
  Impl(const GatewaySettings& settings, const Secrets& secrets, Intake& intake, Metrics& metrics)
      : m_settings(settings),
        m_secrets(secrets),
        m_intake(intake),
        m_metrics(metrics),
        m_window(settings.duplicateWindowMs),
        m_committer(intake),
        m_limit(std::make_unique<HourlyLimit>(settings.hourlyLimit)) {}

  bool Listen(std::string* reason);
  void Run();
  void Stop();

  // The connection's life, from the server's worker thread.
  bool ServeConnection(int fd, SSL_CTX* tls, const std::function<bool(ConnectionStream&)>& serve);

  std::function<TimeMs()> m_clock = [] { return queue::SystemClock().Now(); };
  int m_port = 0;
  int m_listenFd = -1;

  void SetHourMs(TimeMs hourMs) {
    m_limit = std::make_unique<HourlyLimit>(m_settings.hourlyLimit, hourMs);
  }

 private:
  SessionVerdict OpenSession(const sockaddr_storage& peer, std::string& address);
  void CloseSession(const std::string& address);
  std::string SessionRefusal(SessionVerdict verdict);

  HandlerResponse Screen(const Request& req, Response& res);
  bool Authorized(const Request& req) const;
  void Refuse(Response& res, int status, std::string_view reason, std::string_view counted);
  void HandleWebhook(WebhookSource source, const Request& req, Response& res);
  void HandleHealth(Response& res);
  void HandleMetrics(Response& res);
  void QueueSummaries(bool everything);
  void SummaryLoop();

  const GatewaySettings& m_settings;
  const Secrets& m_secrets;
  Intake& m_intake;
  Metrics& m_metrics;
  DuplicateWindow m_window;
  Committer m_committer;
  std::unique_ptr<HourlyLimit> m_limit;
  std::unique_ptr<httplib::Server> m_server;

  std::mutex m_sessionMutex;
  int m_sessions = 0;
  std::map<std::string, int> m_sessionsFrom;

  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_served{false};  // Run's server has returned
  std::mutex m_stopMutex;
  std::condition_variable m_stopSignal;
};

namespace {

// The library's server (plain, or TLS with the library's context) with the
// connection's life of HttpGateway::Impl in place of its own.
template <class Base>
class GatewayServer final : public Base {
 public:
  template <class... Args>
  explicit GatewayServer(HttpGateway::Impl& owner, Args&&... args)
      : Base(std::forward<Args>(args)...), m_owner(owner) {}

 private:
  bool process_and_close_socket(socket_t sock) override {
    SSL_CTX* tls = nullptr;
    if constexpr (std::is_same_v<Base, httplib::SSLServer>) tls = this->ssl_context();
    return m_owner.ServeConnection(
        sock, tls, [this](ConnectionStream& stream) { return ServeRequests(stream); });
  }

  // The requests of one connection, one after another.
  bool ServeRequests(ConnectionStream& stream) {
    bool ok = true;
    for (int count = kKeepAliveRequests; count > 0; --count) {
      if (!WaitForRequest(stream)) break;
      stream.StartRequest(Clock::now() + m_headerDeadline);
      bool closed = false;
      const bool last = count == 1 || !this->is_running();
      ok = this->process_request(stream, last, closed,
                                 [&stream](httplib::Request&) { stream.HeadersDone(); });
      if (stream.CutReason() != Cut::kNone) {
        if (!stream.CutAnswered()) stream.WriteAll(stream.CutAnswer());
        return false;
      }
      if (!ok || closed || last || stream.ClosesAfterRequest()) break;
    }
    return ok;
  }

  // Whether the next request's first bytes arrive while the gateway runs.
  bool WaitForRequest(ConnectionStream& stream) {
    if (stream.HasBufferedInput()) return true;
    const auto until = Clock::now() + std::chrono::milliseconds(kKeepAliveMs);
    while (this->is_running()) {
      pollfd fd{stream.socket(), POLLIN, 0};
      const int wait = std::min(kStopCheckMs, RemainingMs(until));
      const int ready = ::poll(&fd, 1, wait);
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
      if (RemainingMs(until) == 0) return false;
    }
    return false;
  }

 public:
  std::chrono::milliseconds m_headerDeadline{10'000};

 private:
  HttpGateway::Impl& m_owner;
};

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The media type of a Content-Type value, without its parameters.
std::string MediaType(const std::string& value) {
  std::string type = value.substr(0, value.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.erase(0, 1);
  return Lowercase(type);
}

std::optional<WebhookSource> WebhookRoute(const std::string& path, std::string* pager) {
  for (const WebhookSource source : {WebhookSource::kAlertmanager, WebhookSource::kGrafana}) {
    const std::string prefix = "/" + std::string(SourceName(source)) + "/";
    if (path.starts_with(prefix) && path.size() > prefix.size() &&
        path.find('/', prefix.size()) == std::string::npos) {
      if (pager) *pager = path.substr(prefix.size());
      return source;
    }
  }
  return std::nullopt;
}

// Basic credentials, or nullopt when text is not base64 with its padding.
std::optional<std::string> Base64Decode(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() % 4 != 0 || text.size() > 4096) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  // The block's length counts the bytes that the padding stands for.
  std::size_t padding = 0;
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  if (padding > 2) return std::nullopt;
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

std::string JsonString(std::string_view text) {
  // Only the ids and fixed words of this program go in: escaping the quote
  // and the backslash is all they need.
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

bool HttpGateway::Impl::Listen(std::string* reason) {
  std::string problem;
  if (!CheckTemplate(m_settings.messageTemplate, &problem)) {
    if (reason) *reason = "the page template cannot be used: " + problem;
    return false;
  }
  const Listener listener = m_settings.http.value_or(Listener{});
  if (!m_settings.tlsCert.empty() || !m_settings.tlsKey.empty()) {
    if (m_settings.tlsCert.empty() || m_settings.tlsKey.empty()) {
      if (reason) *reason = "HTTPS needs both a certificate and a key";
      return false;
    }
    auto server = std::make_unique<GatewayServer<httplib::SSLServer>>(
        *this, m_settings.tlsCert.c_str(), m_settings.tlsKey.c_str());
    if (!server->is_valid()) {
      if (reason) *reason = "the certificate or key cannot be used: " + m_settings.tlsCert;
      return false;
    }
    server->m_headerDeadline = std::chrono::milliseconds(m_settings.limits.httpHeaderDeadlineMs);
    m_server = std::move(server);
  } else {
    auto server = std::make_unique<GatewayServer<httplib::Server>>(*this);
    server->m_headerDeadline = std::chrono::milliseconds(m_settings.limits.httpHeaderDeadlineMs);
    m_server = std::move(server);
  }
  httplib::Server& server = *m_server;
  // Enough workers for every session allowed, and a few to refuse those
  // beyond at once.
  const std::size_t workers =
      static_cast<std::size_t>(std::max(1, m_settings.limits.sessionsTotal)) + 8;
  server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  // Only the usual reuse of a listening address: never SO_REUSEPORT, which
  // would let another program of the same user listen on the same port.
  server.set_socket_options([this](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    m_listenFd = sock;
  });
  server.set_payload_max_length(m_settings.limits.httpBodyMax);
  const auto readTimeout = std::chrono::milliseconds(m_settings.limits.httpReadTimeoutMs);
  server.set_read_timeout(readTimeout);
  server.set_write_timeout(readTimeout);
  server.set_pre_routing_handler(
      [this](const Request& req, Response& res) { return Screen(req, res); });
  // A client that waits for "100 Continue" before its body is refused
  // before it sends it, as one that sends it at once is.
  server.set_expect_100_continue_handler([this](const Request& req, Response& res) {
    return Screen(req, res) == HandlerResponse::Handled ? res.status : 100;
  });
  server.Post("/(alertmanager|grafana)/([^/]+)", [this](const Request& req, Response& res) {
    HandleWebhook(
        req.matches[1] == "alertmanager" ? WebhookSource::kAlertmanager : WebhookSource::kGrafana,
        req, res);
  });
  server.Get("/healthz", [this](const Request&, Response& res) { HandleHealth(res); });
  server.Get("/metrics", [this](const Request&, Response& res) { HandleMetrics(res); });

  errno = 0;
  if (listener.port == 0) {
    m_port = server.bind_to_any_port(listener.address);
  } else {
    m_port = server.bind_to_port(listener.address, listener.port) ? listener.port : -1;
  }
  // The library listens with a backlog of 5: connections that come
  // together beyond that would wait for the peer's retransmission (or time
  // out), so the backlog is raised on the same socket.
  if (m_port > 0 && m_listenFd >= 0) ::listen(m_listenFd, SOMAXCONN);
  if (m_port <= 0) {
    if (reason) {
      *reason = "cannot listen on " + listener.address + ":" + std::to_string(listener.port);
      if (errno != 0) *reason += std::string(": ") + std::strerror(errno);
    }
    m_server.reset();
    return false;
  }
  return true;
}

void HttpGateway::Impl::Run() {
  if (!m_server) return;
  std::thread summaries([this] { SummaryLoop(); });
  if (!m_stopping) m_server->listen_after_bind();
  m_served = true;
  Stop();
  summaries.join();
  // What the limit still holds is told now rather than lost.
  QueueSummaries(true);
}

void HttpGateway::Impl::Stop() {
  {
    std::lock_guard lock(m_stopMutex);
    m_stopping = true;
  }
  m_stopSignal.notify_all();
  if (m_server) m_server->stop();
}

void HttpGateway::Impl::SummaryLoop() {
  std::unique_lock lock(m_stopMutex);
  while (!m_stopping) {
    m_stopSignal.wait_for(lock, std::chrono::milliseconds(250));
    if (m_stopping) break;
    lock.unlock();
    QueueSummaries(false);
    lock.lock();
  }
  lock.unlock();
  // A stop that came before the server was running is repeated until the
  // server has seen it.
  while (!m_served) {
    m_server->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void HttpGateway::Impl::QueueSummaries(bool everything) {
  for (const HourlyLimit::Summary& summary : m_limit->TakeDue(m_clock(), everything)) {
    PageRequest request;
    request.pager = summary.pager;
    request.text = SummaryText(summary);
    request.lenient = true;
    request.origin = "gateway hourly limit";
    request.intakeKey = SummaryKey(summary);
    queue::Job job;
    std::string reason;
    if (m_intake.Prepare(request, job, reason) != IntakeStatus::kQueued) {
      LogLine("the summary page for " + EscapeForLog(summary.pager) +
              " cannot be queued: " + EscapeForLog(reason));
      continue;
    }
    std::vector<queue::Job> jobs{job};
    std::vector<bool> duplicate;
    if (m_intake.Submit(jobs, duplicate, reason) == IntakeStatus::kStoreFailed) {
      LogLine("the summary page for " + EscapeForLog(summary.pager) +
              " waits for the queue: " + EscapeForLog(reason));
      if (!everything) m_limit->PutBack(summary);
      continue;
    }
    m_metrics.Queued();
    LogLine("http: queued job " + jobs[0].id + " summing up " + std::to_string(summary.suppressed) +
            " pages held back for " + EscapeForLog(summary.pager));
  }
}

bool HttpGateway::Impl::ServeConnection(int fd, SSL_CTX* tls,
                                        const std::function<bool(ConnectionStream&)>& serve) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // The library writes a response's head and body apart: without this the
  // body would wait for the peer's delayed acknowledgement of the head.
  int noDelay = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length);
  std::string address;
  const SessionVerdict verdict = OpenSession(peer, address);
  const int readTimeout = static_cast<int>(m_settings.limits.httpReadTimeoutMs);
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(m_settings.limits.httpHeaderDeadlineMs);

  SSL* ssl = nullptr;
  bool ok = true;
  if (tls != nullptr) {
    // The handshake counts against the first request's deadline.
    ssl = SSL_new(tls);
    ok = ssl != nullptr && SSL_set_fd(ssl, fd) == 1;
    while (ok) {
      const int result = SSL_accept(ssl);
      if (result == 1) break;
      const int error = SSL_get_error(ssl, result);
      const short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                           : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                           : 0;
      pollfd pfd{fd, events, 0};
      ok = events != 0 && ::poll(&pfd, 1, std::min(readTimeout, RemainingMs(deadline))) > 0;
    }
  }
  if (ok) {
    ConnectionStream stream(fd, ssl, readTimeout, readTimeout,
                            std::chrono::milliseconds(m_settings.limits.httpHeaderDeadlineMs));
    t_stream = &stream;
    if (verdict == SessionVerdict::kOpen) {
      ok = serve(stream);
    } else {
      stream.WriteAll(SessionRefusal(verdict));
      ok = false;
    }
    t_stream = nullptr;
    switch (stream.CutReason()) {
      case Cut::kNone:
        break;
      case Cut::kHeaderDeadline:
        m_metrics.Refused("header-deadline");
        LogLine("http " + address + ": headers too late");
        break;
      case Cut::kBodyDeadline:
        m_metrics.Refused("body-deadline");
        LogLine("http " + address + ": body too late");
        break;
      case Cut::kHeaderSize:
        m_metrics.Refused("header-size");
        LogLine("http " + address + ": headers too large");
        break;
    }
  }
  if (ssl != nullptr) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  if (verdict == SessionVerdict::kOpen) CloseSession(address);
  return ok;
}

SessionVerdict HttpGateway::Impl::OpenSession(const sockaddr_storage& peer, std::string& address) {
  address = PeerAddress(peer);
  if (!Allowed(m_settings, peer)) return SessionVerdict::kNotAllowed;
  std::lock_guard lock(m_sessionMutex);
  if (m_sessions >= m_settings.limits.sessionsTotal) return SessionVerdict::kTooMany;
  int& from = m_sessionsFrom[address];
  if (from >= m_settings.limits.sessionsPerAddress) {
    if (from == 0) m_sessionsFrom.erase(address);
    return SessionVerdict::kTooManyFromAddress;
  }
  ++from;
  ++m_sessions;
  return SessionVerdict::kOpen;
}

void HttpGateway::Impl::CloseSession(const std::string& address) {
  std::lock_guard lock(m_sessionMutex);
  --m_sessions;
  if (--m_sessionsFrom[address] <= 0) m_sessionsFrom.erase(address);
}

std::string HttpGateway::Impl::SessionRefusal(SessionVerdict verdict) {
  std::string status, body, counted;
  switch (verdict) {
    case SessionVerdict::kNotAllowed:
      status = "403 Forbidden";
      body = "this address may not use the gateway\n";
      counted = "allow-list";
      break;
    case SessionVerdict::kTooMany:
      status = "503 Service Unavailable";
      body = "too many connections\n";
      counted = "sessions";
      break;
    default:
      status = "503 Service Unavailable";
      body = "too many connections from this address\n";
      counted = "sessions-per-address";
      break;
  }
  m_metrics.Refused(counted);
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

void HttpGateway::Impl::Refuse(Response& res, int status, std::string_view reason,
                               std::string_view counted) {
  res.status = status;
  res.set_content(std::string(reason) + "\n", "text/plain");
  if (!counted.empty()) m_metrics.Refused(counted);
}

bool HttpGateway::Impl::Authorized(const Request& req) const {
  if (!m_secrets.HasToken() && !m_secrets.HasUsers()) return true;
  const std::string header = req.get_header_value("Authorization");
  const std::size_t space = header.find(' ');
  const std::size_t start = header.find_first_not_of(' ', space);
  if (space == std::string::npos || start == std::string::npos) return false;
  const std::string scheme = Lowercase(header.substr(0, space));
  const std::string credentials = header.substr(start);
  if (scheme == "bearer") return m_secrets.HasToken() && m_secrets.CheckBearer(credentials);
  if (scheme == "basic" && m_secrets.HasUsers()) {
    const std::optional<std::string> decoded = Base64Decode(credentials);
    const std::size_t colon = decoded ? decoded->find(':') : std::string::npos;
    if (colon == std::string::npos) return false;
    return m_secrets.CheckUser(decoded->substr(0, colon), decoded->substr(colon + 1));
  }
  return false;
}

// The checks a request passes before its body is read: its route and
// method, its credentials, and the body's framing, size and type.
HandlerResponse HttpGateway::Impl::Screen(const Request& req, Response& res) {
  const bool hasBody = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
  // A refused request's body stays unread, so its connection cannot go on.
  const auto refuse = [&](int status, std::string_view reason, std::string_view counted) {
    Refuse(res, status, reason, counted);
    if (hasBody) {
      res.set_header("Connection", "close");
      if (t_stream) t_stream->CloseAfterRequest();
    }
    return HandlerResponse::Handled;
  };
  const bool webhook = WebhookRoute(req.path, nullptr).has_value();
  const bool status = req.path == "/healthz" || req.path == "/metrics";
  if (!webhook && !status) return refuse(404, "no such resource", "not-found");
  const char* method = webhook ? "POST" : "GET";
  if (req.method != method) {
    res.set_header("Allow", method);
    return refuse(405, std::string("use ") + method, "method");
  }
  if ((webhook || req.path == "/metrics") && !Authorized(req)) {
    m_metrics.AuthFailure();
    res.set_header("WWW-Authenticate", m_secrets.HasToken() ? "Bearer realm=\"beepline-gateway\""
                                                            : "Basic realm=\"beepline-gateway\"");
    return refuse(401, "authentication required", "");
  }
  if (!webhook) return HandlerResponse::Unhandled;
  if (req.has_header("Transfer-Encoding")) {
    return refuse(411, "send the body with a Content-Length, not chunked", "chunked");
  }
  if (!req.has_header("Content-Length")) return refuse(411, "a Content-Length is needed", "length");
  const std::string length = req.get_header_value("Content-Length");
  const bool digits =
      !length.empty() && length.size() <= 18 &&
      std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return refuse(400, "the Content-Length is not a number", "malformed");
  if (std::stoull(length) > m_settings.limits.httpBodyMax) {
    return refuse(
        413, "the body is larger than " + std::to_string(m_settings.limits.httpBodyMax) + " bytes",
        "too-large");
  }
  if (MediaType(req.get_header_value("Content-Type")) != "application/json") {
    return refuse(415, "the body must be application/json", "media-type");
  }
  return HandlerResponse::Unhandled;
}

void HttpGateway::Impl::HandleWebhook(WebhookSource source, const Request& req, Response& res) {
  m_metrics.Received();
  std::string pager;
  WebhookRoute(req.path, &pager);
  const std::string peer = req.remote_addr;
  std::string reason;
  const std::optional<WebhookNotification> notification =
      ParseNotification(source, req.body, &reason);
  if (!notification) {
    LogLine("http " + peer + ": refused a malformed body: " + EscapeForLog(reason));
    return Refuse(res, 400, reason, "malformed");
  }
  const TimeMs now = m_clock();
  const std::string key = NotificationKey(pager, *notification);
  if (m_window.Begin(key, now) == DuplicateWindow::Verdict::kDuplicate) {
    m_metrics.Duplicate();
    res.set_content("{\"status\":\"duplicate\"}\n", "application/json");
    return;
  }
  bool counted = false;  // queued, or held back and counted: later posts are duplicates
  struct EndWindow {
    DuplicateWindow& window;
    const std::string& key;
    TimeMs now;
    bool& counted;
    ~EndWindow() { window.End(key, now, counted); }
  } endWindow{m_window, key, now, counted};

  // Counted as received only: the suppressed count is the hourly limit's.
  if (!ShouldPage(*notification, m_settings.pageResolved)) {
    res.set_content("{\"status\":\"resolved, not paged\"}\n", "application/json");
    return;
  }
  PageRequest request;
  request.pager = pager;
  request.text = RenderPage(m_settings.messageTemplate, *notification);
  request.lenient = true;
  request.origin = std::string(SourceName(source)) + " " + peer;
  request.intakeKey = m_window.StoreKey(key, now);
  queue::Job job;
  switch (m_intake.Prepare(request, job, reason)) {
    case IntakeStatus::kQueued:
      break;
    case IntakeStatus::kUnknownPager:
      return Refuse(res, 404, reason, "unknown-pager");
    default:
      LogLine("http " + peer + ": the page for " + EscapeForLog(pager) +
              " cannot be queued: " + EscapeForLog(reason));
      return Refuse(res, 422, reason, "refused");
  }
  if (!m_limit->Admit(pager, now)) {
    m_metrics.Suppressed();
    counted = true;
    res.set_content("{\"status\":\"held back by the hourly limit\"}\n", "application/json");
    return;
  }
  const IntakeStatus submitted = m_committer.Submit(job, reason);
  if (submitted == IntakeStatus::kStoreFailed) {
    m_limit->GiveBack(pager, now);
    LogLine("http " + peer + ": the queue cannot take the page for " + EscapeForLog(pager) + ": " +
            EscapeForLog(reason));
    res.set_header("Retry-After", "10");
    return Refuse(res, 503, "the queue cannot take the page now: " + reason, "store");
  }
  counted = true;
  if (submitted == IntakeStatus::kDuplicate) {
    m_limit->GiveBack(pager, now);
    m_metrics.Duplicate();
    res.set_content("{\"status\":\"duplicate\",\"job\":" + JsonString(job.id) + "}\n",
                    "application/json");
    return;
  }
  m_metrics.Queued();
  LogLine("http " + peer + ": queued job " + job.id + " for " + EscapeForLog(pager));
  res.set_content("{\"status\":\"queued\",\"job\":" + JsonString(job.id) + "}\n",
                  "application/json");
}

void HttpGateway::Impl::HandleHealth(Response& res) {
  if (m_intake.StoreReady()) {
    res.set_content("ok\n", "text/plain");
  } else {
    res.status = 503;
    res.set_content("the queue cannot take jobs\n", "text/plain");
  }
}

void HttpGateway::Impl::HandleMetrics(Response& res) {
  res.set_content(m_metrics.Render(m_intake.QueueGauges()), "text/plain; version=0.0.4");
}

HttpGateway::HttpGateway(const GatewaySettings& settings, const Secrets& secrets, Intake& intake,
                         Metrics& metrics)
    : m_impl(std::make_unique<Impl>(settings, secrets, intake, metrics)) {}

HttpGateway::~HttpGateway() = default;

bool HttpGateway::Listen(std::string* reason) { return m_impl->Listen(reason); }
int HttpGateway::Port() const { return m_impl->m_port; }
void HttpGateway::Run() { m_impl->Run(); }
void HttpGateway::Stop() { m_impl->Stop(); }
void HttpGateway::SetClock(std::function<TimeMs()> clock) { m_impl->m_clock = std::move(clock); }
void HttpGateway::SetHourMs(TimeMs hourMs) { m_impl->SetHourMs(hourMs); }

}  // namespace beepline::gateway
