#include "resources/strings.h"

#include <map>

#include "shared/sjis.h"

namespace beepline::res {

const std::string& Message(std::string_view utf8) {
  // The program's messages are a small fixed set, so the table stays small.
  static std::map<std::string, std::string, std::less<>> converted;
  auto [it, inserted] = converted.try_emplace(std::string(utf8));
  if (inserted) it->second = sjis::FromUtf8(utf8);
  return it->second;
}

}  // namespace beepline::res
