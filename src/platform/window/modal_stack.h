// The modal runs in progress, innermost last. Internal to the window layer.
#pragma once

namespace beepline::window {

class Window;

class ModalStack {
 public:
  static void Push(Window* window);
  static void Pop(Window* window);
};

}  // namespace beepline::window
