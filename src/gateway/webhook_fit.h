// A webhook's page made to fit its pager instead of refused: an alert must
// never be lost because a label holds a character the pager cannot show or
// the template makes a text longer than the pager takes.
#pragma once

#include <cstddef>
#include <string_view>

#include "send/page/page.h"
#include "session/app_settings.h"

namespace beepline::gateway {

// What ends a text that was cut: the first of these that the pager shows.
inline constexpr std::string_view kCutMarks[] = {"-", "/"};

// The most bytes of a message that the fitting looks at: several times what
// any pager takes, cut first so that the fitting's work stays small.
inline constexpr std::size_t kMaxFitBytes = 256;

// page.message is CP932, already converted as typed text is
// (sjis::FromUtf8, then page::ConvertPage). Every character the pager cannot
// show (kGeta included) becomes a blank, runs of blanks become one and the
// text loses its blanks at either end; a text still over the carrier's limit
// is cut on a character's boundary and ends with a cut mark. Afterwards
// page::CheckPage refuses the message for nothing but its number. True when
// anything changed.
bool FitPageLeniently(const AppSettings& settings, page::Page& page);

}  // namespace beepline::gateway
