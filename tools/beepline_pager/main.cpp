// beepline-pager: a simulated paging line for Beepline to send to.
//
//   beepline-pager [--link PATH] [--pagers FILE] [--ini FILE]
//                  [--ntt-prefix DIGITS] [--tele-prefix DIGITS]
//                  [--ring-time S] [--prompt-time S] [--busy-time S]
//                  [--comma-time S] [--silent] [--beep | --no-beep]
//                  [--no-window]
//
// Opens a pseudo-terminal and prints its path as the first line; Beepline's
// [Ports] names it (or the link) as a COM port. On the line a Hayes modem
// answers (or, with --silent, says nothing), behind it a paging centre takes
// each call, and for each call one line
// "call<TAB>TIME<TAB>NUMBER<TAB>CARRIER<TAB>CODE<TAB>TEXT<TAB>VERDICT
// [<TAB>notes: ...]<TAB>OUTCOME" goes to standard output; oddities of the
// line go out as "note<TAB>TEXT". The pagers file says which numbers are
// busy, ring unanswered, find no dial tone or make the modem refuse.
// Every field is escaped (EscapeField): no tab, line end or control byte of
// the user's text or of the line reaches the output raw.
// With a display and without --no-window a pager window shows each message.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/files/files.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/private_profile.h"
#include "session/settings_store.h"
#include "shared/version.h"
#include "tools/beepline_pager/pager_line.h"
#include "tools/beepline_pager/pager_window.h"

namespace beepline::pager {
namespace {

constexpr std::string_view kUsage =
    "usage: beepline-pager [--link PATH] [--pagers FILE] [--ini FILE]\n"
    "                      [--ntt-prefix DIGITS] [--tele-prefix DIGITS]\n"
    "                      [--ring-time S] [--prompt-time S] [--busy-time S]\n"
    "                      [--comma-time S] [--silent] [--beep | --no-beep]\n"
    "                      [--no-window]\n"
    "       beepline-pager --help | --version\n"
    "A simulated modem and paging centre on a pseudo-terminal for Beepline.\n"
    "  --link PATH       keep a symbolic link to the line at PATH while running\n"
    "                    (and the lock PATH.lock); replaces only an old run's link\n"
    "  --pagers FILE     simulated pagers: NUMBER<TAB>ntt|tele<TAB>GROUP-OR-MODE<TAB>NAME\n"
    "                    [<TAB>answer|busy|no-answer|no-dialtone|error]\n"
    "  --ini FILE        the sender's BEEPLINE.INI (commands, phrases, wordings);\n"
    "                    it must exist\n"
    "  --ntt-prefix, --tele-prefix   numbers beginning so belong to that carrier\n"
    "  --ring-time S     seconds from the dial to the answer, or to NO ANSWER (default 6)\n"
    "  --prompt-time S   seconds of the prompt; codes before its end are lost (default 6)\n"
    "  --busy-time S     seconds from the dial to BUSY (default 2)\n"
    "  --comma-time S    seconds of a dial pause ',' (default: register S8, 2)\n"
    "  --silent          a modem that answers nothing: no echo, no result codes\n"
    "  --no-window       only print, even with a display\n";

struct Options {
  std::optional<std::string> link, pagers, ini;
  CarrierRules rules;
  PagingCentre::Timing centre;
  HayesModem::Timing modem;
  HayesModem::Answers answers = HayesModem::Answers::kTalks;
  bool window = true;
  bool beep = true;
};

int selfPipe[2] = {-1, -1};

void OnSignal(int) {
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(selfPipe[1], &b, 1);
}

// Seconds as digits with at most nine decimals ("6", "0.05"), read
// exactly into nanoseconds: no floating point, so that a sum of pauses is
// the same whatever moment it starts from.
bool ParseSeconds(std::string_view text, Nanoseconds& out) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view s) {
    return s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (whole.empty() || whole.size() > 4 || !digits(whole) || fraction.size() > 9 ||
      !digits(fraction) || (point != std::string_view::npos && fraction.empty())) {
    return false;
  }
  std::int64_t ns = 0;
  for (const char c : whole) ns = ns * 10 + (c - '0');
  for (std::size_t i = 0; i < 9; ++i) {
    ns = ns * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }
  if (ns > std::int64_t{3600} * 1'000'000'000) return false;
  out = Nanoseconds(ns);
  return true;
}

// Writes text to standard output straight to its descriptor; false, with a
// line on standard error, when it cannot take all of it.
bool WriteStandardOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "beepline-pager: cannot write standard output: %s\n",
                   std::strerror(n < 0 ? errno : EIO));
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// 0 when the options are good, -1 when --help or --version is done, else
// the exit status.
int ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const auto fail = [&](const std::string& why) {
      std::fprintf(stderr, "beepline-pager: %s\n", why.c_str());
      std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
      return 2;
    };
    if (arg == "--help" || arg == "-h") {
      return WriteStandardOutput(kUsage) ? -1 : 1;
    } else if (arg == "--version") {
      return WriteStandardOutput("beepline-pager " BEEPLINE_VERSION "\n") ? -1 : 1;
    } else if (arg == "--no-window") {
      options.window = false;
    } else if (arg == "--silent") {
      options.answers = HayesModem::Answers::kSilent;
    } else if (arg == "--beep" || arg == "--no-beep") {
      options.beep = arg == "--beep";
    } else if (!hasValue) {
      return fail("unknown or incomplete option '" + std::string(arg) + "'");
    } else if (arg == "--link") {
      options.link = argv[++i];
    } else if (arg == "--pagers") {
      options.pagers = argv[++i];
    } else if (arg == "--ini") {
      options.ini = argv[++i];
    } else if (arg == "--ntt-prefix" || arg == "--tele-prefix") {
      const std::string digits = argv[++i];
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return fail(std::string(arg) + " takes digits, not '" + digits + "'");
      }
      options.rules.prefixes.emplace_back(
          digits, arg == "--ntt-prefix" ? Carrier::kNttDocomo : Carrier::kTeleMessage);
    } else if (arg == "--ring-time" || arg == "--prompt-time" || arg == "--busy-time" ||
               arg == "--comma-time") {
      Nanoseconds value{};
      if (!ParseSeconds(argv[++i], value)) {
        return fail(std::string(arg) + " takes seconds from 0 to 3600, not '" + argv[i] + "'");
      }
      if (arg == "--ring-time") options.centre.ring = value;
      if (arg == "--prompt-time") options.centre.prompt = value;
      if (arg == "--busy-time") options.centre.busy = value;
      if (arg == "--comma-time") options.modem.comma = value;
    } else {
      return fail("unknown option '" + std::string(arg) + "'");
    }
  }
  return 0;
}

