// The desktop's clipboard, through Qt. Internal to the Qt backend.
#pragma once

#include <string>
#include <string_view>

#include "platform/window/clipboard.h"

namespace beepline::qt {

// The desktop's clipboard as the layer sees it: CP932 text, converted at
// this edge like every widget's text (a character CP932 cannot hold
// becomes "〓"). The Qt backend installs it for its lifetime.
class QtClipboard : public window::Clipboard {
 public:
  std::string Text() const override;
  void SetText(std::string_view cp932) override;
  bool HasText() const override;
};

}  // namespace beepline::qt
