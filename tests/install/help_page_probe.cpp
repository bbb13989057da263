// Prints the help page the running executable would open, as the program
// looks it up. The install test runs a copy of it from the installed bin/.
#include <cstdio>

#include "platform/shell/shell.h"

int main() {
  std::printf("%s\n", beepline::platform::HelpPage().c_str());
  return 0;
}
