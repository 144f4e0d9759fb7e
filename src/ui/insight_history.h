#pragma once
// The runs the Insight window watched, for comparing experiments: one record per
// watched run, kept for the program's life, shown as a table and written as CSV.

#include <QPointF>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct RunRecord {
  std::string inputs;     // the run's inputs, as its results file is named (without ".txt")
  int64_t firstStep = 0;  // the first step watched
  int64_t steps = 0;      // the last step watched
  std::string stopped;    // how the last call ended, in words
  std::string result;     // the last result
  std::string estimate;   // "none" when no digit can be trusted
  int digits = 0;         // the estimate's trusted digits
  std::string verdict;    // whether and how it converges
  std::string rate;
  std::string recognised;
  // log10 |result - estimate| against log10 of the step, where it is known.
  std::vector<QPointF> distance;
};

// The table's columns, in order, as their headers read.
const std::vector<std::string>& runHistoryColumns();
// A record's fields in the columns' order, as text.
std::vector<std::string> runHistoryFields(const RunRecord& r);
// The records as CSV (RFC 4180): a header row of runHistoryColumns(), one row per
// record, CRLF line ends.
std::string runHistoryCsv(const std::vector<RunRecord>& records);

}  // namespace qv
