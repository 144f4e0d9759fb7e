// The proven bracket of a sum over the primes' tail, against the true tails (the prime
// zeta values P(s) of PARI/GP, \p 60, less the partial sums), and the claims the
// analysis makes with it on runs over the primes.
#include "insight/prime_tail.h"

#include <quadmath.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "insight/analyzer.h"
#include "insight_table/audit.h"
#include "insight_table/series_run.h"

namespace qv::insight {
namespace {

Real real(const char* text) { return strtoflt128(text, nullptr); }

std::vector<int64_t> primesUpTo(int64_t limit) {
  std::vector<bool> composite(size_t(limit) + 1);
  std::vector<int64_t> primes;
  for (int64_t i = 2; i <= limit; ++i) {
    if (composite[size_t(i)]) continue;
    primes.push_back(i);
    for (int64_t j = i * i; j <= limit; j += i) composite[size_t(j)] = true;
  }
  return primes;
}

TEST(PrimeTail, FunctionsAreRightTo30Digits) {
  struct Case {
    Real value;
    const char* exact;
  };
  const Case cases[] = {
      {logIntegral(2), "1.045163780117492784844588889194613136522"},
      {logIntegral(1e6), "78627.54915946218191986291074794725"},
      {exponentialIntegral(1), "0.2193839343955202736771637754601216490310"},
      {exponentialIntegral(Real(1) / 100), "4.037929576538113831786681891454361009"},
      {exponentialIntegral(30), "3.0215520106888125448158250451536979e-15"},
  };
  for (const Case& c : cases) EXPECT_LT(fabsq(c.value / real(c.exact) - 1), Real(1e-30)) << c.exact;
}

// The bracket holds the true tail after the n-th prime, with the prime known exactly or
// only within 10 % (as a term with few digits tells it), and is as narrow as the bounds
// on pi(x) allow: its width relative to the tail below `widthAtMost`.
TEST(PrimeTail, BracketsTheTrueTailNarrowly) {
  const std::vector<int64_t> primes = primesUpTo(120000);
  struct Case {
    const char* s;
    const char* limit;  // P(s)
    int64_t n;
    double widthAtMost;
  };
  const char* const p2 = "0.452247420041065498506543364832247934173231343239892421736419";
  const char* const p5 = "0.0357550174839242571328182425388557111316972767266513316900927";
  const char* const p11 = "2.10884369033209191683918933084736728966704842597185060895705";
  const Case cases[] = {
      {"2", p2, 1, 3},         {"2", p2, 100, 0.3},     {"2", p2, 1000, 0.05},
      {"2", p2, 10000, 0.012}, {"5", p5, 10, 4},        {"5", p5, 1000, 0.2},
      {"5", p5, 10000, 0.04},  {"1.1", p11, 100, 0.05}, {"1.1", p11, 10000, 0.0025},
  };
  for (const Case& c : cases) {
    const Real s = real(c.s);
    Real sum = 0;
    for (int64_t k = 0; k < c.n; ++k) sum += powq(Real(primes[size_t(k)]), -s);
    const Real tail = real(c.limit) - sum, x = Real(primes[size_t(c.n - 1)]);
    for (auto [least, most] :
         {std::pair{x, x}, std::pair{std::max(Real(2), x * 9 / 10), x * 11 / 10}}) {
      const std::string name = std::string("P(") + c.s + ") after " + std::to_string(c.n) +
                               " from " + std::to_string(double(least));
      const auto b = primeTail(s, c.n, least, most);
      ASSERT_TRUE(b) << name;
      EXPECT_LE(b->low, tail) << name;
      EXPECT_GE(b->high, tail) << name;
      EXPECT_LT(double((b->high - b->low) / tail), c.widthAtMost) << name;
    }
  }
  // Outside the bounds' reach: no bracket, and none from a prime count no x can have.
  EXPECT_FALSE(primeTail(1, 100, 541, 541));
  EXPECT_FALSE(primeTail(2, 100, 1e19, 1e19));
  EXPECT_FALSE(primeTail(2, 100, 5000, 6000));
}

// The stretch the analysis sums itself: the direct sums within its bound, built in
// chunks (nothing until they reach n), and only for the exponents it can power cheaply.
TEST(PrimeTail, StretchSumsTheTermsToItsLimit) {
  const std::vector<int64_t> primes = primesUpTo(PrimeStretch::kStretchLimit);
  for (double s : {2.0, 2.5}) {
    // The direct sums from the far end, taken at the two n asked for.
    const int64_t ns[] = {250000, 1000};
    Real plain[2] = {0, 0}, alternating[2] = {0, 0};
    Real sumOf = 0, alternatingOf = 0;
    for (int64_t k = int64_t(primes.size()), i = 0; k > ns[1]; --k) {
      const Real t = powq(Real(primes[size_t(k - 1)]), -Real(s));
      sumOf += t;
      alternatingOf += (k & 1) ? -t : t;
      if (k - 1 == ns[i]) {
        plain[i] = sumOf;
        alternating[i++] = alternatingOf;
      }
    }
    plain[1] = sumOf;
    alternating[1] = alternatingOf;
    PrimeStretch stretch;
    std::optional<PrimeStretch::Sums> sums;
    int calls = 0;
    for (int i : {1, 0}) {  // from 1000 on, then later on at 250000
      while (!(sums = stretch.after(s, ns[i]))) ASSERT_LT(++calls, 100) << s;
      EXPECT_EQ(sums->last, int64_t(primes.size()));
      EXPECT_LE(fabsq(sums->plain - plain[i]), sums->error + plain[i] * Real(1e-31))
          << s << " " << ns[i];
      EXPECT_LE(fabsq(sums->alternating - alternating[i]), sums->error + plain[i] * Real(1e-31));
      EXPECT_LT(double(sums->error), 1e-28) << "the bound on the rounding";
    }
    EXPECT_GT(calls, 10) << "built in one go";
  }
  PrimeStretch stretch;
  EXPECT_FALSE(stretch.after(1.1, 1000));
  EXPECT_FALSE(stretch.after(2, int64_t(primes.size())));
}

// Runs over the primes told their bases as the window tells them, of one sign and
// alternating (pattern 5): every claim right, at least `atThousand` digits at step
// 1000, and never fewer later.
TEST(PrimeSeries, ClaimWhatTheTailBoundsProve) {
  struct Case {
    const char* exponent;
    int pattern;
    int64_t steps;
    const char* limit;
    int atThousand;
  };
  const Case cases[] = {
      {"2", 3, 3000, "0.452247420041065498506543364832247934173231343239892421736419", 10},
      {"3", 3, 3000, "0.174762639299443536423113314665706700975412121926149289888672", 16},
      {"5", 3, 3000, "0.0357550174839242571328182425388557111316972767266513316900927", 28},
      {"1.5", 3, 3000, "0.849562683621566446350893065917611187354002045275453119430162", 7},
      {"1.1", 3, 3000, "2.10884369033209191683918933084736728966704842597185060895705", 3},
      {"2", 5, 3000, "0.162816246663601415767733774529924767199415802310223809095781", 12},
      {"2.5", 5, 3000, "0.124141761037778472688590498938243307736505574712452840544281", 15},
      {"1", 5, 3000, "0.269606351971450594990441400186292448912943050035324805176599", 6},
  };
  for (const Case& c : cases) {
    const table::Recipe recipe{table::Base::Prime, 1, 1, c.exponent, 1, c.pattern};
    Analyzer a;
    a.describeRun(audit::describedAsTheWindowDoes(recipe));
    const std::set<int64_t> at = audit::reportSteps(c.steps, 4);
    int atThousand = 0, least = 99;
    table::runSeries(recipe, c.steps, [&](int64_t step, const table::StepValues& v) {
      a.addStep(step, v.result, v.term, v.den);
      if (!at.count(step)) return;
      const Report r = a.report();
      if (step == 1000) atThousand = r.trustedDigits;
      if (step >= 1000) least = std::min(least, r.trustedDigits);
      if (!r.hasEstimate) return;
      EXPECT_GE(audit::rightDigits(parseReal(estimateText(r)), real(c.limit), 50), r.trustedDigits)
          << c.exponent << " pattern " << c.pattern << " at " << step << ": " << estimateText(r);
    });
    EXPECT_GE(atThousand, c.atThousand) << c.exponent << " pattern " << c.pattern;
    EXPECT_GE(least, atThousand) << c.exponent << " pattern " << c.pattern << ": the claim shrank";
  }
}

// Told the bases are the primes while the run makes other bases (its kind changed while
// it was paused): the primes' bounds are never the estimate, and no claim is wrong.
TEST(PrimeSeries, ToldPrimesOfAnotherRunTrustsNoPrimeBound) {
  struct Case {
    table::Recipe recipe;
    const char* limit;
  };
  const Case cases[] = {
      {{table::Base::Natural, 1, 1, "2", 1, 3}, "1.644934066848226436472415166646025189219"},
      {{table::Base::Natural, 1, 1, "2", 1, 5}, "0.8224670334241132182362075833230125946095"},
      // Long starts: the models claim little there, the primes' bounds would claim more.
      {{table::Base::Natural, 10000, 1, "2", 1, 3}, "0.000100005000166666666333333335714285681"},
      {{table::Base::Natural, 10000, 1, "1.5", 1, 3}, "0.0200005000124999999817708334407552070241"},
  };
  for (const Case& c : cases) {
    Analyzer a;
    RunDescription d = audit::describedAsTheWindowDoes(c.recipe);
    d.naturalBase.reset();
    d.primePower = table::exponentOf(c.recipe);
    a.describeRun(d);
    const std::set<int64_t> at = audit::reportSteps(3000, 8);
    table::runSeries(c.recipe, 3000, [&](int64_t step, const table::StepValues& v) {
      a.addStep(step, v.result, v.term, v.den);
      if (!at.count(step)) return;
      const Report r = a.report();
      EXPECT_NE(r.method, Method::PrimeTail) << c.recipe.first << " at " << step;
      if (r.hasEstimate) {
        EXPECT_GE(audit::rightDigits(parseReal(estimateText(r)), real(c.limit), 38),
                  r.trustedDigits)
            << c.recipe.first << " at " << step << ": " << estimateText(r);
      }
    });
  }
}

}  // namespace
}  // namespace qv::insight
