#include "gateway/webhook_payload.h"

#include <nlohmann/json.hpp>

namespace beepline::gateway {
namespace {

using Json = nlohmann::json;

// The version each sender writes into its body today.
std::string_view ExpectedVersion(WebhookSource source) {
  return source == WebhookSource::kAlertmanager ? "4" : "1";
}

std::optional<AlertStatus> ParseStatus(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text == "firing") return AlertStatus::kFiring;
  if (text == "resolved") return AlertStatus::kResolved;
  return std::nullopt;
}

// Reads the string member name of object into *out; absent or null leaves
// it empty when optional. False with the reason otherwise.
bool ReadString(const Json& object, const char* name, const std::string& where, bool required,
                std::string* out, std::string* reason) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) {
    if (!required) return true;
    *reason = where + name + " is missing";
    return false;
  }
  if (!it->is_string()) {
    *reason = where + name + " is not a string";
    return false;
  }
  *out = it->get<std::string>();
  return true;
}

bool ReadAlert(const Json& value, const std::string& where, WebhookAlert& alert,
               std::string* reason) {
  if (!value.is_object()) {
    *reason = where + " is not an object";
    return false;
  }
  const auto status = value.find("status");
  if (status == value.end() || !ParseStatus(*status)) {
    *reason = where + ".status is not \"firing\" or \"resolved\"";
    return false;
  }
  alert.status = *ParseStatus(*status);
  const auto labels = value.find("labels");
  if (labels != value.end() && !labels->is_null()) {
    if (!labels->is_object()) {
      *reason = where + ".labels is not an object";
      return false;
    }
    for (const auto& [name, text] : labels->items()) {
      if (!text.is_string()) {
        *reason = where + ".labels." + name + " is not a string";
        return false;
      }
      alert.labels.emplace(name, text.get<std::string>());
    }
  }
  return ReadString(value, "startsAt", where + ".", false, &alert.startsAt, reason) &&
         ReadString(value, "fingerprint", where + ".", false, &alert.fingerprint, reason);
}

}  // namespace

std::string_view SourceName(WebhookSource source) {
  return source == WebhookSource::kAlertmanager ? "alertmanager" : "grafana";
}

std::optional<WebhookNotification> ParseNotification(WebhookSource source, std::string_view body,
                                                     std::string* reason) {
  std::string ignored;
  if (reason == nullptr) reason = &ignored;
  // Without exceptions: a body that is not JSON (or not UTF-8) is discarded.
  const Json root = Json::parse(body.begin(), body.end(), nullptr, false);
  if (root.is_discarded()) {
    *reason = "the body is not JSON";
    return std::nullopt;
  }
  if (!root.is_object()) {
    *reason = "the body is not a JSON object";
    return std::nullopt;
  }
  WebhookNotification notification;
  notification.source = source;
  std::string version;
  if (!ReadString(root, "version", "", true, &version, reason)) return std::nullopt;
  if (version != ExpectedVersion(source)) {
    *reason =
        "\"version\" is \"" + version + "\", not \"" + std::string(ExpectedVersion(source)) + "\"";
    return std::nullopt;
  }
  if (!ReadString(root, "receiver", "", false, &notification.receiver, reason) ||
      !ReadString(root, "groupKey", "", false, &notification.groupKey, reason)) {
    return std::nullopt;
  }
  const auto status = root.find("status");
  if (status == root.end() || !ParseStatus(*status)) {
    *reason = "status is not \"firing\" or \"resolved\"";
    return std::nullopt;
  }
  notification.status = *ParseStatus(*status);
  const auto truncated = root.find("truncatedAlerts");
  if (truncated != root.end() && !truncated->is_null()) {
    if (!truncated->is_number_unsigned()) {
      *reason = "truncatedAlerts is not a whole number";
      return std::nullopt;
    }
    notification.truncatedAlerts = truncated->get<std::size_t>();
  }
  const auto alerts = root.find("alerts");
  if (alerts == root.end() || !alerts->is_array()) {
    *reason = "alerts is not an array";
    return std::nullopt;
  }
  if (alerts->empty()) {
    *reason = "alerts is empty";
    return std::nullopt;
  }
  notification.alerts.reserve(alerts->size());
  for (std::size_t i = 0; i < alerts->size(); ++i) {
    WebhookAlert alert;
    if (!ReadAlert((*alerts)[i], "alerts[" + std::to_string(i) + "]", alert, reason)) {
      return std::nullopt;
    }
    notification.alerts.push_back(std::move(alert));
  }
  return notification;
}

}  // namespace beepline::gateway
