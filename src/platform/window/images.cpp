/*
 * Keeps picture pointers by id in one shared map: registering an id again replaces its picture,
 * and an unknown id gives null.
 */
#include "platform/window/images.h"

#include <map>

namespace beepline::window {
namespace {
// The map is built on first use, so registration during static initialisation finds it ready.
std::map<int, Xpm>& Registry() {
  static std::map<int, Xpm> images;
  return images;
}
}  // namespace

void RegisterImage(int id, Xpm xpm) { Registry()[id] = xpm; }

Xpm FindImage(int id) {
  const auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second;
}

}  // namespace beepline::window
