/*
 * Works out how many seconds the commas of a dial command last and compares that with the
 * carrier's alert wait. PausesOutlastAlert takes the total from DialPausesOf, which counts the
 * commas and gets the length of one from CommaSeconds, a left-to-right scan of the prefix command
 * in which the last valid setting wins. Nothing is kept between calls.
 */
#include "modem/dial_pauses.h"

#include <algorithm>
#include <cstddef>

namespace beepline {
namespace {

constexpr int kModemCommaSeconds = 2;
// The most a register holds.
constexpr int kRegisterMax = 255;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at i, i moved past it; -1 when there is none.
int NumberAt(std::string_view text, std::size_t& i) {
  if (i >= text.size() || !IsDigit(text[i])) return -1;
  int value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    // The cap of 256 keeps a long run of digits from overflowing and still marks it as too big:
    // 99999 ends as 256, which CommaSeconds ignores.
    value = std::min(value * 10 + (text[i++] - '0'), kRegisterMax + 1);
  }
  return value;
}

int Commas(std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), ','));
}

}  // namespace

int CommaSeconds(std::string_view prefixCommand) {
  int seconds = kModemCommaSeconds;
  for (std::size_t i = 0; i < prefixCommand.size();) {
    const char c = Upper(prefixCommand[i++]);
    if (c == 'S') {
      const int reg = NumberAt(prefixCommand, i);
      // S10=8 or the query S8? changes nothing; the scan goes on after the register number.
      if (reg != 8 || i >= prefixCommand.size() || prefixCommand[i] != '=') continue;
      ++i;
      const int value = NumberAt(prefixCommand, i);
      // A value the modem refuses leaves the register as it was.
      if (value >= 0 && value <= kRegisterMax) seconds = value;
    } else if (c == 'Z' ||
               (c == '&' && i < prefixCommand.size() && Upper(prefixCommand[i]) == 'F')) {
      seconds = kModemCommaSeconds;
    }
  }
  return seconds;
}

DialPauses DialPausesOf(const AppSettings& settings, std::string_view pagerNumber) {
  DialPauses pauses;
  pauses.commaSeconds = CommaSeconds(settings.ExtCommand);
  pauses.commas =
      Commas(pagerNumber) + (settings.CKExtension == 1 ? Commas(settings.Extension) : 0);
  return pauses;
}

int AlertSecondsOf(const AppSettings& settings, Carrier carrier) {
  return IsTeleMessage(carrier) ? settings.AlertTime2 : settings.AlertTime;
}

bool PausesOutlastAlert(const AppSettings& settings, std::string_view pagerNumber,
                        Carrier carrier) {
  if (settings.ModemSw == 1) return false;
  const DialPauses pauses = DialPausesOf(settings, pagerNumber);
  // Without pauses the answer is false even for a wait of 0. Two commas of 4 seconds outlast a
  // wait of 8, since equal counts.
  return pauses.Seconds() > 0 && pauses.Seconds() >= std::max(AlertSecondsOf(settings, carrier), 0);
}

}  // namespace beepline
