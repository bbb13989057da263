/*
 * Serves SNPP sessions over TCP from one poll loop, with one worker thread that writes to the
 * store. Bytes from a peer go to its SnppSession; the jobs of a SEND travel to the worker as a
 * Task, and the outcome returns as a Result, announced through an eventfd. The loop's thread alone
 * touches connections and sessions, and the mutex guards the two queues and workerEnds. Run
 * returns at once unless Listen has succeeded; Stop sets a flag and wakes the loop.
 */
#include "gateway/snpp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "gateway/log.h"
#include "gateway/snpp_session.h"

namespace beepline::gateway {
namespace {

using Clock = std::chrono::steady_clock;

// A session whose peer does not read its replies is not read from either
// once this much waits to be written.
constexpr std::size_t kOutputHigh = 64 * 1024;
// How long a stop waits for the last replies to be written.
constexpr auto kStopFlush = std::chrono::seconds(5);

// Reads errno as it stands, so it belongs right after the call that failed.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Closed when it goes.
struct Fd {
  // -1 means no descriptor. Copying is deleted because two owners would close the same number
  // twice.
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Writes what it can of text without blocking; false on an error.
bool WriteSome(int fd, std::string& text) {
  while (!text.empty()) {
    // MSG_NOSIGNAL turns a write to a peer that has left into an error; the SIGPIPE would by
    // default end the process.
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // A full socket buffer is no error: the unsent rest stays in text until poll reports POLLOUT.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    text.erase(0, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

struct SnppServer::Impl {
  Impl(const GatewaySettings& s, const Secrets& sec, Intake& in, Metrics& m)
      : settings(s), secrets(sec), intake(in), metrics(m) {}

  struct Connection {
    // Tasks and results name their connection by this id instead of a pointer; ids count up and
    // are not reused.
    std::uint64_t id = 0;
    Fd fd;
    SnppSession session;
    // The start of the idle time. It moves when LinesSeen changes or a result arrives, not with
    // each byte, so a peer cannot stay by sending bytes that never make a line.
    Clock::time_point lastLine;
    std::size_t lines = 0;
    bool peerGone = false;  // read end closed or failed
    Connection(std::uint64_t i, int f, SnppSession s)
        : id(i), fd(f), session(std::move(s)), lastLine(Clock::now()) {}
  };
  struct Task {
    std::uint64_t connection = 0;
    std::vector<queue::Job> jobs;
  };
  struct Result {
    std::uint64_t connection = 0;
    IntakeStatus status = IntakeStatus::kStoreFailed;
    // The jobs come back from Submit with their ids set, for the session's answer.
    std::vector<queue::Job> jobs;
    std::string reason;
  };

  const GatewaySettings& settings;
  const Secrets& secrets;
  Intake& intake;
  Metrics& metrics;
  Fd listenFd;
  Fd wakeFd;
  std::atomic<bool> stopping{false};
  std::uint64_t nextId = 1;
  // Accept may add connections while Run holds raw pointers in polled; with the objects behind
  // unique_ptr those stay valid.
  std::map<std::uint64_t, std::unique_ptr<Connection>> connections;
  // Sessions open per address; an entry is erased when its count returns to zero.
  std::map<std::string, int> perAddress;

  // The store is written by one worker, so that the poll loop goes on while
  // a SEND's jobs are made durable.
  std::mutex mutex;
  std::condition_variable wakeWorker;
  std::deque<Task> tasks;
  std::deque<Result> results;
  bool workerEnds = false;
  std::thread worker;

  void Wake() {
    const std::uint64_t one = 1;
    // The eventfd adds up the writes, so several wakes before the loop reads it become one.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd.fd, &one, sizeof one);
  }

  void WorkerLoop() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex);
        wakeWorker.wait(lock, [&] { return workerEnds || !tasks.empty(); });
        // Empty here means that workerEnds is set, so tasks still queued at the end are stored
        // before the thread returns.
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      Result result;
      result.connection = task.connection;
      std::vector<bool> duplicate;
      // Called without the lock, so that the loop can queue tasks and take results while the store
      // is writing.
      result.status = intake.Submit(task.jobs, duplicate, result.reason);
      result.jobs = std::move(task.jobs);
      {
        const std::lock_guard lock(mutex);
        results.push_back(std::move(result));
      }
      // The result must be queued before the wake, or the loop could find nothing and go back to
      // sleep.
      Wake();
    }
  }

