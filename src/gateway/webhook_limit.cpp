#include "gateway/webhook_limit.h"

#include <algorithm>

namespace beepline::gateway {

DuplicateWindow::DuplicateWindow(TimeMs windowMs) : m_windowMs(std::max<TimeMs>(windowMs, 0)) {}

DuplicateWindow::Verdict DuplicateWindow::Begin(const std::string& key, TimeMs now) {
  std::unique_lock lock(m_mutex);
  m_released.wait(lock, [&] { return !m_busy.contains(key); });
  const auto it = m_queuedAt.find(key);
  if (it != m_queuedAt.end() && now >= it->second && now - it->second < m_windowMs) {
    return Verdict::kDuplicate;
  }
  m_busy.insert(key);
  return Verdict::kNew;
}

void DuplicateWindow::End(const std::string& key, TimeMs now, bool queued) {
  {
    std::lock_guard lock(m_mutex);
    m_busy.erase(key);
    if (queued && m_windowMs > 0) {
      m_queuedAt[key] = now;
      Prune(now);
    }
  }
  m_released.notify_all();
}

std::string DuplicateWindow::StoreKey(const std::string& key, TimeMs now) const {
  // No window: every post is a page of its own.
  if (m_windowMs == 0) return std::string();
  // Floor division, so that times before 1970 get indexes of their own too.
  const TimeMs index = now / m_windowMs - (now % m_windowMs < 0 ? 1 : 0);
  return key + "/w" + std::to_string(index);
}

void DuplicateWindow::Prune(TimeMs now) {
  if (m_queuedAt.size() < m_pruneAt) return;
  std::erase_if(m_queuedAt, [&](const auto& entry) {
    return now < entry.second || now - entry.second >= m_windowMs;
  });
  // Past the bound the store's keys alone hold duplicates back.
  while (m_queuedAt.size() > kMaxRememberedKeys) m_queuedAt.erase(m_queuedAt.begin());
  m_pruneAt = std::max<std::size_t>(1024, m_queuedAt.size() * 2);
}

HourlyLimit::HourlyLimit(int perHour, TimeMs hourMs)
    : m_perHour(std::max(perHour, 0)), m_hourMs(std::max<TimeMs>(hourMs, 1)) {}

void HourlyLimit::CloseIfOver(const std::string& pager, Hour& hour, TimeMs now) {
  if (now - hour.start < m_hourMs) return;
  if (hour.suppressed > 0) m_due.push_back({pager, hour.suppressed, hour.start});
  hour = Hour{now, 0, 0};
}

bool HourlyLimit::Admit(const std::string& pager, TimeMs now) {
  if (m_perHour == 0) return true;
  std::lock_guard lock(m_mutex);
  auto [it, fresh] = m_hours.try_emplace(pager, Hour{now, 0, 0});
  Hour& hour = it->second;
  if (!fresh) CloseIfOver(pager, hour, now);
  if (hour.pages < m_perHour) {
    ++hour.pages;
    return true;
  }
  ++hour.suppressed;
  return false;
}

void HourlyLimit::GiveBack(const std::string& pager, TimeMs now) {
  if (m_perHour == 0) return;
  std::lock_guard lock(m_mutex);
  const auto it = m_hours.find(pager);
  if (it == m_hours.end() || now - it->second.start >= m_hourMs) return;
  if (it->second.pages > 0) --it->second.pages;
}

std::vector<HourlyLimit::Summary> HourlyLimit::TakeDue(TimeMs now, bool everything) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_hours.begin(); it != m_hours.end();) {
    Hour& hour = it->second;
    if (everything || now - hour.start >= m_hourMs) {
      if (hour.suppressed > 0) m_due.push_back({it->first, hour.suppressed, hour.start});
      it = m_hours.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<Summary> due;
  due.swap(m_due);
  return due;
}

void HourlyLimit::PutBack(const Summary& summary) {
  std::lock_guard lock(m_mutex);
  m_due.push_back(summary);
}

std::string SummaryText(const HourlyLimit::Summary& summary) {
  return std::to_string(summary.suppressed) + " MORE ALERTS";
}

std::string SummaryKey(const HourlyLimit::Summary& summary) {
  return "summary:" + std::to_string(summary.hourStart) + ":" + summary.pager;
}

}  // namespace beepline::gateway
