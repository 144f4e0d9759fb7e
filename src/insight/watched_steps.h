#pragma once
// WatchedSteps: the kept points and the analysis of a watched run, fed on a thread of
// their own. A step of the run only writes its values into a ring (push, or the
// engine itself through ring()); a second thread adds them, in the order they came,
// to the kept points and the analyzer's bookkeeping, as the step would have. Whoever
// reads or changes the points or the analyzer (points(), analyzer()) first has every
// step pushed so far taken in, by the thread or, if it has not got to them yet, by
// the reader itself: what anyone sees is exactly what adding each step at once would
// have given.
//
// The thread also makes the analyzer's report when asked (askForReport): of every
// step pushed before the asking (unless it was making one already then), and of as
// many more as it took in by then (reportMade() says how many). Reading or changing
// the analyzer meanwhile waits for that report, or calls it off if it has not begun;
// dropReport() after a change of what the analysis was told drops a report made
// before it.
//
// All calls come from one thread (the run's, which is the window's); the second
// thread touches the points and the analyzer only while it holds the lock, only for
// steps pushed and not yet taken, and the analyzer for a report asked for and not
// called off. Idle, it sleeps until steps come.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "insight/analyzer.h"
#include "insight/kept_points.h"
#include "numeric/decimal.h"
#include "results/step_ring.h"

namespace qv::insight {

class WatchedSteps {
 public:
  static constexpr uint64_t kSlots = StepRing::kSlots;  // steps the ring holds

  WatchedSteps();
  ~WatchedSteps();
  WatchedSteps(const WatchedSteps&) = delete;
  WatchedSteps& operator=(const WatchedSteps&) = delete;

  // A step to add to the points and to the analyzer (KeptPoints::add, Analyzer::addStep).
  void push(int64_t step, const Decimal& result, const Decimal& term, const Decimal& den) {
    ring_.push(step, result, term, den);
  }
  // The ring push() writes into, for a writer on the same thread that pushes inline.
  StepRing& ring() { return ring_; }

  // The points and the analyzer with every step pushed taken in.
  KeptPoints& points() {
    settle();
    return points_;
  }
  const KeptPoints& points() const {
    settle();
    return points_;
  }
  Analyzer& analyzer() {
    settleAnalysis();
    return *analyzer_;
  }
  const Analyzer& analyzer() const {
    settleAnalysis();
    return *analyzer_;
  }

  // A report made on the second thread.
  struct MadeReport {
    Report report;
    int64_t step;  // the step count of the last step it analysed (0: none)
    std::chrono::steady_clock::duration cost;
  };
  // The second thread makes a report of the steps pushed so far, unless one is
  // asked for and not made yet (then that one is of them, unless begun already).
  void askForReport();
  bool reportAsked() const { return reportWanted_.load(std::memory_order_relaxed); }
  // The newest report the thread made and nobody took yet, if any, once.
  std::optional<MadeReport> reportMade();
  // A report asked for or made is of no more use (the analysis was told something new).
  void dropReport() {
    settleAnalysis();
    made_.reset();
  }

 private:
  static void makeRoom(void* self) { static_cast<WatchedSteps*>(self)->settle(); }
  // Takes in every step pushed, on this thread where the second one has not.
  void settle() const {
    if (ring_.taken() != pushed()) settleSlowly(false);
  }
  // The same, and no report is being made or to be made of the analyzer.
  void settleAnalysis() const {
    if (ring_.taken() != pushed() || reportWanted_.load(std::memory_order_acquire))
      settleSlowly(true);
  }
  uint64_t pushed() const { return ring_.pushed(); }
  void settleSlowly(bool callOffReport) const;
  void work();
  // Adds the steps [from, to) to the points and the analyzer; with lock_ held.
  void take(uint64_t from, uint64_t to) const;
  // Makes the report asked for, with the steps handed on taken in; with lock_ held.
  void report();

  mutable StepRing ring_;
  mutable KeptPoints points_;
  std::unique_ptr<Analyzer> analyzer_;
  // A report is asked for and not made yet; set by the run's thread, cleared under
  // the lock.
  mutable std::atomic<bool> reportWanted_{false};
  std::optional<MadeReport> made_;  // under the lock
  mutable std::mutex lock_;
  std::thread thread_;
};

}  // namespace qv::insight
