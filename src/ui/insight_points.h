#pragma once
// The points of a run that the Insight window keeps: every step up to where steps
// grow sparse on a logarithmic axis, then log-spaced steps (kPerDecade to a decade),
// plus the latest kRecent consecutive steps. So a run of 10^7 steps (or the 2^31 the
// step counter allows) keeps a few thousand points, and a step costs one comparison
// and one copy into a ring. The recent steps are also what the limit estimate reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric/decimal.h"

namespace qv {

struct KeptPoint {
  int64_t step = 0;
  Decimal result, term, denominator;
};

class KeptPoints {
 public:
  static constexpr int kPerDecade = 300;
  static constexpr int kRecent = 256;
  // No run of at most 2^31 steps keeps more than this.
  static constexpr size_t kMaxPoints = 3000;

  void clear();

  // Steps arrive in increasing order; a gap (steps not seen) starts the recent ring
  // afresh, so it always holds consecutive steps.
  void add(int64_t step, const Decimal& result, const Decimal& term, const Decimal& denominator) {
    if (step >= nextLogStep_) keepLogSpaced(step, result, term, denominator);
    if (step != lastStep_ + 1) recentCount_ = 0;
    lastStep_ = step;
    KeptPoint& p = recent_[recentNext_];
    p.step = step;
    p.result = result;
    p.term = term;
    p.denominator = denominator;
    recentNext_ = (recentNext_ + 1) % kRecent;
    if (recentCount_ < kRecent) ++recentCount_;
  }

  bool empty() const { return lastStep_ < 0; }
  int64_t lastStep() const { return lastStep_; }
  // The latest step; only when not empty().
  const KeptPoint& latest() const { return recent_[(recentNext_ + kRecent - 1) % kRecent]; }
  // Points held, the log-spaced ones and the recent ones (a step held by both once).
  size_t size() const;
  // Every kept point in increasing step order, each step once.
  std::vector<KeptPoint> points() const;
  // The recent consecutive steps, oldest first.
  std::vector<KeptPoint> recent() const;

 private:
  void keepLogSpaced(int64_t step, const Decimal& result, const Decimal& term, const Decimal& denominator);
  template <class F>
  void forEachRecent(F&& f) const;

  std::vector<KeptPoint> logSpaced_;
  int64_t nextLogStep_ = 0;
  std::array<KeptPoint, kRecent> recent_{};
  int recentNext_ = 0;
  int recentCount_ = 0;
  int64_t lastStep_ = -1;
};

// The kept points as CSV (RFC 4180): a header row "step,result,term,denominator",
// one row per point with the decimals' full text ("." point), CRLF line ends.
std::string keptPointsCsv(const std::vector<KeptPoint>& points);
// One field, quoted when it holds a comma, a quote, CR or LF (quotes doubled).
std::string csvField(const std::string& text);

}  // namespace qv
