// libFuzzer target: arbitrary bytes read as a queue's job file, and every
// job that they make written and read again.
#include <cstdio>
#include <cstdlib>

#include "job_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = beepline::fuzz::CheckJobRoundTrip(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "job file round trip broken: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
