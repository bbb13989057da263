// beepline-encode: what a message will cost, or send, without a modem.
//
//   beepline-encode [--ini PATH] [--full] [--messages] < requests > results
//
// Every input line is CARRIER<TAB>NUMERIC<TAB>GROUP<TAB>MODE<TAB>TEXT (TEXT in
// UTF-8, the rest of the line); every output line is one of
//   OK<TAB>COUNT<TAB>CODE        the code string and its count
//   REJECT<TAB>HH<TAB>CODE       HH: the byte without a code, in lower-case hex;
//                                CODE as far as it had been built
//   OVER<TAB><TAB>CODE           over the carrier's limit (with --messages, the
//                                program's message also goes to stderr)
//   ERROR<TAB>REASON             the line could not be read ("invalid UTF-8
//                                at byte N": TEXT is no UTF-8 from byte N of
//                                the line, counted from 0)
// Without --full the code is the counter's body string; with --full it is the
// complete string that would be dialled. Other tools read this format.
//
//   beepline-encode --decode [--ini PATH] [--group N] [--mode N] [--numeric 0|1]
//
// reads CARRIER<TAB>CODE lines instead and prints what the pager shows (see
// decode_mode.h); the options describe the pager and the sender's "数字" box.
//
//   beepline-encode --help | --version
//
// prints the synopsis or the version and exits with status 0 (1 when
// standard output cannot take it).
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoder.h"
#include "platform/files/files.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/private_profile.h"
#include "session/app_settings.h"
#include "session/settings_store.h"
#include "shared/dialer.h"
#include "shared/send_context.h"
#include "shared/sjis.h"
#include "shared/utf8.h"
#include "shared/version.h"
#include "tools/beepline_encode/decode_mode.h"
#include "tools/beepline_encode/line_input.h"

