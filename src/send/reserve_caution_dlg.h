// The reservation's caution about what a reserved send cannot notice.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace beepline {

// CReserveCautionDlg (template 133) warns that a busy paging centre goes
// unnoticed. NoMore() is its check box when closed with OK, 0 after Esc.
class CReserveCautionDlg : public window::Window {
 public:
  explicit CReserveCautionDlg(window::Window* owner = nullptr);

  std::int16_t NoMore() const { return m_noMore; }

  void OnOk() override;
  void OnCancel() override;

 private:
  std::int16_t m_noMore = 0;
};

}  // namespace beepline
