#pragma once
// Analyzer: where a running series is heading, how far it can be trusted, and what
// number it is. After each step it keeps the result in a bounded window of the latest
// consecutive results and adds that step's worst-case rounding to a running bound. On
// request it accelerates the window (Wynn's epsilon, Levin's u transform, Richardson
// extrapolation) in __float128, judges the digits the estimate can be trusted to from
// the agreement of independent estimates and from their stability over the last
// steps, and matches the estimate against a table of constants in the forms a*c + b.
// The results carry 28 digits and the run's rounding, so the rounding bound caps the
// trusted digits whatever the accelerators agree on.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "insight/prime_tail.h"
#include "insight/report.h"
#include "numeric/decimal.h"
#include "numeric/packed_decimal.h"

namespace qv::insight {

// A series over natural-number bases: step k raises first + (k - 1) * interval to a
// power, and its term shrinks like base^-power.
struct NaturalBase {
  double first = 1, interval = 1;
  double power = 1;  // of 1 / base: the exponent (or minus it where the term is the
                     // denominator itself)
};

// A series over factorials or Fibonacci numbers: step k raises the factorial of
// first + (k - 1) * interval, or the Fibonacci number F(k + 1) of 1, 2, 3, 5, ..., to
// `power` (the exponent's double).
struct SpecialBase {
  bool factorial = true;  // else the Fibonacci numbers
  double first = 1, interval = 1;
  double power = 1;
};

// What the analysis is told of a run besides its steps: the natural bases (nullopt:
// another source, or unknown), the numerator of a term that is numerator / denominator
// as the division rounds it (nullopt: a term multiplier or a term that is the
// denominator itself), the whole power (0 or more) a whole base is raised to (-1: a
// power that is no whole number, so that a whole denominator is a rounding's), what
// the main window shows of the result (Analyzer::setShownResult), for a run over
// the primes (step k the k-th prime), the power of 1 / base (Analyzer::setPrimeBase),
// and the factorials or Fibonacci numbers a run raises (Analyzer::setSpecialBase).
struct RunDescription {
  std::optional<NaturalBase> naturalBase;
  std::optional<qv::Decimal> numerator;
  int wholePower = -1;
  std::optional<qv::Decimal> resultMultiplier;
  bool squareRoot = false;
  std::optional<double> primePower;
  std::optional<SpecialBase> specialBase;
};

namespace detail {
struct Points;
struct Choice;
}  // namespace detail

class Analyzer {
 public:
  static constexpr int kWindow = 1024;  // latest results kept
  static constexpr int kAnchors = 256;  // earlier results kept, spaced by a ratio

  void reset();
  // After each step: the run's step count, its result (before the result multiplier
  // and the square root), its term and its denominator. O(1). A step count that does
  // not follow the previous one starts over. A denominator that is not a whole number
  // below 10^15 came from a double and carries only its 15 digits; the rounding bound
  // takes that into account.
  // Inline with its arithmetic: it runs once a step of a watched run.
  void addStep(int64_t step, const qv::Decimal& result, const qv::Decimal& term,
               const qv::Decimal& den) {
    // A whole number in its plainest form needs no test beyond its size.
    const bool plainWhole =
        den.scale() == 0 && !den.negative() && den.mantissa() < kExactDenominatorLimit;
    add(step, result, term, den, plainWhole || exactDenominator(den));
  }
  // The acceleration, accuracy and recognition on the kept window; a few ms at most.
  // When the first step given since the start was not step 1, the rounding of the
  // steps before it caps the trusted digits.
  Report report() const;

  int64_t steps() const { return lastStep_; }

