// What one webhook notification becomes: the text of its one page, from the
// template of [Gateway], whether it is paged at all, and the intake key that
// makes the sender's retries and an HA pair's second post one job.
//
// Pure: the template is text, the notification a value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gateway/webhook_payload.h"

namespace beepline::gateway {

// The page of a notification by default: its first alert's alertname and
// instance, and "+N" when there are N alerts besides it.
//
// Placeholders:
//   {status}       "firing" or "resolved"
//   {labels.NAME}  the first alert's label NAME (empty when it has none)
//   {others}       how many alerts there are besides the first
//   {more}         " +N" when there are N others, nothing when there are none
//   {{ and }}      a brace
// The first alert is the first of the notification's own status. A resolved
// notification paged with a template that has no {status} starts with
// "RESOLVED ", so that it never reads as the alert itself.
inline constexpr std::string_view kDefaultTemplate = "{labels.alertname} {labels.instance}{more}";

// Whether tmpl is a template of the placeholders above; false with the
// reason ("unknown placeholder {foo} at byte 3", "unclosed { at byte 9").
bool CheckTemplate(std::string_view tmpl, std::string* reason);

// The most bytes of UTF-8 a rendered page keeps (cut on a character's
// boundary): far more than a pager shows, and a bound on what a label's
// value can make the gateway hold and convert.
inline constexpr std::size_t kMaxRenderedBytes = 1024;

// The page's text, UTF-8. tmpl must pass CheckTemplate (empty: the default).
std::string RenderPage(std::string_view tmpl, const WebhookNotification& notification);

// Resolved notifications are paged only when the settings say so.
bool ShouldPage(const WebhookNotification& notification, bool pageResolved);

// The key of a notification to pager: the source, the pager, the receiver,
// the group key, the status and every alert's fingerprint and start time,
// the alerts in any order. A SHA-256 in hex behind "alertmanager:" or
// "grafana:", the same for the same notification on every run.
std::string NotificationKey(std::string_view pager, const WebhookNotification& notification);

}  // namespace beepline::gateway
