#include "insight/prime_tail.h"

#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qv::insight {

namespace {

// Euler's constant to 40 digits, read once.
Real eulerGamma() {
  static const Real gamma = strtoflt128("0.5772156649015328606065120900824024310422", nullptr);
  return gamma;
}
const Real kEpsilon = 1e-36;  // below a Real's resolution: where a series is cut

// Where the bounds change: below it the logarithmic integral's, above it the weaker
// ones of the form t / ln t.
const Real kFarStart = 1e19;  // exact in a double

// int_U^inf e^(-a u) u^-k du for k = 1, 2, 3 (in t = e^u: int_(e^U)^inf t^(-a-1) ln^-k t dt):
// E1(a U), then by parts J(k+1) = (e^(-a U) U^-k - a J(k)) / k.
struct LogPowerIntegrals {
  Real j1, j2, j3;
};

LogPowerIntegrals logPowerIntegrals(Real a, Real u) {
  const Real e = expq(-a * u);
  LogPowerIntegrals j;
  j.j1 = exponentialIntegral(a * u);
  j.j2 = e / u - a * j.j1;
  j.j3 = (e / (u * u) - a * j.j2) / 2;
  return j;
}

// The second coefficient of the upper bound beyond kFarStart.
const Real kUpperFar = Real(12762) / 10000;

}  // namespace

Real exponentialIntegral(Real z) {
  if (!(z > 0)) return nanq("");
  if (z <= 1) {
    // E1(z) = -gamma - ln z - sum (-z)^k / (k k!), terms below 1 in size.
    Real sum = 0, power = 1;
    for (int k = 1; k < 200; ++k) {
      power *= -z / k;
      const Real term = power / k;
      sum += term;
      if (fabsq(term) < kEpsilon * fabsq(sum)) break;
    }
    return -eulerGamma() - logq(z) - sum;
  }
  // The continued fraction e^-z / (z + 1 - 1/(z + 3 - 4/(z + 5 - ...))), by Lentz's
  // method; a few hundred levels at z = 1, fewer beyond.
  const Real tiny = 1e-300;
  Real b = z + 1, c = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < 5000; ++i) {
    const Real an = -Real(i) * i;
    b += 2;
    d = 1 / (an * d + b);
    c = b + an / c;
    const Real delta = c * d;
    h *= delta;
    if (fabsq(delta - 1) < kEpsilon) break;
  }
  return h * expq(-z);
}

Real logIntegral(Real x) {
  if (!(x > 1)) return nanq("");
  // li(x) = Ei(ln x) = gamma + ln ln x + sum y^k / (k k!), y = ln x: positive terms.
  const Real y = logq(x);
  Real sum = 0, power = 1;
  for (int k = 1; k < 1000; ++k) {
    power *= y / k;
    const Real term = power / k;
    sum += term;
    if (term < kEpsilon * sum && k > y) break;
  }
  return eulerGamma() + logq(y) + sum;
}

namespace {

// sqrt(x) / ln x * (1.95 + 3.9 / ln x + 19.5 / ln^2 x): li(x) - pi(x) at most this, 2 <= x <=
// 10^19.
Real countBelowLi(Real x) {
  const Real l = logq(x);
  return sqrtq(x) / l * (195 + 390 / l + 1950 / (l * l)) / 100;
}

// The end of [low, high] where `holds` turns from false to true (holds increasing in
// x): the last point known not to hold (first) and the first known to hold (second).
template <typename Holds>
std::pair<Real, Real> turningPoint(Real low, Real high, Holds holds) {
  for (int i = 0; i < 80 && high - low > low * Real(1e-20); ++i) {
    const Real middle = (low + high) / 2;
    (holds(middle) ? high : low) = middle;
  }
  return {low, high};
}

}  // namespace

