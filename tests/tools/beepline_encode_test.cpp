// beepline-encode end to end: its real binary, its real standard streams.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/files.h"

extern char** environ;

namespace beepline {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status
  std::string out;
  std::string err;
};

using test::ReadFile;
using test::WriteFile;

class BeeplineEncode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs of the same test at the same time apart.
    m_dir = fs::path(::testing::TempDir()) /
            ("beepline_encode_" + std::to_string(::getpid()) + "_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Runs the tool with args, input on standard input; standard output goes
  // to the file stdoutPath when one is given (and is then not read back).
  Result Run(std::vector<std::string> args, std::string_view input,
             const char* stdoutPath = nullptr) {
    WriteFile(m_dir / "in", input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (m_dir / "in").c_str(), O_RDONLY, 0);
    const fs::path out = stdoutPath ? fs::path(stdoutPath) : m_dir / "out";
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (m_dir / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), BEEPLINE_ENCODE_EXE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Result result;
    const int rc = posix_spawn(&pid, BEEPLINE_ENCODE_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << BEEPLINE_ENCODE_EXE;
      return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!stdoutPath) result.out = ReadFile(m_dir / "out");
    result.err = ReadFile(m_dir / "err");
    return result;
  }

  std::string Ini(std::string_view name, std::string_view content) {
    WriteFile(m_dir / name, content);
    return (m_dir / name).string();
  }

  fs::path m_dir;
};

struct Example {
  const char* ini;  // the [BellIni] lines it needs, or "" for the defaults
  const char* line;
  const char* body;  // the result line without --full
  const char* full;  // the result line with --full
};

// The worked examples, in both forms, byte for byte.
TEST_F(BeeplineEncode, WorkedExamples) {
  const Example examples[] = {
      {"", "0\t0\t1\t1\tｱｲ", "OK\t4\t1112", "OK\t4\t*1112##"},
      {"NttFirstSet=1", "0\t0\t1\t1\tｱｲ", "OK\t4\t1112", "OK\t4\t1112##"},
      {"", "0\t0\t1\t1\tTELｸﾀﾞｻｲ", "OK\t4\t*0510", "OK\t4\t**0510##"},
      {"", "0\t0\t1\t1\tｶｲｼｬﾆｲｸ", "OK\t10\t*0518521223", "OK\t10\t**0518521223##"},
      {"", "0\t0\t1\t1\tｱｲｼﾃﾙ", "OK\t10\t1112324493", "OK\t10\t*1112324493##"},
      {"", "0\t0\t2\t1\tｱｲｼﾃﾙ", "OK\t4\t*0532", "OK\t4\t**0532##"},
      {"", "0\t0\t4\t1\tｻｷﾆｲｸ", "OK\t4\t*0530", "OK\t4\t**0530##"},
      {"", "0\t0\t1\t1\tｷｬｯﾁ", "OK\t8\t22814342", "OK\t8\t*22814342##"},
      {"", "0\t1\t1\t1\t03-1234", "OK\t7\t03*21234", "OK\t7\t*03*21234##"},
      {"", "1\t0\t1\t1\tｱｲ", "OK\t6\t*2*21112", "OK\t6\t*2*21112#"},
      {"", "1\t0\t1\t1\tｷﾝｷｭｳ", "OK\t4\t*4*401", "OK\t4\t*4*401#"},
      {"", "1\t0\t1\t1\tｷﾝｷｭｳｱｲ", "OK\t10\t*4*401*2*21112", "OK\t10\t*4*401*2*21112#"},
      {"", "1\t0\t1\t1\tﾃﾞﾝﾜ;0123", "OK\t15\t*2*244040301*80123", "OK\t15\t*2*244040301*80123#"},
      {"", "1\t0\t1\t1\tｷﾃﾈ?", "OK\t8\t*4*425*4*430", "OK\t8\t*4*425*4*430#"},
      {"TeleMsgMsgQuestion=1", "1\t0\t1\t1\tｷﾃﾈ?", "OK\t8\t*4*425*2*267", "OK\t8\t*4*425*2*267#"},
      {"", "1\t0\t1\t1\tｼﾞｻｸ31", "OK\t4\t*4*431", "OK\t4\t*4*431#"},
      {"", "1\t0\t1\t2\tｼﾞｻｸ31", "OK\t14\t*2*2320431239896", "OK\t14\t*2*2320431239896#"},
      {"", "1\t1\t1\t1\t03-1234", "OK\t7\t03*21234", "OK\t7\t03*21234#"},
      {"TeleMsgNo=2", "1\t1\t1\t1\t12-34 5", "OK\t7\t12*34**5", "OK\t7\t12*34**5#"},
      {"TeleMsgNo=2", "1\t0\t1\t1\tｱｲﾀｲ!", "OK\t4\t*4*423", "OK\t4\t*4*423#"},
      {"TeleMsgNo=2", "1\t0\t1\t2\tｱｲﾀｲ!", "OK\t8\t*4*449*2*268", "OK\t8\t*4*449*2*268#"},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(std::string(e.line) + " with [" + e.ini + "]");
    std::vector<std::string> args;
    if (*e.ini) args = {"--ini", Ini("example.ini", std::string("[BellIni]\n") + e.ini + "\n")};
    const Result body = Run(args, std::string(e.line) + "\n");
    EXPECT_EQ(body.status, 0);
    EXPECT_EQ(body.out, std::string(e.body) + "\n");
    args.push_back("--full");
    const Result full = Run(args, std::string(e.line) + "\n");
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.out, std::string(e.full) + "\n");
  }
}

