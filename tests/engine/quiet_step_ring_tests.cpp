// A watcher that takes the quiet steps through StepObserver::quietStepRing sees every
// step once, in order, with the numbers stepMade would have shown it: the same run
// watched with and without the ring gives the same steps.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/session.h"
#include "engine/step_observer.h"

namespace qv {
namespace {

class Watcher final : public StepObserver {
 public:
  explicit Watcher(bool ring) {
    if (ring) takeQuietStepsInto(&ring_);
  }
  void runStarted() override {}
  void stepMade(const StepView& v) override {
    takeQuietSteps();
    note(v.step, v.result.kind() == Variant::Kind::Decimal ? v.result.asDecimal() : Decimal(),
         v.term, v.denominator, v.termBelowZero);
  }
  void callEnded(const CallEnding&) override { takeQuietSteps(); }
  void runCleared() override {}
  void note(int64_t step, const Decimal& result, const Decimal& term, const Decimal& den,
            bool belowZero) {
    steps.push_back(std::to_string(step) + " " + result.toText() + " " + term.toText() + " " +
                    den.toText() + (belowZero ? " ~0" : ""));
  }
  std::vector<std::string> steps;
  long quietSteps = 0;

 private:
  // The steps the engine wrote into the ring since the last look, read on this thread.
  void takeQuietSteps() {
    for (uint64_t i = ring_.taken(); i < ring_.pushed(); ++i) {
      const StepRing::Step s = ring_.at(i);
      ++quietSteps;
      note(s.step, s.result, s.term, s.denominator, false);
    }
    ring_.setTaken(ring_.pushed());
  }
  static void makeRoom(void* self) { static_cast<Watcher*>(self)->takeQuietSteps(); }
  StepRing ring_{&makeRoom, this};
};

struct Inputs {
  const char* name;
  bool prime;
  int pattern;
  const char* exponent;
};

std::vector<std::string> stepsOf(const Inputs& in, Watcher& watcher) {
  Session session;
  session.desktop().setPollInterval(std::chrono::hours(1));  // the same quiet steps anywhere
  int boxes = 0;
  session.desktop().setMessageBoxHandler([&](const std::string&, int kind) {
    if (kind != tk::kMbOkCancelExclamation) return int(tk::kAnswerOk);
    return ++boxes == 3 ? int(tk::kAnswerCancel) : int(tk::kAnswerOk);
  });
  session.load();
  WindowControls& c = session.controls();
  if (in.prime) c.ckPrime.setValue(1);
  c.cbSequence.setListIndex(in.pattern);
  c.txPower.setText(in.exponent);
  c.txSteps.setText("3000");
  session.engine().setStepObserver(&watcher);
  Command1_Click(session.engine());
  session.engine().setStepObserver(nullptr);
  return watcher.steps;
}

TEST(QuietStepRing, SeesEveryStepOnceAsStepMadeWould) {
  const Inputs cases[] = {
      {"default", false, 0, "2"},
      {"alternating, fractional power", false, 4, "1.5"},
      {"primes", true, 3, "2"},
  };
  for (const Inputs& in : cases) {
    SCOPED_TRACE(in.name);
    Watcher one(false), ring(true);
    const std::vector<std::string> expected = stepsOf(in, one);
    EXPECT_EQ(stepsOf(in, ring), expected);
    EXPECT_EQ(expected.size(), 9000u);
    EXPECT_GT(ring.quietSteps, 0);  // the ring took steps
  }
}

}  // namespace
}  // namespace qv
