#include "insight/analyzer.h"

#include <quadmath.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "insight/acceleration.h"
#include "insight/prime_tail.h"
#include "insight/recognition.h"
#include "numeric/error.h"
#include "numeric/variant.h"

namespace qv::insight {

namespace detail {

struct Points {
  std::vector<Real> s, a, g, n;
  std::vector<double> loose;  // the account's bound on the distance of s from the exact sum
  int consecutive = 0;        // trailing entries one step apart
  int size() const { return int(s.size()); }
};

struct Candidate {
  Method family;
  Real estimate = 0;
  Real error = HUGE_VALQ;
  bool slow = false;  // the error comes from an estimate still moving like a power of n
  // The error is a proof, not an estimate: the bracket of an alternating series with
  // shrinking terms, whose limit lies between its last two results.
  bool proven = false;
  int nodes = 0;  // 0: consecutive results; otherwise which set of spread nodes
};

// The estimate to trust and its error.
struct Choice {
  const Candidate* best = nullptr;
  Real error = 0;        // the inputs' rounding included
  bool settled = false;  // the newest result itself, its tail below its last digit
};

}  // namespace detail

namespace {

using detail::Candidate;
using detail::Choice;
using detail::Points;

const Real kInfinity = HUGE_VALQ;
const Decimal kOne = Decimal::fromInt(1);
const Real kRealResolution = 1e-33;  // a Real's rounding, 2^-113, with a margin

bool finite(Real v) { return !isnanq(v) && !isinfq(v); }

// 10^k for k = 0..28, exact in 113 bits.
Real powerOfTen(int k) {
  static const auto powers = [] {
    std::array<Real, 29> p{};
    p[0] = 1;
    for (int i = 1; i < 29; ++i) p[i] = p[i - 1] * 10;
    return p;
  }();
  return powers[k];
}

using detail::decimalUlp;

// The account's correction at a step: its double part and its whole units.
Real correctionOf(double correction, int64_t fixed) {
  return Real(correction) + Real(fixed) * (Real(1e-28) / Real(4503599627370496.0));
}

// The kept results, oldest first: the anchors older than the window, then the
// window's consecutive results. a is the result minus the one of the step before,
// g the size of the step's change before rounding (window only).

// One accelerator: its estimate from the points ending `end` steps before the
// newest, at order k (NaN when those points do not suffice or the table breaks down).
using Accelerator = std::function<Real(const Points&, int end, int k)>;

// Two estimates check each other when they come from different families and, for
// spread nodes, from different nodes: the Levin and Richardson models fitted to the
// same far-apart nodes share the same bias where neither fits. The same family on the
// two different sets of spread nodes checks itself too (the direction guard has
// dropped what lies on the wrong side). Where the terms are irregular (the primes'
// gaps) two estimates from the same consecutive window share that window's bias.
bool independent(const Candidate& a, const Candidate& b, bool irregular, bool clustered) {
  if (a.family == b.family) return !clustered && a.nodes != b.nodes && a.nodes != 0 && b.nodes != 0;
  if (a.nodes == 0 && b.nodes == 0) return !irregular;
  return a.nodes != b.nodes || a.nodes == 0;
}

// What the changes of the kept points say before any acceleration.
struct Trend {
  bool shrinking = false;              // the newest quarter's changes below 0.9 times the oldest's
  Verdict verdict = Verdict::Pending;  // a series without a limit, in words
  double rate = 0;                     // GrowsLikePower: the power the result grows with
  int direction = 0;  // +1 / -1: the latest changes all rise / all fall; 0: neither
  double power = 0;   // the changes' steady power q of n^-q over the last three octaves; 0: none
  double ratio = 0;   // the steady ratio of consecutive changes below 0.95; 0: none
  bool irregular = false;  // the terms' sizes jump irregularly from step to step
};

// The index of the latest kept point at or below step n with a known change; -1: none.
int pointAtOrBelow(const Points& p, Real n) {
  int i = int(std::upper_bound(p.n.begin(), p.n.end(), n) - p.n.begin()) - 1;
  while (i >= 0 && isnanq(p.a[i])) --i;
  return i;
}

Trend trendOf(const Points& p) {
  Trend t;
  std::vector<Real> sizes;
  for (int i = 0; i < p.size(); ++i)
    if (!isnanq(p.a[i])) sizes.push_back(fabsq(p.a[i]));
  if (sizes.size() < 2) return t;
  const size_t quarter = std::max<size_t>(1, sizes.size() / 4);
  Real older = 0, newer = 0;
  for (size_t i = 0; i < quarter; ++i) {
    older += sizes[i];
    newer += sizes[sizes.size() - 1 - i];
  }
  const int last = p.size() - 1;
  const int recent = std::min(16, p.consecutive - 1);
  int rises = 0, falls = 0, flips = 0;
  for (int i = last - recent + 1; i <= last; ++i) {
    rises += p.a[i] > 0;
    falls += p.a[i] < 0;
    if (i > last - recent + 1 && ((p.a[i] > 0 && p.a[i - 1] < 0) || (p.a[i] < 0 && p.a[i - 1] > 0)))
      ++flips;
  }
  t.shrinking = newer == 0 || 10 * newer < 9 * older;
  if (newer > 0 && newer >= older) {
    // The changes keep their size or grow: no limit. (Changes that shrink, however
    // slowly, may still reach a limit: 1/(1000 + n)^2 hardly shrinks over 20 steps.)
    t.verdict =
        recent >= 2 && flips == recent - 1 ? Verdict::Oscillates : Verdict::TermsDoNotShrink;
    return t;
  }
  if (recent >= 2 && rises == recent) t.direction = 1;
  if (recent >= 2 && falls == recent) t.direction = -1;

  // The irregularity of the terms: the second differences of log |term| against the first.
  Real first = 0, second = 0;
  int counted = 0;
  for (int i = last; i > last - recent + 2 && i >= 2; --i) {
    if (!(p.g[i] > 0 && p.g[i - 1] > 0 && p.g[i - 2] > 0)) continue;
    const Real d1 = logq(p.g[i] / p.g[i - 1]), d0 = logq(p.g[i - 1] / p.g[i - 2]);
    first += fabsq(d1);
    second = std::max(second, fabsq(d1 - d0));
    ++counted;
  }
  t.irregular = counted > 0 && second > Real(0.3) * first / counted;

  // A steady ratio of consecutive changes: geometric convergence.
  if (recent >= 9 && !t.irregular) {
    Real lo = kInfinity, hi = 0, sum = 0;
    for (int i = last - 7; i <= last; ++i) {
      if (p.a[i - 1] == 0) return t;
      const Real r = fabsq(p.a[i] / p.a[i - 1]);
      lo = std::min(lo, r);
      hi = std::max(hi, r);
      sum += r;
    }
    const Real mean = sum / 8;
    if (mean < Real(0.95) && hi - lo < Real(0.1) * mean) t.ratio = double(mean);
  }

  // Changes of one sign like n^-q: the local power over each of the last three octaves.
  const Real n = p.n.back();
  const bool alternates = recent >= 2 && flips == recent - 1;
  if ((t.direction != 0 || alternates) && n >= 64) {
    double q[3];
    for (int j = 0; j < 3; ++j) {
      const int hi = pointAtOrBelow(p, n / (1 << j)), lo = pointAtOrBelow(p, n / (2 << j));
      if (hi < 0 || lo < 0 || lo >= hi || p.a[hi] == 0 || p.a[lo] == 0) return t;
      q[j] = double(-logq(fabsq(p.a[hi] / p.a[lo])) / logq(p.n[hi] / p.n[lo]));
    }
    // Steady relative to its size: changes like (c + n)^-q with a large start c have a
    // small local power that grows with n.
    if (q[0] > 0.05 && std::fabs(q[0] - q[1]) < 0.01 * q[0] &&
        std::fabs(q[1] - q[2]) < 0.02 * q[0]) {
      t.power = q[0];
      // No limit only where the data leave no doubt: changes exactly like 1/n over all
      // three octaves (to far below what a power 1.0001 differs by), or a power
      // clearly below 1 even where it still rises towards its end value (changes
      // like (c + n)^-q rise by about as much again as they rose over the last octave).
      if (t.direction != 0) {
        const bool exactlyOne = std::fabs(q[0] - 1) <= 1e-9 && std::fabs(q[1] - 1) <= 1e-9 &&
                                std::fabs(q[2] - 1) <= 1e-9;
        const double highest = q[0] + 3 * std::max(0.0, q[0] - q[1]);
        if (exactlyOne) {
          t.verdict = Verdict::GrowsLikeLog;
        } else if (highest < 0.997) {
          t.verdict = Verdict::GrowsLikePower;
          t.rate = 1 - q[0];
        }
      }
    }
  }
  return t;
}

// The points as the account allows them to be: each result moved by what the
// account leaves unknown, as a walk of random signs over the steps (an unknown
// rounding moves every later result alike), plus +-floor of its own; the differences
// with them (an anchor's unkept predecessor moved by the average step of the walk).
Points perturbed(const Points& p, Real floor, unsigned seed) {
  Points q = p;
  auto sign = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 1 ? 1 : -1;
  };
  std::vector<Real> moved(q.size());
  Real walk = 0;
  for (int i = 0; i < q.size(); ++i) {
    if (i > 0) walk += sign() * Real(std::max(0.0, q.loose[i] - q.loose[i - 1]));
    moved[i] = walk + sign() * floor;
    q.s[i] += moved[i];
  }
  for (int i = 0; i < q.size(); ++i) {
    const bool follows = i > 0 && q.n[i - 1] == q.n[i] - 1;
    const Real gap = i > 0 ? q.n[i] - q.n[i - 1] : 1;
    const Real stepOfWalk =
        i > 0 ? Real(std::max(0.0, q.loose[i] - q.loose[i - 1])) / std::max(gap, Real(1)) : 0;
    q.a[i] += follows ? moved[i] - moved[i - 1] : sign() * (stepOfWalk + 2 * floor);
  }
  return q;
}

// The error left in an estimate that moved by d[0] over the last `shift` steps, by
// d[1] over the `shift` steps before and by d[2] before those: geometric when the
// moves shrink steadily, otherwise (a power of the step count, or irregular moves)
// bounded by the largest move times step / shift. Estimates from nodes spread over
// the run are never taken as shrinking geometrically: over shifts that long, the bias
// of a model that does not fit (the primes' logarithms) shrinks like a power of n and
// yet the moves can look geometric.
// An estimate that moved by four fifths as much as the newest result did over those
// steps (resultMove) has taken little of the tail: rounded terms with one or two
// significant digits look alike over many steps, and a model fitted to them may return
// little more than the newest result, however little that moves against the account's
// noise. Its moves then bound its error as those of any estimate still moving.
Real driftError(const Real (&d)[3], Real noise, Real step, int shift, bool mayShrink,
                Real resultMove, bool& slow) {
  slow = false;
  const bool tracksTheResult = d[0] > 0 && 5 * d[0] >= 4 * resultMove;
  if (d[0] <= 2 * noise && !tracksTheResult) return d[0];
  const Real r1 = d[1] > 0 ? d[0] / d[1] : kInfinity, r2 = d[2] > 0 ? d[1] / d[2] : kInfinity;
  const Real ratio = std::max(r1, r2);
  if (mayShrink && 10 * ratio < 9) return d[0] * std::max(Real(1), ratio / (1 - ratio));
  slow = true;
  return 2 * std::max({d[0], d[1], d[2]}) * step / shift;
}

// One family's estimate on the points p, with its error: the disagreement of the
// neighbouring orders, the moves over the last shifts, and the change when every
// result moves by its rounding (the two perturbed copies of p).
Candidate evaluate(Method family, const Accelerator& method, const Points& p,
                   const Points (&perturbedCopies)[2], int kMin, int kMax, int shift,
                   bool spreadNodes = false) {
  Candidate c{family};
  std::vector<Real> e(kMax + 2, nanq(""));
  for (int k = kMin; k <= kMax; ++k) e[k] = method(p, 0, k);
  // Orders by how well their neighbours agree with them; the first whose estimates
  // from earlier steps and from perturbed results exist too is taken.
  std::vector<std::pair<Real, int>> orders;
  for (int k = kMin + 1; k <= kMax; ++k) {
    if (!finite(e[k]) || !finite(e[k - 1])) continue;
    Real spread = fabsq(e[k] - e[k - 1]);
    if (finite(e[k + 1])) spread = std::max(spread, fabsq(e[k + 1] - e[k]));
    orders.push_back({spread, k});
  }
  std::sort(orders.begin(), orders.end());
  if (orders.size() > 3) orders.resize(3);
  for (auto [spread, k] : orders) {
    const Real estimate = e[k];
    const Real back1 = method(p, shift, k), back2 = method(p, 2 * shift, k),
               back3 = method(p, 3 * shift, k);
    if (!finite(back1) || !finite(back2) || !finite(back3)) continue;
    Real noise = 0;
    for (const Points& copy : perturbedCopies) {
      const Real moved = method(copy, 0, k);
      noise = std::max(noise, finite(moved) ? 3 * fabsq(moved - estimate) : kInfinity);
    }
    if (!finite(noise)) continue;
    bool slow = false;
    const Real moves[3] = {fabsq(estimate - back1), fabsq(back1 - back2), fabsq(back2 - back3)};
    const int before = pointAtOrBelow(p, p.n.back() - shift);
    const Real resultMove = before >= 0 ? fabsq(p.s.back() - p.s[before]) : kInfinity;
    const Real drift = driftError(moves, noise, p.n.back(), shift, !spreadNodes, resultMove, slow);
    c.estimate = estimate;
    c.error = std::max(spread, drift) + noise;
    c.slow = slow && drift >= spread;
    return c;
  }
  return c;
}

Real wynn(const Points& p, int end, int k) {
  const int count = 2 * k + 1, first = p.size() - 1 - end - (count - 1);
  return first < 0 ? nanq("") : wynnEpsilon(&p.s[first], count);
}

// The indices of k + 1 nodes: the newest `end` steps back (or the latest kept step
// before that), and the others spaced by `ratio` in the step count (1: consecutive
// steps). False when the points do not reach.
bool nodeIndices(const Points& p, int end, int k, Real ratio, int* out) {
  int i = p.size() - 1 - end;
  if (ratio != 1) {  // the latest kept step `end` steps or more before the newest
    const Real target = p.n.back() - end;
    i = int(std::upper_bound(p.n.begin(), p.n.end(), target) - p.n.begin()) - 1;
  }
  if (i < 0) return false;
  const Real newest = p.n[i];
  for (int j = 0; j <= k; ++j) {
    if (j > 0) {
      if (ratio == 1) {
        --i;
      } else {
        // The latest kept step at or below the target, older than the node before.
        const Real target = newest / powq(ratio, j);
        const auto at = std::upper_bound(p.n.begin(), p.n.begin() + i, target);
        i = std::min(int(at - p.n.begin()) - 1, i - 1);
      }
      if (i < 0) return false;
    }
    out[j] = i;
  }
  return true;
}

// Levin-type extrapolation on k + 1 nodes (nodeIndices).
Real levinNodes(const Points& p, int end, int k, Real ratio, bool richardson) {
  Real s[32], w[32], t[32];
  int at[32];
  if (k + 1 > 32 || !nodeIndices(p, end, k, ratio, at)) return nanq("");
  for (int j = 0; j <= k; ++j) {
    const int i = at[j];
    s[j] = p.s[i];
    if (richardson) {
      t[j] = 1 / p.n[i];
      w[j] = t[j];
    } else {
      t[j] = 1 / (p.n[i] + 1);
      w[j] = (p.n[i] + 1) * p.a[i];
    }
  }
  return levinType(s, w, t, k + 1);
}

// The E-algorithm's limit with the tail's known exponents on k + 1 nodes
// (nodeIndices): for terms c * b^-q at the bases b = first + (n - 1) * interval the
// result after n steps is L - sum of c_j * b^e_j, b the next base, with the
// Euler-Maclaurin exponents e = 1 - q, -q, -q - 1, -q - 3, -q - 5, ...; an alternating
// sum has (-1)^n * b^(-q - j), j = 0, 1, 2, .... Solved directly (k + 1 unknowns) in
// Real, each exponent's column scaled to the newest node.
Real eulerMaclaurin(const Points& p, int end, int k, Real ratio, const NaturalBase& base,
                    bool alternating) {
  constexpr int kMost = 16;
  int at[kMost + 1];
  if (k > kMost || k < 1 || !nodeIndices(p, end, k, ratio, at)) return nanq("");
  const Real q = base.power;
  Real exponents[kMost];
  for (int j = 0; j < k; ++j) {
    if (alternating)
      exponents[j] = -q - j;
    else
      exponents[j] = j == 0 ? 1 - q : j == 1 ? -q : -q - (2 * j - 3);
  }
  Real m[kMost + 1][kMost + 2];
  const Real newestBase = Real(base.first) + p.n[at[0]] * Real(base.interval);
  for (int r = 0; r <= k; ++r) {
    const int i = at[r];
    const Real b = Real(base.first) + p.n[i] * Real(base.interval);
    if (!(b > 0)) return nanq("");
    const Real sign = alternating && (int64_t(p.n[i]) & 1) ? -1 : 1;
    m[r][0] = 1;
    for (int j = 0; j < k; ++j) m[r][j + 1] = sign * powq(b / newestBase, exponents[j]);
    m[r][k + 1] = p.s[i];
  }
  // Gaussian elimination with partial pivoting.
  const int n = k + 1;
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (fabsq(m[r][c]) > fabsq(m[pivot][c])) pivot = r;
    if (m[pivot][c] == 0) return nanq("");
    if (pivot != c)
      for (int j = 0; j <= n; ++j) std::swap(m[c][j], m[pivot][j]);
    for (int r = c + 1; r < n; ++r) {
      const Real f = m[r][c] / m[c][c];
      for (int j = c; j <= n; ++j) m[r][j] -= f * m[c][j];
    }
  }
  Real x[kMost + 1];
  for (int r = n - 1; r >= 0; --r) {
    Real v = m[r][n];
    for (int j = r + 1; j < n; ++j) v -= m[r][j] * x[j];
    x[r] = v / m[r][r];
  }
  return finite(x[0]) ? x[0] : nanq("");
}

