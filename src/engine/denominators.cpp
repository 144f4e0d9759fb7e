// The denominator of a step (den): a base value raised to the exponent dPower, the
// power taken in double and converted to decimal. The base comes from the natural
// numbers (dn), the factorials, the Fibonacci numbers or the primes; the last three
// also show their base value in txFunction.
#include "engine/series.h"

#include <string>

#include "engine/step_texts.h"

namespace qv {

namespace {

Decimal powerAsDecimal(const Variant& base, const Variant& exponent) {
  return Decimal::fromDouble(power(base, exponent));
}

}  // namespace

// power() reads a text exponent as a number at every call; the same text always
// reads as the same double, so it is read once per text. A text that is no number
// goes to power() as it is, which fails on it as before.
const Variant& SeriesEngine::readExponent() {
  if (s_.dPower.kind() != Variant::Kind::Text) return s_.dPower;
  const std::string& text = s_.dPower.asText();
  exponentRead_ = false;
  try {
    exponentAsNumber_ = Variant(toDouble(s_.dPower));
  } catch (const RunError&) {
    return s_.dPower;
  }
  exponentText_ = text;
  exponentRead_ = true;
  return exponentAsNumber_;
}

void SeriesEngine::naturalDenominator() { s_.den = powerOfBase(double(s_.dn), exponent()); }

// dn! rebuilt from 1 at every step. A product beyond the decimal range fails with lt
// still holding the partial product, so continuing fails again at the same step; with
// dn below 1 the loop does not run and tt keeps the previous step's factorial.
void SeriesEngine::factorialDenominator() {
  const double m = s_.dn;
  s_.ft = 1;
  while (s_.ft <= m) {
    s_.tt = s_.ft;
    s_.tt = toDecimal(multiply(s_.tt, s_.lt));
    s_.lt = toDecimal(s_.tt);
    s_.ft = s_.ft + 1;
  }
  s_.lt = Variant::int16(1);
  showLabelledNumber<kFactorialLabel>(c_.txFunction, s_.tt);
  s_.den = powerAsDecimal(s_.tt, exponent());
}

// The pair plt, lt advances by one; the tooltip shows their quotient, which tends to
// the golden ratio.
void SeriesEngine::fibonacciDenominator() {
  s_.tt = toDecimal(add(s_.plt, s_.lt));
  s_.plt = toDecimal(s_.lt);
  s_.lt = s_.tt;
  showLabelledNumber<kFibonacciLabel>(c_.txFunction, s_.tt);
  showLabelledNumberAsToolTip<kGoldenRatioLabel>(c_.txFunction, divide(s_.lt, s_.plt));
  s_.den = powerAsDecimal(s_.tt, exponent());
}

// pt is the first candidate to test; afterwards it stays one above the prime used.
void SeriesEngine::primeDenominator() {
  s_.pt = nextPrime_.from(s_.pt);
  showLabelledNumber<kPrimeLabel>(c_.txFunction, s_.pt);
  s_.den = powerOfBase(double(s_.pt), exponent());
  s_.pt = s_.pt + 1;
}

}  // namespace qv
