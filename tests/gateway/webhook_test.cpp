// What a webhook notification becomes: the bodies taken and refused, the
// page's text from the template, the intake key that makes one notification
// one job, the text fitted to the pager, and the duplicate window and the
// hourly limit on a virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gateway/webhook_fit.h"
#include "gateway/webhook_limit.h"
#include "gateway/webhook_page.h"
#include "gateway/webhook_payload.h"
#include "support/test_text.h"

namespace beepline::gateway {
namespace {

using test::Contains;
using test::Sj;

// An Alertmanager body (version "4") of one group, alerts given as
// (alertname, instance, fingerprint, startsAt).
struct AlertRow {
  // Each value goes into the JSON as it is, so none may hold a quote or a backslash. startsAt need
  // not be a real date: some tests pass "t".
  std::string name, instance, fingerprint, startsAt;
};
// The text in extra is placed between two members of the body, so it must be empty or made of
// whole members, each with its comma after it.
std::string AlertmanagerBody(const std::vector<AlertRow>& alerts,
                             const std::string& status = "firing", const std::string& extra = "") {
  std::string body = "{\"version\":\"4\",\"groupKey\":\"{}:{alertname=\\\"X\\\"}\",\"status\":\"" +
                     status + "\",\"receiver\":\"pager\",\"externalURL\":\"http://am\"," + extra +
                     "\"alerts\":[";
  for (std::size_t i = 0; i < alerts.size(); ++i) {
    if (i > 0) body += ",";
    // Every alert takes the status of the whole group. Each also carries a newField that the
    // parser does not know, so all tests built on this body depend on unknown fields being
    // ignored.
    body += "{\"status\":\"" + status + "\",\"labels\":{\"alertname\":\"" + alerts[i].name +
            "\",\"instance\":\"" + alerts[i].instance + "\"},\"annotations\":{},\"startsAt\":\"" +
            alerts[i].startsAt + "\",\"endsAt\":\"0001-01-01T00:00:00Z\",\"fingerprint\":\"" +
            alerts[i].fingerprint + "\",\"newField\":[1,2]}";
  }
  return body + "]}";
}

// Uses EXPECT because ASSERT cannot leave a function that returns a value. On failure the caller
// gets an empty notification and goes on, with the reason already reported.
WebhookNotification Parsed(const std::string& body,
                           WebhookSource source = WebhookSource::kAlertmanager) {
  std::string reason;
  const auto notification = ParseNotification(source, body, &reason);
  EXPECT_TRUE(notification) << reason << "\n" << body;
  return notification.value_or(WebhookNotification{});
}

// Same alert name, but a different instance, fingerprint and start, so the tests can tell which of
// the two was used.
const std::vector<AlertRow> kTwoAlerts = {{"HighCPU", "web1", "aa", "2027-01-04T01:00:00Z"},
                                          {"HighCPU", "web2", "bb", "2027-01-04T01:00:05Z"}};

TEST(WebhookPayload, AlertmanagersBodyIsReadAndWhatItDoesNotKnowIsIgnored) {
  // truncatedAlerts is known and must be read; "future" is not and must be passed over.
  const WebhookNotification n =
      Parsed(AlertmanagerBody(kTwoAlerts, "firing", "\"truncatedAlerts\":3,\"future\":{},"));
  EXPECT_EQ(n.receiver, "pager");
  EXPECT_EQ(n.status, AlertStatus::kFiring);
  ASSERT_EQ(n.alerts.size(), 2u);
  EXPECT_EQ(n.alerts[1].labels.at("instance"), "web2");
  EXPECT_EQ(n.alerts[1].fingerprint, "bb");
  EXPECT_EQ(n.truncatedAlerts, 3u);
}

TEST(WebhookPayload, GrafanasDocumentedExampleIsRead) {
  // Grafana is not packaged in Debian 12: its documented example webhook
  // body (the webhook notifier's page of Grafana's documentation) stands in
  // for a running Grafana.
  std::ifstream file(BEEPLINE_GATEWAY_TEST_DIR "/grafana_example.json");
  std::stringstream body;
  body << file.rdbuf();
  const WebhookNotification n = Parsed(body.str(), WebhookSource::kGrafana);
  ASSERT_EQ(n.alerts.size(), 2u);
  EXPECT_EQ(n.alerts[0].labels.at("alertname"), "High memory usage");
  EXPECT_EQ(n.alerts[0].fingerprint, "c6eadffa33fcdf37");
  // An instance that comes out empty leaves the blanks on both sides of it, hence two in a row.
  // Rendering does not squeeze them; that happens when the page is fitted to its pager.
  EXPECT_EQ(RenderPage("", n), "High memory usage  +1");
}

TEST(WebhookPayload, BodiesThatAreNoNotificationAreRefusedWithTheReason) {
  // Valid on Alertmanager's route, so that cutting it in half or sending it to Grafana's route is
  // the only thing wrong with it.
  const std::string good = AlertmanagerBody(kTwoAlerts);
  // Several bodies have more than one thing wrong, and the expected reason fixes which is found
  // first. The bad receiver and the negative truncatedAlerts both come with an empty alerts list,
  // yet they are what gets reported, and a wrong version is reported before the missing status.
  struct Row {
    const char* name;
    std::string body;
    WebhookSource source;
    const char* reason;
  } rows[] = {
      {"empty", "", WebhookSource::kAlertmanager, "not JSON"},
      {"cut short", good.substr(0, good.size() / 2), WebhookSource::kAlertmanager, "not JSON"},
      {"not UTF-8", "{\"version\":\"4\",\"receiver\":\"\xff\"}", WebhookSource::kAlertmanager,
       "not JSON"},
      {"an array", "[1]", WebhookSource::kAlertmanager, "not a JSON object"},
      {"no version", "{\"status\":\"firing\",\"alerts\":[]}", WebhookSource::kAlertmanager,
       "version is missing"},
      {"Grafana's body on Alertmanager's route", "{\"version\":\"1\"}",
       WebhookSource::kAlertmanager, "\"version\" is \"1\", not \"4\""},
      {"Alertmanager's body on Grafana's route", good, WebhookSource::kGrafana,
       "\"version\" is \"4\", not \"1\""},
      {"a status of its own", "{\"version\":\"4\",\"status\":\"pending\",\"alerts\":[]}",
       WebhookSource::kAlertmanager, "status is not"},
      {"no alerts", "{\"version\":\"4\",\"status\":\"firing\",\"alerts\":[]}",
       WebhookSource::kAlertmanager, "alerts is empty"},
      {"alerts not a list", "{\"version\":\"4\",\"status\":\"firing\",\"alerts\":{}}",
       WebhookSource::kAlertmanager, "alerts is not an array"},
      {"a label that is a number",
       "{\"version\":\"4\",\"status\":\"firing\",\"alerts\":[{\"status\":\"firing\","
       "\"labels\":{\"instance\":5}}]}",
       WebhookSource::kAlertmanager, "alerts[0].labels.instance is not a string"},
      {"a receiver that is a number",
       "{\"version\":\"4\",\"receiver\":1,\"status\":\"firing\",\"alerts\":[]}",
       WebhookSource::kAlertmanager, "receiver is not a string"},
      {"negative truncatedAlerts",
       "{\"version\":\"4\",\"status\":\"firing\",\"truncatedAlerts\":-1,\"alerts\":[]}",
       WebhookSource::kAlertmanager, "truncatedAlerts is not a whole number"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string reason;
    EXPECT_FALSE(ParseNotification(row.source, row.body, &reason));
    // Only a part of the reason is compared, so the words around it may change.
    EXPECT_TRUE(Contains(reason, row.reason)) << reason;
  }
}

TEST(WebhookPage, TheTemplateMakesThePageText) {
  const WebhookNotification two = Parsed(AlertmanagerBody(kTwoAlerts));
  WebhookNotification truncated = two;
  // The count after the plus is what the page leaves out: one further alert in the body and 498
  // that were cut from it make 499.
  truncated.truncatedAlerts = 498;
  WebhookNotification resolved = Parsed(AlertmanagerBody(kTwoAlerts, "resolved"));
  WebhookNotification one = two;
  one.alerts.resize(1);
  // An empty template stands for the default text. That text puts RESOLVED in front by itself,
  // while a template with {status} gets the lower-case word where it asked for it and nothing in
  // front. {others} is the bare number and {more} brings its own blank and plus, so
  // "{others}{more}" gives "1 +1". Doubled braces stand for one: "{{", the placeholder and "}}"
  // give "{HighCPU}".
  struct Row {
    const char* name;
    std::string tmpl;
    // A reference, so the notifications have to be declared before the table and outlive it.
    const WebhookNotification& notification;
    std::string page;
  } rows[] = {
      {"default, two alerts", "", two, "HighCPU web1 +1"},
      {"default, one alert", "", one, "HighCPU web1"},
      {"others left out of the body count", "", truncated, "HighCPU web1 +499"},
      {"resolved without {status}", "", resolved, "RESOLVED HighCPU web1 +1"},
      {"resolved with {status}", "{status}: {labels.alertname}", resolved, "resolved: HighCPU"},
      {"every placeholder", "{status} {labels.instance} {others}{more}", two, "firing web1 1 +1"},
      {"a label the alert lacks", "[{labels.team}]", two, "[]"},
      {"braces", "{{{labels.alertname}}}", two, "{HighCPU}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The reason is optional: null is accepted by a caller that needs only the verdict.
    EXPECT_TRUE(CheckTemplate(row.tmpl, nullptr));
    EXPECT_EQ(RenderPage(row.tmpl, row.notification), row.page);
  }
}

TEST(WebhookPage, ATemplateThatCannotBeUsedIsRefusedWithWhere) {
  // Positions count bytes from 0 and point at the offending brace: in "x {label.alertname}" it
  // follows two characters, hence byte 2.
  struct Row {
    const char* tmpl;
    const char* reason;
  } rows[] = {
      {"{labels}", "unknown placeholder {labels} at byte 0"},
      {"x {label.alertname}", "unknown placeholder {label.alertname} at byte 2"},
      {"{status", "unclosed { at byte 0"},
      {"a}b", "unmatched } at byte 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tmpl);
    std::string reason;
    EXPECT_FALSE(CheckTemplate(row.tmpl, &reason));
    // Compared in full, as the position is what helps a user to find the mistake.
    EXPECT_EQ(reason, row.reason);
  }
}

TEST(WebhookPage, ALabelCannotMakeThePageHuge) {
  // The name alone is 100,000 bytes, and the default text puts it first.
  const std::string big(100'000, 'A');
  const std::string page = RenderPage("", Parsed(AlertmanagerBody({{big, "x", "f", "t"}})));
  EXPECT_LE(page.size(), kMaxRenderedBytes);
}

TEST(WebhookPage, ResolvedNotificationsArePagedOnlyWhenTheSettingsSaySo) {
  const WebhookNotification resolved = Parsed(AlertmanagerBody(kTwoAlerts, "resolved"));
  // The setting matters only for resolved notifications; a firing one is paged even with it off.
  EXPECT_FALSE(ShouldPage(resolved, false));
  EXPECT_TRUE(ShouldPage(resolved, true));
  EXPECT_TRUE(ShouldPage(Parsed(AlertmanagerBody(kTwoAlerts)), false));
}

TEST(WebhookKey, OneNotificationHasOneKeyWhateverTheOrderOfItsAlerts) {
  // The key that the variants below are measured against: first those that must match it, then
  // those that must not.
  const std::string key = NotificationKey("OPS", Parsed(AlertmanagerBody(kTwoAlerts)));
  EXPECT_TRUE(key.starts_with("alertmanager:")) << key;
  // The same two alerts in reverse order, since a sender that repeats a notification may list them
  // differently.
  EXPECT_EQ(NotificationKey("OPS", Parsed(AlertmanagerBody({kTwoAlerts[1], kTwoAlerts[0]}))), key);
  // A field that is no part of the key changes nothing.
  EXPECT_EQ(NotificationKey("OPS", Parsed(AlertmanagerBody(kTwoAlerts, "firing",
                                                           "\"commonLabels\":{\"a\":\"b\"},"))),
            key);

  // The source, the receiver and the group key are changed after parsing, because AlertmanagerBody
  // writes fixed values for them.
  WebhookNotification grafana = Parsed(AlertmanagerBody(kTwoAlerts));
  grafana.source = WebhookSource::kGrafana;
  WebhookNotification otherReceiver = Parsed(AlertmanagerBody(kTwoAlerts));
  otherReceiver.receiver = "team";
  WebhookNotification otherGroup = Parsed(AlertmanagerBody(kTwoAlerts));
  otherGroup.groupKey = "{}:{}";
  // Each row differs from the first key in one respect. An alert that starts again keeps its
  // fingerprint and changes only its start, and must still count as a new notification.
  struct Row {
    const char* name;
    std::string key;
  } differ[] = {
      {"another pager", NotificationKey("DEV", Parsed(AlertmanagerBody(kTwoAlerts)))},
      {"resolved", NotificationKey("OPS", Parsed(AlertmanagerBody(kTwoAlerts, "resolved")))},
      {"an alert fewer", NotificationKey("OPS", Parsed(AlertmanagerBody({kTwoAlerts[0]})))},
      {"another fingerprint",
       NotificationKey("OPS",
                       Parsed(AlertmanagerBody(
                           {kTwoAlerts[0], {"HighCPU", "web2", "cc", kTwoAlerts[1].startsAt}})))},
      {"started again",
       NotificationKey("OPS",
                       Parsed(AlertmanagerBody(
                           {kTwoAlerts[0], {"HighCPU", "web2", "bb", "2027-01-04T02:00:00Z"}})))},
      {"Grafana", NotificationKey("OPS", grafana)},
      {"another receiver", NotificationKey("OPS", otherReceiver)},
      {"another group", NotificationKey("OPS", otherGroup)},
      // Fields run into each other only if their ends are not marked.
      {"fields that join alike", NotificationKey("OP", Parsed(AlertmanagerBody(kTwoAlerts)))},
  };
  for (const Row& row : differ) EXPECT_NE(row.key, key) << row.name;
}

TEST(WebhookKey, AlertsWithoutFingerprintsAreToldApartByTheirLabels) {
  const auto key = [](const std::string& instance) {
    // The empty fingerprint is the point here. Name and start are the same in each call, so only
    // the instance label can make the keys differ.
    return NotificationKey("OPS", Parsed(AlertmanagerBody({{"Down", instance, "", "t"}})));
  };
  EXPECT_EQ(key("web1"), key("web1"));
  EXPECT_NE(key("web1"), key("web2"));
}

// The fitting of a page to its pager.
class WebhookFit : public testing::Test {
 protected:
  // Builds a page the way the fitting expects it: the text in CP932 and already converted for the
  // pager. A test that sets message afterwards skips that conversion on purpose.
  page::Page PageOf(std::string_view utf8, Carrier carrier = Carrier::kNttDocomo) {
    page::Page page;
    page.to.number = "0312345678";
    page.to.carrier = carrier;
    page.message = Sj(utf8);
    page::ConvertPage(m_settings, page, page::NumberFrom::kPhoneBook);
    return page;
  }
  // The same check that decides whether a page may be sent, so the fitting is judged by its result
  // and not by its own rules.
  bool Sendable(const page::Page& page) { return !page::CheckPage(m_settings, page).Refused(); }

  AppSettings m_settings;
};

TEST_F(WebhookFit, WhatThePagerCannotShowBecomesABlankAndALongTextIsCutAndMarked) {
  // Where a cut is needed, the mark takes one of the places: 24 digits hold 12 characters, so 11
  // letters and "-" remain, and on Tele Message 14 and "-". If the cut falls behind a blank, the
  // blank goes too, which gives "ABCDEFGHIJ-" and not "ABCDEFGHIJ -". Text that fills the pager
  // exactly gets no mark.
  struct Row {
    const char* name;
    const char* utf8;
    Carrier carrier;
    std::string fitted;  // CP932
  } rows[] = {
      {"fits as it is", "DISK FULL", Carrier::kNttDocomo, "DISK FULL"},
      {"colon and dot", "web1:9100 up.", Carrier::kNttDocomo, "WEB1 9100 UP"},
      {"kanji", "障害 DB", Carrier::kNttDocomo, "DB"},
      {"blanks squeezed", "A   :::   B", Carrier::kTeleMessage, "A B"},
      // A letter is two digits of the code: twelve of them fill NTT DoCoMo's
      // 24, fifteen Tele Message's 30.
      {"cut and marked", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", Carrier::kNttDocomo,
       "ABCDEFGHIJK-"},
      {"cut and marked, Tele Message", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
       Carrier::kTeleMessage, "ABCDEFGHIJKLMN-"},
      {"no blank before the mark", "ABCDEFGHIJ KLMNOP", Carrier::kNttDocomo, "ABCDEFGHIJ-"},
      {"exactly full: no cut", "ABCDEFGHIJKL", Carrier::kNttDocomo, "ABCDEFGHIJKL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    page::Page page = PageOf(row.utf8, row.carrier);
    FitPageLeniently(m_settings, page);
    EXPECT_EQ(page.message, row.fitted);
    EXPECT_TRUE(Sendable(page));
  }
}

TEST_F(WebhookFit, EveryByteAndEveryLengthEndsSendable) {
  for (int b = 0; b < 256; ++b) {
    for (const Carrier carrier : {Carrier::kNttDocomo, Carrier::kTeleMessage}) {
      page::Page page = PageOf("");
      page.to.carrier = carrier;
      // The byte is put in raw, after the conversion. Some values are the first half of a two-byte
      // CP932 character and take the C after them as the second half, so the fitting has to cope
      // with pairs that mean nothing.
      page.message = "AB" + std::string(1, static_cast<char>(b)) + "CD";
      FitPageLeniently(m_settings, page);
      EXPECT_TRUE(Sendable(page)) << "byte " << b;
    }
  }
  // Lengths are in characters and not in bytes. Zero is included: a page without text must also
  // end up sendable.
  for (std::size_t length : {0, 1, 23, 24, 25, 255, 256, 257, 5000}) {
    // Two-byte characters across the cut at kMaxFitBytes.
    page::Page page = PageOf("");
    page.message.clear();
    // Every third character takes two bytes, starting with the first, so three characters make
    // four bytes and 256 make 342. A cut by bytes can therefore fall inside a character.
    for (std::size_t i = 0; i < length; ++i) page.message += i % 3 ? "A" : Sj("あ");
    FitPageLeniently(m_settings, page);
    EXPECT_TRUE(Sendable(page)) << "length " << length;
  }
}

constexpr TimeMs kMinute = queue::kMsPerMinute;
constexpr TimeMs kT0 = 1'800'000'000'000;  // some moment; only differences count

TEST(DuplicateWindowTest, ASecondPostWithinTheWindowIsADuplicateAndOneAfterItIsNew) {
  DuplicateWindow window(15 * kMinute);
  // Begin asks whether a post is new. A post that is new must be closed with End, whose last
  // argument says whether it was queued.
  ASSERT_EQ(window.Begin("k", kT0), DuplicateWindow::Verdict::kNew);
  window.End("k", kT0, true);
  struct Row {
    // The rows run in this order on one window. The duplicate at 14:59 does not extend it, or the
    // post at 15:01 would be a duplicate as well.
    const char* name;
    TimeMs at;
    DuplicateWindow::Verdict verdict;
  } rows[] = {
      {"a moment later", kT0 + 1, DuplicateWindow::Verdict::kDuplicate},
      {"just within", kT0 + 15 * kMinute - 1000, DuplicateWindow::Verdict::kDuplicate},
      {"after the window: a reminder", kT0 + 15 * kMinute + 1000, DuplicateWindow::Verdict::kNew},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto verdict = window.Begin("k", row.at);
    EXPECT_EQ(verdict, row.verdict);
    // Only a post found new is still open and needs its End; false leaves no trace of it for
    // later.
    if (verdict == DuplicateWindow::Verdict::kNew) window.End("k", row.at, false);
  }
  // Another key is not touched by the window of the first.
  EXPECT_EQ(window.Begin("other", kT0 + 1), DuplicateWindow::Verdict::kNew);
  window.End("other", kT0 + 1, false);
}

TEST(DuplicateWindowTest, APostThatWasNotQueuedLeavesTheNextFree) {
  DuplicateWindow window(15 * kMinute);
  ASSERT_EQ(window.Begin("k", kT0), DuplicateWindow::Verdict::kNew);
  window.End("k", kT0, false);  // the store failed: the sender tries again
  // Just one second later, yet new, because only a post that was queued starts a window.
  EXPECT_EQ(window.Begin("k", kT0 + 1000), DuplicateWindow::Verdict::kNew);
  window.End("k", kT0 + 1000, true);
}

TEST(DuplicateWindowTest, TheStoreKeyChangesWithTheWindowAndTheSlidingWindowSpansItsBoundary) {
  DuplicateWindow window(15 * kMinute);
  // The next multiple of 15 minutes after kT0. As kT0 is itself such a multiple, 2,000,000 times
  // 900,000 ms, this is kT0 plus 15 minutes.
  const TimeMs boundary = (kT0 / (15 * kMinute) + 1) * 15 * kMinute;
  EXPECT_EQ(window.StoreKey("k", boundary - 1000), window.StoreKey("k", boundary - 2000));
  // The store's key changes at fixed boundaries, so two posts two seconds apart can get different
  // keys.
  EXPECT_NE(window.StoreKey("k", boundary - 1000), window.StoreKey("k", boundary + 1000));
  EXPECT_TRUE(window.StoreKey("k", boundary).starts_with("k/w"));
  ASSERT_EQ(window.Begin("k", boundary - 1000), DuplicateWindow::Verdict::kNew);
  window.End("k", boundary - 1000, true);
  // Begin measures from the earlier post and so still catches the repeat that the changed store
  // key would let through.
  EXPECT_EQ(window.Begin("k", boundary + 1000), DuplicateWindow::Verdict::kDuplicate);
  // No window: no key, every post its own page.
  EXPECT_EQ(DuplicateWindow(0).StoreKey("k", kT0), "");
}

TEST(DuplicateWindowTest, TwoPostsAtOnceWaitForEachOther) {
  DuplicateWindow window(15 * kMinute);
  ASSERT_EQ(window.Begin("k", kT0), DuplicateWindow::Verdict::kNew);
  // -1 means that the other thread has no verdict yet.
  std::atomic<int> second{-1};
  // Whether this Begin runs before or after the End below, the outcome must be the same: it either
  // waits for the End or finds the post already queued. The test needs no sleep for that reason.
  std::thread other([&] { second = static_cast<int>(window.Begin("k", kT0 + 1)); });
  // The other post waits for this one's end, whenever that comes.
  window.End("k", kT0, true);
  // The verdict is certain to be there only once the thread has ended.
  other.join();
  EXPECT_EQ(second, static_cast<int>(DuplicateWindow::Verdict::kDuplicate));
}

TEST(HourlyLimitTest, AStormBecomesOneSummaryPageAtTheEndOfTheHour) {
  HourlyLimit limit(12);
  // The first twelve fill the hour, and the thirty that follow are held back and counted.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(limit.Admit("OPS", kT0 + i * 1000)) << i;
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(limit.Admit("OPS", kT0 + 20'000 + i)) << i;
  EXPECT_TRUE(limit.Admit("DEV", kT0 + 30'000));  // each pager has its own hour
  // The hour runs from the first page at kT0, so at 59 minutes nothing is due yet.
  EXPECT_TRUE(limit.TakeDue(kT0 + 59 * kMinute).empty());
  const auto due = limit.TakeDue(kT0 + 61 * kMinute);
  // Only OPS has a summary. DEV had its page admitted and nothing held back.
  ASSERT_EQ(due.size(), 1u);
  // The summary holds the pager, the number held back and the start of its hour.
  EXPECT_EQ(due[0], (HourlyLimit::Summary{"OPS", 30, kT0}));
  EXPECT_EQ(SummaryText(due[0]), "30 MORE ALERTS");
  // Taking a summary removes it, so it is not paged twice.
  EXPECT_TRUE(limit.TakeDue(kT0 + 62 * kMinute).empty());
  // A new hour, a new count.
  EXPECT_TRUE(limit.Admit("OPS", kT0 + 62 * kMinute));
}

TEST(HourlyLimitTest, APostAfterTheHourClosesItsSummaryFirst) {
  HourlyLimit limit(1);
  EXPECT_TRUE(limit.Admit("OPS", kT0));
  EXPECT_FALSE(limit.Admit("OPS", kT0 + 1));
  // The new hour opens before anyone has taken the old summary, which must survive that and not be
  // overwritten by the new count.
  EXPECT_TRUE(limit.Admit("OPS", kT0 + 61 * kMinute));
  const auto due = limit.TakeDue(kT0 + 61 * kMinute);
  ASSERT_EQ(due.size(), 1u);
  // Only the post at kT0 + 1 was held back; the one at 61 minutes belongs to the new hour.
  EXPECT_EQ(due[0].suppressed, 1);
}

TEST(HourlyLimitTest, APageNotQueuedGivesItsPlaceBackAndASummaryNotQueuedComesAgain) {
  HourlyLimit limit(1);
  EXPECT_TRUE(limit.Admit("OPS", kT0));
  // The page was admitted but never reached the queue, so its place is free again and the next
  // post gets it.
  limit.GiveBack("OPS", kT0);
  EXPECT_TRUE(limit.Admit("OPS", kT0 + 1));
  EXPECT_FALSE(limit.Admit("OPS", kT0 + 2));
  // With true, the summary comes out although its hour has barely begun.
  auto due = limit.TakeDue(kT0, true);  // the gateway stops: what it holds is told
  ASSERT_EQ(due.size(), 1u);
  limit.PutBack(due[0]);
  // A summary that was put back is due at once, even without the flag and long before the hour is
  // over.
  EXPECT_EQ(limit.TakeDue(kT0 + 3), due);
  // Pager and count are the same, so the start of the hour has to keep the keys apart; otherwise
  // the summary of the next hour could pass for a repeat of this one.
  EXPECT_NE(SummaryKey(due[0]), SummaryKey({"OPS", 1, kT0 + 60 * kMinute}));
  // No limit.
  HourlyLimit none(0);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(none.Admit("OPS", kT0));
}

}  // namespace
}  // namespace beepline::gateway
