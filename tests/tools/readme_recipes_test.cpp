// The README's monitoring hook, taken from the README as it is written and
// run as its user would: beepline-send found on PATH, the log in the user's
// home, the simulator as the modem. Its exit status follows the page: 0
// when it went out, 75 (try later) when the line was busy.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shared/sjis.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "tools/pager_process.h"
#include "tools/sender_process.h"

extern char** environ;

namespace beepline {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGood = "0312345678";
constexpr const char* kBusy = "0399999999";

// The indented shell script of the README that starts with "#!/bin/sh" and
// ends with "esac", without its indentation; empty when there is none.
std::string HookFromReadme() {
  const std::string readme = test::ReadFile(BEEPLINE_README);
  const std::size_t start = readme.find("    #!/bin/sh\n");
  const std::size_t end = readme.find("    esac\n", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  std::string script;
  std::size_t at = start;
  while (at <= end) {
    const std::size_t eol = readme.find('\n', at);
    const std::string line = readme.substr(at, eol - at);
    script += (line.starts_with("    ") ? line.substr(4) : line) + "\n";
    at = eol + 1;
  }
  return script;
}

// Runs the hook with /bin/sh in env; its exit status.
int RunHook(const fs::path& hook, const std::vector<std::string>& args,
            std::vector<std::string> env) {
  std::vector<std::string> argv = {"/bin/sh", hook.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, cargv.data(), cenv.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(ReadmeRecipes, TheMonitoringHookPagesAndSaysWhenToTryAgain) {
  const std::string hook = HookFromReadme();
  ASSERT_FALSE(hook.empty()) << "no hook in the README";
  struct Case {
    const char* number;  // ﾀﾅｶ's, in the phone book
    int exitStatus;
    bool logged;
  };
  const Case cases[] = {{kGood, 0, true}, {kBusy, 75, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const test::TempFolder home("readme-hook");
    const fs::path link = home / "modem";
    test::WriteFile(home / "pagers.tsv", std::string(kGood) + "\tntt\t1\tgood\tanswer\n" + kBusy +
                                             "\tntt\t1\tbusy\tbusy\n");
    test::PagerProcess pager({BEEPLINE_PAGER_EXE, "--no-window", "--link", link.string(),
                              "--pagers", (home / "pagers.tsv").string(), "--ring-time", "0.2",
                              "--prompt-time", "0.3", "--busy-time", "0.2"});
    for (int i = 0; i < 250 && !fs::is_symlink(link); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::is_symlink(link));
    test::WriteFile(home / "config" / "beepline" / "BEEPLINE.INI",
                    sjis::FromUtf8(test::SenderIni(
                        link.string(), test::kShortWaits,
                        "[AddressList]\nAddressSeting=1\nAddress0=ﾀﾅｶ                 " +
                            std::string(c.number) + "          NTT1 \n")));
    // beepline-send on PATH, as an installed one is.
    fs::create_directories(home / "bin");
    fs::create_symlink(BEEPLINE_SEND_EXE, home / "bin" / "beepline-send");
    test::WriteFile(home / "notify-pager", hook);
    const int status = RunHook(
        home / "notify-pager", {"web01", "down"},
        {"PATH=" + (home / "bin").string() + ":/usr/bin:/bin", "HOME=" + home.Path().string(),
         "XDG_CONFIG_HOME=" + (home / "config").string(), "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(status, c.exitStatus);
    const std::string log = test::ReadFile(home / "bell.log");
    EXPECT_EQ(log.find("WEB01 DOWN") != std::string::npos, c.logged) << log;
  }
}

}  // namespace
}  // namespace beepline