namespace beepline::tools {
namespace {

constexpr std::string_view kUsage =
    "usage: beepline-encode [--ini PATH] [--full] [--messages]\n"
    "       beepline-encode --decode [--ini PATH] [--group 1-5] [--mode 1-2] [--numeric 0|1]\n"
    "       beepline-encode --help | --version\n"
    "\n"
    "Shows what a pager message costs and which tones it sends, without a modem.\n"
    "\n"
    "  --ini PATH  take the pager settings from this BEEPLINE.INI (it must exist);\n"
    "              without it the program's defaults are used\n"
    "  --full      print the whole code string that would be dialled, not only\n"
    "              the counted body\n"
    "  --messages  also write the program's over-limit message to stderr\n"
    "\n"
    "Each input line: CARRIER<TAB>NUMERIC<TAB>GROUP<TAB>MODE<TAB>TEXT\n"
    "  CARRIER  0 NTT DoCoMo, 1 Tele Message\n"
    "  NUMERIC  0 a message, 1 a numbers-only pager\n"
    "  GROUP    NTT DoCoMo pager group: 1 business, 2 personal, 3 face,\n"
    "           4 illustration, 5 none\n"
    "  MODE     Tele Message display: 1 normal, 2 expanded\n"
    "  TEXT     the message in UTF-8, the rest of the line\n"
    "\n"
    "Each output line, one per input line:\n"
    "  OK<TAB>COUNT<TAB>CODE      the code string and the digits it counts\n"
    "  REJECT<TAB>HH<TAB>CODE     byte HH (hex) has no code; CODE as far as built\n"
    "  OVER<TAB><TAB>CODE         over the carrier's limit (with --messages, the\n"
    "                             program's message also on stderr)\n"
    "  ERROR<TAB>REASON           the line could not be read, for one\n"
    "                             \"invalid UTF-8 at byte N\": TEXT is no UTF-8\n"
    "                             from byte N of the line (counted from 0)\n"
    "\n"
    "Example:\n"
    "  printf '0\\t0\\t1\\t1\\tｱｲ\\n' | beepline-encode --full\n"
    "  OK\t4\t*1112##\n"
    "\n"
    "With --decode, each input line is CARRIER<TAB>CODE and each output line\n"
    "OK<TAB>TEXT or UNREADABLE<TAB>TEXT<TAB>REASON with what the pager shows.\n"
    "\n"
    "Exit status: 0 done, 1 standard input or output failed (--help and\n"
    "--version too), 2 bad options or settings file.\n";

constexpr std::string_view kVersion = "beepline-encode " BEEPLINE_VERSION "\n";

struct Options {
  std::optional<std::string> ini;
  bool full = false;
  bool messages = false;
  bool decode = false;
  PagerProfile pager;  // --decode: the pager at the far end
};

// One parsed input line.
struct Request {
  Carrier carrier;
  std::int16_t numeric;
  NttPagerGroup group;
  TeleDisplayMode mode;
  std::string_view text;  // UTF-8
};

// Records nothing and always succeeds: --full builds the code string that
// would be dialled, without a line to dial on.
class NoDialer : public Dialer {
 public:
  std::int16_t Dial(std::string_view, std::string_view, Carrier) override { return 0; }
};

// A one-digit field in [low, high], or -1.
int DigitField(std::string_view field, char low, char high) {
  if (field.size() != 1 || field[0] < low || field[0] > high) return -1;
  return field[0] - '0';
}

// Splits a line into its request, or names what is wrong with it.
std::optional<Request> ParseLine(std::string_view line, std::string_view& reason) {
  const auto refuse = [&reason](std::string_view why) {
    reason = why;
    return std::nullopt;
  };
  // The usual line: four one-character fields, then TEXT.
  if (line.size() >= 8 && line[1] == '\t' && line[3] == '\t' && line[5] == '\t' &&
      line[7] == '\t') {
    const int carrier = line[0] - '0';
    const int numeric = line[2] - '0';
    const int group = line[4] - '0';
    const int mode = line[6] - '0';
    if (carrier >= 0 && carrier <= 1 && numeric >= 0 && numeric <= 1 && group >= 1 && group <= 5 &&
        mode >= 1 && mode <= 2) {
      return Request{static_cast<Carrier>(carrier), static_cast<std::int16_t>(numeric),
                     static_cast<NttPagerGroup>(group), static_cast<TeleDisplayMode>(mode),
                     line.substr(8)};
    }
  }
  std::string_view fields[4];
  for (std::string_view& field : fields) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      return refuse("expected CARRIER, NUMERIC, GROUP, MODE and TEXT separated by tabs");
    }
    field = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  const int carrier = DigitField(fields[0], '0', '1');
  const int numeric = DigitField(fields[1], '0', '1');
  const int group = DigitField(fields[2], '1', '5');
  const int mode = DigitField(fields[3], '1', '2');
  if (carrier < 0) return refuse("CARRIER must be 0 or 1");
  if (numeric < 0) return refuse("NUMERIC must be 0 or 1");
  if (group < 0) return refuse("GROUP must be 1 to 5");
  if (mode < 0) return refuse("MODE must be 1 or 2");
  // TEXT is the rest of the line, tabs and all.
  return Request{static_cast<Carrier>(carrier), static_cast<std::int16_t>(numeric),
                 static_cast<NttPagerGroup>(group), static_cast<TeleDisplayMode>(mode), line};
}

// The encoder's over-limit message, as one UTF-8 line for standard error,
// kept until the output is written; nothing at all unless asked for, since
// the OVER status says the same.
class BufferedReporter : public OverLimitReporter {
 public:
  explicit BufferedReporter(bool keep) : m_keep(keep) {}
  void ReportOverLimit(std::string_view message) override {
    if (!m_keep) return;
    m_messages += sjis::ToUtf8(message);
    m_messages += '\n';
  }
  std::string& Messages() { return m_messages; }

