#pragma once
// One series of the checked table audited: fed as a run makes it, the analysis read
// at the audit's steps, every report judged against the series' limit or verdict.
// Shared by insight_audit and the quick test of the table.

#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "insight/analyzer.h"
#include "insight/report.h"
#include "series_run.h"

namespace qv::insight::audit {

struct Judged {
  int64_t step = 0;
  int claimed = 0;    // trusted digits claimed (0: no estimate)
  double right = 0;   // significant digits of the shown estimate that are right
  std::string shown;  // the estimate as shown
  bool overClaim = false;
  bool wrongName = false;
  std::string recognition;
  Verdict verdict = Verdict::Pending;
};

struct Cell {
  int64_t step = 0;  // 0: the run ended before
  int claimed = 0;
  double right = 0;
};

struct SeriesAudit {
  std::vector<Judged> reports;
  std::vector<Cell> cells;  // one for each N of the digits-at-N table
  bool verdictRight = true;
  std::string lastVerdict;
  int64_t lastStep = 0;
  int64_t wrongVerdictStep = 0;  // a convergent series: the first report that said no limit
  std::string wrongVerdict;
};

// Receives the partial sums ("n S_n" lines) for the peers at N: the last 64 up to N
// and those at N j / 50 for j = 1..50.
using DumpSink = std::function<void(int64_t n, const std::vector<std::string>& sums)>;

inline bool noLimit(Verdict v) { return v != Verdict::Pending && v != Verdict::Converges; }

// The steps a series is read at: every `every`th one up to 200, then 40 / every to a
// decade.
inline std::set<int64_t> reportSteps(int64_t steps, int every) {
  std::set<int64_t> at;
  for (int64_t s = 1; s <= std::min<int64_t>(steps, 200); s += every) at.insert(s);
  for (int k = 0;; k += every) {
    const int64_t s = std::llround(std::pow(10.0, 2 + k / 40.0));
    if (s > steps) break;
    at.insert(s);
  }
  return at;
}

inline double rightDigits(Real shown, Real limit, int limitDigits) {
  if (limit == 0) return shown == 0 ? limitDigits : 0;
  const Real off = fabsq(shown - limit) / fabsq(limit);
  if (off == 0) return limitDigits;
  return std::min(double(-log10q(off)), double(limitDigits));
}

// What the window tells the analysis of a run of this recipe (engine/run_terms.h).
inline RunDescription describedAsTheWindowDoes(const table::Recipe& recipe) {
  RunDescription d;
  const double power = table::exponentOf(recipe);
  if (recipe.base == table::Base::Natural)
    d.naturalBase = NaturalBase{double(recipe.first), double(recipe.interval),
                                recipe.numerator > 0 ? power : -power};
  if (recipe.base == table::Base::Factorial || recipe.base == table::Base::Fibonacci)
    d.specialBase =
        SpecialBase{recipe.base == table::Base::Factorial, 1,
                    recipe.base == table::Base::Factorial ? double(recipe.interval) : 1, power};
  if (recipe.base == table::Base::Prime) d.primePower = recipe.numerator > 0 ? power : -power;
  if (recipe.numerator > 0) d.numerator = Decimal::fromDouble(recipe.numerator);
  if (power >= 0 && power <= 64 && power == std::floor(power)) d.wholePower = int(power);
  return d;
}

template <size_t N>
SeriesAudit auditSeries(const table::Entry& e, int64_t steps, const int64_t (&cellSteps)[N],
                        const DumpSink& dump = {}, int every = 1, bool withBase = true) {
  SeriesAudit out;
  const std::set<int64_t> at = reportSteps(steps, every);
  const Real limit = e.limit ? parseReal(e.limit) : 0;
  const bool converges = e.expect == table::Expect::Limit;
  std::set<int64_t> wanted;  // steps whose partial sums the peers get
  if (dump) {
    for (int64_t n : cellSteps) {
      for (int64_t s = std::max<int64_t>(1, n - 63); s <= n; ++s) wanted.insert(s);
      if (n % 50 == 0)
        for (int j = 1; j <= 50; ++j) wanted.insert(n * j / 50);
    }
  }
  std::vector<std::pair<int64_t, std::string>> sums;
  Analyzer analyzer;
  if (withBase) analyzer.describeRun(describedAsTheWindowDoes(e.recipe));
  Report last;
  const auto judge = [&](int64_t step) {
    const Report r = analyzer.report();
    last = r;
    Judged j;
    j.step = step;
    j.verdict = r.verdict;
    j.recognition = recognitionText(r);
    if (r.hasEstimate) {
      j.claimed = r.trustedDigits;
      j.shown = estimateText(r);
      if (converges) {
        j.right = rightDigits(parseReal(j.shown), limit, e.limitDigits);
        j.overClaim = j.right < j.claimed;
      } else {
        j.overClaim = true;  // no limit, or the limit 0 without significant digits
      }
    }
    if (r.recognised) {
      const int need = std::min(e.limitDigits, 30);
      j.wrongName = !converges || rightDigits(r.recognised->value, limit, need) < need;
    }
    if (converges && noLimit(r.verdict) && out.verdictRight) {
      out.verdictRight = false;
      out.wrongVerdictStep = step;
      out.wrongVerdict = verdictText(r);
    }
    out.reports.push_back(j);
  };
  const int64_t made =
      table::runSeries(e.recipe, steps, [&](int64_t step, const table::StepValues& v) {
        analyzer.addStep(step, v.result, v.term, v.den);
        if (wanted.count(step))
          sums.push_back({step, std::to_string(step) + " " + v.result.toText()});
        if (at.count(step)) judge(step);
      });
  if (out.reports.empty() || out.reports.back().step != made) judge(made);
  out.lastStep = made;
  out.lastVerdict = verdictText(last);
  if (out.wrongVerdictStep != 0)
    out.lastVerdict = out.wrongVerdict + " (step " + std::to_string(out.wrongVerdictStep) + ")";
  switch (e.expect) {
    case table::Expect::Limit:
      break;
    case table::Expect::Zero:
      if (last.verdict == Verdict::Converges) out.verdictRight = false;
      break;
    case table::Expect::NoLimit:  // some words, or none: never a limit
      if (last.verdict == Verdict::Converges) out.verdictRight = false;
      break;
    case table::Expect::TermsDoNotShrink:
      out.verdictRight = last.verdict == Verdict::TermsDoNotShrink;
      break;
    case table::Expect::Oscillates:
      out.verdictRight = last.verdict == Verdict::Oscillates;
      break;
    case table::Expect::GrowsLikeLog:
      out.verdictRight = last.verdict == Verdict::GrowsLikeLog;
      break;
    case table::Expect::GrowsLikePower:
      out.verdictRight = last.verdict == Verdict::GrowsLikePower;
      break;
  }
  for (int64_t n : cellSteps) {
    Cell c;
    for (const Judged& j : out.reports)
      if (j.step == n) c = {n, j.claimed, j.right};
    out.cells.push_back(c);
    if (dump && c.step != 0) {
      std::vector<std::string> lines;
      for (const auto& [s, text] : sums)
        if (s <= n && (s > n - 64 || wanted.count(s))) lines.push_back(text);
      dump(n, lines);
    }
  }
  return out;
}

}  // namespace qv::insight::audit
