// One modem for the window and the queue: the window opens its port for each
// send and lets it go after it; while a Beepline sender has the line the
// send waits its turn, marked so that the queue's runner claims no further
// job, and goes first once the line is free. A port that another program
// holds, or a device that is gone, gives the line's message at the send.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application/main_frame.h"
#include "composer/composer_fixture.h"
#include "platform/headless/headless_backend.h"
#include "queue/folder_store.h"
#include "queue/port_wanted.h"
#include "queue/runner.h"
#include "resources/composer_resources.h"
#include "resources/main_frame_resources.h"
#include "resources/modem_settings_resources.h"
#include "resources/send_resources.h"
#include "support/port_holder.h"

namespace beepline {
namespace {

using window::MessageKind;
using window::Window;

constexpr const char* kPortMessage =
    "COMポートがオープンできません\n設定を変更し再起動してください。";
constexpr const char* kHint = "接続するデバイスは「設定」メニューの「ﾓﾃﾞﾑ/送信の設定」で選べます。";
constexpr const char* kLineBusy = "他のﾍﾟｰｼﾞを送信中";

// The queue's runner in this process, on the backend's virtual clock, with
// a sender that sends nothing and looks at the port as the modem's sender
// does: the window's mark and the port's lock.
class InProcessRunner {
 public:
  InProcessRunner(headless::HeadlessBackend& backend, const std::filesystem::path& queueFolder,
                  std::string device)
      : m_store(queueFolder),
        m_clock(backend),
        m_sender(queue::PortMarkFolder(queueFolder), std::move(device)),
        m_runner(m_store, m_clock, m_sender, m_listener) {}

  bool Start() { return m_store.EnsureFolders() && m_runner.Start(nullptr); }
  std::string Queue() {
    queue::Job job;
    job.created = m_clock.Now();
    job.number = "0399999999";
    job.message = test::Sj("ｷｭｰ");
    job.codeString = "*2*2#";
    EXPECT_EQ(m_store.Add(job), queue::StoreResult::kOk);
    return job.id;
  }
  queue::RunResult RunOnce() { return m_runner.RunOnce(); }
  const std::vector<std::string>& Sent() const { return m_sender.sent; }
  queue::JobState StateOf(const std::string& id) { return m_store.Read(id)->state; }

 private:
  class Clock final : public queue::QueueClock {
   public:
    explicit Clock(headless::HeadlessBackend& backend) : m_backend(backend) {}
    queue::TimeMs Now() override { return 1'797'759'000'000 + m_backend.NowMs(); }

   private:
    headless::HeadlessBackend& m_backend;
  };
  class Sender final : public queue::PageSender {
   public:
    Sender(std::filesystem::path marks, std::string device)
        : m_marks(std::move(marks)), m_device(std::move(device)) {}
    queue::SendOutcome Send(const queue::Job& job, queue::StageRecorder&) override {
      sent.push_back(job.id);
      return queue::SendOutcome::kSent;
    }
    std::optional<bool> PortFree() override { return queue::PortFreeForQueue(m_marks, m_device); }
    std::vector<std::string> sent;

   private:
    std::filesystem::path m_marks;
    std::string m_device;
  };
  struct Quiet final : queue::JobEndListener {
    void JobEnded(const queue::Job&) override {}
  };