TEST_F(BeeplineEncode, FailuresAndBadLinesAnswerOneLineEachAndGoOn) {
  const std::string input =
      "0\t0\t1\t1\tabc\n"               // a: no code
      "1\t0\t1\t1\tＡ\n"                // full-width: its lead byte
      "1\t0\t1\t1\t\xF0\x9F\x98\x80\n"  // not in CP932: "〓"
      "0\t0\t1\t1\tｱｱｱｱｱｱｱｱｱｱｱｱｱ\n"     // 13 free words: 26 > 24
      "\n"
      "0\t0\t1\tｱ\n"
      "2\t0\t1\t1\tｱ\n"
      "0\t2\t1\t1\tｱ\n"
      "0\t0\t6\t1\tｱ\n"
      "0\t0\t1\t0\tｱ\n"
      "00\t0\t1\t1\tｱ\n"
      "0\t0\t1\t1\t\n"     // an empty message
      "0\t0\t1\t1\tｱ\r\n"  // CR LF
      "1\t0\t1\t1\tｱ";     // no line end at the end of the input
  const Result r = Run({}, input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "REJECT\t61\t\n"
            "REJECT\t82\t*2*2\n"
            "REJECT\t81\t*2*2\n"
            "OVER\t\t11111111111111111111111111\n"
            "ERROR\texpected CARRIER, NUMERIC, GROUP, MODE and TEXT separated by tabs\n"
            "ERROR\texpected CARRIER, NUMERIC, GROUP, MODE and TEXT separated by tabs\n"
            "ERROR\tCARRIER must be 0 or 1\n"
            "ERROR\tNUMERIC must be 0 or 1\n"
            "ERROR\tGROUP must be 1 to 5\n"
            "ERROR\tMODE must be 1 or 2\n"
            "ERROR\tCARRIER must be 0 or 1\n"
            "OK\t0\t\n"
            "OK\t2\t11\n"
            "OK\t4\t*2*211\n");
  // The OVER status says it; the program's message only when asked for.
  EXPECT_EQ(r.err, "");
  const Result told = Run({"--messages"}, input + "\n0\t0\t1\t1\tｱｱｱｱｱｱｱｱｱｱｱｱｱ\n");
  EXPECT_EQ(told.out, r.out + "OVER\t\t11111111111111111111111111\n");
  EXPECT_EQ(told.err, "文字数がオーバーしています。\n文字数がオーバーしています。\n");

  const Result full = Run({"--full"}, "0\t0\t1\t1\tabc\n0\t0\t1\t1\t\n1\t0\t1\t1\t\n");
  EXPECT_EQ(full.out, "REJECT\t61\t*\nOK\t0\t*##\nOK\t0\t#\n");
}