  void Submit(Connection& connection) {
    // Does nothing when the session has no jobs to hand over, so it can follow each Receive and
    // Continue.
    if (!connection.session.StorePending()) return;
    Task task{connection.id, connection.session.TakeJobs()};
    {
      const std::lock_guard lock(mutex);
      tasks.push_back(std::move(task));
    }
    wakeWorker.notify_one();
  }

  void TakeResults() {
    std::deque<Result> done;
    {
      const std::lock_guard lock(mutex);
      // The swap keeps the lock short; the sessions are then answered without it.
      done.swap(results);
    }
    for (Result& result : done) {
      const auto found = connections.find(result.connection);
      if (found == connections.end()) continue;
      Connection& connection = *found->second;
      connection.session.Stored(result.status, result.jobs, result.reason);
      // Restarts the idle time, so that the time the store took is not held against the peer.
      connection.lastLine = Clock::now();
      if (!stopping) {
        connection.session.Continue();
        Submit(connection);
      }
    }
  }

  void Accept() {
    for (;;) {
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      // Repeated until the socket has no more to give, so one poll event takes in all the
      // connections that wait.
      const int fd = ::accept4(listenFd.fd, reinterpret_cast<sockaddr*>(&peer), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) LogLine(Errno("snpp: accept"));
        return;
      }
      const std::string address = PeerAddress(peer);
      std::string refusal;
      if (!Allowed(settings, peer)) {
        refusal = "421 not allowed from " + address + "\r\n";
        metrics.Refused("not-allowed");
      } else if (static_cast<int>(connections.size()) >= settings.limits.sessionsTotal) {
        refusal = "421 too many sessions, try again later\r\n";
        metrics.Refused("too-many-sessions");
      } else if (perAddress[address] >= settings.limits.sessionsPerAddress) {
        refusal = "421 too many sessions from " + address + ", try again later\r\n";
        metrics.Refused("too-many-sessions");
      }
      if (!refusal.empty()) {
        // The cut of two drops the CR LF, which LogLine's own line end replaces.
        LogLine("snpp " + address + ": " + refusal.substr(0, refusal.size() - 2));
        // One attempt without waiting: a refused peer must not hold up the loop.
        WriteSome(fd, refusal);
        ::close(fd);
        // perAddress[address] inserts a zero when there is no entry, here as in the test above;
        // without this the map would grow with each refused address.
        if (perAddress[address] == 0) perAddress.erase(address);
        continue;
      }
      ++perAddress[address];
      SnppSession session(settings, secrets, intake, metrics,
                          SnppPeer{address, IsLoopbackPeer(peer)});
      auto connection = std::make_unique<Connection>(nextId++, fd, std::move(session));
      connection->session.Start();
      // emplace takes references and moves the pointer inside, so reading the id beside std::move
      // is in order.
      connections.emplace(connection->id, std::move(connection));
    }
  }

  void Close(std::uint64_t id) {
    const auto found = connections.find(id);
    if (found == connections.end()) return;
    // Copied, because the session that holds the string is destroyed below.
    const std::string address = found->second->session.Peer().address;
    if (--perAddress[address] <= 0) perAddress.erase(address);
    connections.erase(found);
  }

