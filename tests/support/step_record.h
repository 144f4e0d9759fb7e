#pragma once
// What the logged-run child shares with the test that starts it: a file mapped by
// both, in which the child notes every step it makes (its count and the thread's CPU
// time then) before it goes on. What the child noted survives its kill.

#include <atomic>
#include <cstdint>

namespace qv::test {

struct StepRecord {
  static constexpr long kSteps = 1 << 16;  // the ring holds the latest steps
  struct Step {
    std::int64_t count;
    std::int64_t cpuNs;
  };
  std::atomic<std::int64_t> last;  // the count of the latest step noted
  Step ring[kSteps];
  const Step& at(std::int64_t count) const { return ring[count % kSteps]; }
};

}  // namespace qv::test
