#include "insight/watched_steps.h"

#include <utility>

namespace qv::insight {

namespace {
// How long the second thread sleeps between looks while a run goes on, and how many
// looks that find nothing before it waits for the next hand-on instead. The ring
// holds some milliseconds of a run's fastest steps.
constexpr std::chrono::microseconds kLookInterval{100};
constexpr int kLooksBeforeWaiting = 40;
}  // namespace

WatchedSteps::WatchedSteps()
    : ring_(&makeRoom, this),
      analyzer_(std::make_unique<Analyzer>()),
      thread_([this] { work(); }) {}

WatchedSteps::~WatchedSteps() {
  ring_.stop();
  thread_.join();
}

void WatchedSteps::take(uint64_t from, uint64_t to) const {
  for (uint64_t i = from; i < to; ++i) {
    const StepRing::Step s = ring_.at(i);
    points_.add(s.step, s.result, s.term, s.denominator);
    analyzer_->addStep(s.step, s.result, s.term, s.denominator);
  }
  ring_.setTaken(to);
}

void WatchedSteps::settleSlowly(bool callOffReport) const {
  StepRing::publish();
  const std::lock_guard<std::mutex> hold(lock_);
  if (callOffReport) reportWanted_.store(false, std::memory_order_relaxed);
  const uint64_t from = ring_.taken();
  if (from < pushed()) take(from, pushed());
}

void WatchedSteps::askForReport() {
  // The steps pushed before are handed on with the asking.
  ring_.handOnAll();
  if (reportWanted_.load(std::memory_order_relaxed)) return;
  reportWanted_.store(true, std::memory_order_release);
  ring_.wake();
}

std::optional<WatchedSteps::MadeReport> WatchedSteps::reportMade() {
  if (reportWanted_.load(std::memory_order_acquire)) return std::nullopt;
  return std::exchange(made_, std::nullopt);
}

void WatchedSteps::report() {
  const uint64_t from = ring_.taken(), to = ring_.handedOn();
  if (from < to) take(from, to);
  const auto start = std::chrono::steady_clock::now();
  Report r = analyzer_->report();
  made_ = MadeReport{std::move(r), points_.lastStep(), std::chrono::steady_clock::now() - start};
  reportWanted_.store(false, std::memory_order_release);
}

void WatchedSteps::work() {
  int emptyLooks = 0;
  while (!ring_.stopped()) {
    const uint64_t handed = ring_.handedOn();
    const bool wanted = reportWanted_.load(std::memory_order_acquire);
    if (handed <= ring_.taken() && !wanted) {
      if (++emptyLooks < kLooksBeforeWaiting) {
        std::this_thread::sleep_for(kLookInterval);
        continue;
      }
      // Nothing for a while (the run paused or ended): wait for the next hand-on.
      ring_.waitBeyond(handed, reportWanted_);
      emptyLooks = 0;
      continue;
    }
    emptyLooks = 0;
    const std::lock_guard<std::mutex> hold(lock_);
    if (ring_.stopped()) break;
    if (reportWanted_.load(std::memory_order_acquire)) {
      report();
      continue;
    }
    // The run's thread may have taken some in itself, and never hands on more than it
    // pushed.
    const uint64_t from = ring_.taken(), to = ring_.handedOn();
    if (from < to) take(from, to);
  }
}

}  // namespace qv::insight
