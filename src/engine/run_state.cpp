#include "engine/series.h"

namespace qv {

namespace {

// The inputs a run reads once at its start; the multipliers stay free. txEnd, the
// result box, is locked with them but never unlocked: it is read-only for good.
void setInputsLocked(WindowControls& c, bool locked) {
  for (tk::TextBox* box : {&c.txNum, &c.txDenom, &c.txPower, &c.txSteps, &c.txInterval})
    box->setLocked(locked);
  if (locked) c.txEnd.setLocked(true);
  c.cbSequence.setLocked(locked);
  c.cbType.setLocked(locked);
}

}  // namespace

void SeriesEngine::ClearRun() {
  s_.rec = Variant::int16(0);
  s_.onumber = Variant::int16(0);
  s_.rnumber = Variant::int16(0);
  s_.lastnumber = 0;
  c_.lbSteps.setCaption("");
  c_.txEnd.setText("");
  c_.txProduct.setText("");
  c_.lbZero.setCaption("");
  c_.lbInfinity.setVisible(false);
  c_.txDivisor.setText("");
  if (const SeriesKind kind = seriesKindOf(c_); kind != SeriesKind::Natural)
    c_.txFunction.setText(functionCaption(kind));
  s_.pt = 0;
  s_.ct = 0;
  recording_ = {};
  lastEnding_.reset();
  s_.cs = 0;
  s_.dn = 0;
  s_.tt = Variant::int16(0);
  s_.ft = 0;
  s_.lt = Variant::int16(0);
  s_.plt = Variant::int16(0);
  s_.num = 0;
  s_.den = Variant::int16(0);
  if (s_.blPrint) {
    closeResultsFile();
    s_.blPrint = false;
  }
  s_.blPlus = false;
  s_.blPaused = false;
  UnlockInputs();
  c_.Command1.setEnabled(true);
  c_.Command2.setEnabled(true);
  if (observer_) observer_->runCleared();
}

void SeriesEngine::LockInputs() {
  setInputsLocked(c_, true);
  s_.blLocked = true;
  s_.blReciprocal = c_.ckReciprocal.Value() != 0;
  s_.blPrime = c_.ckPrime.Value() != 0;
}

void SeriesEngine::UnlockInputs() {
  setInputsLocked(c_, false);
  s_.blLocked = false;
}

}  // namespace qv
