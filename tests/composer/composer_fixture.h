// The whole program on the headless backend, seen through its composer form.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "application/app_fixture.h"
#include "composer/composer_form.h"
#include "platform/headless/headless_backend.h"
#include "resources/send_resources.h"
#include "support/test_text.h"

namespace beepline::test {

class ComposerFixture : public AppFixture {
 protected:
  // Starts the program on a profile (UTF-8 INI text, before the fixture's
  // [Ports]) and lets the first clock tick pass, which builds the lists.
  CBeeplineView& StartAndTick(std::string_view utf8Profile = "") {
    WriteProfile(Sj(utf8Profile));
    Start();
    m_backend.Advance(1000);
    return Form();
  }

  CBeeplineView& Form() { return *m_app->View(); }
  SendContext& Send() { return m_app->Send(); }
  // Whether the form's lists are built or wait for the next clock tick.
  ComposerLists& Lists() { return m_app->RunSession().composerLists; }
  AppSettings& Settings() { return m_app->Settings(); }

  // What the program has written to the modem since the last look; it must
  // end with end.
  std::string ModemUntil(std::string_view end) {
    const std::string bytes = Modem();
    if (!bytes.ends_with(end)) ADD_FAILURE() << "the modem never got " << end << "; got " << bytes;
    return bytes;
  }

  // The window takes the port for the next send: the modem gets its reset
  // (and, when resetAnswer is not empty, answers it), and the send sequence
  // follows once the modem has answered or the reset's wait is over. Notes
  // when the port was taken.
  void TakePortForSend(std::string resetAnswer = "") {
    m_backend.OnDialog(res::kIddLineTurn, [this, resetAnswer](window::Window& turn) {
      m_portTakenMs = m_backend.NowMs();
      EXPECT_EQ(ModemUntil("\r\n"), "ATZ2\r\n");
      EXPECT_EQ(headless::Text(turn, res::kIdcLineTurnStatus), "初期化中");
      if (!resetAnswer.empty()) m_modem.Answer(resetAnswer);
    });
  }
  std::int64_t m_portTakenMs = -1;

  // The user replaces an edit's text in one go: one change event.
  void Put(int id, std::string_view utf8) {
    if (!Form().UserSetText(id, Sj(utf8))) ADD_FAILURE() << "cannot type into " << id;
  }
};

}  // namespace beepline::test
