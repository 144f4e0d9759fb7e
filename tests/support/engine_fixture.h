#pragma once
// Engine tests drive the real window: they set the inputs as a user would leave
// them, click Test, Iterate or End/Clear, answer the checkpoint question and read
// the outputs.

#include <climits>
#include <string>

#include "numeric/text.h"
#include "support/ui_fixture.h"

namespace qv::test {

class EngineTest : public UiTest {
 protected:
  // Inputs are set through the controls (raising their handlers as a user's edit).
  void setInputs(const std::string& num, const std::string& denom, const std::string& power,
                 const std::string& interval = "1") {
    c().txNum.setText(num);
    c().txDenom.setText(denom);
    c().txPower.setText(power);
    c().txInterval.setText(interval);
  }
  void checkpointEvery(int steps) { c().txSteps.setText(std::to_string(steps)); }
  void test() { click(c().Command1); }
  void iterate() { click(c().Command2); }
  void endClear() { click(c().Command3); }

  // Runs until the checkpoint after `steps` steps and cancels there.
  void runSteps(int steps) {
    checkpointEvery(steps);
    expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
    test();
  }

  const RunState& s() { return engine().state(); }
  bool paused() { return s().blPaused && c().Command3.Caption() == "&End/Clear"; }
};

}  // namespace qv::test
