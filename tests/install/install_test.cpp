// The installation as a user gets it: `cmake --install` into a temporary
// DESTDIR and the Debian package built by CPack, checked against the layout,
// by the desktop's own validators and by running what was installed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/test_text.h"

namespace beepline {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

using test::ReadFile;
using test::WriteFile;

using test::Contains;

// One installed file and what it must be.
enum class Kind {
  kProgram,
  kHelp,
  kText,
  kManPage,
  kIcon,
  kCopyright,
  kChangelog,
  kUserUnit,
  kPortUnit,
  kGatewayUnit,
};
struct LayoutRow {
  const char* path;  // under the prefix
  Kind kind;
  int iconSize = 0;
};

// clang-format off
constexpr LayoutRow kLayout[] = {
  {"bin/beepline",                                            Kind::kProgram},
  {"bin/beepline-encode",                                     Kind::kProgram},
  {"bin/beepline-gateway",                                    Kind::kProgram},
  {"bin/beepline-pager",                                      Kind::kProgram},
  {"bin/beepline-send",                                       Kind::kProgram},
  {"share/beepline/help/beepline.html",                       Kind::kHelp},
  {"share/applications/io.github.beepline.Beepline.desktop",  Kind::kText},
  {"share/metainfo/io.github.beepline.Beepline.metainfo.xml", Kind::kText},
  {"share/man/man1/beepline.1.gz",                            Kind::kManPage},
  {"share/man/man1/beepline-encode.1.gz",                     Kind::kManPage},
  {"share/man/man1/beepline-gateway.1.gz",                    Kind::kManPage},
  {"share/man/man1/beepline-pager.1.gz",                      Kind::kManPage},
  {"share/man/man1/beepline-send.1.gz",                       Kind::kManPage},
  {"share/icons/hicolor/16x16/apps/beepline.png",             Kind::kIcon, 16},
  {"share/icons/hicolor/32x32/apps/beepline.png",             Kind::kIcon, 32},
  {"share/icons/hicolor/48x48/apps/beepline.png",             Kind::kIcon, 48},
  {"share/icons/hicolor/64x64/apps/beepline.png",             Kind::kIcon, 64},
  {"share/icons/hicolor/128x128/apps/beepline.png",           Kind::kIcon, 128},
  {"share/icons/hicolor/256x256/apps/beepline.png",           Kind::kIcon, 256},
  {"share/doc/beepline/copyright",                            Kind::kCopyright},
  {"share/doc/beepline/changelog.gz",                         Kind::kChangelog},
  {"share/systemd/user/beepline-queue.service",               Kind::kUserUnit},
  {"share/systemd/user/beepline-queue@.service",              Kind::kPortUnit},
  {"share/systemd/user/beepline-gateway.service",             Kind::kGatewayUnit},
  {"lib/systemd/system/beepline-gateway.service",             Kind::kGatewayUnit},
  {"lib/sysusers.d/beepline-gateway.conf",                    Kind::kText},
};
// clang-format on

std::set<std::string> LayoutPaths() {
  std::set<std::string> paths;
  for (const LayoutRow& row : kLayout) paths.insert(row.path);
  return paths;
}

// A PNG's width and height from its IHDR chunk, or {0, 0}.
std::pair<int, int> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  const auto be32 = [&bytes](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v * 256 + static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// The copyright file in Debian's machine-readable format, with the notice
// and the licence of LICENSE, its text as the licence paragraph.
void ExpectCopyrightOfLicense(const std::string& copyright) {
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u);
  const std::string licence = ReadFile(fs::path(BEEPLINE_SOURCE_DIR) / "LICENSE");
  const std::size_t notice = licence.find("\nCopyright (c) ");
  ASSERT_NE(notice, std::string::npos) << licence;
  const std::size_t holders = notice + 15;
  EXPECT_TRUE(Contains(
      copyright,
      "\nFiles: *\nCopyright: " + licence.substr(holders, licence.find('\n', holders) - holders) +
          "\nLicense: Expat\n"))
      << copyright;
  // The licence paragraph: every line of the text after the notice, indented
  // by one space, its empty lines as " .".
  std::istringstream lines(licence.substr(licence.find("Permission is hereby granted")));
  std::string paragraph = "\nLicense: Expat\n";
  for (std::string line; std::getline(lines, line);) {
    paragraph += line.empty() ? " .\n" : " " + line + "\n";
  }
  EXPECT_TRUE(copyright.ends_with(paragraph)) << copyright;
}

// A Debian changelog with one entry, of the version the package carries.
void ExpectChangelogOfVersion(const std::string& changelog) {
  EXPECT_EQ(changelog.rfind("beepline (" BEEPLINE_VERSION_TEXT ") unstable; urgency=medium\n", 0),
            0u)
      << changelog;
  std::istringstream lines(changelog);
  std::string trailer;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(" -- ", 0) == 0) trailer = line;
  }
  // " -- NAME <ADDRESS>  DAY, DD MON YYYY HH:MM:SS +0000"
  EXPECT_TRUE(Contains(trailer, " <") && Contains(trailer, ">  ") && trailer.ends_with(" +0000"))
      << changelog;
}

