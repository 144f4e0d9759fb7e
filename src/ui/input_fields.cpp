/*
 * Keeps the dependent input fields in step with the series type list and the reciprocal box.
 * bindInputFields attaches both handlers, which then read the control just clicked and rewrite the
 * texts, tips and enabled states of the others.
 */
#include "ui/input_fields.h"

#include "engine/series.h"

namespace qv {

void cbType_Click(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  const int entry = c.cbType.ListIndex();
  // Any other entry, including no selection, takes the natural number branch: exponent 2,
  // denominator 2 and unlocked.
  const bool special = entry == 1 || entry == 2;  // Factorial, Fibonacci
  if (special) c.ckPrime.setValue(0);
  c.txPower.setText(special ? "1" : "2");
  c.txDenom.setLocked(special);
  c.txDenom.setText(entry == 1 ? "Ft" : entry == 2 ? "Fb" : "2");
  c.txDenom.setFontItalic(special);
  c.txDenom.setToolTipText(entry == 1   ? "Factorial number series"
                           : entry == 2 ? "Fibonacci number series"
                                        : "Natural number series");
  // Written only for entries 1 and 2; otherwise the field is hidden and keeps its last text.
  if (special) c.txFunction.setText(entry == 1 ? "Ft:" : "Fb:");
  c.txFunction.setVisible(special);
  // The factorial source uses the interval, so entry 1 leaves it as it was.
  if (entry != 1) {
    c.lbInterval.setEnabled(entry != 2);
    c.txInterval.setEnabled(entry != 2);
  }
}

void ckReciprocal_Click(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  const RunState& s = engine.state();
  if (s.blLocked) {
    // A run is under way: the box returns to the state the run started with.
    c.ckReciprocal.setValue(s.blReciprocal ? 1 : 0);
    return;
  }
  const bool checked = c.ckReciprocal.Value() == 1;
  if (checked) {
    c.txPower.setToolTipText("For harmonic series, set the exponent to 1");
  } else {
    // Only clearing the box resets the exponent; checking it leaves the user's value and just
    // changes the tip.
    c.txPower.setText("2");
    c.txPower.setToolTipText("Enter decimal or fractional (for example, 2/3) exponents");
  }
  c.txNum.setEnabled(checked);
  c.lbNum.setEnabled(checked);
  c.txDivisor.setEnabled(checked);
  c.lbDivisor.setEnabled(checked);
  c.txNum.setText(checked ? "1" : "0");
}

void bindInputFields(SeriesEngine& engine) {
  WindowControls& c = engine.controls();
  // The lambdas hold the engine by reference, so it must outlive every click.
  c.cbType.Click = [&engine] { cbType_Click(engine); };
  c.ckReciprocal.Click = [&engine] { ckReciprocal_Click(engine); };
}

}  // namespace qv
