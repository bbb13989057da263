/*
 * Takes one webhook body through parsing, keying, rendering and fitting, and checks the result of
 * each stage before the next one uses it. Every notification that parses is rendered with two
 * templates and fitted for two carriers, so one input makes up to four pages.
 */
#include "webhook_mapping.h"

#include <algorithm>
#include <string_view>

#include "gateway/webhook_fit.h"
#include "gateway/webhook_page.h"
#include "gateway/webhook_payload.h"
#include "send/page/page.h"
#include "shared/sjis.h"
#include "shared/utf8.h"

namespace beepline::fuzz {

std::string CheckWebhookMapping(const std::uint8_t* data, std::size_t size) {
  using namespace gateway;
  if (size == 0) return {};
  const WebhookSource source = data[0] % 2 ? WebhookSource::kGrafana : WebhookSource::kAlertmanager;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string reason;
  const auto notification = ParseNotification(source, body, &reason);
  if (!notification) return reason.empty() ? "refused without a reason" : std::string();
  if (notification->alerts.empty()) return "a notification without alerts";

  const std::string key = NotificationKey("OPS", *notification);
  // Reverses a copy, so the rendering below still sees the alerts in their original order.
  WebhookNotification reversed = *notification;
  std::reverse(reversed.alerts.begin(), reversed.alerts.end());
  if (NotificationKey("OPS", reversed) != key) return "the key depends on the alerts' order";

  static const AppSettings settings;
  // The second template mixes known-looking fields with unbalanced braces, so odd template text
  // must also keep to the bound and stay UTF-8.
  for (const std::string_view tmpl :
       {std::string_view(), std::string_view("{status} {labels.x}{{{more}}}")}) {
    const std::string text = RenderPage(tmpl, *notification);
    if (text.size() > kMaxRenderedBytes) return "the page text is over its bound";
    if (!SplitUtf8(text)) return "the page text is no UTF-8";
    for (const Carrier carrier : {Carrier::kNttDocomo, Carrier::kTeleMessage}) {
      // A fresh page for each carrier, since converting and fitting work on the page itself. The
      // order matters: the message is converted first, then fitted, and only the fitted form is
      // checked.
      page::Page page;
      page.to.number = "0312345678";
      page.to.carrier = carrier;
      page.message = sjis::FromUtf8(text);
      page::ConvertPage(settings, page, page::NumberFrom::kPhoneBook);
      FitPageLeniently(settings, page);
      if (page::CheckPage(settings, page).Refused()) {
        return "the fitted page is refused: " + sjis::ToUtf8(page.message);
      }
    }
  }
  return {};
}

}  // namespace beepline::fuzz