  queue::FolderJobStore m_store;
  Clock m_clock;
  Sender m_sender;
  Quiet m_listener;
  queue::QueueRunner m_runner;
};

class SharedModemTest : public test::ComposerFixture {
 protected:
  void TypePage(CBeeplineView& form) {
    headless::Type(form, res::kIdcNumber, "0312345678");
    headless::Type(form, res::kIdcMessage, "ABC");
  }
  std::string QueuePane() { return m_app->Frame()->PaneText(res::kQueuePane); }
};

// A job of the queue is on the line when the user sends: the send dialog
// says so and waits, the runner claims none of the waiting jobs meanwhile,
// the user's page goes as soon as the line is free, and the waiting job
// after it.
TEST_F(SharedModemTest, TheUsersSendWaitsForThePageOnTheLineAndGoesBeforeTheWaitingJobs) {
  CBeeplineView& form = StartAndTick();
  ModemUntil("ATZ2\r\n");
  InProcessRunner runner(m_backend, QueueFolder(), m_modem.SlaveName());
  ASSERT_TRUE(runner.Start());
  const std::string waiting = runner.Queue();
  test::PortHolder onLine(m_modem.SlaveName(), "beepline-send");
  ASSERT_TRUE(onLine.Holding());
  TypePage(form);

  m_backend.OnDialog(res::kIddLineTurn, [&](Window& turn) {
    EXPECT_EQ(headless::Text(turn, res::kIdcLineTurnStatus), kLineBusy);
    m_backend.Advance(5000);
    EXPECT_EQ(headless::Text(turn, res::kIdcLineTurnStatus), kLineBusy);
    EXPECT_EQ(Modem(), "");
    // The call on the line ends; the runner would take the next job.
    onLine.Release();
    EXPECT_EQ(runner.RunOnce(), queue::RunResult::kLineHeld);
    EXPECT_TRUE(runner.Sent().empty()) << "the user's send goes first";
    m_backend.Advance(500);
    EXPECT_EQ(headless::Text(turn, res::kIdcLineTurnStatus), "初期化中");
    EXPECT_EQ(ModemUntil("\r\n"), "ATZ2\r\n");
  });
  m_backend.OnDialog(res::kIddSendSequence, [&](Window&) {
    m_backend.Advance(10000);
    EXPECT_EQ(runner.RunOnce(), queue::RunResult::kLineHeld);
    EXPECT_TRUE(runner.Sent().empty());
  });
  m_backend.ExpectMessage("送信を終了しました。", MessageKind::kInformation);
  headless::Click(form, res::kIdcSend);
  m_backend.VerifyExpectationsMet();
  EXPECT_EQ(ModemUntil("ATH0\r\n"), "ATDP0312345678;\r\nATDT*161718##;\r\nATH0\r\n");
  EXPECT_EQ(LoggedLines().size(), 1u);
  EXPECT_FALSE(m_app->Line().IsOpen()) << "the port is let go after the send";

  // Now the queue's turn.
  EXPECT_EQ(runner.RunOnce(), queue::RunResult::kIdle);
  EXPECT_EQ(runner.Sent(), std::vector<std::string>{waiting});
  EXPECT_EQ(runner.StateOf(waiting), queue::JobState::kSent);
}

// ｷｬﾝｾﾙ while waiting for the line: nothing is sent, the mark goes, and the
// queue may go on.
TEST_F(SharedModemTest, CancellingTheWaitForTheLineSendsNothingAndDropsTheMark) {
  CBeeplineView& form = StartAndTick();
  ModemUntil("ATZ2\r\n");
  test::PortHolder onLine(m_modem.SlaveName(), "beepline-send");
  ASSERT_TRUE(onLine.Holding());
  TypePage(form);
  const std::filesystem::path marks = queue::PortMarkFolder(QueueFolder());
  m_backend.OnDialog(res::kIddLineTurn, [&](Window& turn) {
    EXPECT_TRUE(queue::PortWanted(marks, m_modem.SlaveName()));
    m_backend.Advance(1000);
    headless::Click(turn, window::kIdCancel);
  });
  m_backend.ExpectMessage("送信をキャンセルしました。", MessageKind::kStop);
  headless::Click(form, res::kIdcSend);
  m_backend.VerifyExpectationsMet();
  EXPECT_FALSE(queue::PortWanted(marks, m_modem.SlaveName()));
  onLine.Release();
  EXPECT_EQ(Modem(), "");
  EXPECT_TRUE(LoggedLines().empty());
}

// The port is taken by another program, or its device is gone, after the
// start-up check: the send gives the line's message at once and sends
// nothing.
TEST_F(SharedModemTest, APortTakenByAnotherProgramOrGoneGivesTheMessageAtTheSend) {
  enum class Taken { kByATerminalProgram, kByAnotherBeepline, kDeviceGone };
  struct Case {
    const char* name;
    Taken taken;
  };
  const Case cases[] = {
      {"a terminal program holds it", Taken::kByATerminalProgram},
      {"another window holds it", Taken::kByAnotherBeepline},
      {"the device is gone", Taken::kDeviceGone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // COM1 leads to the pty through a link that can go away.
    const std::filesystem::path link = m_folder / "modem-link";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(m_modem.SlaveName(), link);
    m_ports = "\n[Ports]\nCOM1=" + link.string() + "\nCOM2=" + test::kNoDevice +
              "\nCOM3=" + test::kNoDevice + "\nCOM4=" + test::kNoDevice + "\n";
    CBeeplineView& form = StartAndTick();
    ModemUntil("ATZ2\r\n");
    std::unique_ptr<test::PortHolder> holder;
    switch (c.taken) {
      case Taken::kByATerminalProgram:
        holder = std::make_unique<test::PortHolder>(m_modem.SlaveName(), "minicom");
        break;
      case Taken::kByAnotherBeepline:
        holder = std::make_unique<test::PortHolder>(m_modem.SlaveName(), "beepline");
        break;
      case Taken::kDeviceGone:
        std::filesystem::remove(link);
        break;
    }
    if (holder) {
      ASSERT_TRUE(holder->Holding());
    }
    TypePage(form);
    m_backend.ExpectMessage(kPortMessage, MessageKind::kExclamation);
    m_backend.ExpectMessage("送信をキャンセルしました。", MessageKind::kStop);
    headless::Click(form, res::kIdcSend);
    m_backend.VerifyExpectationsMet();
    holder.reset();
    EXPECT_EQ(Modem(), "");
    EXPECT_TRUE(LoggedLines().empty());
    m_app->Frame()->Close();
    m_app.reset();
  }
}

// A device chosen in the modem settings that cannot be opened: that box
// names the port and the device; the send after it gives the plain message
// of a port that cannot be opened, with no word of a device chosen.
TEST_F(SharedModemTest, OnlyTheOpenAfterTheModemSettingsNamesTheDevice) {
  CBeeplineView& form = StartAndTick();
  ModemUntil("ATZ2\r\n");
  m_backend.OnDialog(res::kIddModemSettings, [](Window& w) {
    headless::Retype(w, res::kIdcModemDevice, test::kNoDevice);
    headless::Click(w, window::kIdOk);
  });
  m_backend.ExpectMessage(std::string("COM1 (") + test::kNoDevice +
                              ") がオープンできません\n別のﾃﾞﾊﾞｲｽを選択してください。",
                          MessageKind::kExclamation);
  headless::Command(*m_app->Frame(), res::kCmdModemSettings);
  m_backend.VerifyExpectationsMet();

  TypePage(form);
  m_backend.ExpectMessage(kPortMessage, MessageKind::kExclamation);
  m_backend.ExpectMessage("送信をキャンセルしました。", MessageKind::kStop);
  headless::Click(form, res::kIdcSend);
  m_backend.VerifyExpectationsMet();
  EXPECT_EQ(Modem(), "");
  m_app->Frame()->Close();
}

// A Beepline sender has the port when the window starts: no box, only the
// queue's pane says that the line is in use, until the call ends. Any other
// program that holds it gives the line's message as before.
TEST_F(SharedModemTest, ASenderOnTheLineAtStartUpGivesNoBoxOnlyTheStatusField) {
  {
    test::PortHolder runner(m_modem.SlaveName(), "beepline-send");
    ASSERT_TRUE(runner.Holding());
    StartAndTick();
    EXPECT_EQ(QueuePane(), test::Sj("回線使用中"));
    runner.Release();
    m_backend.Advance(1000);
    EXPECT_EQ(QueuePane(), "");
    m_app->Frame()->Close();
    m_app.reset();
  }
  test::PortHolder other(m_modem.SlaveName(), "minicom");
  ASSERT_TRUE(other.Holding());
  m_backend.ExpectMessage(std::string(kPortMessage) + "\n" + kHint, MessageKind::kExclamation);
  StartAndTick();
  m_backend.VerifyExpectationsMet();
  EXPECT_EQ(QueuePane(), "");
}

}  // namespace
}  // namespace beepline
