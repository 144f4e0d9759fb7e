#include "ui/insight_points.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
// The ratio of one log-spaced step to the next.
const double kStepRatio = std::pow(10.0, 1.0 / KeptPoints::kPerDecade);
}  // namespace

void KeptPoints::clear() { *this = KeptPoints(); }

void KeptPoints::keepLogSpaced(int64_t step, const Decimal& result, const Decimal& term, const Decimal& denominator) {
  logSpaced_.push_back({step, result, term, denominator});
  nextLogStep_ = std::max(step + 1, static_cast<int64_t>(std::ceil(double(step) * kStepRatio)));
}

template <class F>
void KeptPoints::forEachRecent(F&& f) const {
  const int first = (recentNext_ - recentCount_ + kRecent) % kRecent;
  for (int i = 0; i < recentCount_; ++i) f(recent_[(first + i) % kRecent]);
}

size_t KeptPoints::size() const {
  if (recentCount_ == 0) return logSpaced_.size();
  const int64_t firstRecent = lastStep_ - recentCount_ + 1;
  const auto older = std::lower_bound(logSpaced_.begin(), logSpaced_.end(), firstRecent,
                                      [](const KeptPoint& p, int64_t s) { return p.step < s; });
  return size_t(older - logSpaced_.begin()) + size_t(recentCount_);
}

std::vector<KeptPoint> KeptPoints::points() const {
  std::vector<KeptPoint> all;
  all.reserve(size());
  const int64_t firstRecent = recentCount_ > 0 ? lastStep_ - recentCount_ + 1 : lastStep_ + 1;
  for (const KeptPoint& p : logSpaced_)
    if (p.step < firstRecent) all.push_back(p);
  forEachRecent([&](const KeptPoint& p) { all.push_back(p); });
  return all;
}

std::vector<KeptPoint> KeptPoints::recent() const {
  std::vector<KeptPoint> out;
  out.reserve(size_t(recentCount_));
  forEachRecent([&](const KeptPoint& p) { out.push_back(p); });
  return out;
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  quoted += '"';
  return quoted;
}

std::string keptPointsCsv(const std::vector<KeptPoint>& points) {
  std::string csv = "step,result,term,denominator\r\n";
  for (const KeptPoint& p : points) {
    csv += csvField(std::to_string(p.step));
    for (const Decimal* d : {&p.result, &p.term, &p.denominator}) {
      csv += ',';
      csv += csvField(d->toText());
    }
    csv += "\r\n";
  }
  return csv;
}

}  // namespace qv