  // What the run's terms are, where known: the tail of a sum over natural-number bases
  // then has a known form (the Euler-Maclaurin exponents of its base), which the report
  // fits on nodes in the base value. Kept across reset(); nullopt forgets it.
  void setNaturalBase(std::optional<NaturalBase> base) { naturalBase_ = base; }
  // The factorials or Fibonacci numbers the run raises, where known: the report then
  // follows them in whole numbers and accounts each step's term against the exact
  // power of its base wherever that base gives the step's denominator again. Kept
  // across reset(); nullopt forgets it.
  void setSpecialBase(std::optional<SpecialBase> base) { specialBase_ = base; }
  // All that a RunDescription tells, at once (the window and the command line hand it
  // the same).
  void describeRun(const RunDescription& d) {
    setNaturalBase(d.naturalBase);
    setSpecialBase(d.specialBase);
    setTermQuotient(d.numerator, d.wholePower);
    setShownResult(d.resultMultiplier, d.squareRoot);
    setPrimeBase(d.primePower);
  }
  // The bases are the primes, step k the k-th (2, 3, 5, ...), raised to `power` under
  // the numerator: the tail of a sum of one sign then has proven bounds
  // (insight/prime_tail.h), which the report uses. Kept across reset(); nullopt forgets it.
  void setPrimeBase(std::optional<double> power) { primePower_ = power; }
  // The term is numerator / den as the division rounds it, den a whole base raised to
  // wholePower (-1: no whole power, or not known): the report then accounts each step's
  // quotient exactly. Told, a power that is no whole number makes a whole denominator
  // no exact one (1024^0.7 rounds to 128).
  void setTermQuotient(std::optional<qv::Decimal> numerator, int wholePower);
  // What the main window shows of the result: the sum times `multiplier` (nullopt:
  // 1), and its square root when `squareRoot`. The report's estimate, bracket, digits
  // and recognition then describe that. Kept across reset().
  void setShownResult(std::optional<qv::Decimal> multiplier, bool squareRoot) {
    shownMultiplier_ = multiplier;
    shownSquareRoot_ = squareRoot;
  }

 private:
  static constexpr uint64_t kExactDenominatorLimit = 1000000000000000;  // 10^15
  // A denominator that is a whole number below 10^15: the term's quotient was exact.
  static bool exactDenominator(const qv::Decimal& den);
  // wholeDen: the denominator is a whole number below 10^15.
  inline void add(int64_t step, const qv::Decimal& result, const qv::Decimal& term,
                  const qv::Decimal& den, bool wholeDen);
  void addAnchor(int64_t step, const qv::Decimal& result);
  // The exact account of one step (addStep): what the addition and the term's
  // quotient rounded away, added to correction_, and what it cannot tell exactly,
  // bounded in loose_. False when the step did not add or subtract its term.
  bool account(const qv::Decimal& result, const qv::Decimal& term, const qv::Decimal& den,
               bool wholeDen);
  // The account of the common step, inline: the addition exact (the result before,
  // the term and the result agree at the finest of their scales) and the term
  // numerator / den with den a whole number below 10^15. False leaves the step to
  // account().
  inline bool fastAccount(const qv::Decimal& result, const qv::Decimal& term,
                          const qv::Decimal& den, bool wholeDen);
  // A natural base's fractional power: the exact quotient's remainder (numerator / b^p -
  // term) and its relative error; false where it does not apply.
  bool fractionalQuotient(const qv::Decimal& term, double& quotient, double& error);
  // The same for prime bases in a run's first kExactPrimeSteps steps, where the terms
  // are large enough for their denominators' 15 digits to matter: the base found again
  // from the denominator, the exact term numerator / p^s in 113 bits.
  bool primeQuotient(const qv::Decimal& term, const qv::Decimal& den, double& quotient,
                     double& error) const;
  static constexpr int64_t kExactPrimeSteps = 10000;
  // A factorial's or Fibonacci number's power: the exact term numerator / base^p minus
  // the term, and its relative error; false where the analysis does not know the base
  // or its base does not give the step's denominator again.
  bool followedQuotient(const qv::Decimal& term, const qv::Decimal& den, double& quotient,
                        double& error) const;
  // fixed_ moved into correction_ (and its conversion's rounding into the bound).
  void foldFixed();
  // The report's stages (analyzer.cpp): the kept results, corrected by the account;
  // the digits the chosen estimate is claimed to.
  void gatherPoints(detail::Points& p) const;
  bool claimDigits(Report& r, const detail::Choice& choice, Real newest, Real& total) const;
  // Every kept step added or subtracted its term.
  bool allAdditive() const;
  // The report's estimate, bracket and digits moved to the shown result; error is the
  // sum estimate's. False when nothing can be said of the shown result.
  bool describeShownResult(Report& r, Real error, bool slow, bool proven) const;
  // Over prime bases: the newest result plus what is still to come, proven: the
  // stretch to PrimeStretch::kStretchLimit summed, and beyond it (or beyond the newest
  // prime) the bracket of the tail (its middle, within half its width); false where
  // it does not apply.
  bool primeTailEstimate(const detail::Points& p, bool alternating, Real& estimate,
                         Real& error) const;

  static_assert((kWindow & (kWindow - 1)) == 0, "the ring position wraps by a mask");

