#pragma once
// The prime test of the prime denominators, and the search that finds the next prime
// quickly. IsPrime is a trial division in decimal and is the reference: whatever
// NextPrime returns is the first candidate IsPrime accepts.

#include <cstddef>
#include <cstdint>

#include <primesieve/iterator.hpp>

#include "numeric/variant.h"

namespace qv {

// The fractional part of p / q, divided in decimal: 0 exactly when q divides p for
// whole p and q, between 0 and 1 otherwise. kOverflow when p or q does not convert
// to decimal, kDivisionByZero for q = 0.
double QuotientFraction(const Variant& p, const Variant& q);

// True when the whole candidate (at least 2) is prime: 2 at once, multiples of 2
// and (above 10) of 3, 5 and 7 rejected early, then every trial divisor 2, 3, 4, ...
// up to and including the square root. No cache; kInvalidCall below 0.
bool IsPrime(double x);

// Finds the first candidate from a given one upward that IsPrime accepts. Whole
// candidates from 2 up to below kGeneratorLimit come from a prime generator, which
// gives the same answer as the trial division there (every such candidate converts to
// decimal exactly, so IsPrime is exactly the primality test); a search that goes on
// one above the prime it last returned continues the generator without sieving
// afresh. Any other candidate is searched by IsPrime itself.
class NextPrime {
 public:
  // Below it a whole double converts to decimal exactly (15 digits).
  static constexpr double kGeneratorLimit = 1e15;

  // Inline for a prime run's call at every step: one above the prime last returned.
  // The generator never returns a prime above one that is at least the limit, so that
  // candidate lies below the limit, whole.
  double from(double candidate) {
    if (last_ != 0 && candidate == double(last_ + 1)) [[likely]] {
      last_ = generator_.next_prime();
      if (last_ < kWholeLimit) [[likely]]
        return static_cast<double>(last_);
      return pastLimit();
    }
    return fromAny(candidate);
  }

  // True when from(candidate) continues the generator: the candidate is one above the
  // prime it last returned.
  bool continues(double candidate) const { return last_ != 0 && candidate == double(last_ + 1); }
  // The primes that the next calls of from(p + 1), each p the prime the one before
  // returned, will return, as far as the generator holds them already (none where it
  // has to sieve first): all of them while they are below kGeneratorLimit. Reading
  // them changes nothing.
  struct Upcoming {
    const uint64_t* primes;
    size_t count;
  };
  Upcoming upcoming() const {
    if (last_ == 0 || generator_.i_ + 1 >= generator_.size_) return {nullptr, 0};
    return {generator_.primes_ + generator_.i_ + 1, generator_.size_ - generator_.i_ - 1};
  }
  // Moves on past the first n primes of upcoming(), as the n calls of from() that
  // return them would.
  void take(size_t n) {
    for (size_t i = 0; i < n; ++i) last_ = generator_.next_prime();
  }
  static constexpr uint64_t kWholeLimit = 1000000000000000;

 private:
  static_assert(double(kWholeLimit) == kGeneratorLimit);

  double fromAny(double candidate);
  double pastLimit();
  double byTrialDivision(double candidate);

  primesieve::iterator generator_;
  uint64_t last_ = 0;  // the prime the generator last returned; 0 before the first
};

}  // namespace qv