 private:
  bool m_keep;
  std::string m_messages;
};

// "OK<TAB>COUNT<TAB>" for every count up to the carriers' limits and beyond,
// made at compile time: each result line starts with one of them.
struct OkHead {
  std::array<char, 8> text{};
  std::size_t size = 0;
  constexpr std::string_view View() const { return {text.data(), size}; }
};
constexpr std::array<OkHead, 100> kOkHeads = [] {
  std::array<OkHead, 100> heads{};
  for (std::size_t count = 0; count < heads.size(); ++count) {
    OkHead& head = heads[count];
    const auto put = [&head](char c) { head.text[head.size++] = c; };
    put('O');
    put('K');
    put('\t');
    if (count >= 10) put(static_cast<char>('0' + count / 10));
    put(static_cast<char>('0' + count % 10));
    put('\t');
  }
  return heads;
}();

// Encodes one request after another into result lines.
class LineEncoder {
 public:
  LineEncoder(const AppSettings& settings, bool full, bool messages)
      : m_reporter(messages), m_encoder(settings, m_send, m_reporter), m_full(full) {}

  // The messages for standard error since they were last written.
  std::string& Messages() { return m_reporter.Messages(); }

  void Encode(std::string_view line, std::string& out) {
    std::string_view reason;
    const std::optional<Request> request = ParseLine(line, reason);
    if (!request) {
      out += "ERROR\t";
      out += reason;
      out += '\n';
      return;
    }
    // The text goes in as the message edit would hand it over. Nearly every
    // request is ASCII and half-width katakana, which is converted directly
    // into a buffer kept for it and is UTF-8 by being so; only other text is
    // checked on its own and goes through the general converter.
    std::string_view text;
    if (const std::optional<std::size_t> length =
            sjis::HalfWidthFromUtf8(request->text, m_text.data())) {
      text = std::string_view(m_text.data(), *length);
    } else {
      // The converter would turn a sequence that is no UTF-8 into "〓", and
      // the answer would name its byte 81, which is not in the input. Say
      // where the input went wrong instead, counted from the start of the
      // line.
      if (const std::size_t bad = Utf8ErrorAt(request->text); bad != request->text.size()) {
        out += "ERROR\tinvalid UTF-8 at byte ";
        out += std::to_string(static_cast<std::size_t>(request->text.data() - line.data()) + bad);
        out += '\n';
        return;
      }
      m_send.MessageText = sjis::FromUtf8(request->text);
      text = m_send.MessageText;
    }
    m_send.Carrier = request->carrier;
    m_send.Numeric = request->numeric;
    m_send.NttGroup = request->group;
    m_send.TeleMode = request->mode;
    m_send.RejectedChar.clear();

    std::int16_t count = -1;
    if (m_full) {
      if (m_encoder.BuildAndDial("", text, m_send.Carrier, m_send.Numeric, m_dialer) == 0) {
        count = m_encoder.CountCodeDigits(m_send.CodeString, m_send.Carrier);
      }
    } else {
      count = m_encoder.EncodeForCount(text, m_send.Carrier, m_send.Numeric);
    }

    if (count >= 0 && static_cast<std::size_t>(count) < kOkHeads.size()) {
      out.append(kOkHeads[static_cast<std::size_t>(count)].View());
    } else if (count >= 0) {
      char digits[8];
      const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, count);
      out.append("OK\t");
      out.append(digits, static_cast<std::size_t>(end.ptr - digits));
      out += '\t';
    } else if (!m_send.RejectedChar.empty()) {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto b = static_cast<unsigned char>(m_send.RejectedChar[0]);
      out.append("REJECT\t");
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
      out += '\t';
    } else {
      out.append("OVER\t\t");
    }
    out.append(m_send.CodeString);
    out += '\n';
  }

 private:
  SendContext m_send;
  // The CP932 text of a half-width request: no line is longer.
  std::vector<char> m_text = std::vector<char>(kMaxLineLength);
  BufferedReporter m_reporter;
  PagerEncoder m_encoder;
  NoDialer m_dialer;
  bool m_full;
};

