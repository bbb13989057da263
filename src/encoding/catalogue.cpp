#include "encoding/catalogue.h"

#include <algorithm>

namespace beepline {
namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Index of the first row whose length is not its text's byte length or whose
// code is not two digits; -1 when every row is well formed.
template <std::size_t N>
constexpr int FirstMalformedRow(const std::array<FixedMessageRow, N>& rows) {
  for (std::size_t i = 0; i < N; ++i) {
    const FixedMessageRow& row = rows[i];
    const bool lengthOk = row.length > 0 && static_cast<std::size_t>(row.length) == row.text.size();
    const bool codeOk = row.code.size() == 2 && IsDigit(row.code[0]) && IsDigit(row.code[1]);
    if (!lengthOk || !codeOk) return static_cast<int>(i);
  }
  return -1;
}

static_assert(FirstMalformedRow(NttFixedTable) == -1);
static_assert(FirstMalformedRow(TeleFixedTable) == -1);
static_assert(FirstMalformedRow(TeleUserTable) == -1);
static_assert(FirstMalformedRow(TeleRegionPhrases[0]) == -1);
static_assert(FirstMalformedRow(TeleRegionPhrases[1]) == -1);
static_assert(FirstMalformedRow(TeleRegionPhrases[2]) == -1);

// Entry k of every regional list carries code k of TeleRegionCodes.
constexpr bool RegionCodesInStep() {
  for (const auto& list : TeleRegionPhrases) {
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (list[k].code != TeleRegionCodes[k]) return false;
    }
  }
  return true;
}
static_assert(RegionCodesInStep());

// Every grid row has ten cells, except the Tele Message row 8, whose columns
// 9 and 0 are empty; no character has two codes.
constexpr bool GridShapeOk(const std::array<std::string_view, 10>& grid, std::size_t shortRow,
                           std::size_t shortRowCells) {
  for (std::size_t row = 0; row < grid.size(); ++row) {
    if (grid[row].size() != (row == shortRow ? shortRowCells : 10)) return false;
  }
  return true;
}
static_assert(GridShapeOk(NttFreeWordGrid, 10, 10));
static_assert(GridShapeOk(TeleFreeWordGrid, 7, 8));
static_assert(detail::kNttFreeWord.duplicates == 0);
static_assert(detail::kTeleFreeWord.duplicates == 0);

template <std::size_t N>
std::optional<std::string_view> FindIn(const std::array<CharacterCode, N>& map, char c) {
  for (const CharacterCode& entry : map) {
    if (entry.character == c) return entry.code;
  }
  return std::nullopt;
}

}  // namespace

std::span<const FixedMessageRow> TeleFixedRows(TeleDisplayMode mode) {
  const std::span<const FixedMessageRow> all = TeleFixedTable;
  return mode == TeleDisplayMode::kNormal ? all.first(20) : all;
}

std::span<const FixedMessageRow> TeleUserRows(TeleDisplayMode mode) {
  const std::span<const FixedMessageRow> all = TeleUserTable;
  return mode == TeleDisplayMode::kNormal ? all.first(50) : all.subspan(20);
}

std::span<const FixedMessageRow, 10> TeleRegionRows(std::int16_t teleMsgNo) {
  switch (teleMsgNo) {
    case static_cast<std::int16_t>(TeleRegion::kChubu):
      return TeleRegionPhrases[1];
    case static_cast<std::int16_t>(TeleRegion::kKansai):
      return TeleRegionPhrases[2];
    default:  // Tokyo, and the Tokyo list for every other region
      return TeleRegionPhrases[0];
  }
}

std::optional<std::string_view> NumericCode(NumericMap map, char c) {
  switch (map) {
    case NumericMap::kNtt:
      return FindIn(NttNumericMap, c);
    case NumericMap::kTele:
      return FindIn(TeleNumericMap, c);
    case NumericMap::kKansai:
      return FindIn(KansaiNumericMap, c);
  }
  return std::nullopt;
}

std::string_view UserSlotPlaceholder(Carrier carrier, int slot) {
  if (carrier == Carrier::kNttDocomo) {
    if (slot >= 40 && slot <= 69) return NttFixedTable[static_cast<std::size_t>(slot + 10)].text;
    if (slot >= 30 && slot <= 39) return NttFixedTable[static_cast<std::size_t>(slot + 50)].text;
    return {};
  }
  if (slot >= 31 && slot <= 100) return TeleUserTable[static_cast<std::size_t>(slot - 31)].text;
  return {};
}

}  // namespace beepline