// The tail after the newest result when the increments shrink at least geometrically,
// or under the alternating series bound; infinite when neither holds.
Real tailBound(const Points& p, bool alternating) {
  const int last = p.size() - 1;
  if (alternating) return p.g[last];
  const int from = std::max(1, last - 8);
  if (last - from < 3) return kInfinity;
  Real ratio = 0;
  for (int i = from; i <= last; ++i) {
    if (p.g[i - 1] == 0) {
      if (p.g[i] != 0) return kInfinity;
      continue;
    }
    ratio = std::max(ratio, p.g[i] / p.g[i - 1]);
  }
  if (5 * ratio >= 4) return kInfinity;
  return 2 * p.g[last] * ratio / (1 - ratio);
}

// Signs of the differences alternate and their sizes shrink over the last steps.
bool alternatingShrinking(const Points& p) {
  const int last = p.size() - 1;
  if (last < 4) return false;
  for (int i = last; i > last - 4; --i) {
    if (isnanq(p.a[i]) || isnanq(p.a[i - 1])) return false;
    if (!((p.a[i] < 0 && p.a[i - 1] > 0) || (p.a[i] > 0 && p.a[i - 1] < 0))) return false;
    if (!(fabsq(p.a[i]) < fabsq(p.a[i - 1]))) return false;
  }
  return true;
}

