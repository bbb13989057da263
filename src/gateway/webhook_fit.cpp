#include "gateway/webhook_fit.h"

#include <string>
#include <vector>

#include "shared/sjis.h"

namespace beepline::gateway {
namespace {

using page::Refusal;

Refusal MessageRefusal(const AppSettings& settings, const page::Page& page) {
  return page::CheckPage(settings, page).refusal;
}

// Blanks: one between words, none at the ends.
std::string SqueezeBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t next = sjis::NextCharacter(text, i);
    if (text[i] == ' ') {
      blank = !out.empty();
    } else {
      if (blank) out.push_back(' ');
      blank = false;
      out.append(text.substr(i, next - i));
    }
    i = next;
  }
  return out;
}

// Where each character of text begins, and its end.
std::vector<std::size_t> Boundaries(std::string_view text) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < text.size(); i = sjis::NextCharacter(text, i)) at.push_back(i);
  at.push_back(text.size());
  return at;
}

// Replaces each character the encoder rejects with a blank, or drops it when
// a blank is what it rejects.
bool BlankUnsendable(const AppSettings& settings, page::Page& page) {
  bool changed = false;
  for (;;) {
    const page::PageCheck check = page::CheckPage(settings, page);
    if (check.refusal != Refusal::kUnsendable || check.rejectedAt >= page.message.size()) break;
    const std::size_t at = check.rejectedAt;
    const std::size_t end = sjis::NextCharacter(page.message, at);
    if (end - at == 1 && page.message[at] == ' ') {
      page.message.erase(at, 1);
    } else {
      page.message.replace(at, end - at, " ");
    }
    changed = true;
  }
  return changed;
}

// The longest prefix of text (on a character's boundary) that fits with
// mark behind it, or false when not even the mark alone fits.
bool CutToFit(const AppSettings& settings, page::Page& page, std::string_view mark) {
  const std::string text = page.message;
  const std::vector<std::size_t> at = Boundaries(text);
  const auto fits = [&](std::size_t characters) {
    page::Page trial = page;
    trial.message = text.substr(0, at[characters]) + std::string(mark);
    return MessageRefusal(settings, trial) == Refusal::kNone;
  };
  if (!fits(0)) return false;
  // Fixed messages make the count of a prefix only nearly grow with its
  // length: search for the longest fitting one, then step down to one that
  // surely fits.
  std::size_t low = 0, high = at.size() - 1;
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (fits(mid)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  while (low > 0 && !fits(low)) --low;
  std::string cut = text.substr(0, at[low]);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  page.message = cut + std::string(mark);
  return true;
}

}  // namespace

bool FitPageLeniently(const AppSettings& settings, page::Page& page) {
  const std::string before = page.message;
  bool cut = false;
  if (page.message.size() > kMaxFitBytes) {
    std::size_t end = 0;
    while (sjis::NextCharacter(page.message, end) <= kMaxFitBytes) {
      end = sjis::NextCharacter(page.message, end);
    }
    page.message.resize(end);
    cut = true;
  }
  BlankUnsendable(settings, page);
  page.message = SqueezeBlanks(page.message);
  if (cut || MessageRefusal(settings, page) == Refusal::kOverLimit) {
    bool done = false;
    for (const std::string_view mark : kCutMarks) {
      if (CutToFit(settings, page, mark)) {
        done = true;
        break;
      }
    }
    if (!done) CutToFit(settings, page, "");
  }
  return page.message != before;
}

}  // namespace beepline::gateway