// The whole of a file named on the command line, or nullopt after a line on
// standard error that says why not. A FIFO or a device is never opened (a
// FIFO would wait for a writer).
std::optional<std::string> ReadNamedFile(const std::string& path) {
  struct stat info {};
  int error = 0;
  if (::stat(path.c_str(), &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "beepline-pager: cannot read %s: not a regular file\n", path.c_str());
    return std::nullopt;
  } else if (std::optional<std::string> text = files::ReadWholeFile(path)) {
    return text;
  } else {
    error = ::access(path.c_str(), R_OK) == 0 ? EIO : errno;
  }
  std::fprintf(stderr, "beepline-pager: cannot read %s: %s\n", path.c_str(), std::strerror(error));
  return std::nullopt;
}

// The pagers table and the sender's settings; false after a message. A
// named file must be there: a mistyped name would otherwise give a run
// without the user's pagers or wordings, and no word about it.
bool LoadFiles(Options& options, AppSettings& settings) {
  if (options.pagers) {
    const std::optional<std::string> text = ReadNamedFile(*options.pagers);
    if (!text) return false;
    const std::string error = ParsePagers(*text, options.rules.pagers);
    if (!error.empty()) {
      std::fprintf(stderr, "beepline-pager: %s: %s\n", options.pagers->c_str(), error.c_str());
      return false;
    }
  }
  profile::IniDocument doc;
  if (options.ini) {
    const std::optional<std::string> bytes = ReadNamedFile(*options.ini);
    if (!bytes) return false;
    doc = profile::IniDocument::Parse(*bytes);
  }
  Load(doc, settings);
  return true;
}

// Makes descriptors 0, 1 and 2 that the simulator was started without lead
// to /dev/null. Its own pipes and its pty would otherwise take their
// numbers: with 0 and 1 closed, the quit pipe became 0 and 1, and the first
// line of output, written to 1, ended the run at once. False when
// /dev/null cannot be opened.
bool KeepStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: fd itself.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null < 0) return false;
    if (null != fd) {
      const int moved = ::dup2(null, fd);
      ::close(null);
      if (moved != fd) return false;
    }
  }
  return true;
}

// Standard output on a thread of its own: a reader that stops reading (a
// pager like less, a full pipe) must not hold up the line. At most
// kMaxPending lines wait; beyond that lines are dropped and counted.
class Printer {
 public:
  Printer() : m_thread([this] { Run(); }) {}
  // Writes what is left, but gives up after a second when nobody reads:
  // the process then ends with the thread still in its write.
  ~Printer() {
    std::unique_lock lock(m_mutex);
    m_done = true;
    m_wake.notify_one();
    if (m_finished.wait_for(lock, std::chrono::seconds(1), [this] { return m_ended; })) {
      lock.unlock();
      m_thread.join();
    } else {
      lock.unlock();
      m_thread.detach();
    }
  }
  void Print(std::string line) {
    {
      std::lock_guard lock(m_mutex);
      if (m_lines.size() >= kMaxPending) {
        ++m_dropped;
        return;
      }
      if (m_dropped > 0) {
        m_lines.push_back("note	" + std::to_string(m_dropped) +
                          " lines dropped: nobody read them\n");
        m_dropped = 0;
      }
      m_lines.push_back(std::move(line));
    }
    m_wake.notify_one();
  }