// A margin on top of the error estimates: a factor 3, or 10 where the estimate still
// moves like a power of n, whose irregular moves (primes) the drift judges least well;
// none on a proven bound.
int marginFor(bool slow, bool proven) { return proven ? 1 : slow ? 10 : 3; }

int trustedDigitsFor(Real estimate, Real error, bool slow, bool proven = false) {
  if (estimate == 0 || !finite(error)) return 0;
  if (error == 0) return 28;
  const int margin = marginFor(slow, proven);
  const Real digits = floorq(log10q(fabsq(estimate) / (margin * error)));
  return digits <= 0 ? 0 : digits >= 28 ? 28 : int(digits);
}

// How the result approaches the estimate, and how many steps the raw result would
// need to come as close as the estimate's trusted digits.
void nameConvergence(Report& r, const Trend& trend, bool settled, Real rawError, Real n) {
  // In decimal logarithms: a slow series' count of steps is beyond any double.
  const double target = std::log10(double(fabsq(r.estimate))) - r.trustedDigits;
  const double raw = std::log10(double(rawError)), steps = std::log10(double(n));
  if (settled) {
    r.convergence = Convergence::Settled;
    return;
  }
  if (trend.ratio > 0) {
    r.convergence = Convergence::Geometric;
    r.rate = trend.ratio;
    if (raw > target)
      r.rawStepsLog10 = std::log10(double(n) + (raw - target) / -std::log10(trend.ratio));
  } else if (r.convergence == Convergence::Alternating) {
    // The raw result's error is about half the latest change, which shrinks like n^-q.
    if (trend.power > 0 && raw > target) r.rawStepsLog10 = steps + (raw - target) / trend.power;
  } else if (trend.power > 1) {
    r.convergence = Convergence::Algebraic;
    r.rate = trend.power - 1;
    if (raw > target) r.rawStepsLog10 = steps + (raw - target) / r.rate;
  }
  if (!std::isfinite(r.rawStepsLog10)) r.rawStepsLog10 = 0;
}

// Whether the series has no limit, and why (the report then says so and is complete).
bool saysNoLimit(const Trend& trend, const std::optional<NaturalBase>& base, bool allAdditive,
                 Report& r) {
  Verdict verdict = trend.verdict;
  double growth = trend.rate;
  if (base && trend.direction != 0 && allAdditive && base->power > 0 &&
      verdict != Verdict::TermsDoNotShrink && verdict != Verdict::Oscillates) {
    // Terms of one sign c / b^q over natural bases b: the sum has a limit exactly when
    // q > 1, whatever the changes look like so far.
    const double q = base->power;
    verdict = q == 1 ? Verdict::GrowsLikeLog : q < 1 ? Verdict::GrowsLikePower : Verdict::Pending;
    growth = q < 1 ? 1 - q : 0;
  }
  if (verdict == Verdict::Pending) return false;
  r.verdict = verdict;
  r.rate = growth;
  return true;
}

