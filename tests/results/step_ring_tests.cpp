// The ring of watched steps hands on every step once, in order, with its numbers,
// whether the writer pushes one at a time or through a cursor, and when the ring runs
// full and its owner makes room.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "results/step_ring.h"

namespace qv {
namespace {

class Reader {
 public:
  Reader() : ring(&makeRoom, this) {}
  // Takes every step pushed so far, on the writer's thread.
  void takeAll() {
    StepRing::publish();
    for (uint64_t i = ring.taken(); i < ring.pushed(); ++i) {
      const StepRing::Step s = ring.at(i);
      seen.push_back(std::to_string(s.step) + " " + s.result.toText() + " " + s.term.toText() +
                     " " + s.denominator.toText());
    }
    ring.setTaken(ring.pushed());
  }
  StepRing ring;
  std::vector<std::string> seen;
  int roomsMade = 0;

 private:
  static void makeRoom(void* self) {
    auto& r = *static_cast<Reader*>(self);
    ++r.roomsMade;
    r.takeAll();
  }
};

std::string expected(int64_t step) {
  return std::to_string(step) + " " + Decimal::fromInt(step).toText() + " " +
         Decimal::fromInt(-step).toText() + " " + Decimal::fromInt(step * 7).toText();
}

TEST(StepRing, HandsOnEveryStepOnceInOrderThroughPushesCursorsAndAFullRing) {
  Reader r;
  const int64_t steps = 2 * int64_t(StepRing::kSlots) + 1000;
  int64_t step = 0;
  auto next = [&](auto push) {
    ++step;
    push(step, Decimal::fromInt(step), Decimal::fromInt(-step), Decimal::fromInt(step * 7));
  };
  while (step < steps) {
    // A few single pushes, then a cursor over a stretch that crosses hand-ons, the
    // ring's end and (unread) its full length.
    for (int i = 0; i < 3 && step < steps; ++i) next([&](auto... v) { r.ring.push(v...); });
    StepRing::Cursor c = r.ring.cursor();
    const int64_t stretch = step < int64_t(StepRing::kSlots) ? 777 : int64_t(StepRing::kSlots);
    for (int64_t i = 0; i < stretch && step < steps; ++i)
      next([&](auto... v) { r.ring.push(c, v...); });
    r.ring.release(c);
    EXPECT_EQ(r.ring.pushed(), uint64_t(step));
    EXPECT_LE(r.ring.handedOn(), r.ring.pushed());
    EXPECT_LT(r.ring.pushed() - r.ring.handedOn(), StepRing::kHandOnEvery);
  }
  r.takeAll();
  ASSERT_EQ(r.seen.size(), size_t(steps));
  for (int64_t s = 1; s <= steps; s += 997) EXPECT_EQ(r.seen[size_t(s - 1)], expected(s));
  EXPECT_EQ(r.seen.back(), expected(steps));
  EXPECT_GT(r.roomsMade, 0);
}

}  // namespace
}  // namespace qv