// The words of a desktop entry's Exec line (it uses no quoting).
std::vector<std::string> ExecWords(const fs::path& desktop) {
  std::istringstream lines(ReadFile(desktop));
  std::vector<std::string> words;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Exec=", 0) != 0) continue;
    std::istringstream exec(line.substr(5));
    for (std::string word; exec >> word;) words.push_back(word);
  }
  return words;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whatever runs here has [Ports] that lead nowhere.
    WriteFile(m_root / "config/beepline/BEEPLINE.INI",
              "[Ports]\nCOM1=/nonexistent/com1\nCOM2=/nonexistent/com2\n"
              "COM3=/nonexistent/com3\nCOM4=/nonexistent/com4\n");
    fs::create_directories(m_root / "home");
    m_prefix = m_root / "dest" / fs::path(BEEPLINE_INSTALL_PREFIX).relative_path();
    const Result r = Run({CMAKE_COMMAND_PATH, "--install", BEEPLINE_BUILD_DIR},
                         {"DESTDIR=" + (m_root / "dest").string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  // Runs argv in m_root with a small environment of its own (plus extra) and
  // input on standard input; nothing of the build's environment leaks in.
  Result Run(std::vector<std::string> argv, std::vector<std::string> extra = {},
             std::string_view input = "") {
    return Finish(Start(std::move(argv), std::move(extra), input));
  }

  // Run in two halves, for a program that is signalled while it runs.
  pid_t Start(std::vector<std::string> argv, std::vector<std::string> extra = {},
              std::string_view input = "") {
    WriteFile(m_root / "in", input);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                    "HOME=" + (m_root / "home").string(),
                                    "XDG_CONFIG_HOME=" + (m_root / "config").string()};
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      env.push_back(std::string("ASAN_OPTIONS=") + asan);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> args, envp;
    for (std::string& a : argv) args.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
      const int in = ::open((m_root / "in").c_str(), O_RDONLY);
      const int out = ::open((m_root / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open((m_root / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || ::chdir(m_root.Path().c_str()) != 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // A name without a slash is looked up on the child's PATH.
      ::execvpe(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    if (pid < 0) ADD_FAILURE() << "cannot run " << argv[0];
    return pid;
  }

  Result Finish(pid_t pid) {
    Result result;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(m_root / "out");
    result.err = ReadFile(m_root / "err");
    return result;
  }

  // Every regular file under folder, as paths relative to it.
  static std::set<std::string> FilesUnder(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
  }

  test::TempFolder m_root{"install"};
  fs::path m_prefix;
};

TEST_F(Installed, EveryFileIsWhereTheLayoutSaysAndNothingElse) {
  for (const LayoutRow& row : kLayout) {
    SCOPED_TRACE(row.path);
    const fs::path file = m_prefix / row.path;
    ASSERT_TRUE(fs::is_regular_file(file));
    const std::string bytes = ReadFile(file);
    switch (row.kind) {
      case Kind::kProgram:
        EXPECT_NE(fs::status(file).permissions() & fs::perms::others_exec, fs::perms::none);
        break;
      case Kind::kHelp:
        EXPECT_EQ(bytes,
                  ReadFile(fs::path(BEEPLINE_SOURCE_DIR) / "src/resources/help/beepline.html"));
        break;
      case Kind::kText:
        EXPECT_FALSE(bytes.empty());
        break;
      case Kind::kManPage:
        EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b");  // gzip
        EXPECT_TRUE(Contains(Run({"gzip", "-dc", file.string()}).out, ".TH BEEPLINE"));
        break;
      case Kind::kIcon:
        EXPECT_EQ(PngSize(bytes), std::make_pair(row.iconSize, row.iconSize));
        break;
      case Kind::kCopyright:
        ExpectCopyrightOfLicense(bytes);
        break;
      case Kind::kChangelog:
        EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b");  // gzip
        ExpectChangelogOfVersion(Run({"gzip", "-dc", file.string()}).out);
        break;
      case Kind::kUserUnit:
        // The installed runner, by its full path; started again only after a
        // failure; wanted by the user's session once enabled.
        EXPECT_TRUE(Contains(
            bytes, "\nExecStart=" + (fs::path(BEEPLINE_INSTALL_PREFIX) /
                                     "bin/beepline-send --run-queue --log %S/beepline/bell.log\n")
                                        .string()))
            << bytes;
        EXPECT_TRUE(Contains(bytes, "\nRestart=on-failure\n")) << bytes;
        EXPECT_TRUE(Contains(bytes, "\n[Install]\nWantedBy=default.target\n")) << bytes;
        break;
      case Kind::kPortUnit:
        // The same for the port the unit's instance names.
        EXPECT_TRUE(
            Contains(bytes, "\nExecStart=" + (fs::path(BEEPLINE_INSTALL_PREFIX) /
                                              "bin/beepline-send --run-queue --port %i --log "
                                              "%S/beepline/bell.log\n")
                                                 .string()))
            << bytes;
        EXPECT_TRUE(Contains(bytes, "\nRestart=on-failure\n")) << bytes;
        EXPECT_TRUE(Contains(bytes, "\n[Install]\nWantedBy=default.target\n")) << bytes;
        break;
      case Kind::kGatewayUnit:
        // The installed gateway by its full path, hardened, stopped by
        // SIGTERM, wanted once enabled.
        EXPECT_TRUE(Contains(
            bytes,
            "\nExecStart=" + (fs::path(BEEPLINE_INSTALL_PREFIX) / "bin/beepline-gateway").string()))
            << bytes;
        EXPECT_TRUE(Contains(bytes, "\nNoNewPrivileges=yes\n")) << bytes;
        EXPECT_TRUE(Contains(bytes, "\nRestart=on-failure\n")) << bytes;
        EXPECT_TRUE(Contains(bytes, "\n[Install]\nWantedBy=")) << bytes;
        if (Contains(row.path, "systemd/system")) {
          EXPECT_TRUE(Contains(bytes, "\nUser=beepline\n")) << bytes;
          EXPECT_TRUE(Contains(bytes, "\nStateDirectory=beepline\n")) << bytes;
          EXPECT_TRUE(Contains(bytes, "\nProtectSystem=strict\n")) << bytes;
        }
        break;
    }
  }
  EXPECT_EQ(FilesUnder(m_root / "dest"), [this] {
    std::set<std::string> expected;
    for (const std::string& path : LayoutPaths()) {
      expected.insert((fs::path(BEEPLINE_INSTALL_PREFIX).relative_path() / path).string());
    }
    return expected;
  }()) << "a file installed outside the layout, or one missing";
}

TEST_F(Installed, DesktopEntryAndMetainfoPassTheValidators) {
  const fs::path desktop = m_prefix / "share/applications/io.github.beepline.Beepline.desktop";
  const Result entry = Run({"desktop-file-validate", desktop.string()});
  EXPECT_EQ(entry.status, 0) << entry.out << entry.err;
  EXPECT_EQ(entry.out + entry.err, "") << "hints and warnings count too";

  // The metainfo file on its own, by both validators that software centres
  // and distributions use, and with the desktop entry it launches; none of
  // them may fetch anything.
  const fs::path metainfo = m_prefix / "share/metainfo/io.github.beepline.Beepline.metainfo.xml";
  const Result pedantic =
      Run({"appstreamcli", "validate", "--pedantic", "--no-net", metainfo.string()});
  EXPECT_EQ(pedantic.status, 0) << pedantic.out << pedantic.err;
  const Result glib = Run({"appstream-util", "validate", "--nonet", metainfo.string()});
  EXPECT_EQ(glib.status, 0) << glib.out << glib.err;
  const Result tree = Run({"appstreamcli", "validate-tree", "--no-net", m_prefix.string()});
  EXPECT_EQ(tree.status, 0) << tree.out << tree.err;

  // It names every installed program as one it provides, and no other.
  const std::string info = ReadFile(metainfo);
  std::set<std::string> provided;
  for (std::size_t at = 0; (at = info.find("<binary>", at)) != std::string::npos;) {
    at += 8;
    provided.insert(info.substr(at, info.find("</binary>", at) - at));
  }
  EXPECT_EQ(provided, FilesUnder(m_prefix / "bin"));

  // What the validators do not check: the entry starts an installed program
  // itself, with no wrapper (lintian wants the command in the package),
  // telling it that it was started from the desktop, and shows an installed
  // icon.
  std::istringstream lines(ReadFile(desktop));
  std::string icon;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Icon=", 0) == 0) icon = line.substr(5);
  }
  const std::vector<std::string> exec = ExecWords(desktop);
  ASSERT_EQ(exec.size(), 2u);
  EXPECT_EQ(exec[0], "beepline");
  EXPECT_EQ(exec[1], "--from-desktop");
  EXPECT_TRUE(fs::is_regular_file(m_prefix / "bin" / exec[0])) << exec[0];
  EXPECT_TRUE(fs::is_regular_file(m_prefix / "share/icons/hicolor/48x48/apps" / (icon + ".png")))
      << icon;
}

// Everything under folder, files and folders, as paths relative to it.
std::set<std::string> EverythingUnder(const fs::path& folder) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    paths.insert(fs::relative(entry.path(), folder).string());
  }
  return paths;
}

TEST_F(Installed, UninstallRemovesEverythingTheInstallPutThere) {
  // Each row installs into a folder of its own, as `make install` does,
  // with a list of its own of what was installed: the other tests of this
  // suite install at the same moment and rewrite install_manifest.txt.
  // Every file is in the unnamed component, so that list is the whole
  // installation. Whatever was there before stays: the files of other
  // programs, and every folder that existed, empty or not.
  struct Row {
    const char* name;
    bool destdir;                     // under DESTDIR=<base>/dest, else --prefix <base>/new/prefix
    std::vector<std::string> before;  // under the base; a folder ends with "/"
    int installs = 1;
  };
  const std::string prefix = fs::path(BEEPLINE_INSTALL_PREFIX).relative_path().string();
  const Row rows[] = {
      {"a prefix that the install made", false, {}},
      {"the same, installed twice", false, {}, 2},
      {"a prefix with folders and files of its own",
       false,
       {"new/prefix/share/applications/", "new/prefix/share/icons/hicolor/48x48/",
        "new/prefix/bin/other", "new/prefix/share/man/man1/other.1.gz"}},
      {"under DESTDIR", true, {"dest/"}},
      {"under DESTDIR, with other programs' files",
       true,
       {"dest/" + prefix + "/bin/other", "dest/" + prefix + "/share/man/man1/other.1.gz",
        "dest/" + prefix + "/share/doc/"}},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path base = m_root / ("uninstall" + std::to_string(++n));
    fs::create_directories(base);
    for (const std::string& path : row.before) {
      if (path.ends_with("/")) {
        fs::create_directories(base / path);
      } else {
        WriteFile(base / path, "other");
      }
    }
    const std::set<std::string> before = EverythingUnder(base);
    std::vector<std::string> install = {CMAKE_COMMAND_PATH, "--install", BEEPLINE_BUILD_DIR,
                                        "--component", "Unspecified"};
    std::vector<std::string> environment;
    if (row.destdir) {
      environment.push_back("DESTDIR=" + (base / "dest").string());
    } else {
      install.insert(install.end(), {"--prefix", (base / "new/prefix").string()});
    }
    for (int i = 0; i < row.installs; ++i) {
      const Result installed = Run(install, environment);
      ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    }
    const fs::path build = base / "build";
    fs::create_directories(build);
    for (const char* list : {"install_manifest", "install_folders"}) {
      fs::copy_file(fs::path(BEEPLINE_BUILD_DIR) / (std::string(list) + "_Unspecified.txt"),
                    build / (std::string(list) + ".txt"));
    }
    ASSERT_TRUE(
        fs::exists(base / (row.destdir ? "dest/" + prefix : "new/prefix") / "bin/beepline"));

    std::vector<std::string> uninstall = {"make",      "--no-print-directory",
                                          "-C",        BEEPLINE_SOURCE_DIR,
                                          "uninstall", "BUILD_DIR=" + build.string()};
    for (const std::string& variable : environment) uninstall.push_back(variable);
    const Result removed = Run(uninstall);
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    fs::remove_all(build);
    EXPECT_EQ(EverythingUnder(base), before);
  }
}

// Nothing left to remove: said so, and a failure.
TEST_F(Installed, UninstallWithoutAnInstallSaysSo) {
  const fs::path build = m_root / "build";
  fs::create_directories(build);
  const Result again = Run({"make", "--no-print-directory", "-C", BEEPLINE_SOURCE_DIR, "uninstall",
                            "BUILD_DIR=" + build.string()});
  EXPECT_NE(again.status, 0);
  EXPECT_TRUE(Contains(again.err, "nothing was installed")) << again.err;
}

// Whether the process has a handler for signal (its SigCgt mask in /proc).
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    }
  }
  return false;
}

