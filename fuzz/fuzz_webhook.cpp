// libFuzzer target: arbitrary bytes posted as a webhook's body, and the one
// page each notification becomes.
#include <cstdio>
#include <cstdlib>

#include "webhook_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = beepline::fuzz::CheckWebhookMapping(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "webhook mapping broken: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