  void Read(Connection& connection) {
    char buffer[4096];
    // At most 16 times 4096 bytes, 64 KiB, for one connection in a pass, so that a busy peer
    // leaves the others their turn.
    for (int rounds = 0; rounds < 16; ++rounds) {
      const ssize_t n = ::recv(connection.fd.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        connection.peerGone = true;
        return;
      }
      connection.session.Receive(std::string_view(buffer, static_cast<std::size_t>(n)));
      Submit(connection);
      // What is unread stays in the socket's buffer until the session can take more.
      if (connection.session.Closing() || connection.session.Storing() ||
          connection.session.Output().size() > kOutputHigh) {
        return;
      }
    }
  }

  void Run() {
    worker = std::thread([this] { WorkerLoop(); });
    const auto idle = std::chrono::milliseconds(settings.limits.snppIdleMs);
    std::optional<Clock::time_point> stopDeadline;
    for (;;) {
      if (stopping) {
        // Set on the first pass that sees the stop, so later passes do not push the deadline back.
        if (!stopDeadline) stopDeadline = Clock::now() + kStopFlush;
        // A session whose SEND is being stored is told once it is answered.
        for (auto& [id, connection] : connections) {
          if (!connection->session.Storing()) {
            connection->session.Shutdown("the gateway is shutting down, closing");
          }
        }
      }
      // Whatever is done with goes: closed after its last reply, or its
      // peer left while no SEND was being stored.
      std::vector<std::uint64_t> gone;
      for (auto& [id, connection] : connections) {
        SnppSession& session = connection->session;
        // Written before the poll, so replies made in the last pass go out at once and POLLOUT is
        // asked for just the remainder.
        if (!WriteSome(connection->fd.fd, session.Output())) {
          connection->peerGone = true;
          session.Output().clear();
        }
        const bool done = session.Closing() && session.Output().empty();
        // A session that is storing stays even when its peer has left, so its result still finds
        // it. Ids are collected first because Close erases from the map this loop walks.
        if ((done || connection->peerGone) && !session.Storing()) gone.push_back(id);
      }
      for (const std::uint64_t id : gone) Close(id);
      if (stopping) {
        bool storing = false;
        for (auto& [id, connection] : connections) storing |= connection->session.Storing();
        // The deadline does not cut off a SEND that is being stored; the loop waits for its result
        // however long that takes.
        if (connections.empty() || (!storing && Clock::now() >= *stopDeadline)) break;
      }

      std::vector<pollfd> fds;
      std::vector<Connection*> polled;
      fds.push_back({wakeFd.fd, POLLIN, 0});
      if (!stopping) fds.push_back({listenFd.fd, POLLIN, 0});
      // fds[0] is the eventfd and the listener, when polled, is fds[1]; the connections start at 1
      // or 2, and polled[i] belongs to fds[first + i].
      const std::size_t first = fds.size();
      auto next = Clock::now() + std::chrono::seconds(60);
      if (stopDeadline) next = std::min(next, *stopDeadline);
      for (auto& [id, connection] : connections) {
        SnppSession& session = connection->session;
        short events = 0;
        if (!session.Closing() && !session.Storing() && !connection->peerGone &&
            session.Output().size() <= kOutputHigh) {
          events |= POLLIN;
        }
        if (!session.Output().empty()) events |= POLLOUT;
        fds.push_back({connection->fd.fd, events, 0});
        polled.push_back(connection.get());
        // Poll wakes in time for the earliest idle limit. A storing session has none, as it waits
        // for the store and not for its peer.
        if (!session.Storing()) next = std::min(next, connection->lastLine + idle);
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
      // The cast cuts off part milliseconds, so one is added: with 0.4 ms left poll waits 1 ms
      // instead of spinning at 0.
      const int timeout = static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, 60'000));
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
        LogLine(Errno("snpp: poll"));
        break;
      }
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        // The read sets the counter to zero and comes before TakeResults, so a wake that arrives
        // in between shows at the next poll.
        [[maybe_unused]] const ssize_t n = ::read(wakeFd.fd, &count, sizeof count);
        TakeResults();
      }
      // stopping goes from false to true and not back, so if it is false here the listener was put
      // in fds[1] above.
      if (!stopping && (fds[1].revents & POLLIN)) Accept();
      const auto now = Clock::now();
      for (std::size_t i = 0; i < polled.size(); ++i) {
        Connection& connection = *polled[i];
        const short revents = fds[first + i].revents;
        if (revents & (POLLIN | POLLHUP | POLLERR)) Read(connection);
        if (connection.session.LinesSeen() != connection.lines) {
          connection.lines = connection.session.LinesSeen();
          connection.lastLine = now;
        } else if (!connection.session.Storing() && !connection.session.Closing() &&
                   now - connection.lastLine >= idle) {
          connection.session.Shutdown("idle too long, closing");
        }
      }
    }
    {
      // Set under the lock, or the worker could miss it between testing its condition and going to
      // sleep.
      const std::lock_guard lock(mutex);
      workerEnds = true;
    }
    wakeWorker.notify_one();
    worker.join();
    // What the worker finished last is answered, then everything closes.
    TakeResults();
    // One last attempt for each connection; what a peer's socket does not take now is lost when
    // clear closes it.
    for (auto& [id, connection] : connections)
      WriteSome(connection->fd.fd, connection->session.Output());
    connections.clear();
    perAddress.clear();
  }
};

