#pragma once
// Proven bounds on the tail of a sum over the primes: the sum of p^-s over the primes
// after the n-th, from n = pi(x) and the explicit bounds on the prime-counting function
// pi(t) that number theory has proven (each with its range; HACKING.md lists them).
//
// With x the n-th prime, the tail is the Stieltjes integral of t^-s against pi(t) over
// (x, infinity); integrated by parts it is s * int_x^inf t^(-s-1) pi(t) dt - n x^-s,
// exact for every x from the n-th prime up to the next one. Bounds on pi(t) for t >= x
// give bounds on it:
//   2 <= t <= 10^19:  li(t) - sqrt(t)/ln t * (1.95 + 3.9/ln t + 19.5/ln^2 t) <= pi(t) < li(t)
//   t > 10^19:        t/ln t * (1 + 1/ln t) <= pi(t) <= t/ln t * (1 + 1.2762/ln t)
// and the integrals of the bounds are exponential integrals, computed in 113 bits.

#include <cstdint>
#include <optional>

#include "insight/report.h"

namespace qv::insight {

struct TailBounds {
  Real low = 0, high = 0;
};

// The sum of p^-s over the primes p after the n-th prime (s > 1, n >= 1), that prime
// known to lie in [least, most] (2 <= least <= most <= 10^18): low <= tail <= high, the
// arithmetic's own rounding included. nullopt where the bounds do not apply.
std::optional<TailBounds> primeTail(Real s, int64_t n, Real least, Real most);

// A stretch of a sum over the primes that the analysis sums itself: the terms p_k^-s
// from the (n+1)-th prime to the last below kStretchLimit, exactly (to the rounding
// of 113 bits, bounded). Where the exponent is whole or half a whole number from 1/2
// to 64 (their powers are products and a square root, 0.1-0.5 us a term); the primes
// are sieved once for the program. The sums are kept from call to call: they grow
// from the far end towards n, or lose the terms up to a later n, at most kChunk terms
// a call, so that no call takes more than a few ms; until they reach n, after() has
// nothing.
class PrimeStretch {
 public:
  static constexpr int64_t kStretchLimit = int64_t(1) << 22;
  static constexpr int64_t kChunk = 8000;
  struct Sums {
    Real plain = 0;        // sum of p_k^-s over n < k <= last
    Real alternating = 0;  // sum of (-1)^k p_k^-s over them
    Real error = 0;        // the rounding of either, at most
    int64_t last = 0;      // pi(kStretchLimit): the count of the primes below it
    Real lastPrime = 0;    // the last of them
  };
  // nullopt where n is at or beyond the last, s is none of those exponents, or the
  // sums have not reached n yet.
  std::optional<Sums> after(double s, int64_t n);
  // The k-th prime where it lies below kStretchLimit (k >= 1).
  static std::optional<int64_t> prime(int64_t k);

 private:
  double s_ = 0;
  int64_t from_ = -1;  // the sums run over from_ < k <= last; -1: nothing summed yet
  Sums sums_;
  Real magnitude_ = 0;  // the sum of every term summed, above each partial sum
  int64_t operations_ = 0;
};

// The logarithmic integral li(x) = Ei(ln x), x > 1 (li(2) = 1.0451637801...).
Real logIntegral(Real x);
// The exponential integral E1(z) = int_z^inf e^-u / u du, z > 0.
Real exponentialIntegral(Real z);

}  // namespace qv::insight
