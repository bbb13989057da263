// Message boxes: the caption is always "Beepline".
#pragma once

#include <string_view>

namespace beepline::window {

class Window;

enum class MessageKind {
  kExclamation,  // exclamation icon, OK: warnings, refused input, line and timer errors
  kStop,         // stop icon, OK: cancellations, messages that are too long
  kInformation,  // information icon, OK: completions
  kQuestion,     // question icon, Yes and No; No aborts
  kPlain,        // no icon, OK
};

inline constexpr std::string_view kMessageCaption = "Beepline";

// Shows text (CP932) in a modal message box owned by owner (may be null) and
// returns kIdOk, kIdYes or kIdNo. Timers keep firing while it is open.
int MessageBox(Window* owner, std::string_view text, MessageKind kind);

}  // namespace beepline::window
