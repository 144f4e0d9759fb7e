#include "insight/watched_steps.h"

#include <chrono>

namespace qv::insight {

namespace {
// How long the second thread sleeps between looks while a run goes on, and how many
// looks that find nothing before it waits for the next hand-on instead.
constexpr std::chrono::microseconds kLookInterval{20};
constexpr int kLooksBeforeWaiting = 200;
}  // namespace

WatchedSteps::WatchedSteps()
    : buffer_(std::make_unique<Slot[]>(kSlots)),
      analyzer_(std::make_unique<Analyzer>()),
      thread_([this] { work(); }) {
  own_.buffer = buffer_.get();
}

WatchedSteps::~WatchedSteps() {
  stopping_.store(true);
  handedOn_.store(~uint64_t(0));  // ends a wait for a change
  handedOn_.notify_all();
  thread_.join();
}

void WatchedSteps::take(uint64_t from, uint64_t to) const {
  for (uint64_t i = from; i < to; ++i) {
    const Slot& s = buffer_[i & (kSlots - 1)];
    Decimal result, term, den;
    storeWords(result, {s.words[1], s.words[2]});
    storeWords(term, {s.words[3], s.words[4]});
    storeWords(den, {s.words[5], s.words[6]});
    const int64_t step = int64_t(s.words[0]);
    points_.add(step, result, term, den);
    analyzer_->addStep(step, result, term, den);
  }
  taken_.store(to, std::memory_order_release);
}

void WatchedSteps::settleSlowly() const {
  fence();
  const std::lock_guard<std::mutex> hold(lock_);
  const uint64_t from = taken_.load(std::memory_order_relaxed);
  if (from < own_.pushed) take(from, own_.pushed);
}

void WatchedSteps::makeRoom() {
  own_.takenSeen = taken_.load(std::memory_order_acquire);
  if (own_.pushed - own_.takenSeen < kSlots) return;
  settle();  // the second thread is behind: this one takes the steps in itself
  own_.takenSeen = own_.pushed;
}

void WatchedSteps::handOn() {
  fence();
  handedOn_.store(own_.pushed);
  if (idle_.load()) {
    idle_.store(false);
    handedOn_.notify_one();
  }
}

void WatchedSteps::work() {
  int emptyLooks = 0;
  while (!stopping_.load()) {
    const uint64_t handed = handedOn_.load(std::memory_order_acquire);
    if (handed <= taken_.load(std::memory_order_relaxed)) {
      if (++emptyLooks < kLooksBeforeWaiting) {
        std::this_thread::sleep_for(kLookInterval);
        continue;
      }
      // Nothing for a while (the run paused or ended): wait for the next hand-on. The
      // flag is set before the count is read again, and the pushing thread stores the
      // count before it reads the flag, so one of the two sees the other.
      idle_.store(true);
      if (handedOn_.load() == handed && !stopping_.load()) handedOn_.wait(handed);
      idle_.store(false);
      emptyLooks = 0;
      continue;
    }
    emptyLooks = 0;
    const std::lock_guard<std::mutex> hold(lock_);
    const uint64_t from = taken_.load(std::memory_order_relaxed);
    // The pushing thread may have taken some in itself, and never hands on more than
    // it pushed.
    const uint64_t to = handedOn_.load(std::memory_order_acquire);
    if (from < to && !stopping_.load()) take(from, to);
  }
}

}  // namespace qv::insight
