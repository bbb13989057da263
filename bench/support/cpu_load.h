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
      m_spinners.emplace_back([this] {
        volatile unsigned long sink = 0;
        while (!m_stop.load(std::memory_order_relaxed)) sink = sink + 1;
      });
    }
  }
  ~CpuLoad() {
    m_stop = true;
    for (std::thread& t : m_spinners) t.join();
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;

  unsigned Threads() const { return static_cast<unsigned>(m_spinners.size()); }

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_spinners;
};

}  // namespace beepline::bench
