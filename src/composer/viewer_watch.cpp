#include "composer/viewer_watch.h"

#include <utility>

#include "platform/window/message_box.h"
#include "resources/composer_resources.h"

namespace beepline {
namespace {

// Often enough that the box follows the opener's complaint at once.
constexpr int kPollPeriodMs = 100;

}  // namespace

void ViewerWatch::Watch(platform::DesktopOpening opening, std::string message) {
  if (!m_owner.SetTimer(res::kTimerViewers, kPollPeriodMs)) return;
  m_watched.push_back({std::move(opening), std::move(message)});
}

void ViewerWatch::OnTimer() {
  // The boxes run their own loops, in which this timer fires again: the
  // list is settled before the first box goes up.
  std::vector<std::string> failures;
  for (auto it = m_watched.begin(); it != m_watched.end();) {
    const platform::DesktopOpening::State state = it->opening.Poll();
    if (state == platform::DesktopOpening::State::kWorking) {
      ++it;
      continue;
    }
    if (state == platform::DesktopOpening::State::kNothingCanOpen) {
      failures.push_back(std::move(it->message));
    }
    it = m_watched.erase(it);
  }
  if (m_watched.empty()) m_owner.KillTimer(res::kTimerViewers);
  for (const std::string& message : failures) {
    window::MessageBox(&m_owner, message, window::MessageKind::kExclamation);
  }
}

}  // namespace beepline
