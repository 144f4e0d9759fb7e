// Where the per-step results file plugs into a run: opened by the start block of a
// logged run (B9), one line after every step while logging is on (S9), closed by
// ClearRun and when the program ends.
#include "engine/series.h"

#include <string>

namespace qv {

namespace {

constexpr const char* kSavingTip = "Results are being saved to a file in ";

// The run holds at most one results file, so its file number is always the first.
constexpr int16_t kResultsFileNumber = 1;

}  // namespace

// A logged run started again while the file of its earlier start is still open
// closes that file first and then starts as afresh.
void SeriesEngine::openResultsFile() {
  resultsFile_.close();
  const std::string folder = desktop_.resultsFolder();
  c_.Command1.setToolTipText(kSavingTip + folder);
  s_.intF = kResultsFileNumber;
  std::string fileName = resultsFileNameOfInputs();
  resultsFile_.create(folder, fileName);
  resultsName_ = std::move(fileName);
}

std::string SeriesEngine::resultsFileNameOfInputs() const {
  ResultsNameInputs name;
  name.reciprocal = c_.ckReciprocal.Value() == 1;
  name.kind = seriesKindOf(c_);
  // The selected entry as listed, whatever the list's edit part shows.
  const int entry = c_.cbSequence.ListIndex();
  name.pattern = entry >= 0 ? c_.cbSequence.List(entry) : c_.cbSequence.Text();
  name.numerator = c_.txNum.Text();
  name.denominator = c_.txDenom.Text();
  name.power = c_.txPower.Text();
  return resultsFileName(name);
}

void SeriesEngine::writeResultsLine() {
  resultsFile_.writeLine(seriesKindOf(c_), {s_.pt - 1, s_.tt, s_.den, s_.onumber, s_.rec});
}

void SeriesEngine::closeResultsFile() { resultsFile_.close(); }

}  // namespace qv
