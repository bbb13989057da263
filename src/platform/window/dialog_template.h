// Dialog templates: what a window and its controls look like when created.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace beepline::window {

// The id of a control that nobody addresses (frames, labels).
inline constexpr int kIdStatic = -1;

// Command ids with a meaning of their own in every dialog.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

enum class ControlKind : std::uint8_t {
  kStatic,          // a text label
  kGreyFrame,       // a sunken grey rectangle without text
  kHorizontalRule,  // a one-pixel line
  kGroupBox,        // a frame with a caption
  kIcon,            // a picture from the image registry (text = nothing, image = id)
  kEdit,            // a single-line edit
  kPushButton,
  kAutoRadio,  // a radio button that checks itself and clears its group
  kAutoCheck,  // a check box that toggles itself
  kComboList,  // a drop-down list combo box (no typing)
  kListBox,
};

enum class Align : std::uint8_t { kLeft, kCenter, kRight };

// Style flags of a control; combine with |. What every control of a kind
// does needs no flag: edits scroll their text sideways as the caret moves,
// list boxes report selections and double-clicks, lists show a scroll bar
// when their rows need one.
enum Style : std::uint32_t {
  kNone = 0,
  kGroup = 1u << 0,  // starts a tab group and, for radios, a radio group
  kTabStop = 1u << 1,
  kDefault = 1u << 2,  // the default push button (Enter)
  kHidden = 1u << 3,
  kDisabled = 1u << 4,
  kSorted = 1u << 5,  // list and combo boxes keep their rows sorted
  kBorder = 1u << 6,  // edits: a sunken frame around the text
  // List boxes: the height stays as the template says, a last row may show
  // in part; without it a list shrinks to the whole rows that fit.
  kNoIntegralHeight = 1u << 7,
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// One control. Positions and sizes are in dialog units; text is UTF-8 (it
// is turned into CP932 when the window is built).
struct ControlTemplate {
  int id = kIdStatic;
  ControlKind kind = ControlKind::kStatic;
  std::string_view text;
  Rect rect;
  std::uint32_t style = kNone;
  Align align = Align::kLeft;
  int image = 0;  // for icons: the image id
};

enum class WindowKind : std::uint8_t {
  kDialog,     // a modal dialog with a caption and no system menu
  kChildForm,  // a form without caption or border inside the main frame
  kPopup,      // a small modeless top-level window (the reservation wait)
};

struct DialogTemplate {
  int id = 0;
  WindowKind kind = WindowKind::kDialog;
  std::string_view caption;  // UTF-8
  int width = 0;             // dialog units
  int height = 0;
  std::string_view fontName = "System";
  int fontSize = 10;
  std::span<const ControlTemplate> controls;
};

}  // namespace beepline::window