// Every accelerator's estimate on the points, with its error; the first is the newest
// result itself with the tail's bound.
std::vector<Candidate> estimates(const Points& p, const Trend& trend, bool alternating, Real floor,
                                 Real inputError, const std::optional<NaturalBase>& naturalBase) {
  const int size = p.consecutive;
  const Real newest = p.s.back();
  const int shift = std::clamp(size / 8, 1, 16);
  const int room = size - 1 - 3 * shift;  // steps an estimate may reach back
  std::vector<Candidate> candidates;
  Real spreadRatios[2] = {0, 0};  // the two sets of spread nodes used; 0: none
  if (alternating) {
    // The middle of the last two results, within half their distance.
    const Real beforeLast = p.s[p.size() - 2];
    Candidate middle{Method::LastResult, (newest + beforeLast) / 2, fabsq(newest - beforeLast) / 2};
    middle.proven = true;
    candidates.push_back(middle);
  } else {
    candidates.push_back({Method::LastResult, newest, tailBound(p, alternating)});
  }
  if (room >= 2) {
    const Points noisy[2] = {perturbed(p, floor, 1), perturbed(p, floor, 2)};
    candidates.push_back(
        evaluate(Method::WynnEpsilon, wynn, p, noisy, 1, std::min(12, room / 2), shift));
    const int kConsecutive = std::min(14, room);
    auto levin = [](const Points& q, int end, int k) { return levinNodes(q, end, k, 1, false); };
    auto richardson = [](const Points& q, int end, int k) {
      return levinNodes(q, end, k, 1, true);
    };
    candidates.push_back(evaluate(Method::LevinU, levin, p, noisy, 1, kConsecutive, shift));
    candidates.push_back(
        evaluate(Method::Richardson, richardson, p, noisy, 1, kConsecutive, shift));
    // Two sets of nodes spaced by a ratio (1.1 to 2): one reaching from the newest
    // step down to the earliest kept one (at least step 8) in kSpread nodes, one down
    // to an eighth of the newest step.
    const int kSpread = 10;
    const Real newestStep = p.n.back(), earliest = std::max(p.n.front(), Real(8));
    auto ratioDownTo = [&](Real lowest) {
      return std::clamp(powq(newestStep / lowest, Real(1) / kSpread), Real(1.1), Real(2));
    };
    const Real wide = ratioDownTo(earliest);
    const Real narrow = ratioDownTo(std::max(earliest, newestStep / 8));
    // Their stability is judged over a sixteenth of the run: nodes that far apart
    // hardly move in a few steps, even where the model does not fit.
    const int spreadShift = std::max(shift, int(newestStep / 16));
    int set = 0;
    for (Real ratio : {wide, narrow}) {
      ++set;
      if (newestStep / ratio < earliest || (set == 2 && narrow > wide - Real(0.05))) continue;
      spreadRatios[set - 1] = ratio;
      auto levinSpread = [ratio](const Points& q, int end, int k) {
        return levinNodes(q, end, k, ratio, false);
      };
      auto richardsonSpread = [ratio](const Points& q, int end, int k) {
        return levinNodes(q, end, k, ratio, true);
      };
      candidates.push_back(
          evaluate(Method::LevinU, levinSpread, p, noisy, 1, kSpread, spreadShift, true));
      candidates.back().nodes = set;
      candidates.push_back(
          evaluate(Method::Richardson, richardsonSpread, p, noisy, 1, kSpread, spreadShift, true));
      candidates.back().nodes = set;
    }
  }

  // The direction guard: a run whose latest changes all go one way ends beyond its
  // newest result, never behind it (1/sqrt(n) is no zeta(1/2)).
  if (trend.direction != 0) {
    for (Candidate& c : candidates)
      if ((c.estimate - newest) * trend.direction < -inputError) c.error = kInfinity;
  }

  // Natural-number bases: the tail's form is known. Its model on the consecutive
  // results and on the two sets of spread nodes.
  // The kept bases must span a ratio of 1.5 at least: over a narrower span the
  // exponents' columns are too close to tell apart.
  const auto baseAt = [&naturalBase](Real n) {
    return naturalBase->first + double(n) * naturalBase->interval;
  };
  if (naturalBase && room >= 2 && (alternating || naturalBase->power > 1) &&
      baseAt(p.n.front()) > 0 && baseAt(p.n.back()) >= 1.5 * baseAt(p.n.front())) {
    const NaturalBase base = *naturalBase;
    const Points noisy[2] = {perturbed(p, floor, 3), perturbed(p, floor, 4)};
    const bool alt = alternating;
    const int kConsecutive = std::min(8, room);
    auto consecutive = [base, alt](const Points& q, int end, int k) {
      return eulerMaclaurin(q, end, k, 1, base, alt);
    };
    candidates.push_back(
        evaluate(Method::EulerMaclaurin, consecutive, p, noisy, 1, kConsecutive, shift));
    const Real newestStep = p.n.back(), earliest = std::max(p.n.front(), Real(8));
    int set = 0;
    for (Real ratio : spreadRatios) {
      ++set;
      if (ratio == 0) continue;
      auto spread = [base, alt, ratio](const Points& q, int end, int k) {
        return eulerMaclaurin(q, end, k, ratio, base, alt);
      };
      if (newestStep / ratio < earliest) continue;
      candidates.push_back(evaluate(Method::EulerMaclaurin, spread, p, noisy, 1, 8,
                                    std::max(shift, int(newestStep / 16)), true));
      candidates.back().nodes = set;
    }
  }

  return candidates;
}

// The error of `best` as far as the other estimates allow it, the inputs' rounding
// included; vouched: an independent estimate confirms it, or it needs none. Trust only what an
// independent estimate confirms. A conflicting estimate counts when nothing confirms, or when it
// claims to be more precise than the confirmation; a vaguer one that disagrees with two agreeing
// estimates is outvoted.
Real confirmedError(const std::vector<Candidate>& candidates, const Candidate& chosen,
                    const Trend& trend, bool clustered, Real inputError, bool& settled,
                    bool& vouched) {
  const Candidate* best = &chosen;
  Real confirmed = kInfinity, nearest = kInfinity;
  for (const Candidate& c : candidates) {
    if (!independent(c, *best, trend.irregular, clustered) || !finite(c.error)) continue;
    const Real apart = fabsq(c.estimate - best->estimate);
    nearest = std::min(nearest, apart);
    // Both estimates carry the inputs' rounding besides their own errors.
    if (apart <= best->error + c.error + 2 * inputError)
      confirmed = std::min(confirmed, std::max(apart, c.error));
  }
  // A settled sequence needs no confirmation: its tail is below the inputs' rounding;
  // nor does a proven bracket.
  settled = best == &candidates.front() && best->error <= inputError;
  const bool unconfirmed = settled || best->proven;
  vouched = unconfirmed || finite(confirmed);
  Real error =
      unconfirmed ? best->error : std::max(best->error, finite(confirmed) ? confirmed : nearest);
  for (const Candidate& c : candidates) {
    if (&c == best || !finite(c.error) || unconfirmed) continue;
    const Real apart = fabsq(c.estimate - best->estimate);
    if (apart > best->error + c.error + 2 * inputError && c.error < error)
      error = std::max(error, apart);
  }
  return error + inputError;
}

Choice choose(const Points& p, const Trend& trend, std::vector<Candidate>& candidates,
              Real inputError) {
  // Changes of one sign that shrink by less than half over every kept step (a long
  // start): every set of nodes lies in the same short stretch of the tail, so that one
  // model fitted to two of them shares its bias, and an estimate reaches far beyond
  // its nodes (the margin of one still moving).
  const Real oldest = fabsq(p.a[1]), latest = fabsq(p.a.back());
  const bool clustered = trend.direction != 0 && latest > 0 && oldest < 2 * latest;
  if (clustered)
    for (Candidate& c : candidates)
      if (c.family != Method::LastResult) c.slow = true;
  // Each estimate's error as far as the others allow it; the estimate to trust is,
  // among those an independent one confirms (or that need none), the one that can
  // claim most with its margin: the most precise alone may be the one that nothing
  // confirms well. Where the newest result itself claims as much, it is the estimate
  // (not the middle of an alternating series' bracket: a closer one is shown then).
  // Where nothing is confirmed, the most precise alone, its error the distance to the
  // nearest independent estimate.
  Choice choice;
  Real least = kInfinity;
  int most = -1;
  const Candidate* alone = nullptr;
  for (const Candidate& c : candidates) {
    if (!finite(c.error)) continue;
    if (!alone || c.error < alone->error) alone = &c;
    bool settled = false, vouched = false;
    const Real error =
        confirmedError(candidates, c, trend, clustered, inputError, settled, vouched);
    if (!vouched) continue;
    const Real claimed = error * marginFor(c.slow, c.proven);
    const int digits = trustedDigitsFor(c.estimate, error, c.slow, c.proven);
    const bool newestResult = choice.best == &candidates.front() && !choice.best->proven;
    if (!choice.best || digits > most || (digits == most && !newestResult && claimed < least)) {
      choice = {&c, error, settled};
      least = claimed;
      most = digits;
    }
  }
  if (!choice.best && alone) {
    bool settled = false, vouched = false;
    const Real error =
        confirmedError(candidates, *alone, trend, clustered, inputError, settled, vouched);
    choice = {alone, error, settled};
  }
  // The newest result has settled where what is left of its tail lies below its own
  // last digit (and the inputs' rounding).
  if (choice.best == &candidates.front() && !choice.settled) {
    const Real newest = p.s.back();
    choice.settled =
        choice.best->error <= inputError + Real(detail::decimalUlp(double(newest))) / 2;
  }
  return choice;
}

// Whether the kept changes are the terms c / b^q of the natural bases told, for one
// c, all of one sign or alternating with the step: what the analysis was told at its
// first step no longer holds once the run took its terms from another source (the
// series kind changed while it was paused). Each change is the exact term where the
// account knows the step's quotient, else within two units of the term's last place;
// a base from another source differs by far more.
bool naturalTerms(const Points& p, const NaturalBase& base) {
  // The reference: the largest change, the one with the most significant digits.
  int ref = -1;
  for (int i = 0; i < p.size(); ++i)
    if (!isnanq(p.a[i]) && p.a[i] != 0 && (ref < 0 || fabsq(p.a[i]) > fabsq(p.a[ref]))) ref = i;
  if (ref < 0) return true;
  const auto baseOf = [&](int i) { return base.first + double(p.n[i] - 1) * base.interval; };
  const auto slack = [](double size) { return 1e-11 + 2 * detail::decimalUlp(size) / size; };
  const double refSize = double(fabsq(p.a[ref]));
  if (!(baseOf(ref) > 0)) return false;
  const double logC = std::log(refSize) + base.power * std::log(baseOf(ref));
  const double refSlack = slack(refSize);
  bool same = true, alternates = true;  // the signs so far
  const bool refSign = p.a[ref] > 0, refParity = int64_t(p.n[ref]) & 1;
  for (int i = 0; i < p.size(); ++i) {
    if (isnanq(p.a[i])) continue;
    const double b = baseOf(i), size = double(fabsq(p.a[i]));
    if (!(b > 0) || !(size > 0)) return false;
    const double expected = logC - base.power * std::log(b);
    if (std::fabs(std::log(size) - expected) > slack(size) + refSlack) return false;
    const bool sign = p.a[i] > 0, parity = int64_t(p.n[i]) & 1;
    same = same && sign == refSign;
    alternates = alternates && (sign == refSign) == (parity == refParity);
  }
  return same || alternates;
}

