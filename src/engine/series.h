#pragma once
// The series engine: the run state and the procedures that run a series on the
// window's controls. RunSeries makes one term per step and shows it; the Test
// handler (Command1_Click) starts or continues a run; ClearRun resets after End/Clear.
//
// Flow of a call: Command1_Click -> LockInputs -> RunSeries -> [start block] ->
// steps (denominator, term, combination, zero test, shown result, counters,
// results line, checkpoint, stop/convergence tests, pending events) -> an ending.

#include "engine/run_state.h"
#include "engine/window_controls.h"
#include "ui/toolkit/desktop.h"

namespace qv {

class SeriesEngine {
 public:
  SeriesEngine(WindowControls& controls, tk::Desktop& desktop);

  RunState& state() { return s_; }
  const RunState& state() const { return s_; }
  WindowControls& controls() { return c_; }
  tk::Desktop& desktop() { return desktop_; }

  // The Click handler of Command1 (Test).
  void Command1_Click();
  void RunSeries();
  void ClearRun();
  void LockInputs();
  void UnlockInputs();

  // True while a call of RunSeries executes (clicks on Test and Iterate are then
  // ignored, End/Clear only requests the stop).
  bool running() const { return running_; }

 private:
  WindowControls& c_;
  tk::Desktop& desktop_;
  RunState s_;
  bool running_ = false;
};

}  // namespace qv