SnppServer::SnppServer(const GatewaySettings& settings, const Secrets& secrets, Intake& intake,
                       Metrics& metrics)
    : m_impl(std::make_unique<Impl>(settings, secrets, intake, metrics)) {}

SnppServer::~SnppServer() = default;

bool SnppServer::Listen(std::string* reason) {
  const Listener& listener = m_impl->settings.snpp.value_or(Listener{});
  const auto fail = [reason](std::string text) {
    if (reason) *reason = std::move(text);
    return false;
  };
  // inet_pton reads numeric addresses only, so the one name allowed is replaced by hand.
  std::string host = listener.address == "localhost" ? "127.0.0.1" : listener.address;
  sockaddr_storage address{};
  socklen_t length = 0;
  auto& in4 = reinterpret_cast<sockaddr_in&>(address);
  auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
  if (inet_pton(AF_INET, host.c_str(), &in4.sin_addr) == 1) {
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<std::uint16_t>(listener.port));
    length = sizeof in4;
  } else if (inet_pton(AF_INET6, host.c_str(), &in6.sin6_addr) == 1) {
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<std::uint16_t>(listener.port));
    length = sizeof in6;
  } else {
    return fail("snpp: " + listener.address + " is not an IP address to listen on");
  }
  // Held in an Fd, so that each failure below closes the socket on return.
  Fd fd(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.fd < 0) return fail(Errno("snpp: socket"));
  // SO_REUSEADDR lets a restarted gateway bind while old connections on the port are still in
  // TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Keeps an IPv6 listener to IPv6: "::" does not take IPv4 peers as well.
  if (address.ss_family == AF_INET6)
    ::setsockopt(fd.fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (::bind(fd.fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    return fail(
        Errno("snpp: cannot listen on " + listener.address + ":" + std::to_string(listener.port)));
  }
  if (::listen(fd.fd, 128) != 0) return fail(Errno("snpp: listen"));
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  ::getsockname(fd.fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  // Read back from the socket because port 0 lets the kernel choose.
  m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(bound).sin_port);
  Fd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (wake.fd < 0) return fail(Errno("snpp: eventfd"));
  // Handed over once all steps have worked, so a failed Listen leaves the Impl's descriptors as
  // they were.
  std::swap(m_impl->listenFd.fd, fd.fd);
  std::swap(m_impl->wakeFd.fd, wake.fd);
  return true;
}

void SnppServer::Run() {
  if (m_impl->listenFd.fd < 0) return;
  m_impl->Run();
}

void SnppServer::Stop() {
  // The flag is set before the wake, so the loop sees it when it wakes. A Stop before Run holds
  // too: the first pass finds the flag.
  m_impl->stopping = true;
  if (m_impl->wakeFd.fd >= 0) m_impl->Wake();
}

}  // namespace beepline::gateway