// Writes the messages for standard error; a standard error that cannot take
// them loses them and stops nothing.
void WriteMessages(std::string& messages) {
  std::size_t done = 0;
  while (done < messages.size()) {
    const ssize_t n = ::write(STDERR_FILENO, messages.data() + done, messages.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  messages.clear();
}

// Answers line by line; the messages for standard error go out whenever
// the answers do.
int Run(LineEncoder& encoder) {
  return AnswerLines(
      [&encoder](std::string_view line, std::string& out) {
        // A CR LF line end counts as a line end.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        encoder.Encode(line, out);
      },
      [&encoder] { WriteMessages(encoder.Messages()); });
}

// 0 when the options are good, -1 when --help or --version is done, else
// the exit status.
int ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--full") {
      options.full = true;
    } else if (arg == "--messages") {
      options.messages = true;
    } else if (arg == "--decode") {
      options.decode = true;
    } else if ((arg == "--group" || arg == "--mode" || arg == "--numeric") && i + 1 < argc) {
      const std::string_view value = argv[++i];
      const int n = value.size() == 1 ? value[0] - '0' : -1;
      if (arg == "--group" && n >= 1 && n <= 5) {
        options.pager.group = static_cast<NttPagerGroup>(n);
      } else if (arg == "--mode" && n >= 1 && n <= 2) {
        options.pager.mode = static_cast<TeleDisplayMode>(n);
      } else if (arg == "--numeric" && (n == 0 || n == 1)) {
        options.pager.reading = n == 1 ? CodeReading::kNumeric : CodeReading::kFreeWord;
      } else {
        std::fprintf(stderr, "beepline-encode: %s takes %s, not '%s'\n", argv[i - 1],
                     arg == "--group"  ? "1 to 5"
                     : arg == "--mode" ? "1 or 2"
                                       : "0 or 1",
                     argv[i]);
        return 2;
      }
    } else if (arg == "--ini" && i + 1 < argc) {
      options.ini = argv[++i];
    } else if (arg == "--help" || arg == "-h" || arg == "--version") {
      // Written straight to the descriptor and checked: a standard output
      // that cannot take the text (a full disk, /dev/full) is a failure.
      std::string text(arg == "--version" ? kVersion : kUsage);
      return WriteAll(text) ? -1 : 1;
    } else {
      std::fprintf(stderr, "beepline-encode: unknown or incomplete option '%s'\n", argv[i]);
      std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
      return 2;
    }
  }
  return 0;
}

// The settings of the named INI file, or the program's defaults when none is
// named. A named file that is missing is an error like an unreadable one: a
// mistyped name would otherwise give the codes of the default settings.
bool LoadSettings(const Options& options, AppSettings& settings) {
  profile::IniDocument doc;
  if (options.ini) {
    const std::filesystem::path path(*options.ini);
    const std::optional<std::string> bytes = files::ReadWholeFile(path);
    if (!bytes) {
      // ReadWholeFile has said why when the file is no regular file.
      const int error = ::access(path.c_str(), R_OK) == 0 ? 0 : errno;
      std::fprintf(stderr, "beepline-encode: cannot read %s%s%s\n", options.ini->c_str(),
                   error ? ": " : "", error ? std::strerror(error) : "");
      return false;
    }
    doc = profile::IniDocument::Parse(*bytes);
  }
  Load(doc, settings);
  return true;
}

}  // namespace
}  // namespace beepline::tools

int main(int argc, char** argv) {
  using namespace beepline;
  tools::Options options;
  if (const int status = tools::ParseArguments(argc, argv, options); status != 0) {
    return status < 0 ? 0 : status;
  }
  AppSettings settings;
  if (!tools::LoadSettings(options, settings)) return 2;
  if (options.decode) return tools::RunDecode(settings, options.pager);

  tools::LineEncoder encoder(settings, options.full, options.messages);
  return tools::Run(encoder);
}