// TEXT that is no UTF-8 has no byte to reject: the answer names where the
// first sequence that is not UTF-8 starts, counted in bytes from the start of
// the line (from 0), and the next line is read as ever.
TEST_F(BeeplineEncode, TextThatIsNoUtf8IsAnErrorAtItsFirstBadByte) {
  const struct {
    const char* name;
    std::string text;  // after "0\t0\t1\t1\t", 8 bytes
    int offset;
  } rows[] = {
      {"Shift-JIS bytes, not UTF-8", "\xB1\xB2", 8},
      {"a lone continuation byte after a good character", "ｱ\x80", 11},
      {"a character cut short by the end of the line", "ｱ\xE3\x81", 11},
      {"a lead byte followed by ASCII",
       "A\xE3"
       "A",
       9},
      {"an overlong slash", "\xC0\xAF", 8},
      {"an overlong three-byte form", "ｱｲ\xE0\x80\xAF", 14},
      {"a surrogate", "\xED\xA0\x80", 8},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 8},
      {"a byte that never starts UTF-8", "ABC\xFF", 11},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string line = "0\t0\t1\t1\t" + row.text;
    const std::string error = "ERROR\tinvalid UTF-8 at byte " + std::to_string(row.offset) + "\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--full"}}) {
      const Result r = Run(args, line + "\n" + line + "\r\n0\t1\t1\t1\t12\n");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, error + error + "OK\t2\t" + (args.empty() ? "12" : "*12##") + "\n");
    }
  }
}

