#include "ui/insight_history.h"

#include "insight/kept_points.h"

#include "results/csv.h"

namespace qv {

const std::vector<std::string>& runHistoryColumns() {
  static const std::vector<std::string> columns = {"inputs", "from step", "steps",  "stopped",
                                                   "result", "estimate",  "digits", "converges",
                                                   "rate",   "recognised"};
  return columns;
}

std::vector<std::string> runHistoryFields(const RunRecord& r) {
  return {r.inputs,
          std::to_string(r.firstStep),
          std::to_string(r.steps),
          r.stopped,
          r.result,
          r.estimate,
          std::to_string(r.digits),
          r.verdict,
          r.rate,
          r.recognised};
}

std::string runHistoryCsv(const std::vector<RunRecord>& records) {
  std::string csv;
  auto row = [&csv](const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) csv += ',';
      csv += csvField(fields[i]);
    }
    csv += "\r\n";
  };
  row(runHistoryColumns());
  for (const RunRecord& r : records) row(runHistoryFields(r));
  return csv;
}

}  // namespace qv
