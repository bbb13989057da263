#include "platform/window/clipboard.h"

namespace beepline::window {
namespace {

// Until a backend installs one, cut and paste stay inside the process.
MemoryClipboard gOwnClipboard;
Clipboard* gClipboard = nullptr;

}  // namespace

void SetClipboard(Clipboard* clipboard) { gClipboard = clipboard; }

Clipboard& CurrentClipboard() { return gClipboard ? *gClipboard : gOwnClipboard; }

}  // namespace beepline::window
