// A monitoring system's webhook notification, read from its JSON body:
// Prometheus Alertmanager's (version "4") and Grafana's (version "1"), which
// share their shape. Only what a page and its intake key need is kept;
// fields this program does not know are ignored, so that a newer sender's
// additions never stop a page.
//
// Pure: no sockets, no store. A body that is not such a notification gives
// the reason, in words a sender's operator can act on (the HTTP side
// answers 400 with it).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace beepline::gateway {

enum class WebhookSource {
  kAlertmanager,  // POST /alertmanager/PAGER
  kGrafana,       // POST /grafana/PAGER
};

// "alertmanager", "grafana": the route's first part, the origin's first word.
std::string_view SourceName(WebhookSource source);

enum class AlertStatus { kFiring, kResolved };

struct WebhookAlert {
  AlertStatus status = AlertStatus::kFiring;
  std::map<std::string, std::string> labels;
  std::string startsAt;     // as the sender wrote it (RFC 3339)
  std::string fingerprint;  // empty when the sender gave none
};

struct WebhookNotification {
  WebhookSource source = WebhookSource::kAlertmanager;
  std::string receiver;
  std::string groupKey;
  AlertStatus status = AlertStatus::kFiring;
  std::vector<WebhookAlert> alerts;  // at least one
  // Alerts the sender left out of the body (Alertmanager's max_alerts).
  std::size_t truncatedAlerts = 0;
};

// The notification in body, or nullopt with the reason in *reason, e.g.
// "the body is not JSON", "\"version\" is \"3\", not \"4\"",
// "alerts[2].labels.instance is not a string". UTF-8 is checked by the JSON
// parser; no exception leaves this function.
std::optional<WebhookNotification> ParseNotification(WebhookSource source, std::string_view body,
                                                     std::string* reason);

}  // namespace beepline::gateway
