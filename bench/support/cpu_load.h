// A busy machine for timing benchmarks: spinning threads at normal priority
// on half the processors (the machine is shared; the other half keeps the
// reader of the far end and everyone else running) for as long as the
// object lives.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace beepline::bench {

class CpuLoad {
 public:
  explicit CpuLoad(unsigned threads = std::max(1U, std::thread::hardware_concurrency() / 2)) {
    for (unsigned n = 0; n < threads; ++n) {
      spinners_.emplace_back([this] {
        volatile unsigned long sink = 0;
        while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
      });
    }
  }
  ~CpuLoad() {
    stop_ = true;
    for (std::thread& t : spinners_) t.join();
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;

  unsigned Threads() const { return static_cast<unsigned>(spinners_.size()); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

}  // namespace beepline::bench
