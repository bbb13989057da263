#include "gateway/webhook_page.h"

#include <openssl/evp.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace beepline::gateway {
namespace {

constexpr std::string_view kLabelsPrefix = "labels.";

enum class Piece { kText, kStatus, kLabel, kOthers, kMore };

// One placeholder's kind (and, for a label, its name), or nullopt.
std::optional<Piece> PlaceholderKind(std::string_view name) {
  if (name == "status") return Piece::kStatus;
  if (name == "others") return Piece::kOthers;
  if (name == "more") return Piece::kMore;
  if (name.starts_with(kLabelsPrefix) && name.size() > kLabelsPrefix.size()) return Piece::kLabel;
  return std::nullopt;
}

// Walks tmpl, handing each literal run and placeholder to emit(kind, text);
// false with the reason at the first fault.
template <typename Emit>
bool WalkTemplate(std::string_view tmpl, std::string* reason, Emit emit) {
  std::size_t i = 0;
  while (i < tmpl.size()) {
    const char c = tmpl[i];
    if ((c == '{' || c == '}') && i + 1 < tmpl.size() && tmpl[i + 1] == c) {
      emit(Piece::kText, tmpl.substr(i, 1));
      i += 2;
      continue;
    }
    if (c == '}') {
      if (reason) *reason = "unmatched } at byte " + std::to_string(i);
      return false;
    }
    if (c == '{') {
      const std::size_t close = tmpl.find('}', i + 1);
      if (close == std::string_view::npos) {
        if (reason) *reason = "unclosed { at byte " + std::to_string(i);
        return false;
      }
      const std::string_view name = tmpl.substr(i + 1, close - i - 1);
      const auto kind = PlaceholderKind(name);
      if (!kind) {
        if (reason) {
          *reason = "unknown placeholder {" + std::string(name) + "} at byte " + std::to_string(i);
        }
        return false;
      }
      emit(*kind, name);
      i = close + 1;
      continue;
    }
    const std::size_t next = tmpl.find_first_of("{}", i);
    const std::size_t end = next == std::string_view::npos ? tmpl.size() : next;
    emit(Piece::kText, tmpl.substr(i, end - i));
    i = end;
  }
  return true;
}

std::string_view StatusName(AlertStatus status) {
  return status == AlertStatus::kFiring ? "firing" : "resolved";
}

const WebhookAlert& FirstAlert(const WebhookNotification& notification) {
  for (const WebhookAlert& alert : notification.alerts) {
    if (alert.status == notification.status) return alert;
  }
  return notification.alerts.front();
}

// text cut to at most max bytes without splitting a UTF-8 character.
void CutUtf8(std::string& text, std::size_t max) {
  if (text.size() <= max) return;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

// Each field ends with a byte no field holds, so that no two lists of
// fields give the same bytes.
void AppendField(std::string& out, std::string_view field) {
  // A NUL inside a field (JSON allows \u0000) is written as NUL 1, the end
  // of a field as NUL 0.
  for (const char c : field) {
    out.push_back(c);
    if (c == '\0') out.push_back('\1');
  }
  out.push_back('\0');
  out.push_back('\0');
}

}  // namespace

bool CheckTemplate(std::string_view tmpl, std::string* reason) {
  return WalkTemplate(tmpl, reason, [](Piece, std::string_view) {});
}

std::string RenderPage(std::string_view tmpl, const WebhookNotification& notification) {
  if (tmpl.empty()) tmpl = kDefaultTemplate;
  const WebhookAlert& first = FirstAlert(notification);
  const std::size_t others = notification.alerts.size() - 1 + notification.truncatedAlerts;
  std::string text;
  bool hasStatus = false;
  const bool valid = WalkTemplate(tmpl, nullptr, [&](Piece kind, std::string_view part) {
    if (text.size() > kMaxRenderedBytes) return;
    switch (kind) {
      case Piece::kText:
        text += part;
        break;
      case Piece::kStatus:
        hasStatus = true;
        text += StatusName(notification.status);
        break;
      case Piece::kLabel: {
        const auto it = first.labels.find(std::string(part.substr(kLabelsPrefix.size())));
        if (it != first.labels.end()) text += it->second;
        break;
      }
      case Piece::kOthers:
        text += std::to_string(others);
        break;
      case Piece::kMore:
        if (others > 0) text += " +" + std::to_string(others);
        break;
    }
  });
  if (!valid) return RenderPage(kDefaultTemplate, notification);
  if (notification.status == AlertStatus::kResolved && !hasStatus) text.insert(0, "RESOLVED ");
  CutUtf8(text, kMaxRenderedBytes);
  return text;
}

bool ShouldPage(const WebhookNotification& notification, bool pageResolved) {
  return notification.status == AlertStatus::kFiring || pageResolved;
}

std::string NotificationKey(std::string_view pager, const WebhookNotification& notification) {
  std::vector<std::string> alerts;
  alerts.reserve(notification.alerts.size());
  for (const WebhookAlert& alert : notification.alerts) {
    std::string one;
    AppendField(one, alert.fingerprint);
    AppendField(one, alert.startsAt);
    // Without a fingerprint the labels tell the alerts apart.
    if (alert.fingerprint.empty()) {
      for (const auto& [name, value] : alert.labels) {
        AppendField(one, name);
        AppendField(one, value);
      }
    }
    alerts.push_back(std::move(one));
  }
  std::sort(alerts.begin(), alerts.end());
  std::string data;
  AppendField(data, SourceName(notification.source));
  AppendField(data, pager);
  AppendField(data, notification.receiver);
  AppendField(data, notification.groupKey);
  AppendField(data, StatusName(notification.status));
  for (const std::string& alert : alerts) AppendField(data, alert);
  return std::string(SourceName(notification.source)) + ":" + Sha256Hex(data);
}

}  // namespace beepline::gateway
