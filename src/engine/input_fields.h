#pragma once
// The handlers of the input fields: they react to the user outside the run
// procedure, also between the steps of a run. The series type, the primes and the
// reciprocal choices reconfigure the other inputs; the multiplier buttons apply a
// new multiplier at once; the start value and the exponent are checked as they
// change; the arrow keys step the numeric fields; some fields select their text when
// they get the focus.
//
// While a run holds the inputs locked (blLocked), the two toggles put themselves back
// to the state the run started with. Nothing else here looks at the lock: locked text
// boxes are still stepped by the arrow keys and still run their Change handlers.

namespace qv {

class SeriesEngine;

void cbType_Click(SeriesEngine& engine);
void cbType_GotFocus(SeriesEngine& engine);
void ckReciprocal_Click(SeriesEngine& engine);
void ckPrime_Click(SeriesEngine& engine);
void cmdMultE_Click(SeriesEngine& engine);
void cmdMultP_Click(SeriesEngine& engine);
void txDenom_Change(SeriesEngine& engine);
void txPower_Change(SeriesEngine& engine);

// Binds every input-field handler to its control's event.
void bindInputFields(SeriesEngine& engine);

// The window's Load event: checks ckReciprocal and fills both lists, choosing their
// first entries (each raising its handler).
void Form1_Load(SeriesEngine& engine);

}  // namespace qv