// Started as the desktop starts it, the program keeps its log in the XDG
// state folder, not in the folder it was started in.
TEST_F(Installed, DesktopEntryStartsTheProgramThatShutsDownOnSigterm) {
  std::vector<std::string> exec =
      ExecWords(m_prefix / "share/applications/io.github.beepline.Beepline.desktop");
  ASSERT_FALSE(exec.empty());
  exec.front() = (m_prefix / "bin" / exec.front()).string();
  // Its ports lead nowhere: the start-up reports the line and goes on.
  const pid_t pid =
      Start(exec, {"QT_QPA_PLATFORM=offscreen", "XDG_STATE_HOME=" + (m_root / "state").string()});
  ASSERT_GT(pid, 0);
  // Up once it handles SIGTERM; a program that never gets there fails the
  // test by ctest's timeout rather than by a guess at how long start-up takes.
  int status = 0;
  while (!Catches(pid, SIGTERM)) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      FAIL() << "ended before it was up, status " << status << "\n" << ReadFile(m_root / "err");
    }
    ::usleep(20'000);
  }
  ::kill(pid, SIGTERM);
  const Result r = Finish(pid);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(ReadFile(m_root / "config/beepline/BEEPLINE.INI"), "[BellIni]"))
      << "the shut-down saves the settings";
  EXPECT_TRUE(ReadFile(m_root / "state/beepline/bell.log").starts_with("DATE     TIME"))
      << "the shut-down flushes the log";
  EXPECT_FALSE(fs::exists(m_root / "bell.log"));
}

