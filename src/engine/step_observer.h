#pragma once
// A watcher of a run besides the window's own controls (the Insight window): told of
// every step a run makes, of the start of a new series, of how each call of RunSeries
// ended, of a change of the term multiplier and of End/Clear. The engine holds at most one; with
// none a step costs one test of a null pointer.

#include <cstdint>
#include <string>

#include "numeric/decimal.h"
#include "numeric/variant.h"
#include "results/step_ring.h"

namespace qv {

// One step as it was made: the step count after it (ct), the series result, the term
// after the term multiplier, and the denominator as the term's division used it.
// Valid only during the call. termBelowZero: the term fell below the zero threshold
// and the run stops; `result` has it combined, but the window's End of Series still
// shows the result of the step before.
struct StepView {
  int32_t step;
  const Variant& result;
  const Decimal& term;
  const Decimal& denominator;
  bool termBelowZero = false;
};

// Why a call of RunSeries returned.
enum class CallEnd {
  Settled,                   // the result equalled the result of the step before
  TermBelowZero,             // the term fell below the zero threshold ("~0")
  DenominatorAboveInfinity,  // the denominator passed the infinity threshold
  Paused,                    // Pause or Escape asked for the stop
  CheckpointCancel,          // "Continue?" was answered Cancel
  SingleStep,                // Iterate's one step was made
  Failure,                   // a failure ended the call; message says which
};

struct CallEnding {
  CallEnd cause;
  int32_t step;         // ct when the call returned
  std::string message;  // Failure: the text the message box showed, or the error's own
};

class StepObserver {
 public:
  virtual ~StepObserver() = default;
  // The start block ran: the steps that follow belong to a new series.
  virtual void runStarted() = 0;
  // After every counted step (S8), before the call decides whether to go on.
  virtual void stepMade(const StepView& step) = 0;
  // The run reached its checkpoint and asks "Continue?"; the answer is awaited.
  virtual void checkpointReached() {}
  // The term multiplier took a new value (the `*` button beside it, also while paused):
  // the steps after ct have other terms than those before.
  virtual void termMultiplierChanged() {}
  // The result multiplier took a new value: the shown result takes it at the next step.
  virtual void resultMultiplierChanged() {}
  virtual void callEnded(const CallEnding& ending) = 0;
  // End/Clear reset the run state.
  virtual void runCleared() = 0;

  // The step count from which on stepMade is called: a watcher that needs only some
  // steps (the command line without the analysis looks every few thousand) names the
  // next one it needs, and the engine skips the call before it. 0 (the default):
  // every step. The watcher sets it anew for a new series.
  int32_t stepsWantedFrom() const { return stepsWantedFrom_; }

  // A watcher may take the steps that only compute (the engine's quiet steps) through a
  // ring instead of stepMade: the engine writes each such step into it, inline, with
  // the step count, the result, the term and the denominator as stepMade's StepView has
  // them (the result a decimal, the term not below the zero threshold). nullptr (the
  // default): those steps go to stepMade, or are skipped before stepsWantedFrom. The
  // watcher sets it outside the engine's calls of it.
  StepRing* quietStepRing() const { return quietStepRing_; }

 protected:
  void wantStepsFrom(int32_t step) { stepsWantedFrom_ = step; }
  void takeQuietStepsInto(StepRing* ring) { quietStepRing_ = ring; }

 private:
  int32_t stepsWantedFrom_ = 0;
  StepRing* quietStepRing_ = nullptr;
};

}  // namespace qv