  // The window as the run made it; report() converts it.
  qv::PackedDecimal results_[kWindow];
  qv::PackedDecimal terms_[kWindow];
  bool additive_[kWindow] = {};  // the step added or subtracted its term (else multiplied)
  // The account at each kept step: the exact sum of the exact terms is the result plus
  // corrections_ (what the run's arithmetic rounded away, as far as it is known
  // exactly) within loose_ (the bound on the rest); both running totals from the
  // first step watched.
  double corrections_[kWindow] = {};
  int64_t fixedCorrections_[kWindow] = {};  // fixed_ at each kept step
  double loose_[kWindow] = {};
  int64_t fastStepsAt_[kWindow] = {};  // fastSteps_ at each kept step
  int count_ = 0;                      // entries held, at most kWindow
  int next_ = 0;                       // ring position of the next entry

  // Results at steps spaced by a growing ratio, so that extrapolation in powers of
  // 1/n still has nodes far apart after millions of steps. Halved when full.
  qv::Decimal anchorResults_[kAnchors];
  Real anchorDifferences_[kAnchors] = {};  // the result minus the one before it, corrected
  double anchorCorrections_[kAnchors] = {};
  int64_t anchorFixed_[kAnchors] = {};
  double anchorLoose_[kAnchors] = {};
  int64_t anchorSteps_[kAnchors] = {};
  int anchorCount_ = 0;
  int64_t nextAnchor_ = 0;
  double anchorGrowth_ = kFirstAnchorGrowth;
  static constexpr double kFirstAnchorGrowth = 1.03;

