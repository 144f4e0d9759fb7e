#pragma once
// The points of a run that the Insight window keeps: every step up to where steps
// grow sparse on a logarithmic axis, then log-spaced pairs of consecutive steps
// (kPerDecade pairs to a decade), plus the latest step. A pair holds an odd and an
// even step, so an alternating series keeps both of its sides however far it runs.
// So a run of 10^7 steps (or the 2^31 the step counter allows) keeps a few thousand
// points, and a step costs one comparison and one copy.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "insight/word_copy.h"
#include "numeric/decimal.h"

namespace qv {

struct KeptPoint {
  int64_t step = 0;
  Decimal result, term, denominator;
};

class KeptPoints {
 public:
  static constexpr int kPerDecade = 150;
  // No run of at most 2^31 steps keeps more than this.
  static constexpr size_t kMaxPoints = 3000;

  void clear();

  // Steps arrive in increasing order.
  void add(int64_t step, const Decimal& result, const Decimal& term, const Decimal& denominator) {
    if (step >= nextLogStep_) keepLogSpaced(step, result, term, denominator);
    latest_.step = step;
    insight::copyWords(latest_.result, result);
    insight::copyWords(latest_.term, term);
    insight::copyWords(latest_.denominator, denominator);
  }

  bool empty() const { return latest_.step == 0; }
  int64_t lastStep() const { return latest_.step; }
  // The latest step; only when not empty().
  const KeptPoint& latest() const { return latest_; }
  // Points held, the log-spaced ones and the latest (once when it is both).
  size_t size() const;
  // Every kept point in increasing step order, each step once.
  std::vector<KeptPoint> points() const;

 private:
  void keepLogSpaced(int64_t step, const Decimal& result, const Decimal& term,
                     const Decimal& denominator);

  std::vector<KeptPoint> logSpaced_;
  int64_t nextLogStep_ = 0;
  int64_t pairStart_ = 0;  // the first step of the latest log-spaced pair
  bool pairOpen_ = false;  // the pair's second step is yet to come
  KeptPoint latest_;       // step 0: none (steps count from 1)
};

// The kept points as CSV (RFC 4180): a header row "step,result,term,denominator,inputs",
// one row per point with the decimals' full text ("." point) and the run's inputs as
// a person reads them (the same text in every row, so that any row or any selection
// of rows still says which series it belongs to), CRLF line ends. The first four
// columns come first, so a reader of those alone is unaffected.
std::string keptPointsCsv(const std::vector<KeptPoint>& points, const std::string& inputs);

}  // namespace qv
