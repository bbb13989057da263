// What the views of the Qt backend hand the user's input to.
#pragma once

#include <functional>

#include "platform/window/window.h"

namespace beepline::qt {

// The part of the backend that the window and frame views talk to: they
// pass each user action through Deliver and ask whether their window's modal
// run is ending. They know nothing else of the backend.
class Delivery {
 public:
  // Runs one user action or timer tick through the layer, then lets every
  // modal run whose window has ended return.
  virtual void Deliver(const std::function<void()>& event) = 0;
  // A modal run that has ended but not yet returned gets no more input.
  virtual bool IsEndingModal(const window::Window& window) const = 0;

 protected:
  ~Delivery() = default;
};

}  // namespace beepline::qt
