#include "composer/fixed_message_selector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "encoding/catalogue.h"
#include "platform/window/radio_group.h"
#include "resources/composer_resources.h"
#include "shared/sjis.h"

namespace beepline {
namespace {

using sjis::literals::operator""_hw;

constexpr int kNttList = res::kIdcNttFixed;
constexpr int kTeleList = res::kIdcTeleFixed;

// clang-format off

// Rows 20-29 of the NTT DoCoMo list for the business, personal and face
// groups, as rows of NttFixedTable. Business list B shows the last two
// business messages the other way round from the template's list A. The face
// list has a display order of its own: the table's order is the encoder's
// search order, which must put "(^_^)v" and "(^_^)/~" before "(^_^)".
constexpr std::array<std::size_t, 10> kBusinessRows = {20, 21, 22, 23, 24, 25, 26, 27, 29, 28};
constexpr std::array<std::size_t, 10> kPersonalRows = {30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
constexpr std::array<std::size_t, 10> kFaceRows     = {42, 43, 44, 45, 46, 40, 47, 48, 49, 41};

// clang-format on

// The rows the lists hold as the form is created, until the first clock
// tick rebuilds them: NTT DoCoMo the first 30 rows of NttFixedTable and the
// user slots 40 to 69; Tele Message its first fixed rows, the Tokyo phrases
// and the user slots 31 to 50.
constexpr std::size_t kTemplateNttFixedRows = 30;
constexpr int kTemplateNttFirstUserSlot = 40;
constexpr int kTemplateNttUserRows = 30;
constexpr int kTemplateTeleUserRows = 20;

// The illustration group shows rows 90 to 119 of NttFixedTable as list rows 20 to 49.
constexpr std::size_t kIllustrationFirst = 90;
constexpr int kIllustrationCount = 30;

// Kansai's entry 6 is "ﾌｧｲﾄ" in the catalogue, but the list shows the phrase
// as people write it. Added, the "!" goes out as a free-word character after
// the phrase's code.
constexpr std::string_view kKansaiEntry6Shown = "ﾌｧｲﾄ!"_hw;

// "追加" cuts a user row to its placeholder, whose length these are.
constexpr std::size_t kNttPlaceholderLength = 11;
constexpr std::size_t kTelePlaceholderLength = 6;

// The Tele Message list ends after row 79 in the normal display mode (user
// slots 31 to 80) and after row 99 in the expanded one (slots 51 to 100).
constexpr int kTeleNormalRows = 80;

}  // namespace

void FixedMessageSelector::ReplaceRow(int id, int row, std::string_view text) {
  m_form.DeleteString(id, row);  // nothing to delete past the end
  m_form.InsertString(id, row < m_form.GetCount(id) ? row : -1, text);
}

std::string FixedMessageSelector::UserRow(Carrier carrier, int slot) const {
  const bool ntt = carrier == Carrier::kNttDocomo;
  const std::vector<std::string>& wordings =
      ntt ? m_settings.AddMsgListNtt : m_settings.AddMsgListTele;
  const int index = slot - (ntt ? kNttUserFirstCode : kTeleUserFirstCode);

  std::string row(UserSlotPlaceholder(carrier, slot));
  if (index >= 0 && static_cast<std::size_t>(index) < wordings.size()) {
    const std::string& wording = wordings[static_cast<std::size_t>(index)];
    if (!wording.empty()) row += "(" + wording + ")";
  }
  return row;
}

void FixedMessageSelector::FillTemplateRows() {
  // NTT DoCoMo, 60 rows: the common messages and business list A (rows 0
  // to 29 of the table), then the placeholders of user messages 40 to 69.
  m_form.ResetContent(kNttList);
  const std::span<const FixedMessageRow> ntt(NttFixedTable);
  for (const FixedMessageRow& row : ntt.first(kTemplateNttFixedRows)) {
    m_form.InsertString(kNttList, -1, row.text);
  }
  for (int slot = kTemplateNttFirstUserSlot;
       slot < kTemplateNttFirstUserSlot + kTemplateNttUserRows; ++slot) {
    m_form.InsertString(kNttList, -1, UserSlotPlaceholder(Carrier::kNttDocomo, slot));
  }
  // Tele Message, 50 rows: the 20 fixed messages common to both display
  // modes, the Tokyo phrases, then the placeholders of self-made messages 31
  // to 50.
  m_form.ResetContent(kTeleList);
  for (const FixedMessageRow& row : TeleFixedRows(TeleDisplayMode::kNormal)) {
    m_form.InsertString(kTeleList, -1, row.text);
  }
  for (const FixedMessageRow& row : TeleRegionPhrases[0]) {
    m_form.InsertString(kTeleList, -1, row.text);
  }
  for (int slot = kTeleUserFirstCode; slot < kTeleUserFirstCode + kTemplateTeleUserRows; ++slot) {
    m_form.InsertString(kTeleList, -1, UserSlotPlaceholder(Carrier::kTeleMessage, slot));
  }
}

void FixedMessageSelector::FillNttGroup(NttPagerGroup group) {
  const int selected = m_form.GetCurSel(kNttList);

  if (group == NttPagerGroup::kIllustration) {
    // Rows 50 to 59 keep whatever they show: the illustration group has no
    // user slots the pager would accept.
    for (int k = 0; k < kIllustrationCount; ++k) {
      ReplaceRow(kNttList, 20 + k, NttFixedTable[kIllustrationFirst + k].text);
    }
  } else {
    for (int k = 0; k < 10; ++k) {
      const auto at = static_cast<std::size_t>(k);
      switch (group) {
        case NttPagerGroup::kPersonal:
          ReplaceRow(kNttList, 20 + k, NttFixedTable[kPersonalRows[at]].text);
          break;
        case NttPagerGroup::kFace:
          ReplaceRow(kNttList, 20 + k, NttFixedTable[kFaceRows[at]].text);
          break;
        case NttPagerGroup::kNoGroup:
          ReplaceRow(kNttList, 20 + k, UserRow(Carrier::kNttDocomo, kNttUserFirstCode + k));
          break;
        default:
          ReplaceRow(kNttList, 20 + k, NttFixedTable[kBusinessRows[at]].text);
          break;
      }
    }
    for (int slot = 40; slot <= 69; ++slot) {
      ReplaceRow(kNttList, slot - 10, UserRow(Carrier::kNttDocomo, slot));
    }
  }

  m_form.SetCurSel(kNttList, selected);  // gone when the list has no such row
  m_send.NttGroup = group;
}

void FixedMessageSelector::FillTeleMode(TeleDisplayMode mode) {
  const int selected = m_form.GetCurSel(kTeleList);

  if (mode == TeleDisplayMode::kExpanded) {
    for (int k = 0; k < 20; ++k) {
      ReplaceRow(kTeleList, 30 + k, TeleFixedTable[static_cast<std::size_t>(20 + k)].text);
    }
    for (int slot = 51; slot <= 100; ++slot) {
      ReplaceRow(kTeleList, slot - 1, UserRow(Carrier::kTeleMessage, slot));
    }
  } else {
    for (int slot = 31; slot <= 80; ++slot) {
      ReplaceRow(kTeleList, slot - 1, UserRow(Carrier::kTeleMessage, slot));
    }
    // The expanded rows 80 to 99 go; a selection among them is lost.
    for (int n = 0; n < 20; ++n) m_form.DeleteString(kTeleList, kTeleNormalRows);
  }

  m_form.SetCurSel(kTeleList, selected);
  m_send.TeleMode = mode;
}

void FixedMessageSelector::RefillNttUserRows() {
  for (int slot = 40; slot <= 69; ++slot) {
    ReplaceRow(kNttList, slot - 10, UserRow(Carrier::kNttDocomo, slot));
  }
}

void FixedMessageSelector::FillTeleRegion() {
  const std::int16_t region = m_settings.TeleMsgNo;
  const bool custom = (region < 0 || region > 2) && m_settings.ExpansionSetting != 0;
  const auto builtIn = TeleRegionRows(region);  // Tokyo for region other
  for (int k = 0; k < 10; ++k) {
    const auto at = static_cast<std::size_t>(k);
    if (custom && at < m_settings.Sentence.size()) {
      ReplaceRow(kTeleList, 20 + k, m_settings.Sentence[at]);
    } else if (region == static_cast<std::int16_t>(TeleRegion::kKansai) && k == 6) {
      ReplaceRow(kTeleList, 20 + k, kKansaiEntry6Shown);
    } else {
      ReplaceRow(kTeleList, 20 + k, builtIn[at].text);
    }
  }
  for (int slot = 31; slot <= 80; ++slot) {
    ReplaceRow(kTeleList, slot - 1, UserRow(Carrier::kTeleMessage, slot));
  }
  while (m_form.GetCount(kTeleList) > kTeleNormalRows)
    m_form.DeleteString(kTeleList, kTeleNormalRows);

  m_send.TeleMode = TeleDisplayMode::kNormal;
  window::CheckRadioAt(m_form, res::kTeleModeRadios,
                       static_cast<int>(TeleDisplayMode::kNormal) - 1);
  m_form.SetCurSel(kTeleList, 0);
}

std::string_view FixedMessageSelector::RegionLabel() const {
  const std::int16_t region = m_settings.TeleMsgNo;
  return res::kRegionLabels[region >= 0 && region <= 2 ? static_cast<std::size_t>(region) : 3];
}

std::optional<std::string> FixedMessageSelector::PieceToAdd() const {
  const int carrier = window::CheckedRadioIndex(m_form, res::kCarrierRadios);
  if (carrier == static_cast<int>(Carrier::kNttDocomo)) {
    const int row = m_form.GetCurSel(kNttList);
    if (row < 0) return std::nullopt;
    std::string piece = m_form.GetRowText(kNttList, row);
    // Rows 30 and up are user rows (or illustration rows no longer than a
    // placeholder); without a group the user rows start at row 20.
    if (row >= 30 || (m_send.NttGroup == NttPagerGroup::kNoGroup && row >= 20)) {
      piece = std::string(sjis::Left(piece, kNttPlaceholderLength));
    }
    return piece;
  }
  if (carrier == static_cast<int>(Carrier::kTeleMessage)) {
    const int row = m_form.GetCurSel(kTeleList);
    if (row < 0) return std::nullopt;
    // The user rows start after the last fixed message of the display mode.
    const int lastFixedRow = m_send.TeleMode == TeleDisplayMode::kNormal ? 29 : 49;
    std::string piece = m_form.GetRowText(kTeleList, row);
    if (row > lastFixedRow) piece = std::string(sjis::Left(piece, kTelePlaceholderLength));
    return piece;
  }
  return std::nullopt;
}

}  // namespace beepline
