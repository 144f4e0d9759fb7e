// Where the per-step results file plugs into a run: opened by the start block of a
// logged run, one line after every step while logging is on, closed by ClearRun.
// This version writes no file yet: a logged run has nothing to open.
#include "engine/series.h"

namespace qv {

void SeriesEngine::openResultsFile() {}

void SeriesEngine::writeResultsLine() {}

void SeriesEngine::closeResultsFile() {}

}  // namespace qv
