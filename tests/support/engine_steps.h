#pragma once
// What the engine's tests do to the window's controls, on a session without
// widgets (engine_fixture.h) or on the real window (window_engine_fixture.h): set
// the inputs as a user leaves them, click Test, Iterate or End/Clear, answer the
// checkpoint question and read the run state.

#include <climits>
#include <string>

#include "engine/run_state.h"
#include "form/window_controls.h"
#include "numeric/text.h"
#include "toolkit/desktop.h"

namespace qv::test {

// Fixture gives c() (the controls), engine(), click(control) and
// expectBox(text, kind, answer).
template <class Fixture>
class EngineSteps : public Fixture {
 protected:
  // Inputs are set through the controls (raising their handlers as a user's edit).
  void setInputs(const std::string& num, const std::string& denom, const std::string& power,
                 const std::string& interval = "1") {
    this->c().txNum.setText(num);
    this->c().txDenom.setText(denom);
    this->c().txPower.setText(power);
    this->c().txInterval.setText(interval);
  }
  void checkpointEvery(int steps) { this->c().txSteps.setText(std::to_string(steps)); }
  void test() { this->click(this->c().Command1); }
  void iterate() { this->click(this->c().Command2); }
  void endClear() { this->click(this->c().Command3); }

  // Runs until the checkpoint after `steps` steps and cancels there.
  void runSteps(int steps) {
    checkpointEvery(steps);
    this->expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
    test();
  }

  const RunState& s() { return this->engine().state(); }
  bool paused() { return s().blPaused && this->c().Command3.Caption() == "&End/Clear"; }
};

}  // namespace qv::test