// The desktop matches a running window with its menu entry (task bar name and
// icon) by the window's class on X11: StartupWMClass must be the class Qt
// gives the installed program's window. Checked on a real X server (Xvfb).
TEST_F(Installed, WindowClassIsTheDesktopEntrysStartupWMClass) {
  std::istringstream lines(
      ReadFile(m_prefix / "share/applications/io.github.beepline.Beepline.desktop"));
  std::string wmClass;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("StartupWMClass=", 0) == 0) wmClass = line.substr(15);
  }
  ASSERT_FALSE(wmClass.empty());

  // Xvfb picks a free display and writes its number once it takes clients.
  const pid_t server = Start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp"});
  ASSERT_GT(server, 0);
  std::string display;
  int status = 0;
  while (!display.ends_with("\n")) {
    if (::waitpid(server, &status, WNOHANG) == server) {
      FAIL() << "Xvfb ended, status " << status << "\n" << ReadFile(m_root / "err");
    }
    ::usleep(20'000);
    display = ReadFile(m_root / "out");
  }
  display = ":" + display.substr(0, display.size() - 1);

  // Its ports lead nowhere: the start-up reports the line and goes on.
  const pid_t program =
      Start({(m_prefix / "bin/beepline").string()}, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
  ASSERT_GT(program, 0);
  // The main window's line in the window tree: 0x... "TITLE": ("NAME" "CLASS") ...
  std::string window;
  while (window.empty()) {
    if (::waitpid(program, &status, WNOHANG) == program) {
      ::kill(server, SIGTERM);
      Finish(server);
      FAIL() << "the program ended, status " << status;
    }
    ::usleep(50'000);
    std::istringstream tree(Run({"xwininfo", "-root", "-tree"}, {"DISPLAY=" + display}).out);
    for (std::string line; std::getline(tree, line);) {
      if (Contains(line, "\"Beepline with Win16")) window = line;
    }
  }
  ::kill(program, SIGTERM);
  Finish(program);
  ::kill(server, SIGTERM);
  Finish(server);
  EXPECT_TRUE(Contains(window, "\" \"" + wmClass + "\")")) << window;
}

// The SYNOPSIS of a man page as plain lines: fonts dropped, "\-" as "-",
// ".br" as a line break.
std::string ManSynopsis(const std::string& roff) {
  std::istringstream in(roff);
  std::string text, line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) {
      if (inside) break;
      inside = line == ".SH SYNOPSIS";
      continue;
    }
    if (!inside) continue;
    if (line == ".br") {
      text += '\n';
      continue;
    }
    if (line.rfind(".B ", 0) == 0) line.erase(0, 3);
    for (const char* font : {"\\fB", "\\fR", "\\fI"}) {
      for (std::size_t at; (at = line.find(font)) != std::string::npos;) line.erase(at, 3);
    }
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
    if (!text.empty() && text.back() != '\n') text += ' ';
    text += line;
  }
  return text;
}

