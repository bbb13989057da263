/*
 * Turns a page request into a stored job in two steps. Prepare resolves the pager id, converts and
 * checks the text and fills in a job without touching the store; Submit then adds a batch of such
 * jobs. KnowsPager goes through the same Resolve as Prepare, so the two agree about an id. Submit,
 * StoreReady and QueueGauges hold the mutex while they use the store, whereas Prepare and
 * KnowsPager take no lock and just read the settings held by reference and the queue defaults
 * copied in the constructor.
 */
#include "gateway/intake.h"

#include <algorithm>

#include "gateway/webhook_fit.h"
#include "platform/files/lock_holder.h"
#include "queue/defaults.h"
#include "queue/folder_store.h"
#include "queue/runner.h"
#include "shared/sjis.h"
#include "shared/utf8.h"

namespace beepline::gateway {
namespace {

using queue::Job;
using queue::TimeMs;

// The recipient of a pager id, or nullopt. typed: a raw number, not an
// entry's.
std::optional<page::Recipient> Resolve(const GatewaySettings& gateway, const AppSettings& settings,
                                       const std::string& id, bool& typed) {
  typed = false;
  // An alias wins over a phone book entry of the same name. When its entry is missing the result
  // is nullopt; the id is not tried again as a name or number.
  if (const auto alias = gateway.aliases.find(id); alias != gateway.aliases.end()) {
    // The alias names an entry as the settings file holds it (CP932).
    const page::RecipientLookup lookup = page::FindRecipient(settings, alias->second);
    return lookup.found;
  }
  // The look-ups below work on CP932, so an id that is not UTF-8 names no pager.
  if (!SplitUtf8(id)) return std::nullopt;
  const std::string cp932 = sjis::FromUtf8(id);
  if (const page::RecipientLookup byName = page::FindTypedRecipient(settings, cp932);
      byName.found) {
    return byName.found;
  }
  // A number as the window converts a typed one (full-width digits, say).
  page::Page numberOnly;
  numberOnly.to.number = cp932;
  page::ConvertPage(settings, numberOnly, page::NumberFrom::kTyped);
  const std::string& number = numberOnly.to.number;
  // The phone book is asked before the raw number rule, so a listed number works with rawNumbers
  // off and brings its entry's data with it.
  if (const page::RecipientLookup byNumber = page::FindNumberRecipient(settings, number);
      byNumber.found) {
    return byNumber.found;
  }
  if (!gateway.rawNumbers || number.empty() || number.size() > page::kMaxNumberLength ||
      !page::IsDialable(number)) {
    return std::nullopt;
  }
  // Set just for a raw number: Prepare then converts the page as typed, not as a phone book entry.
  typed = true;
  page::Recipient raw;
  raw.number = number;
  return raw;
}

// The number of characters of cp932 before byte at: where a peer finds the
// refused character.
std::size_t CharacterIndex(std::string_view cp932, std::size_t at) {
  std::size_t count = 0;
  // Steps by character, so a two-byte character counts once: with one of those and then ASCII, at
  // = 3 visits offsets 0 and 2 and gives 2.
  for (std::size_t i = 0; i < cp932.size() && i < at; i = sjis::NextCharacter(cp932, i)) ++count;
  return count;
}

}  // namespace

Intake::Intake(const GatewaySettings& settings, const page::LoadedSettings& loaded,
               std::unique_ptr<queue::JobStore> store)
    : m_settings(settings), m_loaded(loaded), m_store(std::move(store)) {
  std::vector<std::string> problems;
  m_defaults = queue::ReadQueueDefaults(m_loaded.doc, problems);
}

IntakeStatus Intake::Prepare(const PageRequest& request, Job& job, std::string& reason) {
  const AppSettings& settings = m_loaded.settings;
  bool typed = false;
  const std::optional<page::Recipient> recipient =
      Resolve(m_settings, settings, request.pager, typed);
  if (!recipient) {
    reason = "unknown pager \"" + AsUtf8(request.pager) + "\"";
    return IntakeStatus::kUnknownPager;
  }
  // A lenient text skips this test. The offset counts from 0 and the peer is told from 1, so a bad
  // first byte is "byte 1".
  if (!request.lenient && !SplitUtf8(request.text)) {
    reason =
        "the message is not UTF-8 (byte " + std::to_string(Utf8ErrorAt(request.text) + 1) + ")";
    return IntakeStatus::kRefused;
  }
  page::Page page;
  page.to = *recipient;
  page.message = sjis::FromUtf8(request.text);
  // Looked up by the id as the peer gave it: a code set for an alias does not apply when the same
  // pager is reached by its name or number.
  if (const auto code = m_settings.numericCodes.find(request.pager);
      code != m_settings.numericCodes.end()) {
    // A numeric pager shows digits only: an alert becomes its code.
    page.numeric = 1;
    // A strict sender keeps its own text, which CheckPage then judges for a numeric pager.
    if (request.lenient) page.message = code->second;
  }
  page::ConvertPage(settings, page,
                    typed ? page::NumberFrom::kTyped : page::NumberFrom::kPhoneBook);
  // Fitting comes after the conversion, which may change the text, and before the check, which
  // must judge the text as it will be sent.
  if (request.lenient) FitPageLeniently(settings, page);
  const page::PageCheck check = page::CheckPage(settings, page);
  if (check.Refused()) {
    switch (check.refusal) {
      case page::Refusal::kUnsendable: {
        const std::string& text = check.send.MessageText;
        // rejectedAt is a byte offset; quoting up to the next character keeps a two-byte character
        // whole.
        const std::size_t end = sjis::NextCharacter(text, check.rejectedAt);
        reason = "character " + std::to_string(CharacterIndex(text, check.rejectedAt) + 1) +
                 " (\"" + sjis::ToUtf8(text.substr(check.rejectedAt, end - check.rejectedAt)) +
                 "\") cannot be sent to this pager";
        break;
      }
      case page::Refusal::kOverLimit:
        reason = "the message is too long for this pager: " + sjis::ToUtf8(check.overLimitMessage);
        break;
      default:
        reason = "the pager's number cannot be dialled";
        break;
    }
    return IntakeStatus::kRefused;
  }
  const queue::QueueDefaults& defaults = m_defaults;
  // The job is written from here on only, so a refused request leaves the caller's job as it was.
  job = Job();
  job.created = queue::SystemClock().Now();
  job.origin = request.origin;
  job.intakeKey = request.intakeKey;
  job.number = recipient->number;
  job.carrier = check.send.Carrier;
  job.numeric = check.send.Numeric;
  job.nttGroup = check.send.NttGroup;
  job.teleMode = check.send.TeleMode;
  job.logName = recipient->logName.value_or(std::string());
  job.message = check.send.MessageText;
  job.codeString = check.send.CodeString;
  job.notBefore = request.notBefore;
  if (request.expiresAfterMs) {
    // Rounds up to whole minutes so that a page does not expire early: at 60,000 ms a minute,
    // 61,000 ms becomes 2. The clamp lifts 0 to 1.
    const TimeMs minutes =
        (*request.expiresAfterMs + queue::kMsPerMinute - 1) / queue::kMsPerMinute;
    job.expireMinutes = static_cast<int>(std::clamp<TimeMs>(minutes, 1, queue::kMaxExpireMinutes));
  }
  job.maxAttempts = defaults.attempts;
  job.retryDelaySeconds = defaults.retryDelayMinutes * 60;
  job.onDone = defaults.onDone;
  // Here kQueued means ready to add; nothing is stored until Submit.
  return IntakeStatus::kQueued;
}

IntakeStatus Intake::Submit(std::vector<Job>& jobs, std::vector<bool>& duplicate,
                            std::string& reason) {
  const std::lock_guard lock(m_mutex);
  duplicate.assign(jobs.size(), false);
  if (m_store->AddAll(jobs, duplicate) != queue::StoreResult::kOk) {
    reason = m_store->LastError();
    if (reason.empty()) reason = "the queue cannot take the jobs";
    return IntakeStatus::kStoreFailed;
  }
  // One new job is enough for kQueued, and duplicate then tells the jobs apart. The empty test is
  // needed because all_of is true for an empty batch.
  const bool allDuplicates =
      !jobs.empty() && std::all_of(duplicate.begin(), duplicate.end(), [](bool d) { return d; });
  return allDuplicates ? IntakeStatus::kDuplicate : IntakeStatus::kQueued;
}

bool Intake::KnowsPager(const std::string& pager) {
  bool typed = false;
  return Resolve(m_settings, m_loaded.settings, pager, typed).has_value();
}

bool Intake::StoreReady() {
  const std::lock_guard lock(m_mutex);
  // A folder store gets its folders made first, so that a new queue counts as ready; then the
  // listing shows whether the store can be read.
  if (auto* folder = dynamic_cast<queue::FolderJobStore*>(m_store.get())) {
    if (!folder->EnsureFolders()) return false;
  }
  return !m_store->List(queue::JobSet::kActive).failed;
}

Intake::Gauges Intake::QueueGauges() {
  Gauges gauges;
  const TimeMs now = queue::SystemClock().Now();
  const std::lock_guard lock(m_mutex);
  const queue::JobList list = m_store->List(queue::JobSet::kActive);
  std::optional<TimeMs> oldestDue;
  for (const Job& job : list.jobs) {
    if (job.state != queue::JobState::kQueued && job.state != queue::JobState::kWaiting) continue;
    ++gauges.waiting;
    // A retry is due at nextTry; otherwise the job is due at notBefore, or at its creation when
    // that is not set.
    const TimeMs due = job.state == queue::JobState::kWaiting && job.nextTry
                           ? *job.nextTry
                           : job.notBefore.value_or(job.created);
    // Jobs due later count as waiting but have no age. With now at 100,000 and due times of
    // 40,000, 70,000 and 130,000, the oldest is 40,000 and the age 60 seconds.
    if (due <= now && (!oldestDue || due < *oldestDue)) oldestDue = due;
  }
  if (oldestDue) gauges.oldestDueAgeSeconds = static_cast<double>(now - *oldestDue) / 1000.0;
  if (auto* folder = dynamic_cast<queue::FolderJobStore*>(m_store.get())) {
    gauges.runnerHolds = files::FlockHolder(folder->Root() / "runner.lock").has_value();
  }
  return gauges;
}

}  // namespace beepline::gateway
