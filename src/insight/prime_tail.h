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

// The logarithmic integral li(x) = Ei(ln x), x > 1 (li(2) = 1.0451637801...).
Real logIntegral(Real x);
// The exponential integral E1(z) = int_z^inf e^-u / u du, z > 0.
Real exponentialIntegral(Real z);

}  // namespace qv::insight
