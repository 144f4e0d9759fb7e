#include "engine/primes.h"

#include <cmath>

#include "numeric/text.h"

namespace qv {

double QuotientFraction(const Variant& p, const Variant& q) {
  const Decimal r = toDecimal(p) / toDecimal(q);
  return (r - integerPart(r)).toDouble();
}

bool IsPrime(double x) {
  if (x == 2) return true;
  if (QuotientFraction(x, Variant::int16(2)) == 0) return false;
  if (x > 10) {
    // All three are computed before any is tested.
    const double by3 = QuotientFraction(x, Variant::int16(3));
    const double by5 = QuotientFraction(x, Variant::int16(5));
    const double by7 = QuotientFraction(x, Variant::int16(7));
    if (by3 == 0 || by5 == 0 || by7 == 0) return false;
  }
  const double s = squareRoot(x);
  for (double d = 2; d <= s; d = d + 1) {
    if (QuotientFraction(x, d) == 0) return false;
  }
  return true;
}

double NextPrime::fromAny(double candidate) {
  if (!(candidate >= 2 && candidate < kGeneratorLimit) || candidate != std::trunc(candidate))
    return byTrialDivision(candidate);
  const auto c = static_cast<uint64_t>(candidate);
  if (last_ != 0 && c == last_ + 1) {
    last_ = generator_.next_prime();
  } else if (last_ == 0 || c != last_) {
    generator_.jump_to(c);
    last_ = generator_.next_prime();
  }
  if (last_ >= kWholeLimit) return pastLimit();
  return static_cast<double>(last_);
}

// Past the limit the trial division no longer tests primality exactly, so it takes
// over from there (the candidates below the limit were all composite).
double NextPrime::pastLimit() {
  last_ = 0;
  return byTrialDivision(kGeneratorLimit);
}

double NextPrime::byTrialDivision(double candidate) {
  while (!IsPrime(candidate)) candidate = candidate + 1;
  return candidate;
}

}  // namespace qv