TEST_F(BeeplineEncode, AnOverlongLineIsRefusedAndTheNextOneRead) {
  const std::string input = "0\t0\t1\t1\t" + std::string(200'000, '1') + "\n0\t1\t1\t1\t12\n";
  const Result r = Run({}, input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ERROR\tline too long\nOK\t2\t12\n");
}

TEST_F(BeeplineEncode, FullCountIsTheCountOfTheFullString) {
  // Under the Kansai rule the NTT DoCoMo start "*" counts, so the two forms
  // of the same message differ.
  const std::string ini = Ini("kansai.ini", "[BellIni]\nTeleMsgNo=2\n");
  EXPECT_EQ(Run({"--ini", ini}, "0\t1\t1\t1\t1\n").out, "OK\t1\t1\n");
  EXPECT_EQ(Run({"--ini", ini, "--full"}, "0\t1\t1\t1\t1\n").out, "OK\t2\t*1##\n");
}

TEST_F(BeeplineEncode, SettingsComeFromTheIniFile) {
  // Commands of a region of the user's own, an empty end command (empty, not
  // the default) and custom phrases.
  const std::string ini =
      Ini("user.ini",
          "[BellIni]\r\nTeleMsgNo=3\r\nTeleMsgFreeWord=*9\r\nTeleMsgTeikei=*7\r\n"
          "TeleMsgMsgEnd=\r\nTeleMsgFreeEnd=#1\r\n"
          "[Expansion]\r\nSetting=1\r\nSentence0=\xB1\xB2\r\n");
  const std::string input = "1\t0\t1\t1\tｱｲｳ;1\n";
  EXPECT_EQ(Run({"--ini", ini, "--full"}, input).out, "OK\t8\t*721*913#11\n");

  // Without --ini: the defaults.
  EXPECT_EQ(Run({"--full"}, input).out, "OK\t10\t*2*2111213*81#\n");
}

TEST_F(BeeplineEncode, BadOptionsAndUnreadableFilesStopBeforeReading) {
  const Result unknown = Run({"--fast"}, "0\t0\t1\t1\tｱ\n");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("usage: beepline-encode"), std::string::npos);

  EXPECT_EQ(Run({"--ini"}, "").status, 2);

  ASSERT_EQ(::mkfifo((m_dir / "fifo.ini").c_str(), 0644), 0);
  struct Case {
    const char* name;
    std::string ini;
    const char* message;
  };
  const Case cases[] = {
      // A typo must not quietly give the codes of the default settings.
      {"missing file", (m_dir / "missing.ini").string(), "No such file or directory"},
      {"a folder", m_dir.string(), "cannot read"},
      {"a FIFO, which must not block", (m_dir / "fifo.ini").string(), "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Run({"--ini", c.ini}, "0\t0\t1\t1\tｱ\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot read " + c.ini), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(BeeplineEncode, AFullStandardOutputEndsWithStatus1AndSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* input;
  };
  const Case cases[] = {{{}, "0\t0\t1\t1\tｱ\n"}, {{"--decode"}, "0\t*1112##\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "encode" : "decode");
    const Result r = Run(c.args, c.input, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write standard output: No space left on device"),
              std::string::npos)
        << r.err;
  }
}

// What --help and --version print must arrive: a standard output that
// cannot take it ends them with status 1, as any other output error.
TEST_F(BeeplineEncode, HelpAndVersionOnAFullStandardOutputEndWithStatus1) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const Result r = Run({option}, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "beepline-encode: cannot write standard output: No space left on device\n");
  }
  const Result version = Run({"--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("beepline-encode ")) << version.out;
}

TEST(BeeplineEncodePlace, TheToolLiesBesideTheProgramInTheBuildFolder) {
  EXPECT_EQ(fs::path(BEEPLINE_ENCODE_EXE), fs::path(BEEPLINE_BUILD_DIR) / "beepline-encode");
}

TEST_F(BeeplineEncode, HelpGivesTheLineFormatsTheRangesAndAnExample) {
  const Result r = Run({"--help"}, "");
  EXPECT_EQ(r.status, 0);
  for (const char* part :
       {"CARRIER<TAB>NUMERIC<TAB>GROUP<TAB>MODE<TAB>TEXT", "0 NTT DoCoMo", "1 Tele Message",
        "5 none", "2 expanded", "OK<TAB>COUNT<TAB>CODE", "REJECT<TAB>HH<TAB>CODE",
        "OVER<TAB><TAB>CODE", "ERROR<TAB>REASON", "beepline-encode --full\n  OK\t4\t*1112##"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
}

TEST_F(BeeplineEncode, DecodePrintsWhatThePagerShows) {
  // A user wording of slot 45, and the same commands of a region of the
  // user's own as above.
  const std::string ini = Ini("decode.ini",
                              "[BellIni]\nTeleMsgNo=3\nTeleMsgFreeWord=*9\nTeleMsgTeikei=*7\n"
                              "TeleMsgMsgEnd=\nTeleMsgFreeEnd=#1\n"
                              "[Expansion]\nSetting=1\nSentence0=\xB1\xB2\n"
                              "[AddMsgList]\nNTT45=\xB6\xB2\xB7\xDE\n");
  const std::string input =
      "0\t*1112##\n"
      "0\t**0545##\n"
      "1\t*721*913#11\n"
      "0\t*111##\n"  // odd digits: read as digits
      "0\t*11*9##\n"
      "0\t1112\n"
      "2\t*1112##\n"
      "0*1112##\n"
      "0\t*1112##\r\n";
  const Result r = Run({"--decode", "--ini", ini}, input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "OK\tｱｲ\n"
            "OK\tｶｲｷﾞ\n"
            "OK\tｱｲｳ;1\n"
            "OK\t111\n"
            "UNREADABLE\tｱ\tunexpected '*' at 2\n"
            "UNREADABLE\t\tmissing start command \"*\"\n"
            "ERROR\texpected CARRIER (0 or 1), a tab and the code string\n"
            "ERROR\texpected CARRIER (0 or 1), a tab and the code string\n"
            "OK\tｱｲ\n");

  // The sender's "数字" box and the pager's group, when they are known.
  EXPECT_EQ(Run({"--decode", "--numeric", "1"}, "0\t*1112##\n").out, "OK\t1112\n");
  EXPECT_EQ(Run({"--decode", "--group", "2"}, "0\t**0535##\n").out, "OK\tｵﾊﾖｳ\n");
  const Result bad = Run({"--decode", "--group", "6"}, "");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "beepline-encode: --group takes 1 to 5, not '6'\n");
}

}  // namespace
}  // namespace beepline