 private:
  static constexpr std::size_t kMaxPending = 1000;
  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_done || !m_lines.empty(); });
      if (m_lines.empty()) {  // done, and everything written
        m_ended = true;
        m_finished.notify_one();
        return;
      }
      std::string line = std::move(m_lines.front());
      m_lines.pop_front();
      lock.unlock();
      // write(2), not stdio: a thread left in a write at exit must not hold
      // the lock that the exit's flush of stdout takes.
      for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // standard output is gone: the line is lost
        done += static_cast<std::size_t>(n);
      }
      lock.lock();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_finished;
  bool m_ended = false;
  std::deque<std::string> m_lines;
  std::size_t m_dropped = 0;
  bool m_done = false;
  std::thread m_thread;
};

Printer* printer = nullptr;

void Print(std::string line) { printer->Print(std::move(line)); }

// The line alone, on poll().
int RunWithoutWindow(PtyPort& port, PagerLine& line) {
  for (;;) {
    pollfd fds[2] = {
        {port.Master(), static_cast<short>(POLLIN | (line.WantsToWrite() ? POLLOUT : 0)), 0},
        {selfPipe[0], POLLIN, 0}};
    const int rc = ::poll(fds, 2, line.MillisecondsToDeadline());
    if (rc < 0 && errno != EINTR) return 1;
    if (fds[1].revents & POLLIN) return 0;
    if (fds[0].revents & POLLIN) line.OnReadable();
    if (fds[0].revents & POLLOUT) line.OnWritable();
    // While no program holds the port the master reports a hang-up; wait a
    // little rather than spin.
    if ((fds[0].revents & POLLHUP) && !(fds[0].revents & POLLIN)) ::poll(nullptr, 0, 50);
    line.OnDeadline();
  }
}

// The line and the window on Qt's event loop: the same steps, driven by
// notifiers and a single-shot timer, never by a sleep.
int RunWithWindow(int argc, char** argv, PtyPort& port, PagerLine& line, bool beep) {
  QApplication app(argc, argv);
  PagerWindow window(beep);
  window.show();
  line.Centre().onRecord = [&window](const CallRecord& record) {
    Print(FormatRecord(record, std::time(nullptr)));
    window.ShowRecord(record, QDateTime::currentDateTime());
  };
  QSocketNotifier readable(port.Master(), QSocketNotifier::Read);
  QSocketNotifier writable(port.Master(), QSocketNotifier::Write);
  QSocketNotifier quit(selfPipe[0], QSocketNotifier::Read);
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QTimer idle;  // while no program holds the port, look again now and then
  idle.setSingleShot(true);
  const auto rearm = [&] {
    writable.setEnabled(line.WantsToWrite());
    const int wait = line.MillisecondsToDeadline();
    if (wait >= 0) {
      deadline.start(wait);
    } else {
      deadline.stop();
    }
  };
  QObject::connect(&readable, &QSocketNotifier::activated, [&] {
    line.OnReadable();
    pollfd p{port.Master(), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) {
      readable.setEnabled(false);
      idle.start(50);
    }
    rearm();
  });
  QObject::connect(&idle, &QTimer::timeout, [&] { readable.setEnabled(true); });
  QObject::connect(&writable, &QSocketNotifier::activated, [&] {
    line.OnWritable();
    rearm();
  });
  QObject::connect(&deadline, &QTimer::timeout, [&] {
    line.OnDeadline();
    rearm();
  });
  QObject::connect(&quit, &QSocketNotifier::activated, [&] { app.quit(); });
  rearm();
  return app.exec();
}

}  // namespace
}  // namespace beepline::pager

int main(int argc, char** argv) {
  using namespace beepline;
  using namespace beepline::pager;
  Options options;
  // Before the standard descriptors are kept: --help with standard output
  // closed fails as it should instead of writing to /dev/null.
  if (const int status = ParseArguments(argc, argv, options); status != 0) {
    return status < 0 ? 0 : status;
  }
  if (!KeepStandardDescriptors()) return 1;
  AppSettings settings;
  if (!LoadFiles(options, settings)) return 2;

  if (::pipe2(selfPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  PtyPort port;
  if (!port.Ok()) {
    std::fprintf(stderr, "beepline-pager: %s\n", port.Error().c_str());
    return 1;
  }
  if (options.link) {
    if (const std::string error = port.Link(*options.link); !error.empty()) {
      std::fprintf(stderr, "beepline-pager: %s\n", error.c_str());
      return 1;
    }
  }
  Printer output;
  printer = &output;
  PagerLine line(port, options.modem, options.centre, options.rules, settings, options.answers);
  line.Centre().onRecord = [](const CallRecord& record) {
    Print(FormatRecord(record, std::time(nullptr)));
  };
  line.Centre().onNote = [](const std::string& note) {
    Print("note\t" + EscapeField(note) + "\n");
  };
  Print(port.SlaveName() + "\n");

  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool window = options.window && ((display && *display) || (wayland && *wayland));
  const int status =
      window ? RunWithWindow(argc, argv, port, line, options.beep) : RunWithoutWindow(port, line);
  return status;
}
