#pragma once
// StepRing: the numbers of a run's steps (the step count, the result, the term and
// the denominator) handed from the thread that makes them to a reader on another
// thread, which takes them in the order they came. The run writes a step inline, as
// one cache line, without a call; every kHandOnEvery steps it tells the reader how
// far it may read. A full ring asks its owner to make room (on the run's thread),
// which takes the steps in or waits for the reader.
//
// One thread writes (push, pushed, publish); the reader reads only the lines handed
// on and not yet taken, and says what it took (setTaken). Either thread may take
// steps, never both at once: the owner keeps that apart.

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "numeric/decimal.h"

namespace qv {

class StepRing {
 public:
  static constexpr uint64_t kSlots = uint64_t(1) << 17;  // steps the ring holds
  static constexpr uint64_t kHandOnEvery = 512;          // steps between two hand-ons

  // A step as the reader takes it.
  struct Step {
    int64_t step;
    Decimal result, term, denominator;
  };
  // Called on the writing thread when the ring is full: afterwards taken() must have
  // moved on (the owner takes the steps in itself or waits for the reader).
  using MakeRoom = void (*)(void* owner);

  StepRing(MakeRoom makeRoom, void* owner);
  StepRing(const StepRing&) = delete;
  StepRing& operator=(const StepRing&) = delete;

  // The writer's side.
  void push(int64_t step, const Decimal& result, const Decimal& term, const Decimal& den) {
    if (w_.pushed - w_.takenSeen >= kSlots) [[unlikely]]
      makeRoom();
    write(w_.lines[w_.pushed & (kSlots - 1)], step, result, term, den);
    if (++w_.pushed % kHandOnEvery == 0) [[unlikely]]
      handOn();
  }
  // A step as eight words, a cache line: the step, then the result, the term and the
  // denominator as their two words each, and a word left empty.
  struct alignas(64) Line {
    uint64_t words[8];
  };
  // A writer that pushes many steps back to back (the engine's quiet steps) keeps its
  // place in the ring in a cursor of its own, in its locals, and gives it back with
  // release() before anything else pushes or reads: the next line to write, and the
  // line at which the ring must hear of it (a hand-on due, or the ring full).
  struct Cursor {
    Line* next;
    Line* stop;
  };
  Cursor cursor() {
    w_.base = w_.lines + (w_.pushed & (kSlots - 1));
    return {w_.base, w_.base + linesBeforeStop()};
  }
  void push(Cursor& c, int64_t step, const Decimal& result, const Decimal& term,
            const Decimal& den) {
    if (c.next == c.stop) [[unlikely]]
      advance(c);
    write(*c.next, step, result, term, den);
    ++c.next;
  }
  void release(const Cursor& c) {
    w_.pushed += uint64_t(c.next - w_.base);
    w_.base = c.next;
    if (w_.pushed % kHandOnEvery == 0 && handedOn_.load(std::memory_order_relaxed) != w_.pushed)
      handOn();
  }

  // Steps pushed so far; the writer's thread only.
  uint64_t pushed() const { return w_.pushed; }
  // Hands on every step pushed so far.
  void handOnAll() {
    if (handedOn_.load(std::memory_order_relaxed) != w_.pushed) handOn();
  }
  // The lines pushed are readable by any thread that reads after this (taking in the
  // steps not handed on yet).
  static void publish() {
#if defined(__x86_64__)
    _mm_sfence();
#endif
  }

  // The reader's side (and the writer's, taking steps in itself after publish()).
  uint64_t handedOn() const { return handedOn_.load(std::memory_order_acquire); }
  uint64_t taken() const { return taken_.load(std::memory_order_acquire); }
  void setTaken(uint64_t n) { taken_.store(n, std::memory_order_release); }
  Step at(uint64_t i) const {
    const Line& s = lines_[i & (kSlots - 1)];
    Step out;
    out.step = int64_t(s.words[0]);
    std::memcpy(static_cast<void*>(&out.result), s.words + 1, 16);
    std::memcpy(static_cast<void*>(&out.term), s.words + 3, 16);
    std::memcpy(static_cast<void*>(&out.denominator), s.words + 5, 16);
    return out;
  }
  // Waits until more than `seen` steps are handed on, `orWhen` is set, wake() is
  // called or stop().
  void waitBeyond(uint64_t seen, const std::atomic<bool>& orWhen);
  void wake();
  // Ends every wait for good.
  void stop();
  bool stopped() const { return stopping_.load(); }

 private:
  // A line's words are written past the caches: the line is read on the other
  // thread, and a line the other core read last would otherwise have to be fetched
  // back before the write, holding up the run's own writes behind it; the whole line
  // is written, so nothing of it is read first.
  static void stream(uint64_t& to, uint64_t word) {
#if defined(__x86_64__)
    _mm_stream_si64(reinterpret_cast<long long*>(&to), static_cast<long long>(word));
#else
    to = word;
#endif
  }
  // A decimal as its two 8-byte words, read through general registers (a decimal
  // travels in two; one 16-byte read of what was written as two halves waits for
  // them to reach the cache).
  static void streamDecimal(uint64_t* to, const Decimal& d) {
    static_assert(sizeof(Decimal) == 16);
    uint64_t low, high;
    std::memcpy(&low, &d, 8);
    std::memcpy(&high, reinterpret_cast<const unsigned char*>(&d) + 8, 8);
    __asm__("" : "+r"(low), "+r"(high));  // keeps the compiler from joining the words
    stream(to[0], low);
    stream(to[1], high);
  }
  static void write(Line& s, int64_t step, const Decimal& result, const Decimal& term,
                    const Decimal& den) {
    stream(s.words[0], uint64_t(step));
    streamDecimal(s.words + 1, result);
    streamDecimal(s.words + 3, term);
    streamDecimal(s.words + 5, den);
    stream(s.words[7], 0);
  }
  // Lines a cursor may write from w_.pushed on: up to the next hand-on (which never
  // lies beyond the ring's end) and no further than the ring has room.
  uint64_t linesBeforeStop() const {
    const uint64_t toHandOn = kHandOnEvery - w_.pushed % kHandOnEvery;
    const uint64_t room = kSlots - (w_.pushed - w_.takenSeen);
    return toHandOn < room ? toHandOn : room;
  }
  // A cursor at its stop: the steps it wrote are counted, handed on when due, room
  // made when the ring is full, and the cursor goes on from there.
  void advance(Cursor& c);
  void makeRoom();
  void handOn();

  // Each thread's own values apart from the other's, on cache lines of their own: a
  // line one thread writes and the other reads moves between their caches each time.
  // The writer's: the lines, steps pushed, and steps it saw taken.
  struct alignas(64) {
    Line* lines;
    Line* base;  // where the cursor given out last stood at w_.pushed
    uint64_t pushed = 0;
    uint64_t takenSeen = 0;
    MakeRoom makeRoom;
    void* owner;
  } w_;
  alignas(64) std::atomic<uint64_t> handedOn_{0};  // steps the reader may take
  alignas(64) std::atomic<uint64_t> taken_{0};     // steps taken in, by either thread
  alignas(64) std::atomic<bool> idle_{false};      // the reader waits for wakes_ to change
  std::atomic<uint32_t> wakes_{0};
  std::atomic<bool> stopping_{false};
  std::unique_ptr<Line[]> lines_;
};

}  // namespace qv
