#include "engine/series.h"

namespace qv {

SeriesEngine::SeriesEngine(WindowControls& controls, tk::Desktop& desktop)
    : c_(controls), desktop_(desktop) {}

void SeriesEngine::Command1_Click() {}
void SeriesEngine::RunSeries() {}
void SeriesEngine::ClearRun() {}
void SeriesEngine::LockInputs() {}
void SeriesEngine::UnlockInputs() {}

}  // namespace qv