// The constant the estimate is, where one agrees with every digit shown.
void recogniseEstimate(Report& r) {
  // A form is named only when it agrees with every digit shown, the two beyond the
  // trusted ones included (within a unit of the last one shown), and only from 12
  // trusted digits on: a number that differs from a constant in its 13th digit
  // (0.9999999999999 * zeta(2)) shows 13 digits that all agree with it at 11.
  constexpr int kLeastNamedDigits = 12;
  if (r.trustedDigits < kLeastNamedDigits) return;
  if (auto match = recognise(r.estimate, r.trustedDigits)) {
    const Real shown = parseReal(toText(r.estimate, r.trustedDigits + 2));
    const Real unit = powq(10, floorq(log10q(fabsq(shown))) - (r.trustedDigits + 1));
    if (fabsq(match->value - shown) <= unit) r.recognised = match;
  }
}

}  // namespace

namespace {

__extension__ using Int128 = __int128;
const uint128 kFits = uint128(1) << 124;  // every scaled value stays below this

// d in units of 10^-scale (scale >= d's), exactly; false when that reaches 2^124.
bool scaled(const Decimal& d, int scale, Int128& out) {
  const int up = scale - d.scale();
  if (up < 0 || up > 38) return false;
  const uint128 m = d.mantissa(), p = kWholePowersOfTen[up];
  if (m != 0 && m >= kFits / p) return false;
  out = d.negative() ? -Int128(m * p) : Int128(m * p);
  return true;
}

double timesTenToMinus(double v, int k) { return v * detail::kInversePowers[k]; }

// after = before + sign * term as the decimal addition rounded it: the exact remainder
// before + sign * term - after. Both signs are tried; false when neither fits, or when
// both do with different remainders (a term below the result's last digit).
bool additionError(const Decimal& before, const Decimal& term, const Decimal& after, int& sign,
                   double& error) {
  const int scale = std::max({before.scale(), term.scale(), after.scale()});
  Int128 b, t, a;
  if (!scaled(before, scale, b) || !scaled(term, scale, t) || !scaled(after, scale, a))
    return false;
  const Int128 unit = Int128(kWholePowersOfTen[scale - after.scale()]);
  int found = 0;
  Int128 remainder = 0;
  for (int s : {1, -1}) {
    const Int128 d = b + s * t - a;
    if (2 * (d < 0 ? -d : d) > unit) continue;
    if (found != 0 && d != remainder) return false;
    if (found == 0) sign = s, remainder = d;
    found = s;
  }
  if (found == 0) return false;
  error = timesTenToMinus(double(remainder), scale);
  return true;
}

// The whole value the denominator stands for: itself below 10^15, or beyond it
// (where it came from a double) the power `wholePower` of the whole base it was
// raised from, found again from its 15 digits while that base is below 10^14 (then
// no other whole base rounds to the same digits). False otherwise.
bool exactDenominatorValue(const Decimal& den, bool wholeDen, int wholePower, uint128& out) {
  if (wholeDen) {
    out = den.scale() == 0 ? den.mantissa() : den.truncate().mantissa();
    return out != 0;
  }
  if (wholePower < 1 || den.negative()) return false;
  const double x = detail::roughly(den);
  const double root = wholePower == 1   ? x
                      : wholePower == 2 ? std::sqrt(x)
                      : wholePower == 4 ? std::sqrt(std::sqrt(x))
                                        : std::pow(x, 1.0 / wholePower);
  const double base = std::nearbyint(root);
  if (!(base >= 1 && base < 1e14)) return false;
  const uint128 b = uint128(base);
  uint128 p = 1;
  for (int i = 0; i < wholePower; ++i) {
    if (p >= kFits / b) return false;
    p *= b;
  }
  if (std::fabs(double(p) - x) > 1e-14 * x) return false;
  out = p;
  return true;
}

// term = numerator / den as the division rounded it: numerator / den - term exactly
// (to a double's rounding of the quotient), false when the scaled values do not fit.
bool quotientError(const Decimal& numerator, uint128 den, const Decimal& term, double& error) {
  const int scale = std::max(numerator.scale(), term.scale());
  Int128 n, t;
  if (!scaled(numerator, scale, n) || !scaled(term, scale, t) || t < 0) return false;
  if (t != 0 && uint128(t) >= kFits / den) return false;
  const Int128 r = n - Int128(den) * t;
  error = timesTenToMinus(double(r) / double(den), scale);
  return true;
}

// Double-double arithmetic: a value as an unevaluated sum hi + lo, about 32 digits.
struct Twin {
  double hi = 0, lo = 0;
};
Twin twinSum(double a, double b) {
  const double s = a + b, v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}
Twin normalised(double hi, double lo) {
  const double s = hi + lo;
  return {s, lo - (s - hi)};
}
Twin operator+(Twin a, Twin b) {
  const Twin s = twinSum(a.hi, b.hi);
  return normalised(s.hi, s.lo + a.lo + b.lo);
}
Twin operator-(Twin a) { return {-a.hi, -a.lo}; }
// a * b exactly as p + e, by Dekker's splitting (no fused multiply-add needed).
Twin twinProduct(double a, double b) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double ca = kSplit * a, ah = ca - (ca - a), al = a - ah;
  const double cb = kSplit * b, bh = cb - (cb - b), bl = b - bh;
  const double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}
Twin operator*(Twin a, Twin b) {
  const Twin p = twinProduct(a.hi, b.hi);
  return normalised(p.hi, p.lo + a.hi * b.lo + a.lo * b.hi);
}
Twin twinOf(Real v) {
  const double hi = double(v);
  return {hi, double(v - Real(hi))};
}

}  // namespace

