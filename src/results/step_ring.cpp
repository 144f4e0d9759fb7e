#include "results/step_ring.h"

namespace qv {

StepRing::StepRing(MakeRoom makeRoom, void* owner) : lines_(std::make_unique<Line[]>(kSlots)) {
  w_.lines = lines_.get();
  w_.makeRoom = makeRoom;
  w_.owner = owner;
}

void StepRing::advance(Cursor& c) {
  release(c);
  c = cursor();
  if (c.next != c.stop) return;
  makeRoom();  // the ring is full
  c = cursor();
}

void StepRing::makeRoom() {
  w_.takenSeen = taken();
  if (w_.pushed - w_.takenSeen < kSlots) return;
  w_.makeRoom(w_.owner);
  w_.takenSeen = taken();
}

void StepRing::handOn() {
  publish();
  handedOn_.store(w_.pushed);
  if (idle_.load()) wake();
}

void StepRing::wake() {
  idle_.store(false);
  wakes_.fetch_add(1);
  wakes_.notify_all();
}

void StepRing::waitBeyond(uint64_t seen, const std::atomic<bool>& orWhen) {
  // The flag is set before the counts are read, and a writer stores its count before
  // it reads the flag (and wakes), so either this sees the new count or the wake
  // count moves after it was read here.
  idle_.store(true);
  const uint32_t wakes = wakes_.load();
  if (handedOn_.load() == seen && !orWhen.load() && !stopping_.load()) wakes_.wait(wakes);
  idle_.store(false);
}

void StepRing::stop() {
  stopping_.store(true);
  wake();
}

}  // namespace qv