// The "usage:" lines of a --help text, without their indentation.
std::string HelpSynopsis(const std::string& help) {
  std::istringstream in(help);
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.rfind("usage: ", 0) == 0) {
      text = line.substr(7);
    } else if (!text.empty() && line.rfind("       ", 0) == 0) {
      text += '\n' + line.substr(7);
    } else if (!text.empty()) {
      break;
    }
  }
  return text;
}

TEST_F(Installed, EncoderRunsFromTheInstallationAlone) {
  const std::string encode = (m_prefix / "bin/beepline-encode").string();

  const Result version = Run({encode, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "beepline-encode " BEEPLINE_VERSION_TEXT "\n");

  const Result help = Run({encode, "--help"});
  EXPECT_EQ(help.status, 0);
  const std::string page =
      Run({"gzip", "-dc", (m_prefix / "share/man/man1/beepline-encode.1.gz").string()}).out;
  EXPECT_EQ(HelpSynopsis(help.out), ManSynopsis(page));
  EXPECT_FALSE(HelpSynopsis(help.out).empty());
  EXPECT_TRUE(Contains(page, "Beepline " BEEPLINE_VERSION_TEXT));

  const Result encoded = Run({encode, "--full"}, {}, "0\t0\t1\t1\tｱｲ\n");
  EXPECT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_EQ(encoded.out, "OK\t4\t*1112##\n");

  // No installed program looks for libraries in the build folder.
  for (const char* program :
       {"bin/beepline", "bin/beepline-encode", "bin/beepline-gateway", "bin/beepline-send"}) {
    const Result dynamic = Run({"readelf", "-d", (m_prefix / program).string()});
    EXPECT_EQ(dynamic.status, 0) << dynamic.err;
    EXPECT_FALSE(Contains(dynamic.out, BEEPLINE_BUILD_DIR)) << program << "\n" << dynamic.out;
  }
}

TEST_F(Installed, ProgramAnswersHelpAndVersionAsItsManualPageSays) {
  // No display in Run's environment: neither option may need one.
  const std::string program = (m_prefix / "bin/beepline").string();
  const Result version = Run({program, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "beepline " BEEPLINE_VERSION_TEXT "\n");

  const Result help = Run({program, "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  const std::string page =
      Run({"gzip", "-dc", (m_prefix / "share/man/man1/beepline.1.gz").string()}).out;
  EXPECT_EQ(HelpSynopsis(help.out), ManSynopsis(page));
  EXPECT_FALSE(HelpSynopsis(help.out).empty());
  EXPECT_TRUE(Contains(page, "Beepline " BEEPLINE_VERSION_TEXT));
}

TEST_F(Installed, SenderRunsFromTheInstallationAlone) {
  const std::string send = (m_prefix / "bin/beepline-send").string();

  const Result version = Run({send, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "beepline-send " BEEPLINE_VERSION_TEXT "\n");

  const Result help = Run({send, "--help"});
  EXPECT_EQ(help.status, 0);
  const std::string page =
      Run({"gzip", "-dc", (m_prefix / "share/man/man1/beepline-send.1.gz").string()}).out;
  EXPECT_EQ(HelpSynopsis(help.out), ManSynopsis(page));
  EXPECT_FALSE(HelpSynopsis(help.out).empty());

  // The dry run opens nothing; its port is the configuration's, which leads nowhere.
  const Result dry = Run({send, "--ini", (m_root / "config/beepline/BEEPLINE.INI").string(),
                          "--dry-run", "0312345678", "ｱｲ"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_TRUE(Contains(dry.out, "code     *1112##\n")) << dry.out;
  EXPECT_TRUE(Contains(dry.out, "port     COM1 /nonexistent/com1\n")) << dry.out;
}

TEST_F(Installed, GatewayRunsFromTheInstallationAlone) {
  const std::string gateway = (m_prefix / "bin/beepline-gateway").string();
  const Result version = Run({gateway, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "beepline-gateway " BEEPLINE_VERSION_TEXT "\n");

  const Result help = Run({gateway, "--help"});
  EXPECT_EQ(help.status, 0);
  const std::string page =
      Run({"gzip", "-dc", (m_prefix / "share/man/man1/beepline-gateway.1.gz").string()}).out;
  EXPECT_EQ(HelpSynopsis(help.out), ManSynopsis(page));
  EXPECT_FALSE(HelpSynopsis(help.out).empty());

  // Beyond loopback without authentication it refuses to start.
  const Result refused = Run({gateway, "--ini", (m_root / "config/beepline/BEEPLINE.INI").string(),
                              "--snpp", "0.0.0.0:0"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "without authentication")) << refused.err;
}

TEST_F(Installed, ProgramFindsItsHelpPageInstalledAndInTheBuildFolder) {
  // Installed: a program in the installed bin/ looks the page up as
  // build/beepline does.
  const fs::path probe = m_prefix / "bin/help_page_probe";
  fs::copy_file(HELP_PAGE_PROBE, probe);
  const Result installed = Run({probe.string()});
  EXPECT_EQ(installed.status, 0);
  EXPECT_EQ(installed.out, (m_prefix / "share/beepline/help/beepline.html").string() + "\n");

  // The build folder: the page beside build/beepline.
  EXPECT_EQ(platform::HelpPageFor(BEEPLINE_PROGRAM_DIR),
            fs::path(BEEPLINE_PROGRAM_DIR) / "help/beepline.html");
}

TEST_F(Installed, PackageHoldsTheLayoutAndNamesItsDependencies) {
  const Result built =
      Run({CPACK_COMMAND_PATH, "--config", std::string(BEEPLINE_BUILD_DIR) + "/CPackConfig.cmake",
           "-B", (m_root / "package").string()});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(m_root / "package")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("beepline_" BEEPLINE_VERSION_TEXT "_", 0) == 0 && name.ends_with(".deb")) {
      deb = entry.path();
    }
  }
  ASSERT_FALSE(deb.empty()) << "no beepline_" BEEPLINE_VERSION_TEXT "_<arch>.deb";

  const Result info = Run({"dpkg-deb", "--info", deb.string()});
  EXPECT_EQ(info.status, 0) << info.err;
  for (const char* field : {"Package: beepline\n", "Version: " BEEPLINE_VERSION_TEXT "\n"}) {
    EXPECT_TRUE(Contains(info.out, field)) << field << info.out;
  }
  std::string depends;
  std::istringstream lines(info.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(" Depends: ", 0) == 0) depends = line;
  }
  // From the shared libraries, and the two that nothing links.
  for (const char* dependency : {"libc6", "libqt6widgets6", "fonts-ipafont-gothic", "xdg-utils"}) {
    EXPECT_TRUE(Contains(depends, dependency)) << dependency << " not in" << depends;
  }

  const Result contents = Run({"dpkg-deb", "--contents", deb.string()});
  EXPECT_EQ(contents.status, 0) << contents.err;
  std::set<std::string> files;
  std::istringstream listing(contents.out);
  const std::string prefix =
      "./" + fs::path(BEEPLINE_INSTALL_PREFIX).relative_path().string() + "/";
  for (std::string line; std::getline(listing, line);) {
    const std::size_t at = line.find(" ./");
    if (at == std::string::npos || line[0] == 'd') continue;
    const std::string path = line.substr(at + 1);
    EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
    files.insert(path.substr(std::min(prefix.size(), path.size())));
  }
  EXPECT_EQ(files, LayoutPaths());
}

}  // namespace
}  // namespace beepline
