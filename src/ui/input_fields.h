#pragma once
// The handlers of the input fields: they react to the user outside the run
// procedure, reconfiguring the other inputs when the series type or the reciprocal
// choice changes.

namespace qv {

class SeriesEngine;

void cbType_Click(SeriesEngine& engine);
void ckReciprocal_Click(SeriesEngine& engine);

// Binds every input-field handler to its control's event.
void bindInputFields(SeriesEngine& engine);

}  // namespace qv