  std::optional<NaturalBase> naturalBase_;
  std::optional<double> primePower_;
  mutable PrimeStretch stretch_;  // the report's own sums over the primes, kept between reports
  std::optional<SpecialBase> specialBase_;
  std::optional<qv::Decimal> numerator_;
  int wholePower_ = -1;
  bool fractional_ = false;  // the power is known to be no whole number
  // The numerator in units of 10^-s for each scale s, modulo 2^128 (fastAccount).
  qv::uint128 numeratorScaled_[29] = {};
  std::optional<qv::Decimal> shownMultiplier_;
  bool shownSquareRoot_ = false;
  int64_t firstStep_ = 0;
  int64_t lastStep_ = 0;
  qv::Decimal previous_;  // the result of the step before, as it stands
  // The exact sum of the exact terms minus the result, as far as known: correction_
  // plus fixed_ units of kFixedUnit (the common steps' quotients, summed exactly in
  // whole numbers), within roundingBound_ plus kFastStepError for each of fastSteps_.
  // 64 bits, not 128: a 128-bit total written in two halves and read back whole at
  // the next step stalls the processor's store forwarding.
  double correction_ = 0;
  int64_t fixed_ = 0;
  int64_t fastSteps_ = 0;
  double roundingBound_ = 0;
  double powerBase_ = 0;  // fractionalQuotient: the last base, its power, steps carried
  double powerHi_ = 0, powerLo_ = 0;
  int powerSteps_ = 0;
  // fractionalQuotient: the binomial series' coefficients of (1 + x)^p, for the power p
  // in seriesPower_ (c_1 ... c_4 in twins, c_5 ... c_8 in doubles), and the numerator
  // times 10^s for each scale s in twins.
  double series_[12] = {};
  double seriesPower_ = 0;
  double numeratorTwins_[58] = {};
  static constexpr double kTwo52 = 4503599627370496.0;
  static constexpr double kFixedUnit = 1e-28 / kTwo52;  // 2^-52 of 10^-28
  // Each common step's quotient cut to a whole unit (2.2e-44), besides its double's own
  // rounding (at most 2^-53 of 0.5 * 10^-27): an absolute bound far below the digits of
  // even a small sum after 10^9 steps.
  static constexpr double kFastStepError = 8e-44;
  // The whole loose bound now.
  double looseNow() const { return roundingBound_ + double(fastSteps_) * kFastStepError; }
};

namespace detail {

// 1 / 10^k for k = 0..28, each the double nearest the quotient of 1 by the double 10^k.
inline constexpr std::array<double, 29> kInversePowers = [] {
  std::array<double, 29> p{};
  double power = 1;
  for (int i = 0; i < 29; ++i, power *= 10) p[i] = 1 / power;
  return p;
}();

// A decimal's value as a double, twice a step: a multiplication by 10^-scale instead
// of a division, and the mantissa converted in exact pieces of at most 48 bits that
// the processor converts without a branch (a conversion of 64 unsigned bits branches
// on the top one, which a 28-digit result sets at random). The low 64 bits come out
// exactly as their own conversion rounds them: the two 32-bit halves are exact and
// their sum rounds once. Each step costs the result an ulp or two of a double, far
// below what it is used for.
inline double roughly(const qv::Decimal& d) {
  const qv::uint128 mantissa = d.mantissa();
  const uint64_t low = uint64_t(mantissa);
  const double lowValue =
      double(int64_t(low >> 32)) * 4294967296.0 + double(int64_t(low & 0xffffffff));
  const double m = (double(int64_t(uint64_t(mantissa >> 64))) * 18446744073709551616.0 + lowValue) *
                   kInversePowers[d.scale()];
  return d.negative() ? -m : m;
}

// The resolution of a 28-digit decimal at x's size: 10^-scale for the largest scale
// at most 28 that keeps x's mantissa within 96 bits (a little above it at the edges).
inline double decimalUlp(double x) {
  x = std::fabs(x);
  double ulp = 1e-28;
  while (x >= 7.9228162514264e28 * ulp) ulp *= 10;
  return ulp;
}

// The relative error of a denominator that came from a double: half a unit of its own
// 15th significant digit, plus the double power's own error (two units of its last bit).
inline double inexactDenominatorError(const qv::Decimal& den) {
  const double d = std::fabs(roughly(den));
  if (!(d > 0)) return 1e-14;
  const double unit = std::pow(10.0, std::floor(std::log10(d)) - 14);
  return 0.5 * unit * (1 + 1e-12) / d + 4.5e-16;
}

}  // namespace detail

inline void Analyzer::add(int64_t step, const qv::Decimal& result, const qv::Decimal& term,
                          const qv::Decimal& den, bool wholeDen) {
  if (step != lastStep_ + 1) reset();
  const bool first = count_ == 0;
  if (first) firstStep_ = step;
  const bool exactDen = wholeDen && !fractional_;
  const bool additive =
      (!first && fastAccount(result, term, den, exactDen)) || account(result, term, den, exactDen);
  if (step >= nextAnchor_) addAnchor(step, result);
  results_[next_] = qv::PackedDecimal(result);
  terms_[next_] = qv::PackedDecimal(term);
  additive_[next_] = additive;
  corrections_[next_] = correction_;
  fixedCorrections_[next_] = fixed_;
  loose_[next_] = roundingBound_;
  fastStepsAt_[next_] = fastSteps_;
  next_ = (next_ + 1) & (kWindow - 1);
  if (count_ < kWindow) ++count_;
  lastStep_ = step;
  previous_ = result;
}

inline bool Analyzer::fastAccount(const qv::Decimal& result, const qv::Decimal& term,
                                  const qv::Decimal& den, bool wholeDen) {
  using qv::uint128;
  if (!numerator_ || !wholeDen || den.scale() != 0 || term.negative() || term.scale() < 27)
    return false;
  // The three values in units of the finest of their scales, modulo 2^128: the
  // addition was exact when they agree there (an inexact one is off by at most half a
  // unit of the result's last place, far from a multiple of 2^128).
  uint128 after = result.mantissa(), before = previous_.mantissa(), t = term.mantissa();
  const int rs = result.scale(), ts = term.scale(), ps = previous_.scale();
  if (rs != ts || ps != ts) {  // a value whose last digits were zeros and dropped
    const int scale = std::max(std::max(rs, ts), ps);
    after *= qv::kWholePowersOfTen[scale - rs];
    before *= qv::kWholePowersOfTen[scale - ps];
    t *= qv::kWholePowersOfTen[scale - ts];
  }
  if (result.negative()) after = uint128(0) - after;
  if (previous_.negative()) before = uint128(0) - before;
  const int sign = after == before + t ? 1 : after == before - t ? -1 : 0;
  if (sign == 0) return false;
  // numerator * 10^s - den * term in units of 10^-s, s the term's scale: at most den / 2
  // for a quotient rounded to nearest, so that the arithmetic modulo 2^128 gives it.
  const uint64_t d = uint64_t(den.mantissa());
  __extension__ using Int128 = __int128;
  const Int128 r = Int128(numeratorScaled_[ts] - uint128(d) * term.mantissa());
  if (r > Int128(d) || r < -Int128(d)) return false;
  // The quotient in units of kFixedUnit: at most 0.5 * 10 * 2^52 at scale 27; cut
  // towards zero (a cheaper conversion than rounding), less than a unit off.
  static constexpr double kToFixed[2] = {kTwo52 * 10, kTwo52};
  const int64_t quotient = int64_t(double(int64_t(r)) / double(d) * kToFixed[ts - 27]);
  fixed_ += sign * quotient;
  ++fastSteps_;
  // Far from the 64 bits' end: moved to the double part before it could get there.
  if (fixed_ > (int64_t(1) << 60) || fixed_ < -(int64_t(1) << 60)) foldFixed();
  return true;
}

// The decimal's value as a Real (rounded to 113 bits).
Real toReal(const qv::Decimal& d);

}  // namespace qv::insight
