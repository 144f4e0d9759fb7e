// The denominator of a step (den): a base value raised to the exponent dPower, the
// power taken in double and converted to decimal. The base comes from the natural
// numbers (dn), the factorials, the Fibonacci numbers or the primes.
#include "engine/series.h"

#include <string>

namespace qv {

namespace {

// Sources that this version cannot run yet end the step with a failure of their
// own, so that a user who chooses one is told instead of shown a wrong series.
constexpr int kNotAvailable = 445;

[[noreturn]] void notAvailable(const char* what) {
  throw RunError(kNotAvailable, std::string(what) + " denominators are not available yet.");
}

}  // namespace

void SeriesEngine::naturalDenominator() {
  s_.den = Decimal::fromDouble(power(Variant::int32(s_.dn), s_.dPower));
}

void SeriesEngine::factorialDenominator() { notAvailable("Factorial"); }

void SeriesEngine::fibonacciDenominator() { notAvailable("Fibonacci"); }

void SeriesEngine::primeDenominator() { notAvailable("Prime"); }

}  // namespace qv