std::optional<TailBounds> primeTail(Real s, int64_t n, Real least, Real most) {
  if (!(s > 1) || n < 1 || !(least >= 2) || !(most >= least) || !(most <= Real(1e18))) return {};
  // The n-th prime x has pi(x) = n, so li(x) > n >= li(x) - countBelowLi(x): that narrows
  // [least, most] to a stretch about 2 sqrt(x) long (both sides increase with x).
  const Real count = Real(n);
  if (!(logIntegral(most) > count) || logIntegral(least) - countBelowLi(least) > count) return {};
  if (!(logIntegral(least) > count))
    least = turningPoint(least, most, [&](Real x) { return logIntegral(x) > count; }).first;
  if (logIntegral(most) - countBelowLi(most) > count)
    most = turningPoint(least, most, [&](Real x) {
             return logIntegral(x) - countBelowLi(x) > count;
           }).second;
  const Real a = s - 1, y = kFarStart, lnY = logq(y);
  // F(x) = s * int_x^inf t^(-s-1) hi(t) dt - n x^-s, hi the upper bounds:
  //   s * int_x^Y t^(-s-1) li(t) dt = x^-s li(x) - Y^-s li(Y) + int_x^Y t^-s / ln t dt,
  //   s * int_Y^inf t^(-s-1) t / ln t (1 + 1.2762 / ln t) dt = s (J1 + 1.2762 J2) at Y.
  const Real x = least, lnX = logq(x);
  const Real xPower = powq(x, -s), yPower = powq(y, -s);
  const Real liX = logIntegral(x), liY = logIntegral(y);
  const LogPowerIntegrals far = logPowerIntegrals(a, lnY);
  const Real nearLog = exponentialIntegral(a * lnX), farLog = far.j1;
  const Real high = xPower * (liX - Real(n)) - yPower * liY + (nearLog - farLog) +
                    s * (far.j1 + kUpperFar * far.j2);
  // The lower bounds: li(t) less sqrt(t) / ln t (1.95 + 3.9 / ln t + 19.5 / ln^2 t),
  // integrated from x to infinity (more than to Y), and 1 / ln t for 1.2762 / ln t beyond.
  const LogPowerIntegrals root = logPowerIntegrals(s - Real(0.5), lnX);
  const Real below = s * ((195 * root.j1 + 390 * root.j2 + 1950 * root.j3) / 100);
  const Real low = high - below - s * (kUpperFar - 1) * far.j2;
  // Where the prime lies in [least, most]: dF/dx = s x^(-s-1) (n - pi bound(x)), so F
  // moves over the interval by at most its length times the largest slope.
  const Real slope = s * powq(x, -s - 1);
  const Real width = most - least;
  const Real rises = slope * width * std::max(Real(0), Real(n) - liX);
  const Real falls = slope * width * std::max(Real(0), logIntegral(most) - Real(n));
  // The arithmetic: each piece within 10^-30 of its size (series of a few hundred
  // terms, each rounded to 113 bits).
  const Real sizes = xPower * (liX + Real(n)) + yPower * liY + nearLog + farLog +
                     s * (far.j1 + kUpperFar * far.j2) + below + rises + falls;
  const Real rounding = sizes * Real(1e-30);
  TailBounds b{low - falls - rounding, high + rises + rounding};
  b.low = std::max(b.low, Real(0));
  if (!(b.high >= b.low)) return {};
  return b;
}

namespace {

// The primes below the stretch's limit, sieved once (thread-safe: a local static).
const std::vector<uint32_t>& stretchPrimes() {
  static const std::vector<uint32_t> primes = [] {
    const auto limit = size_t(PrimeStretch::kStretchLimit);
    std::vector<bool> composite(limit);
    std::vector<uint32_t> found;
    found.reserve(300000);
    for (size_t i = 2; i < limit; ++i) {
      if (composite[i]) continue;
      found.push_back(uint32_t(i));
      for (size_t j = i * i; j < limit; j += i) composite[j] = true;
    }
    return found;
  }();
  return primes;
}

// p^-s for a whole or half-whole s in [1/2, 64]: a product by squaring, and a square
// root for the half; a few units of 2^-113 off (at most 10^-32 of it, counted).
Real inversePower(Real p, int whole, bool half) {
  Real power = 1, square = p;
  for (int e = whole; e > 0; e >>= 1) {
    if (e & 1) power *= square;
    square *= square;
  }
  if (half) power *= sqrtq(p);
  return 1 / power;
}

}  // namespace

std::optional<int64_t> PrimeStretch::prime(int64_t k) {
  const std::vector<uint32_t>& primes = stretchPrimes();
  if (k < 1 || k > int64_t(primes.size())) return {};
  return int64_t(primes[size_t(k - 1)]);
}

std::optional<PrimeStretch::Sums> PrimeStretch::after(double s, int64_t n) {
  const double twice = 2 * s;
  if (!(s >= 0.5 && s <= 64) || twice != std::floor(twice) || n < 0) return {};
  const std::vector<uint32_t>& primes = stretchPrimes();
  const auto last = int64_t(primes.size());
  if (n >= last) return {};
  const int whole = int(std::floor(s));
  const bool half = twice != 2 * whole;
  auto term = [&](int64_t k) { return inversePower(Real(primes[size_t(k - 1)]), whole, half); };
  if (s != s_ || from_ < 0) {  // afresh from the far end (the smallest terms first)
    s_ = s;
    sums_ = {};
    sums_.last = last;
    sums_.lastPrime = Real(primes.back());
    from_ = last;
    magnitude_ = 0;
    operations_ = 0;
  }
  if (from_ > n) {
    const int64_t to = std::max(n, from_ - kChunk);
    for (int64_t k = from_; k > to; --k) {
      const Real t = term(k);
      sums_.plain += t;
      sums_.alternating += (k & 1) ? -t : t;
      magnitude_ += t;
    }
    operations_ += from_ - to;
    from_ = to;
  } else if (from_ < n) {
    const int64_t to = std::min(n, from_ + kChunk);
    for (int64_t k = from_ + 1; k <= to; ++k) {
      const Real t = term(k);
      sums_.plain -= t;
      sums_.alternating -= (k & 1) ? -t : t;
    }
    operations_ += to - from_;
    from_ = to;
  }
  if (from_ != n) return {};
  // Each term within 10^-32 of itself (added, perhaps taken away again), each addition
  // within 2^-113 of the partial sum.
  sums_.error = magnitude_ * (Real(2e-32) + Real(operations_) * Real(1e-34));
  return sums_;
}

}  // namespace qv::insight
