// libFuzzer target: arbitrary message bytes and pager service settings
// through both operations of the encoder, with its invariants checked.
#include <cstdio>
#include <cstdlib>

#include "encoder_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = beepline::fuzz::CheckEncoderInvariants(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "encoder invariant broken: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
