#pragma once
// WatchedSteps: the kept points and the analysis of a watched run, fed on a thread of
// their own. A step of the run only writes its values into a buffer (push); a second
// thread adds them, in the order they came, to the kept points and the analyzer's
// bookkeeping, as the step would have. Whoever reads or changes the points or the
// analyzer (points(), analyzer()) first has every step pushed so far taken in, by the
// thread or, if it has not got to them yet, by the reader itself: what anyone sees is
// exactly what adding each step at once would have given.
//
// All calls come from one thread (the run's, which is the window's); the second
// thread touches the points and the analyzer only while it holds the lock and only
// for steps pushed and not yet taken. Idle, it sleeps until steps come.

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "insight/analyzer.h"
#include "insight/kept_points.h"
#include "insight/word_copy.h"
#include "numeric/decimal.h"

namespace qv::insight {

class WatchedSteps {
 public:
  static constexpr uint64_t kSlots = 4096;       // steps the buffer holds
  static constexpr uint64_t kHandOnEvery = 512;  // steps between two hand-ons to the thread

  WatchedSteps();
  ~WatchedSteps();
  WatchedSteps(const WatchedSteps&) = delete;
  WatchedSteps& operator=(const WatchedSteps&) = delete;

  // A step to add to the points and to the analyzer (KeptPoints::add, Analyzer::addStep).
  void push(int64_t step, const Decimal& result, const Decimal& term, const Decimal& den) {
    if (own_.pushed - own_.takenSeen >= kSlots) [[unlikely]]
      makeRoom();
    Slot& s = own_.buffer[own_.pushed & (kSlots - 1)];
    const DecimalWords r = wordsOf(result), t = wordsOf(term), d = wordsOf(den);
    stream(s.words[0], uint64_t(step));
    stream(s.words[1], r.low);
    stream(s.words[2], r.high);
    stream(s.words[3], t.low);
    stream(s.words[4], t.high);
    stream(s.words[5], d.low);
    stream(s.words[6], d.high);
    stream(s.words[7], 0);
    if (++own_.pushed % kHandOnEvery == 0) handOn();
  }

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
    settle();
    return *analyzer_;
  }
  const Analyzer& analyzer() const {
    settle();
    return *analyzer_;
  }

 private:
  // A step as eight words, a cache line: the step, then the result, the term and the
  // denominator as their two words each.
  struct alignas(64) Slot {
    uint64_t words[8];
  };
  // A slot's words are written past the caches (they are read on the other thread, and
  // a line the other core read last would otherwise have to be fetched back before the
  // write, holding up the run's own writes behind it); the whole line is written, so
  // nothing of it is read first.
  static void stream(uint64_t& to, uint64_t word) {
#if defined(__x86_64__)
    _mm_stream_si64(reinterpret_cast<long long*>(&to), static_cast<long long>(word));
#else
    to = word;
#endif
  }
  // The streamed words reach memory before what is written after this.
  static void fence() {
#if defined(__x86_64__)
    _mm_sfence();
#endif
  }

  // Takes in every step pushed, on this thread where the second one has not.
  void settle() const {
    if (taken_.load(std::memory_order_acquire) != own_.pushed) settleSlowly();
  }
  void settleSlowly() const;
  void makeRoom();
  void handOn();
  void work();
  // Adds the steps [from, to) to the points and the analyzer; with lock_ held.
  void take(uint64_t from, uint64_t to) const;

  // Each thread's own values apart from the other's, on cache lines of their own: a
  // line one thread writes and the other reads moves between their caches each time.
  // The pushing thread's: the buffer, steps pushed, and steps it saw taken.
  struct alignas(64) {
    Slot* buffer;
    uint64_t pushed = 0;
    uint64_t takenSeen = 0;
  } own_;
  alignas(64) std::atomic<uint64_t> handedOn_{0};       // steps the second thread may take
  alignas(64) mutable std::atomic<uint64_t> taken_{0};  // steps taken in, by either thread
  alignas(64) std::atomic<bool> idle_{false};           // the second thread waits for handedOn_
  std::atomic<bool> stopping_{false};
  // What the steps are taken into.
  alignas(64) std::unique_ptr<Slot[]> buffer_;
  mutable KeptPoints points_;
  std::unique_ptr<Analyzer> analyzer_;
  mutable std::mutex lock_;
  std::thread thread_;
};

}  // namespace qv::insight
