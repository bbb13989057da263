// beepline-encode --decode: code strings back to what the pager shows.
#pragma once

#include "encoding/decoder.h"
#include "session/app_settings.h"

namespace beepline::tools {

// Reads CARRIER<TAB>CODE lines from standard input (CARRIER 0 NTT DoCoMo,
// 1 Tele Message; CODE the full code string as --full prints it) and writes
// one line for each:
//   OK<TAB>TEXT                      what the pager shows, UTF-8
//   UNREADABLE<TAB>TEXT<TAB>REASON   TEXT as far as it could be read
//   ERROR<TAB>REASON                 the line could not be read
// pager gives the group, display mode and reading of every line (its
// carrier is each line's own). Output is flushed before every read that may
// wait. Returns the exit status.
int RunDecode(const AppSettings& settings, const PagerProfile& pager);

}  // namespace beepline::tools
