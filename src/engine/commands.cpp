#include "engine/commands.h"

#include "engine/series.h"

namespace qv {

void Command1_Click(SeriesEngine& engine) {
  if (engine.running()) return;
  RunState& s = engine.state();
  if (!s.blPaused) s.blStart = true;
  if (!s.blIterate) engine.controls().Command2.setEnabled(false);
  s.blPaused = false;
  engine.LockInputs();
  engine.RunSeries();
}

void Command2_Click(SeriesEngine& engine) {
  if (engine.running()) return;
  RunState& s = engine.state();
  s.blIterate = true;
  if (!s.blPaused) {
    Command1_Click(engine);
  } else {
    engine.RunSeries();
  }
  s.blPaused = true;
  engine.controls().Command3.setCaption(kEndClearCaption);
}

// The first click pauses a running run (or only records a stop request when no run
// is paused), the second clears the paused run. While a call of RunSeries executes,
// also one that Iterate made on a paused run, a click only requests the stop.
void Command3_Click(SeriesEngine& engine) {
  RunState& s = engine.state();
  WindowControls& c = engine.controls();
  if (s.blPaused && !engine.running()) {
    engine.ClearRun();
    tk::TextBox& target = c.ckPrime.Value() == 1 && c.txDenom.Enabled() ? c.txDenom : c.txPower;
    target.SetFocus();
    target.setSelStart(0);
    target.setSelLength(static_cast<int>(target.Text().size()));
  } else {
    s.blStop = true;
    c.Command1.SetFocus();
  }
  c.Command2.setEnabled(true);
}

void Form1_KeyDown(SeriesEngine& engine, int keyCode, int /*shift*/) {
  if (keyCode == tk::kKeyEscape) {
    if (engine.state().limit == 0 || engine.controls().Command3.Caption() == kEndClearCaption) {
      engine.desktop().terminate();
      return;
    }
    Command3_Click(engine);
  }
  if (keyCode == tk::kKeyCtrl) engine.state().blPrint = true;
}

void bindCommands(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  c.Command1.Click = [&engine] { Command1_Click(engine); };
  c.Command2.Click = [&engine] { Command2_Click(engine); };
  c.Command3.Click = [&engine] { Command3_Click(engine); };
}

}  // namespace qv