bool Analyzer::fractionalQuotient(const Decimal& term, double& quotient, double& error) {
  // Natural bases raised to a fractional power: the exact term numerator / b^p, b^p
  // carried from base to base as b^p = (b - d)^p * (1 + x)^p, x = d / (b - d), in
  // double-double and taken afresh in 113 bits every 256 steps or where x is above
  // 10^-4 (the first 10^4 bases) or p * x above 2 * 10^-4; numerator / b^p - term then
  // stands for the quotient's and the double power's rounding together.
  if (!naturalBase_ || !numerator_ || term.negative()) return false;
  const double p = naturalBase_->power, d = naturalBase_->interval;
  if (!(p > 0) || p == std::floor(p)) return false;
  const int64_t step = count_ == 0 ? firstStep_ : lastStep_ + 1;  // the step accounted
  const double b = naturalBase_->first + double(step - 1) * d;
  if (!(b >= 1) || b >= 9e15) return false;
  Twin power;
  const double before = b - d;
  const double x = before > 0 ? d / before : 1;
  if (powerBase_ == before && powerSteps_ < 256 && std::fabs(x) <= 1e-4 &&
      std::fabs(p * x) <= 2e-4) {
    // (1 + x)^p by its binomial series, sum of c_j x^j with c_j = binom(p, j). With
    // |x| <= 10^-4 and |p x| <= 2 * 10^-4 each term is at most 2 * 10^-4 times the one
    // before (|c_(j+1) / c_j| |x| = |p - j| |x| / (j + 1)), so the terms past x^8 add
    // up to less than 6 * 10^-34. Horner's rule, the terms from x^5 on in doubles (each
    // below 4 * 10^-19, so that their rounding stays below 2 * 10^-34), x^4 with c_4 in
    // a twin, and from x^3 on each level in twins: what it rounds stays below
    // 2 * 10^-32 of the sum.
    if (seriesPower_ != p) {
      Real c = 1;
      for (int k = 1; k <= 8; ++k) {
        c = c * (Real(p) - (k - 1)) / k;
        if (k <= 4) {
          const Twin t = twinOf(c);
          series_[2 * (k - 1)] = t.hi;
          series_[2 * (k - 1) + 1] = t.lo;
        } else {
          series_[8 + (k - 5)] = double(c);
        }
      }
      seriesPower_ = p;
    }
    // x in a twin: its remainder d - x * b' exact (the product by Dekker's splitting,
    // d - its high part exact as the two are within a factor 2).
    const Twin xb = twinProduct(x, before);
    const Twin tx = {x, ((d - xb.hi) - xb.lo) / before};
    const double tail = series_[8] + x * (series_[9] + x * (series_[10] + x * series_[11]));
    const Twin c4 = twinSum(series_[6], x * tail);
    Twin level = normalised(c4.hi, c4.lo + series_[7]);
    for (int k = 2; k >= 0; --k) level = Twin{series_[2 * k], series_[2 * k + 1]} + tx * level;
    power = Twin{powerHi_, powerLo_} * (Twin{1, 0} + tx * level);
    ++powerSteps_;
  } else {
    const Real exact = powq(Real(b), Real(p));
    power = {double(exact), double(exact - Real(double(exact)))};
    powerSteps_ = 0;
  }
  powerBase_ = b;
  powerHi_ = power.hi;
  powerLo_ = power.lo;
  // numerator / b^p - term = (numerator * 10^s - m * b^p) / (b^p * 10^s) for the term
  // m / 10^s: m (96 bits) exact in a twin, the numerator times 10^s rounded to one
  // (2^-106 of it), their difference in twins (the product off by at most 5 * 10^-32 of
  // itself), b^p * 10^s in a twin (10^s exact in one); the division in doubles, the
  // low parts taken in as a correction: the quotient within two roundings (2^-52 of
  // itself) besides.
  const uint128 m = term.mantissa();
  const uint128 high = m >> 48 << 48;
  const Twin mp = normalised(double(high), double(m - high)) * power;
  const int ts = term.scale();
  const Twin r = Twin{numeratorTwins_[2 * ts], numeratorTwins_[2 * ts + 1]} + -mp;
  static const auto kTensTwins = [] {
    std::array<Twin, 29> t{};
    for (int k = 0; k <= 28; ++k) t[k] = twinOf(powerOfTen(k));  // exact: below 2^106
    return t;
  }();
  const Twin den = power * kTensTwins[ts];
  const double q0 = r.hi / den.hi;
  quotient = q0 + (r.lo - q0 * den.lo) / den.hi;
  // The series' cut, the twin arithmetic and up to 256 steps carried: 1e-31 a step.
  error = 1e-31 * (powerSteps_ + 1) + 1e-31;
  return true;
}

bool Analyzer::primeQuotient(const Decimal& term, const Decimal& den, double& quotient,
                             double& error) const {
  if (!primePower_ || !numerator_ || !fractional_ || term.negative()) return false;
  const int64_t step = count_ == 0 ? firstStep_ : lastStep_ + 1;  // the step accounted
  const double s = *primePower_;
  if (step > kExactPrimeSteps || !(s >= 0.01)) return false;
  // The base: the whole number whose power the denominator is, within 10^-12 (its 15
  // digits and the double power's rounding); below 10^9 no other whole number's power
  // comes that close (they differ by s / p at least).
  const double x = detail::roughly(den);
  const double p = std::nearbyint(std::pow(x, 1 / s));
  if (!(p >= 2 && p < 1e9) || !(std::fabs(std::pow(p, s) - x) <= 1e-12 * x)) return false;
  const Real exact = toReal(*numerator_) / powq(Real(p), Real(s));
  quotient = double(exact - toReal(term));
  error = 1e-31;  // the 113-bit power and quotient, with a margin
  return true;
}

namespace {

// A denominator the run made as the 15 digits of a double power near `power`: a base
// of another source than the one the analysis follows is far from it.
bool madeFromPower(const Decimal& den, double power) {
  return std::fabs(detail::roughly(den) - power) <= 1e-14 * power;
}

// The base of step k of a series over factorials or Fibonacci numbers, as a whole
// number below 2^96; false beyond (the run's own decimal base overflows there) or
// where no factorial is taken (a base below 1 keeps the one before).
bool specialBaseAt(const SpecialBase& s, int64_t step, uint128& out) {
  if (step < 1) return false;
  if (!s.factorial) {
    uint128 before = 1, at = 1;  // F(1), F(2)
    for (int64_t k = 1; k < step; ++k) {
      const uint128 next = before + at;
      before = at;
      at = next;
      if (at > Decimal::kMaxMantissa) return false;
    }
    out = at;
    return true;
  }
  const double m = s.first + double(step - 1) * s.interval;
  if (!(m >= 1 && m <= 40) || m != std::floor(m)) return false;
  uint128 f = 1;
  for (int i = 2; i <= int(m); ++i) {
    f *= uint128(i);
    if (f > Decimal::kMaxMantissa) return false;
  }
  out = f;
  return true;
}

}  // namespace

bool Analyzer::followedQuotient(const Decimal& term, const Decimal& den, double& quotient,
                                double& error) const {
  if (!specialBase_ || !numerator_ || term.negative() || den.negative()) return false;
  const double p = specialBase_->power;
  if (!(p > 0 && p <= 64)) return false;
  const int64_t step = count_ == 0 ? firstStep_ : lastStep_ + 1;  // the step accounted
  uint128 base = 0;
  if (!specialBaseAt(*specialBase_, step, base)) return false;
  // The step's denominator made again from this base as the run makes it (the power in
  // double, converted to 15 digits): only a base that gives it to the last digit is
  // taken for the run's own.
  try {
    const Decimal made = Decimal::fromDouble(power(Variant(Decimal::fromParts(base, 0, false)), p));
    if (Decimal::compare(made, den) != 0) return false;
  } catch (const RunError&) {
    return false;
  }
  // base^p in 113 bits: exact for a whole power while the product stays below 2^113,
  // else within a few units of its last bit.
  Real exact = 1;
  if (p == std::floor(p)) {
    for (int i = 0; i < int(p); ++i) exact *= Real(base);
  } else {
    exact = powq(Real(base), Real(p));
  }
  if (!finite(exact) || !(exact > 0)) return false;
  quotient = double(toReal(*numerator_) / exact - toReal(term));
  // The power's (a unit of 2^-113 for each multiplication, a few for powq), the
  // quotient's and the two conversions' roundings.
  error = 1.2e-34 * (std::ceil(p) + 8);
  return true;
}

