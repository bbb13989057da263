// How long the pauses of a dial command last, and whether they outlast the
// wait after it.
#pragma once

#include <string_view>

#include "session/app_settings.h"
#include "shared/types.h"

namespace beepline {

// The seconds of a comma in a dial string once the prefix command has run:
// the modem's own 2 (register S8 after its reset), or what the prefix sets
// with S8=n; &F and Z in the prefix put it back to 2.
int CommaSeconds(std::string_view prefixCommand);

// The pauses of a split send's dial command: the commas of the outside-line
// prefix (when it is dialled) and of the number, each a comma of the modem's.
struct DialPauses {
  int commas = 0;
  int commaSeconds = 2;
  int Seconds() const { return commas * commaSeconds; }
};
DialPauses DialPausesOf(const AppSettings& settings, std::string_view pagerNumber);

// True when, in split sending, the dial to pagerNumber pauses at least as long
// as carrier's alert wait: the dial has not finished when the codes are due,
// and the code command would end it. Non-split sending has no code command.
bool PausesOutlastAlert(const AppSettings& settings, std::string_view pagerNumber, Carrier carrier);

// The alert wait of carrier in seconds (AlertTime or AlertTime2).
int AlertSecondsOf(const AppSettings& settings, Carrier carrier);

}  // namespace beepline
