// libFuzzer target: random messages and pager service settings through the
// encoder and back through the decoder.
#include <cstdio>
#include <cstdlib>

#include "decoder_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = beepline::fuzz::CheckDecoderRoundTrip(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "decoder round trip broken: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
