/*
 * Turns the command line into a filled Options value, or prints a usage error, the help or the
 * version and says so by its result. ParseArguments walks the arguments once and hands each option
 * to ReadOption, which looks it up in constant tables that pair a name with a member of Options.
 * When all arguments are read, CheckCombination tests the whole against a table of which option
 * goes with which task, then the port and host values, then the page's operands. The readers and
 * checks share one convention: 0 means go on, and any other value ends the parse at once and
 * becomes its result.
 */
#include "tools/beepline_send/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "queue/defaults.h"
#include "queue/job.h"
#include "shared/text.h"
#include "shared/version.h"
#include "tools/beepline_send/exit_status.h"

namespace beepline::tools {
namespace {

// Written by hand and not built from the tables below, so a new option, a changed range or a
// changed default has to be entered here as well. The defaults it names, such as 60 minutes for
// --expire, are plain text that does not follow the constants of the queue.
constexpr std::string_view kUsage =
    "usage: beepline-send [OPTIONS] [--ntt | --tele] [--numeric] [--group 1-5] [--mode 1-2] "
    "[--name TEXT] NUMBER MESSAGE\n"
    "       beepline-send [OPTIONS] --to NAME MESSAGE\n"
    "       beepline-send --queue [QUEUE OPTIONS] [OPTIONS] NUMBER MESSAGE\n"
    "       beepline-send --queue [QUEUE OPTIONS] [OPTIONS] --to NAME MESSAGE\n"
    "       beepline-send --run-queue [--once] [--port COMn] [--host-id NAME] [--store STORE] "
    "[--ini PATH] [--log PATH] [--no-answers] [--quiet] [--json]\n"
    "       beepline-send (--status | --cancel ID | --resend ID) [--store STORE] [--ini PATH] "
    "[--quiet] [--json]\n"
    "       beepline-send --init-store --store STORE [--ini PATH] [--quiet] [--json]\n"
    "       beepline-send --help | --version\n"
    "\n"
    "Sends MESSAGE (UTF-8; - reads one line from standard input) to the pager\n"
    "NUMBER through the modem of BEEPLINE.INI, as Beepline's send button does,\n"
    "and says by its exit status what happened. MESSAGE and NUMBER are converted\n"
    "as the window converts typed text: あいう becomes ｱｲｳ, ＡＢＣ１２３ ABC123, abc ABC.\n"
    "\n"
    "  --ini PATH     the settings file (default ~/.config/beepline/BEEPLINE.INI);\n"
    "                 it is only read\n"
    "  --ntt, --tele  the pager's carrier: NTT DoCoMo (default) or Tele Message\n"
    "  --numeric      a numbers-only message (the window's 数字 box)\n"
    "  --group N      NTT DoCoMo message group: 1 business (default), 2 personal,\n"
    "                 3 face, 4 illustration, 5 none\n"
    "  --mode N       Tele Message display: 1 normal (default), 2 expanded\n"
    "  --name TEXT    the name for the log (with LogNameWrite=1)\n"
    "  --to NAME      the phone book entry of that exact name: its number,\n"
    "                 carrier, group or mode and name\n"
    "  --log PATH     the send log (default bell.log in the working folder); with a\n"
    "                 send, --dry-run and --run-queue (--queue takes it unused)\n"
    "  --wait S       wait up to S seconds for a port that another program holds\n"
    "  --no-answers   send to a modem that does not answer its reset or its prefix\n"
    "                 command, on the timers alone (a busy line then goes unnoticed)\n"
    "  --dry-run      print the code string, the port and the schedule; open nothing\n"
    "  --quiet        print nothing but usage errors (and that a page went out\n"
    "                 but could not be logged)\n"
    "  --json         print one JSON object with the outcome at the end (the\n"
    "                 runner: one per call, one a line)\n"
    "--ini, --quiet and --json go with every command.\n"
    "\n"
    "The queue (in $XDG_STATE_HOME/beepline/queue):\n"
    "  --queue        check the page as a send would, store it as a job and print\n"
    "                 its id; the runner sends it\n"
    "  --not-before HH:MM  not before the next such local time\n"
    "  --expire M     give up M minutes after it is due (default 60)\n"
    "  --attempts N   calls in all while busy or unanswered (default 3, [Queue] Attempts=)\n"
    "  --retry-delay M  minutes between them (default 3, [Queue] RetryDelay=)\n"
    "  --on-done CMD  run CMD (with /bin/sh) when the job ends ([Queue] OnDone=)\n"
    "  --via [HOST:]COMn  only the runner of that port (on that host) sends it\n"
    "  --run-queue    the queue's runner; with --once it sends what is due and ends\n"
    "  --port COMn    the modem the runner serves (default: the settings file's);\n"
    "                 one runner per port, several ports at once\n"
    "  --host-id NAME  the host's name for the runner and its pins (default: hostname)\n"
    "  --store STORE  the queue's store: a folder's absolute path or a database's\n"
    "                 connection string (default [Queue] Store=, else the folder above)\n"
    "  --init-store   create or upgrade a database store's tables\n"
    "  --status       the jobs, their states, attempts and next tries (--json)\n"
    "  --cancel ID    end a job that is not being dialled\n"
    "  --resend ID    queue a possibly sent job again\n"
    "\n"
    "Exit status: 0 sent, 1 usage, 2 settings file, 3 port cannot be opened,\n"
    "is held or fails, 4 message refused or recipient not found, 5 the modem\n"
    "answered a failure or did not answer, 6 interrupted, 7 the queue's folder\n"
    "cannot be read or written, 8 possibly sent (the codes went out unconfirmed;\n"
    "nothing logged: do not send it again unseen).\n";

// The literals are joined by the compiler, so BEEPLINE_VERSION has to be a macro that expands to a
// string literal.
constexpr std::string_view kVersion = "beepline-send " BEEPLINE_VERSION "\n";

// The options that take no value.
struct FlagRow {
  std::string_view name;
  // A pointer to member, so one line in ReadOption can set whichever flag the row names.
  bool Options::*field;
};
// A flag can only be switched on; giving it twice changes nothing.
constexpr FlagRow kFlags[] = {
    {"--numeric", &Options::numeric},      {"--dry-run", &Options::dryRun},
    {"--quiet", &Options::quiet},          {"--json", &Options::json},
    {"--no-answers", &Options::noAnswers}, {"--once", &Options::once},
};

// The options whose value is a whole number from low to high.
struct NumberRow {
  std::string_view name;
  // Both ends are allowed values, and both are quoted in the usage error.
  int low;
  int high;
  // Stays empty when the option is not given, which lets the later checks tell a typed value from
  // a default.
  std::optional<int> Options::*field;
};
// Only --wait admits 0. The upper limits of the job's options come from the queue's constants, so
// a value accepted here keeps to the limits that the queue defines.
constexpr NumberRow kNumbers[] = {
    {"--group", 1, 5, &Options::group},
    {"--mode", 1, 2, &Options::mode},
    {"--wait", 0, 86400, &Options::waitSeconds},
    {"--expire", 1, queue::kMaxExpireMinutes, &Options::expireMinutes},
    {"--attempts", 1, queue::kMaxAttempts, &Options::attempts},
    {"--retry-delay", 1, queue::kMaxRetryDelayMinutes, &Options::retryDelayMinutes},
};

// The options whose value is a text; what is missing without one.
struct TextRow {
  std::string_view name;
  std::optional<std::string> Options::*field;
  // Completes the sentence that starts with the option's name: --via without a value gives "--via
  // needs a port, [HOST:]COMn".
  std::string_view missing;
};
constexpr TextRow kTexts[] = {
    {"--ini", &Options::ini, "a value"},
    {"--to", &Options::to, "a value"},
    {"--name", &Options::name, "a value"},
    {"--log", &Options::log, "a value"},
    {"--on-done", &Options::onDone, "a command"},
    {"--via", &Options::via, "a port, [HOST:]COMn"},
    {"--store", &Options::store, "a folder or a connection string"},
    {"--port", &Options::port, "a port, COM1 to COM4"},
    {"--host-id", &Options::hostId, "a host name"},
};

// The tasks besides a single send; --cancel and --resend take a job id.
struct TaskRow {
  std::string_view name;
  Task task;
};
// A single send has no row because it is what Options starts with; it is chosen by naming none of
// these.
constexpr TaskRow kTasks[] = {
    {"--queue", Task::kQueue},   {"--run-queue", Task::kRunQueue},
    {"--status", Task::kStatus}, {"--cancel", Task::kCancel},
    {"--resend", Task::kResend}, {"--init-store", Task::kInitStore},
};

// Returns the exit status so that a caller can report and leave in one statement. The view may
// point into a temporary string built in the call, since it is used only before the return.
int Usage(std::string_view problem) {
  // A string_view need not end in a null byte, so its length is passed as the precision, which
  // printf takes as an int.
  std::fprintf(stderr, "beepline-send: %.*s\nTry 'beepline-send --help'.\n",
               static_cast<int>(problem.size()), problem.data());
  return kExitUsage;
}

// Prints text on standard output: -1 (done) when it got there, else 1
// after the reason, as the other tools say it.
int PrintAndEnd(std::string_view text) {
  // Cleared first so that an old error from an earlier call is not given as the reason below.
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output is buffered, so a full disk or a closed pipe may show only at the flush; ferror also
  // catches a write that failed before it.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return -1;
  std::fprintf(stderr, "beepline-send: cannot write standard output: %s\n",
               std::strerror(errno != 0 ? errno : EIO));
  return kExitUsage;
}

// Works for every table whose rows have a name member, with the length deduced from the array. The
// result points into the constant table and so stays valid, and it is null for an unknown name.
template <typename Row, std::size_t N>
const Row* Find(const Row (&rows)[N], std::string_view name) {
  for (const Row& row : rows) {
    // The whole argument has to match: neither a shortened name such as --exp nor a joined value
    // such as --group=2 is found.
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The arguments one at a time; options that take a value take the next one.
class ArgumentReader {
 public:
  ArgumentReader(int argc, char** argv) : m_argc(argc), m_argv(argv) {}
  bool Done() const { return m_next >= m_argc; }
  // Must not be called once Done is true. The view points at the argument's own memory in argv, so
  // no copy is made here; the readers copy what they keep into Options.
  std::string_view Next() { return m_argv[m_next++]; }
  // Takes the next argument whatever it looks like, even one that starts with a dash: in "--name
  // --json" the name is "--json" and the flag is not set. Empty only at the end of the command
  // line.
  std::optional<std::string_view> Value() {
    if (Done()) return std::nullopt;
    return Next();
  }

 private:
  int m_argc;
  char** m_argv;
  // Starts behind the program's name in argv[0]. With an argc of 0 or 1, Done is true from the
  // start.
  int m_next = 1;
};

// Called only for --ntt and --tele, so whatever is not --ntt means Tele Message.
int ReadCarrier(std::string_view arg, Options& options) {
  const Carrier carrier = arg == "--ntt" ? Carrier::kNttDocomo : Carrier::kTeleMessage;
  // The same carrier twice is accepted; only a change of carrier is refused. The default is not
  // filled in here, because --to must be able to refuse a carrier that was typed.
  if (options.carrier && *options.carrier != carrier) {
    return Usage("--ntt and --tele exclude each other");
  }
  options.carrier = carrier;
  return 0;
}

// A repeated option overwrites the earlier value, so "--group 2 --group 3" leaves 3.
int ReadNumber(const NumberRow& row, ArgumentReader& args, Options& options) {
  const std::optional<std::string_view> text = args.Value();
  if (!text) return Usage(std::string(row.name) + " needs a value");
  // Text that is no number and a number out of range end in the same message: 6 for --group gives
  // "--group takes a whole number from 1 to 5, not '6'".
  const std::optional<int> n = ParseWholeNumber(*text, row.low, row.high);
  if (!n) {
    return Usage(std::string(row.name) + " takes a whole number from " + std::to_string(row.low) +
                 " to " + std::to_string(row.high) + ", not '" + std::string(*text) + "'");
  }
  options.*row.field = *n;
  return 0;
}

// Takes any text, even an empty one; what a port or host may look like is checked later by
// CheckPlaces, and the name by CheckPageOptions.
int ReadText(const TextRow& row, ArgumentReader& args, Options& options) {
  const std::optional<std::string_view> text = args.Value();
  if (!text) return Usage(std::string(row.name) + " needs " + std::string(row.missing));
  options.*row.field = std::string(*text);
  return 0;
}

int ReadTask(const TaskRow& row, ArgumentReader& args, Options& options) {
  // kSend doubles as "no task named yet". So "--queue --status" is refused, as kQueue is neither
  // kSend nor kStatus, while "--queue --queue" passes.
  if (options.task != Task::kSend && options.task != row.task) {
    return Usage(
        "--queue, --run-queue, --status, --cancel, --resend and --init-store exclude each other");
  }
  options.task = row.task;
  // The other tasks take no value, so the argument after them is left for the main loop: in
  // "--queue 123 HELLO" the 123 becomes the NUMBER.
  if (row.task != Task::kCancel && row.task != Task::kResend) return 0;
  const std::optional<std::string_view> text = args.Value();
  if (!text) return Usage(std::string(row.name) + " needs a job id");
  if (!queue::IsValidJobId(*text)) {
    return Usage("'" + std::string(*text) + "' is no job id (see --status)");
  }
  options.jobId = std::string(*text);
  return 0;
}

int ReadNotBefore(ArgumentReader& args, Options& options) {
  const std::optional<std::string_view> text = args.Value();
  if (!text) return Usage("--not-before needs a time HH:MM");
  const std::size_t colon = text->find(':');
  // One or two digits' room before the first colon and exactly two characters after it. For "7:30"
  // the colon is at 1 and 4 - 1 is 3, which fits; for "07:5" it is at 2 and 4 - 2 is 2, which does
  // not.
  const bool shaped =
      colon != std::string_view::npos && colon > 0 && colon <= 2 && text->size() - colon == 3;
  // The shape is tested first because without a colon the position is npos, and substr(colon + 1)
  // would then wrap round to 0 and read the whole text as minutes.
  const std::optional<int> hour =
      shaped ? ParseWholeNumber(text->substr(0, colon), 0, 23) : std::nullopt;
  const std::optional<int> minute =
      shaped ? ParseWholeNumber(text->substr(colon + 1), 0, 59) : std::nullopt;
  if (!hour || !minute) {
    return Usage("--not-before takes a local time HH:MM, not '" + std::string(*text) + "'");
  }
  options.notBefore = std::pair(*hour, *minute);
  return 0;
}

// One option, and its value when it takes one.
int ReadOption(std::string_view arg, ArgumentReader& args, Options& options) {
  // The member access through the row binds before the pointer to member, so this sets the field
  // of options that the row names. No name stands in two tables, so the order of these lookups
  // does not matter.
  if (const FlagRow* flag = Find(kFlags, arg)) {
    options.*flag->field = true;
    return 0;
  }
  if (arg == "--ntt" || arg == "--tele") return ReadCarrier(arg, options);
  // Gives -1 after printing, which ends the parse before the combinations are checked: "--status
  // --group 2 --help" prints the help. A usage error in an argument before it still comes first.
  if (arg == "--help" || arg == "-h") return PrintAndEnd(kUsage);
  if (arg == "--version") return PrintAndEnd(kVersion);
  if (arg == "--not-before") return ReadNotBefore(args, options);
  if (const NumberRow* number = Find(kNumbers, arg)) return ReadNumber(*number, args, options);
  if (const TextRow* text = Find(kTexts, arg)) return ReadText(*text, args, options);
  if (const TaskRow* task = Find(kTasks, arg)) return ReadTask(*task, args, options);
  return Usage("unknown option '" + std::string(arg) + "'");
}

// A page: its recipient, carrier and name.
int CheckPageOptions(const Options& options) {
  if (options.to) {
    // These come from the phone book entry, so a typed one would compete with it. --numeric is not
    // among them and may be given with --to.
    if (options.carrier || options.group || options.mode || options.name) {
      return Usage("--to takes the carrier, group or mode and name from the phone book entry");
    }
    if (options.positional.size() != 1) return Usage("--to NAME takes one MESSAGE and no NUMBER");
  } else if (options.positional.size() != 2) {
    // A message with an unquoted space arrives as more than one operand: 123 HELLO WORLD makes
    // three and is refused here, not cut short.
    return Usage(options.positional.size() < 2 ? "NUMBER and MESSAGE are needed"
                                               : "only NUMBER and MESSAGE are taken");
  }
  // The default carrier is applied only for these checks and is not stored. So --group 2 passes
  // without --ntt, but --mode 2 without --tele is refused.
  const Carrier carrier = options.carrier.value_or(Carrier::kNttDocomo);
  if (options.group && carrier != Carrier::kNttDocomo) {
    return Usage("--group is for NTT DoCoMo pagers");
  }
  if (options.mode && carrier != Carrier::kTeleMessage) {
    return Usage("--mode is for Tele Message pagers (--tele)");
  }
  if (options.name && std::any_of(options.name->begin(), options.name->end(), [](char c) {
        // Where char is signed, the bytes of UTF-8 text are negative: 0xE3, the first byte of あ,
        // would be -29 and count as a control character without the cast.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      })) {
    return Usage("--name may not hold line ends or other control characters");
  }
  return 0;
}

// Which commands an option goes with: a set of tasks (a send with
// --dry-run is a send).
using Commands = unsigned;
// One bit for each task, by its place in the enum: kSend is 1, kQueue 2, kRunQueue 4. The sets are
// joined with | and tested with &, so the order of the enum may change freely, but its values must
// stay below the width of unsigned.
constexpr Commands Of(Task task) { return 1u << static_cast<unsigned>(task); }
// All bits are set, so a task added later is included without touching the rows that use this.
constexpr Commands kEveryCommand = ~0u;
// The two tasks that are given a page: a send dials it now, --queue stores it as a job.
constexpr Commands kPage = Of(Task::kSend) | Of(Task::kQueue);
constexpr Commands kQueueCommands = Of(Task::kQueue) | Of(Task::kRunQueue) | Of(Task::kStatus) |
                                    Of(Task::kCancel) | Of(Task::kResend) | Of(Task::kInitStore);

// The commands as a usage error names them.
struct CommandRow {
  Task task;
  std::string_view name;
};
// The order here is the order in which a refusal lists the commands. A task without a row would be
// left out of that list.
constexpr CommandRow kCommands[] = {
    {Task::kSend, "a send"},
    {Task::kQueue, "--queue"},
    {Task::kRunQueue, "--run-queue"},
    {Task::kStatus, "--status"},
    {Task::kCancel, "--cancel"},
    {Task::kResend, "--resend"},
    {Task::kInitStore, "--init-store"},
};

std::string_view CommandName(Task task) {
  for (const CommandRow& row : kCommands) {
    if (row.task == task) return row.name;
  }
  // Reached only by a task that has no row above; each of the present ones has one.
  return "this command";
}

// One option (or the operands) and the commands it goes with; whyNotQueued,
// when given, is said after a refusal with --queue: what the runner does
// instead.
struct CombinationRow {
  std::string_view option;
  // Tells whether the option counts as given. Mostly that is whether it was typed, but --wait
  // counts only above 0, so "--wait 0" passes with every command. The lambdas capture nothing,
  // which lets them convert to plain function pointers in a constant table.
  bool (*given)(const Options&);
  Commands commands;
  // Defaults to empty, so only a row that has something to add needs to name it.
  std::string_view whyNotQueued = {};
};

// clang-format off
constexpr CombinationRow kCombinations[] = {
  // Every command reads the settings file and says what it did.
  {"--ini",          [](const Options& o) { return o.ini.has_value(); },   kEveryCommand},
  {"--quiet",        [](const Options& o) { return o.quiet; },             kEveryCommand},
  {"--json",         [](const Options& o) { return o.json; },              kEveryCommand},
  // The commands that write the send log and open the port. --queue has
  // always taken the send's options and still does, though the runner's
  // own name the log and the modem of its jobs.
  {"--log",          [](const Options& o) { return o.log.has_value(); },   kPage | Of(Task::kRunQueue)},
  {"--no-answers",   [](const Options& o) { return o.noAnswers; },         kPage | Of(Task::kRunQueue)},
  {"--wait",         [](const Options& o) { return o.waitSeconds.value_or(0) > 0; }, Of(Task::kSend),
   "the runner waits for the port"},
  {"--dry-run",      [](const Options& o) { return o.dryRun; },            Of(Task::kSend)},
  // The page.
  {"a NUMBER or MESSAGE", [](const Options& o) { return !o.positional.empty(); }, kPage},
  {"--to",           [](const Options& o) { return o.to.has_value(); },    kPage},
  {"--name",         [](const Options& o) { return o.name.has_value(); },  kPage},
  {"--ntt or --tele", [](const Options& o) { return o.carrier.has_value(); }, kPage},
  {"--group",        [](const Options& o) { return o.group.has_value(); }, kPage},
  {"--mode",         [](const Options& o) { return o.mode.has_value(); },  kPage},
  {"--numeric",      [](const Options& o) { return o.numeric; },           kPage},
  // The job.
  {"--not-before",   [](const Options& o) { return o.notBefore.has_value(); },         Of(Task::kQueue)},
  {"--expire",       [](const Options& o) { return o.expireMinutes.has_value(); },     Of(Task::kQueue)},
  {"--attempts",     [](const Options& o) { return o.attempts.has_value(); },          Of(Task::kQueue)},
  {"--retry-delay",  [](const Options& o) { return o.retryDelayMinutes.has_value(); }, Of(Task::kQueue)},
  {"--on-done",      [](const Options& o) { return o.onDone.has_value(); },            Of(Task::kQueue)},
  {"--via",          [](const Options& o) { return o.via.has_value(); },               Of(Task::kQueue)},
  // Where the queue is.
  {"--store",        [](const Options& o) { return o.store.has_value(); },  kQueueCommands},
  // The runner.
  {"--once",         [](const Options& o) { return o.once; },              Of(Task::kRunQueue)},
  {"--port",         [](const Options& o) { return o.port.has_value(); },  Of(Task::kRunQueue)},
  {"--host-id",      [](const Options& o) { return o.hostId.has_value(); }, Of(Task::kRunQueue)},
};
// clang-format on

// "--once goes with --run-queue, not with a send"
std::string NotWith(const CombinationRow& row, Task task) {
  std::vector<std::string_view> names;
  for (const CommandRow& command : kCommands) {
    if (row.commands & Of(command.task)) names.push_back(command.name);
  }
  std::string text(row.option);
  text += " goes with ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last name is joined by "and", those before it by commas. --log has three commands and
    // gives "--log goes with a send, --queue and --run-queue, not with --status".
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  text += ", not with " + std::string(CommandName(task));
  // For --wait this makes "--wait goes with a send, not with --queue (the runner waits for the
  // port)". With other tasks the reason is left out, as it speaks of a queued job.
  if (task == Task::kQueue && !row.whyNotQueued.empty()) {
    text += " (" + std::string(row.whyNotQueued) + ")";
  }
  return text;
}

// The values that name a port or a host.
int CheckPlaces(const Options& options) {
  if (options.port &&
      (options.port->find(':') != std::string::npos || !queue::ParseVia(*options.port))) {
    return Usage("--port takes a port COM1 to COM4, not '" + *options.port + "'");
  }
  if (options.via && !queue::ParseVia(*options.via)) {
    return Usage("--via takes a port COM1 to COM4 or HOST:COMn, not '" + *options.via + "'");
  }
  if (options.hostId && !queue::IsValidHostId(*options.hostId)) {
    return Usage("--host-id takes up to 64 letters, digits, '.', '-' and '_', not '" +
                 *options.hostId + "'");
  }
  // Only the command line counts here: a store named in the settings file does not replace --store
  // for this task.
  if (options.task == Task::kInitStore && !options.store) {
    return Usage("--init-store needs --store");
  }
  return 0;
}

// Options that belong together: each goes with the commands of its row,
// and a page needs its recipient and message.
int CheckCombination(const Options& options) {
  // The first row that does not fit is the one reported, in table order and not in the order
  // typed: "--status --once --group 2" complains of --group. Options can only be judged now, since
  // the task may come last on the command line.
  for (const CombinationRow& row : kCombinations) {
    if (row.given(options) && !(row.commands & Of(options.task))) {
      return Usage(NotWith(row, options.task));
    }
  }
  // Comes after the table, so a misplaced --port is reported as not belonging to the command
  // before its value is looked at.
  if (const int status = CheckPlaces(options); status != 0) return status;
  // The other tasks need no operand check: the table has already refused any NUMBER or MESSAGE
  // given with them.
  if (options.task == Task::kSend || options.task == Task::kQueue) {
    return CheckPageOptions(options);
  }
  return 0;
}

}  // namespace

// Expects a fresh Options: operands are appended and nothing is reset. After a result other than 0
// it may be partly filled and unchecked.
int ParseArguments(int argc, char** argv, Options& options) {
  ArgumentReader args(argc, argv);
  bool optionsEnded = false;
  while (!args.Done()) {
    const std::string_view arg = args.Next();
    // A lone "-" is an operand, the message to be read from standard input, so it is tested before
    // the dash that marks an option. An empty argument has no dash and is an operand too.
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      options.positional.emplace_back(arg);
    } else if (arg == "--") {
      // Every later argument is an operand, so a message may start with a dash: "123 -- -5" sends
      // "-5". A second "--" is then text as well.
      optionsEnded = true;
    } else if (const int status = ReadOption(arg, args, options); status != 0) {
      return status;
    }
  }
  return CheckCombination(options);
}

}  // namespace beepline::tools
