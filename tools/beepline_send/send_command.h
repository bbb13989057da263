// beepline-send's page from the command line: sent now, shown as a dry run,
// or queued for the runner. All three check it the same way first.
#pragma once

#include "tools/beepline_send/options.h"

namespace beepline::tools {

// The exit status.
int SendCommand(const Options& options);

}  // namespace beepline::tools