bool Analyzer::account(const Decimal& result, const Decimal& term, const Decimal& den,
                       bool wholeDen) {
  using detail::decimalUlp;
  const double s = detail::roughly(result), t = std::fabs(detail::roughly(term));
  const double ulpS = decimalUlp(s), ulpT = decimalUlp(t);
  const bool first = count_ == 0;
  // The addition: after the first step watched the result before is known; the run's
  // first step starts from 0 or 1.
  int sign = 1;
  double added = 0;
  bool additive = false, addedExactly = false;
  if (!first) {
    addedExactly = additive = additionError(previous_, term, result, sign, added);
  } else if (firstStep_ == 1) {
    for (int start : {0, 1})
      if (!addedExactly)
        addedExactly = additionError(Decimal::fromInt(start), term, result, sign, added);
    additive = true;
  } else {
    additive = true;  // the first step seen in the middle of a run: its addition unknown
  }
  if (!additive && !first) {
    // A sum that moved by its term, not known exactly (values beyond the exact range).
    const double before = detail::roughly(previous_);
    additive =
        std::fabs(std::fabs(s - before) - t) <= 1e-12 * std::max(std::fabs(s), t) + ulpS + ulpT;
    if (additive) sign = s - before >= 0 ? 1 : -1;
  }
  // The quotient, exactly where the numerator and the whole denominator are known.
  double quotient = 0;
  uint128 exactDen = 0;
  double powerError = 0;  // the relative error of a fractional power's exact term
  const bool quotientExactly =
      numerator_ && ((exactDenominatorValue(den, wholeDen, wholePower_, exactDen) &&
                      quotientError(*numerator_, exactDen, term, quotient)) ||
                     (fractionalQuotient(term, quotient, powerError) &&
                      madeFromPower(den, powerHi_ + powerLo_)) ||
                     followedQuotient(term, den, quotient, powerError) ||
                     primeQuotient(term, den, quotient, powerError));
  if (!quotientExactly) quotient = powerError = 0;  // a path tried may have set them
  // Two roundings at most made the term otherwise: the quotient and the term
  // multiplier, besides a denominator that came from a double.
  const double termError =
      quotientExactly
          ? 0
          : (numerator_ ? ulpT / 2 : ulpT) +  // one rounding where no term multiplier acts
                (wholeDen ? 0 : t * detail::inexactDenominatorError(den));
  if (additive) {
    // What is known goes to the whole units of fixed_ where it is that small (every
    // remainder of a step at the decimal's finer scales is), rounded to the nearest
    // unit: a running total in a double would round by a share of itself at every
    // step, a bound that grows with the square of the step count.
    double totalRounding = 0;
    const auto addKnown = [&](double x) {
      if (std::fabs(x) < 1e-26) {
        fixed_ += int64_t(std::nearbyint(x / kFixedUnit));
        totalRounding += 0.5 * kFixedUnit;
      } else {
        correction_ += x;
        totalRounding += std::fabs(correction_) * 1.2e-16;
      }
    };
    if (addedExactly) addKnown(added);
    addKnown(sign * quotient);
    if (fixed_ > (int64_t(1) << 60) || fixed_ < -(int64_t(1) << 60)) foldFixed();
    // The account's own rounding besides: the quotient's and the remainder's
    // conversion to a double and their scaling to units, each a few units of 2^-53.
    roundingBound_ += (addedExactly ? 0 : ulpS / 2) + termError + t * powerError + totalRounding +
                      (std::fabs(added) + std::fabs(quotient)) * 5e-16;
  } else {
    // A product: the result's error scales with the term; what was known becomes a bound.
    const double known =
        looseNow() + std::fabs(correction_) + std::fabs(double(fixed_) * kFixedUnit);
    correction_ = 0;
    fixed_ = 0;
    fastSteps_ = 0;
    roundingBound_ = known * t + ulpS / 2 + (t != 0 ? std::fabs(s) * termError / t : 0);
  }
  return additive;
}

void Analyzer::setTermQuotient(std::optional<Decimal> numerator, int wholePower) {
  numerator_ = numerator;
  wholePower_ = wholePower;
  fractional_ = wholePower < 0;
  for (int scale = 0; scale <= Decimal::kMaxScale; ++scale) {
    // A numerator finer than the term's scale leaves those steps to account().
    uint128 m = 0;
    if (numerator && numerator->scale() <= scale)
      m = numerator->mantissa() * kWholePowersOfTen[scale - numerator->scale()];
    numeratorScaled_[scale] = numerator && numerator->negative() ? uint128(0) - m : m;
    // The numerator times 10^scale in a twin (fractionalQuotient).
    const Twin t = numerator ? twinOf(toReal(*numerator) * powerOfTen(scale)) : Twin{};
    numeratorTwins_[2 * scale] = t.hi;
    numeratorTwins_[2 * scale + 1] = t.lo;
  }
}

void Analyzer::foldFixed() {
  const double moved = double(fixed_) * kFixedUnit;
  correction_ += moved;
  roundingBound_ += (std::fabs(moved) + std::fabs(correction_)) * 2.3e-16;
  fixed_ = 0;
}

void Analyzer::reset() {
  count_ = next_ = 0;
  anchorCount_ = 0;
  nextAnchor_ = 0;
  anchorGrowth_ = kFirstAnchorGrowth;
  lastStep_ = 0;
  previous_ = Decimal();
  correction_ = roundingBound_ = 0;
  fixed_ = 0;
  fastSteps_ = 0;
  powerBase_ = 0;
}

bool Analyzer::exactDenominator(const Decimal& den) {
  static const Decimal kLimit = Decimal::fromParts(kExactDenominatorLimit, 0, false);
  return Decimal::compare(den.truncate(), den) == 0 && Decimal::compare(den, kLimit) < 0 &&
         !den.negative();
}

void Analyzer::addAnchor(int64_t step, const Decimal& result) {
  if (anchorCount_ == kAnchors) {
    for (int i = 0; i < kAnchors / 2; ++i) {
      anchorResults_[i] = anchorResults_[2 * i];
      anchorDifferences_[i] = anchorDifferences_[2 * i];
      anchorSteps_[i] = anchorSteps_[2 * i];
      anchorCorrections_[i] = anchorCorrections_[2 * i];
      anchorFixed_[i] = anchorFixed_[2 * i];
      anchorLoose_[i] = anchorLoose_[2 * i];
    }
    anchorCount_ = kAnchors / 2;
    anchorGrowth_ *= anchorGrowth_;
  }
  const int at = (next_ - 1 + kWindow) % kWindow;
  const Real before = count_ == 0 ? nanq("")
                                  : toReal(results_[at].unpacked()) +
                                        correctionOf(corrections_[at], fixedCorrections_[at]);
  anchorResults_[anchorCount_] = result;
  anchorDifferences_[anchorCount_] = toReal(result) + correctionOf(correction_, fixed_) - before;
  anchorSteps_[anchorCount_] = step;
  anchorCorrections_[anchorCount_] = correction_;
  anchorFixed_[anchorCount_] = fixed_;
  anchorLoose_[anchorCount_] = looseNow();
  ++anchorCount_;
  nextAnchor_ = std::max(step + 1, int64_t(double(step) * anchorGrowth_));
}

// The report in stages: the kept points, whether the series has a limit, the
// accelerators' estimates, the choice among them and its error, the digits claimed,
// the shown result, and the recognition.
Report Analyzer::report() const {
  Report r;
  r.firstStep = firstStep_;
  if (count_ < 3) return r;
  Points p;
  gatherPoints(p);
  const Real newest = p.s.back();
  // The corrected results are the exact sums to within the account's bound and their
  // own 113 bits.
  const Real floor = fabsq(newest) * kRealResolution;
  const Real inputError = Real(looseNow()) + floor;  // no estimate can beat the inputs

  // Nothing is accelerated before the changes are seen to shrink; changes that keep
  // their size, or that shrink like 1/n or slower, are a series without a limit.
  const Trend trend = trendOf(p);
  // The natural bases as told, where the kept changes are their terms.
  const std::optional<NaturalBase> base =
      naturalBase_ && naturalTerms(p, *naturalBase_) ? naturalBase_ : std::optional<NaturalBase>();
  if (saysNoLimit(trend, base, allAdditive(), r) || !trend.shrinking) return r;
  const bool alternating = alternatingShrinking(p);
  if (alternating) {
    const Real last = p.s.back(), beforeLast = p.s[p.size() - 2];
    r.bracket =
        Bracket{std::min(last, beforeLast) - inputError, std::max(last, beforeLast) + inputError};
    r.convergence = Convergence::Alternating;
  }

  std::vector<Candidate> candidates = estimates(p, trend, alternating, floor, inputError, base);
  Candidate primeTail{Method::PrimeTail};
  if (primeTailEstimate(p, alternating, primeTail.estimate, primeTail.error)) {
    primeTail.proven = true;
    candidates.push_back(primeTail);
  }
  const Choice choice = choose(p, trend, candidates, inputError);
  if (!choice.best) return r;

  Real total = 0;
  if (!claimDigits(r, choice, newest, total)) return r;
  nameConvergence(r, trend, choice.settled, fabsq(choice.best->estimate - newest), p.n.back());
  if (!describeShownResult(r, total, choice.best->slow, choice.best->proven)) return r;
  recogniseEstimate(r);
  return r;
}

