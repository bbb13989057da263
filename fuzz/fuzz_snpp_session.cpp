// libFuzzer target: arbitrary bytes from an SNPP peer, in pieces of any
// size, answered by one session.
#include <cstdio>
#include <cstdlib>

#include "snpp_session_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = beepline::fuzz::CheckSnppSession(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "SNPP session broken: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
