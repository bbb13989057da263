#include "resources/send_resources.h"

#include "resources/template_names.h"

namespace beepline::res {
namespace {

using namespace template_names;

// clang-format off

// The send sequence dialog: one centred status line and the Cancel button,
// which is the only way out besides Esc.
constexpr ControlTemplate kSendSequenceControls[] = {
  {kIdcSendStatus,    ControlKind::kStatic,     "",       {3, 5, 89, 10},   st::kNone, Align::kCenter},
  {window::kIdCancel, ControlKind::kPushButton, "ｷｬﾝｾﾙ", {22, 17, 50, 14}, st::kTabStop | st::kGroup},
};

// The window's turn at the port: the same status line and Cancel button.
constexpr ControlTemplate kLineTurnControls[] = {
  {kIdcLineTurnStatus, ControlKind::kStatic,     "",       {3, 5, 89, 10},   st::kNone, Align::kCenter},
  {window::kIdCancel,  ControlKind::kPushButton, "ｷｬﾝｾﾙ", {22, 17, 50, 14}, st::kTabStop | st::kGroup},
};

// clang-format on

}  // namespace

const window::DialogTemplate kSendSequenceTemplate{
    kIddSendSequence,     window::WindowKind::kDialog, "Beepline", 95, 33, "Terminal", 10,
    kSendSequenceControls};

}  // namespace beepline::res

namespace beepline::res {

const window::DialogTemplate kLineTurnTemplate{
    kIddLineTurn,     window::WindowKind::kDialog, "Beepline", 95, 33, "Terminal", 10,
    kLineTurnControls};

}  // namespace beepline::res
