/*
 * Thins a run's steps as they arrive and writes a list of kept points out as CSV. The inline add()
 * hands a step to keepLogSpaced() once it reaches nextLogStep_ and overwrites latest_ each time;
 * points() later merges the two stores into one ordered list.
 */
#include "insight/kept_points.h"

#include <algorithm>
#include <cmath>

#include "results/csv.h"

namespace qv {

namespace {
// The ratio of one log-spaced step to the next.
const double kStepRatio = std::pow(10.0, 1.0 / KeptPoints::kPerDecade);
}  // namespace

void KeptPoints::clear() { *this = KeptPoints(); }

void KeptPoints::keepLogSpaced(int64_t step, const Decimal& result, const Decimal& term,
                               const Decimal& denominator) {
  logSpaced_.push_back({step, result, term, denominator});
  // The step after a pair's first one completes the pair.
  if (!pairOpen_) {
    pairStart_ = step;
    pairOpen_ = true;
    nextLogStep_ = step + 1;
    return;
  }
  pairOpen_ = false;
  // A pair begun at 1000 ends at 1001 and makes 1016 (1015.5 rounded up) the next start. One begun
  // at 10 ends at 11, where step + 1 = 12 wins over 11, so no step is skipped yet.
  nextLogStep_ =
      std::max(step + 1, static_cast<int64_t>(std::ceil(double(pairStart_) * kStepRatio)));
}

size_t KeptPoints::size() const {
  if (empty()) return 0;
  return logSpaced_.size() + (logSpaced_.empty() || logSpaced_.back().step != latest_.step ? 1 : 0);
}

std::vector<KeptPoint> KeptPoints::points() const {
  std::vector<KeptPoint> all;
  if (empty()) return all;
  all.reserve(size());
  // latest_ is appended below, so a log-spaced copy of the same step is left out.
  for (const KeptPoint& p : logSpaced_)
    if (p.step < latest_.step) all.push_back(p);
  all.push_back(latest_);
  return all;
}

std::string keptPointsCsv(const std::vector<KeptPoint>& points, const std::string& inputs) {
  std::string csv = "step,result,term,denominator,inputs\r\n";
  const std::string inputsField = csvField(inputs);
  for (const KeptPoint& p : points) {
    csv += csvField(std::to_string(p.step));
    for (const Decimal* d : {&p.result, &p.term, &p.denominator}) {
      csv += ',';
      csv += csvField(d->toText());
    }
    csv += ',';
    csv += inputsField;
    csv += "\r\n";
  }
  return csv;
}

}  // namespace qv