void Analyzer::gatherPoints(Points& p) const {
  const int64_t firstInWindow = lastStep_ - count_ + 1;
  for (int i = 0; i < anchorCount_ && anchorSteps_[i] < firstInWindow; ++i) {
    p.s.push_back(toReal(anchorResults_[i]) + correctionOf(anchorCorrections_[i], anchorFixed_[i]));
    p.a.push_back(anchorDifferences_[i]);
    p.g.push_back(nanq(""));
    p.n.push_back(Real(anchorSteps_[i]));
    p.loose.push_back(anchorLoose_[i]);
  }
  for (int i = 0; i < count_; ++i) {
    const int at = (next_ - count_ + i + kWindow) % kWindow;
    const Real s = toReal(results_[at].unpacked()) +
                   correctionOf(corrections_[at], fixedCorrections_[at]),
               t = fabsq(toReal(terms_[at].unpacked()));
    p.a.push_back(i == 0 ? nanq("") : s - p.s.back());
    p.s.push_back(s);
    p.g.push_back(additive_[at] ? t : fabsq(s) * fabsq(t - 1));
    p.n.push_back(Real(firstInWindow + i));
    p.loose.push_back(loose_[at] + double(fastStepsAt_[at]) * kFastStepError);
  }
  p.consecutive = count_;
}

bool Analyzer::claimDigits(Report& r, const Choice& choice, Real newest, Real& total) const {
  const Candidate& best = *choice.best;
  r.method = best.family;
  total = choice.error;
  r.trustedDigits = trustedDigitsFor(best.estimate, choice.error, best.slow, best.proven);
  if (firstStep_ > 1 && r.trustedDigits > 0) {
    // The steps before the first one seen each rounded the result by at most a unit of
    // its last digit; a tenfold margin covers earlier results that were larger.
    const Real unseen = Real(firstStep_ - 1) * 10 *
                        powq(10, floorq(log10q(fabsq(newest) == 0 ? 1 : fabsq(newest))) - 27);
    total = choice.error + 2 * unseen;
    const int capped = trustedDigitsFor(best.estimate, total, best.slow, best.proven);
    r.cappedForUnseenSteps = capped < r.trustedDigits;
    r.trustedDigits = capped;
  }
  if (r.trustedDigits == 0) return false;
  r.hasEstimate = true;
  r.verdict = Verdict::Converges;
  r.estimate = r.sumEstimate = best.estimate;
  return true;
}

bool Analyzer::allAdditive() const {
  for (int i = 0; i < count_; ++i)
    if (!additive_[i]) return false;
  return count_ > 0;
}

bool Analyzer::describeShownResult(Report& r, Real error, bool slow, bool proven) const {
  const bool multiplied = shownMultiplier_ && Decimal::compare(*shownMultiplier_, kOne) != 0;
  if (!multiplied && !shownSquareRoot_) return true;
  const Real m = multiplied ? toReal(*shownMultiplier_) : 1;
  // The multiplier's own conversion to 113 bits is far below any error here; the
  // estimate's error scales with it, and a square root halves the relative error.
  auto shown = [&](Real v) { return shownSquareRoot_ ? sqrtq(m * v) : m * v; };
  const Real x = m * r.sumEstimate, xError = fabsq(m) * error;
  Real value = 0, valueError = 0;
  if (shownSquareRoot_) {
    if (!(fabsq(x) > xError) || x < 0) {  // the root of what may be negative: no estimate
      r.hasEstimate = false;
      r.verdict = Verdict::Pending;
      r.trustedDigits = 0;
      r.bracket.reset();
      r.rawStepsLog10 = 0;
      return false;
    }
    value = sqrtq(x);
    valueError = xError / (sqrtq(x - xError) + value);
  } else {
    value = x;
    valueError = xError;
  }
  r.shownTransformed = true;
  r.estimate = value;
  r.trustedDigits = trustedDigitsFor(value, valueError + fabsq(value) * Real(1e-32), slow, proven);
  if (r.bracket) {
    if (shownSquareRoot_ && (m * r.bracket->low < 0 || m * r.bracket->high < 0)) {
      r.bracket.reset();
    } else {
      const Real a = shown(r.bracket->low), b = shown(r.bracket->high);
      const Real slack = std::max(fabsq(a), fabsq(b)) * Real(1e-32);
      r.bracket = Bracket{std::min(a, b) - slack, std::max(a, b) + slack};
    }
  }
  if (r.trustedDigits == 0) {
    r.hasEstimate = false;
    r.verdict = Verdict::Pending;
    r.rawStepsLog10 = 0;
    return false;
  }
  return true;
}

bool Analyzer::primeTailEstimate(const Points& p, bool alternating, Real& estimate,
                                 Real& error) const {
  if (!primePower_ || !numerator_ || numerator_->negative() || !allAdditive() || count_ == 0)
    return false;
  const Real c = toReal(*numerator_), s = *primePower_;
  if (!(c > 0) || !(s > 0)) return false;
  const int64_t n = lastStep_;  // the newest base is the n-th prime
  // The newest term, numerator / den as the division rounds it (within half a unit of
  // its last place), den the 15-digit decimal of the double power (within 10^-13 of p^s).
  const Decimal term = terms_[(next_ - 1) & (kWindow - 1)].unpacked();
  if (term.negative() || term.scale() > 28) return false;
  const Real t = toReal(term), half = Real(0.5) / powerOfTen(term.scale());
  if (!(t > half)) return false;
  const Real leastPower = c / (t + half) * (1 - Real(1e-13)),
             mostPower = c / (t - half) * (1 + Real(1e-13));
  // The run's bases are the k-th primes at its newest four steps where the stretch
  // knows them: what the analysis was told at its first step no longer holds once the
  // run took its bases from another source (the series kind changed while it was
  // paused). Beyond the stretch the tail's bounds ask as much of pi(x) (primeTail).
  for (int back = 0; back < std::min(4, count_); ++back) {
    const std::optional<int64_t> prime = PrimeStretch::prime(n - back);
    if (!prime) break;
    const Decimal kept = terms_[(next_ - 1 - back) & (kWindow - 1)].unpacked();
    const Real keptTerm = fabsq(toReal(kept)), keptHalf = Real(0.5) / powerOfTen(kept.scale());
    const Real power = powq(Real(*prime), s);
    if (!(c / power >= (keptTerm - keptHalf) * (1 - Real(2e-13)) &&
          c / power <= (keptTerm + keptHalf) * (1 + Real(2e-13))))
      return false;
  }
  const std::optional<PrimeStretch::Sums> stretch = stretch_.after(*primePower_, n);
  if (alternating) {
    // Terms numerator / p^s of alternating signs: step k's sign is the newest change's
    // times (-1)^(k - n). Beyond the stretch the rest lies between 0 and its first
    // term, which is below numerator / kStretchLimit^s.
    if (!stretch) return false;
    const int newestSign = p.a.back() > 0 ? 1 : -1;
    const int signAtEven = (n & 1) ? -newestSign : newestSign;  // step k: times (-1)^k
    const int signBeyond = ((stretch->last + 1) & 1) ? -signAtEven : signAtEven;
    const Real beyond = c * powq(Real(PrimeStretch::kStretchLimit), -s) * (1 + Real(1e-30));
    estimate = p.s.back() + c * signAtEven * stretch->alternating + signBeyond * beyond / 2;
    error = beyond / 2 + c * stretch->error + fabsq(estimate) * kRealResolution;
    return true;
  }
  // Terms of one sign, every one added: the limit is the newest sum plus numerator
  // times the tail after the newest prime.
  if (!(s > 1)) return false;
  for (int i = 0; i < p.size(); ++i)
    if (p.a[i] < 0) return false;
  if (!(p.a.back() > 0)) return false;
  if (stretch) {
    // The stretch summed, and the tail after its last prime, known exactly.
    const std::optional<TailBounds> tail =
        primeTail(s, stretch->last, stretch->lastPrime, stretch->lastPrime);
    if (!tail) return false;
    estimate = p.s.back() + c * (stretch->plain + (tail->low + tail->high) / 2);
    error = c * ((tail->high - tail->low) / 2 + stretch->error) + fabsq(estimate) * kRealResolution;
    return true;
  }
  // The newest prime from the newest term.
  const Real least = ceilq(powq(leastPower, 1 / s) * (1 - Real(1e-25))),
             most = floorq(powq(mostPower, 1 / s) * (1 + Real(1e-25)));
  if (!(least <= most)) return false;
  const std::optional<TailBounds> tail = primeTail(s, n, std::max(least, Real(2)), most);
  if (!tail) return false;
  estimate = p.s.back() + c * (tail->low + tail->high) / 2;
  error = c * (tail->high - tail->low) / 2 + fabsq(estimate) * kRealResolution;
  return true;
}

Real toReal(const Decimal& d) {
  const Real m = Real(d.mantissa()) / powerOfTen(d.scale());
  return d.negative() ? -m : m;
}

}  // namespace qv::insight
