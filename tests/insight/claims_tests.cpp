// What the analysis claims on the hard cases, one table for each kind of claim:
// "no limit" only where the data prove it, the readable texts, and the estimate of
// what the main window shows (a result multiplier, the square root). The limits are
// PARI/GP's (\p 40).
#include <quadmath.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "insight/analyzer.h"
#include "insight_table/audit.h"
#include "insight_table/series_run.h"
#include "insight_table/series_table.h"
#include "numeric/variant.h"

namespace qv::insight {
namespace {

struct Watched {
  table::Recipe recipe;
  bool withBase = true;
};

// The analyzer fed with the run, told the run's terms as the window tells them;
// `look` sees the report at the audit's steps up to `steps`.
template <class Look>
void watch(const Watched& run, int64_t steps, Look look, int every = 4,
           std::optional<Decimal> multiplier = std::nullopt, bool squareRoot = false) {
  Analyzer a;
  if (run.withBase) a.describeRun(audit::describedAsTheWindowDoes(run.recipe));
  a.setShownResult(multiplier, squareRoot);
  const std::set<int64_t> at = audit::reportSteps(steps, every);
  table::runSeries(run.recipe, steps, [&](int64_t step, const table::StepValues& v) {
    a.addStep(step, v.result, v.term, v.den);
    if (at.count(step)) look(step, a.report());
  });
}

double rightDigits(Real shown, const char* limit) {
  return audit::rightDigits(shown, parseReal(limit), 38);
}

// Sums of 1/n^q with q just above 1 converge: however much their changes look like
// 1/n, no report says "no limit". 1/n and 1/sqrt(n) still get their words, with the
// bases known and without them.
TEST(NoLimit, IsSaidOnlyWhereTheDataProveIt) {
  struct Case {
    Watched run;
    int64_t steps;
    const char* finally;  // the verdict at the end; nullptr: any but "no limit"
  };
  const Case cases[] = {
      {{{table::Base::Natural, 1, 1, "1.001", 1, 3}}, 30000, nullptr},
      {{{table::Base::Natural, 1, 1, "1.0001", 1, 3}}, 30000, nullptr},
      {{{table::Base::Natural, 7, 1, "1.001", 1, 3}}, 30000, nullptr},
      {{{table::Base::Natural, 1, 1, "1.001", 1, 3}, false}, 30000, nullptr},
      {{{table::Base::Natural, 1, 1, "1.0001", 1, 3}, false}, 30000, nullptr},
      {{{table::Base::Natural, 7, 1, "1.001", 1, 3}, false}, 30000, nullptr},
      {{{table::Base::Natural, 1000, 3, "1.0001", 2, 0}}, 30000, nullptr},
      {{{table::Base::Natural, 1, 1, "1", 1, 3}}, 30000, "no limit: grows like ln n"},
      {{{table::Base::Natural, 1, 1, "1", 1, 3}, false}, 30000, "no limit: grows like ln n"},
      {{{table::Base::Natural, 5, 3, "1", 1, 3}}, 30000, "no limit: grows like ln n"},
      {{{table::Base::Natural, 1, 1, "0.5", 1, 3}}, 30000, "no limit: grows like n^0.50"},
      {{{table::Base::Natural, 1, 1, "0.5", 1, 3}, false}, 30000, "no limit: grows like n^0.50"},
      {{{table::Base::Natural, 1, 1, "0.999", 1, 3}}, 30000, "no limit: grows like n^0.00"},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.run.recipe.exponent) + " from " +
                             std::to_string(c.run.recipe.first) +
                             (c.run.withBase ? "" : " without the bases");
    std::string last;
    watch(c.run, c.steps, [&](int64_t step, const Report& r) {
      last = verdictText(r);
      if (!c.finally) {
        EXPECT_NE(last.rfind("no limit", 0), 0u) << name << " at " << step;
      }
    });
    if (c.finally) {
      EXPECT_EQ(last, c.finally) << name;
    }
  }
}

// Every text a user reads is a number in plain form: no "inf", a large count of steps
// in exponent form, a recognised form with a pi notation also in it.
TEST(Texts, AreReadable) {
  EXPECT_EQ(stepsText(18.785), "6.1e18");
  EXPECT_EQ(stepsText(2.0), "100");
  EXPECT_EQ(stepsText(5.9999999), "1000000");
  EXPECT_EQ(stepsText(1234.56), "3.6e1234");
  struct Case {
    Watched run;
    int64_t steps;
    const char* recognised;  // the start of the recognition; nullptr: not looked at
  };
  const Case cases[] = {
      {{{table::Base::Natural, 1, 1, "1.01", 1, 3}}, 3000, nullptr},
      {{{table::Base::Natural, 1, 1, "1.001", 1, 3}}, 3000, nullptr},
      {{{table::Base::Natural, 1, 1, "2", 1, 3}}, 1000, "= zeta(2) = pi^2/6 ("},
      {{{table::Base::Natural, 1, 1, "2", 1, 5}}, 1000, "= 1/2*zeta(2) = pi^2/12 ("},
      {{{table::Base::Natural, 1, 1, "4", 1, 3}}, 1000, "= zeta(4) = pi^4/90 ("},
      {{{table::Base::Natural, 2, 1, "2", 1, 3}}, 1000, "= zeta(2) - 1 = pi^2/6 - 1 ("},
  };
  for (const Case& c : cases) {
    Report last;
    watch(c.run, c.steps, [&](int64_t, const Report& r) {
      for (const std::string& text : {convergenceText(r), accuracyText(r), estimateText(r)}) {
        EXPECT_EQ(text.find("inf"), std::string::npos) << c.run.recipe.exponent << ": " << text;
        EXPECT_EQ(text.find("000000000"), std::string::npos)
            << c.run.recipe.exponent << ": " << text;
      }
      last = r;
    });
    if (c.recognised) {
      EXPECT_EQ(recognitionText(last).rfind(c.recognised, 0), 0u) << recognitionText(last);
    }
  }
}

// With a result multiplier or the square root the estimate, its bracket and its
// digits describe the shown result, and the recognition names what is shown:
// sqrt(6 zeta(2)) is pi.
TEST(ShownResult, IsWhatTheEstimateDescribes) {
  struct Case {
    Watched run;
    const char* multiplier;
    bool squareRoot;
    const char* limit;       // of the shown result
    const char* recognised;  // the start of the recognition; nullptr: any
  };
  const Case cases[] = {
      {{{table::Base::Natural, 1, 1, "2", 1, 3}},
       "6",
       true,
       "3.141592653589793238462643383279502884",
       "= pi ("},
      {{{table::Base::Natural, 1, 1, "2", 1, 3}},
       "3.5",
       false,
       "5.757269233968792527653453083261088162",
       nullptr},
      {{{table::Base::Natural, 1, 1, "1", 1, 5}},
       "-2",
       false,
       "-1.386294361119890618834464242916353136",
       nullptr},
      {{{table::Base::Natural, 1, 1, "1", 1, 5}},
       "1",
       true,
       "0.8325546111576977563531646448952",
       nullptr},
  };
  for (const Case& c : cases) {
    Report last;
    int checked = 0;
    watch(
        c.run, 2000,
        [&](int64_t step, const Report& r) {
          last = r;
          if (!r.hasEstimate) return;
          ++checked;
          EXPECT_TRUE(r.shownTransformed);
          EXPECT_GE(rightDigits(parseReal(estimateText(r)), c.limit), r.trustedDigits)
              << c.multiplier << (c.squareRoot ? " root" : "") << " at " << step << ": "
              << estimateText(r);
          if (r.bracket) {
            EXPECT_LE(r.bracket->low, parseReal(c.limit)) << step;
            EXPECT_GE(r.bracket->high, parseReal(c.limit)) << step;
          }
        },
        4, Decimal::fromText(c.multiplier), c.squareRoot);
    EXPECT_GT(checked, 10) << c.multiplier;
    EXPECT_GE(last.trustedDigits, 12) << c.multiplier;
    if (c.recognised) {
      EXPECT_EQ(recognitionText(last).rfind(c.recognised, 0), 0u) << recognitionText(last);
    }
  }
}

// Terms with one or two significant digits left (the run's 28 places) and series whose
// rounding piles up over many steps: every claim right, and the claims grow with the
// run instead of shrinking, since the account knows what each step rounded away.
TEST(Claims, StayRightOnTinyTermsAndGrowWithTheRun) {
  struct Case {
    Watched run;
    int64_t steps;
    const char* limit;
    int atLeastAtTheEnd;  // digits claimed at the last step
  };
  const Case cases[] = {
      {{{table::Base::Natural, 1, 1, "7", 1, 3}},
       8000,
       "1.008349277381922826839797549849796759",
       26},
      {{{table::Base::Natural, 1, 1, "5", 1, 3}},
       20000,
       "1.036927755143369926331365486457034168",
       26},
      {{{table::Base::Prime, 1, 1, "6", 1, 3}},
       4000,
       "0.01707008685063651295413367326605939921",
       0},
      {{{table::Base::Natural, 1, 1, "1", 1, 5}},
       20000,
       "0.6931471805599453094172321214581765681",
       27},
      {{{table::Base::Natural, 1, 1, "2", 1, 3}},
       20000,
       "1.644934066848226436472415166646025189",
       26},
      // Bases beyond 5623 have their fourth powers beyond 10^15: nearly every step is
      // accounted out of line, whose own rounding must not pile up.
      {{{table::Base::Natural, 100, 3, "4", 1, 3}},
       400000,
       "1.162110661650020878084045300403649440597e-7",
       28},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::string(c.run.recipe.exponent) + " pattern " + std::to_string(c.run.recipe.pattern);
    int atThousand = -1, last = 0;
    watch(c.run, c.steps, [&](int64_t step, const Report& r) {
      if (step == 1000) atThousand = r.trustedDigits;
      last = r.trustedDigits;
      if (!r.hasEstimate) return;
      EXPECT_GE(rightDigits(parseReal(estimateText(r)), c.limit), r.trustedDigits)
          << name << " at " << step << ": " << estimateText(r);
    });
    EXPECT_GE(last, c.atLeastAtTheEnd) << name;
    if (atThousand >= 0) {
      EXPECT_GE(last, atThousand) << name << ": the claim shrank";
    }
  }
}

// Told nothing of the run's terms (as after a change of the term multiplier), the
// analysis sees terms of one or two significant digits where 1/n^5 and 1/p^4 near
// step 10^5 reach the result's last places: the accelerators fitted to the
// consecutive results then return little more than the newest result, which hardly
// moves against the account's noise. Read 40 times a decade, no claim is more than
// the estimate has.
TEST(Claims, StayRightOnTermsWithFewDigitsWhenToldNothingOfTheRun) {
  const std::pair<const char*, int64_t> cases[] = {
      {"zeta5", 160000}, {"zeta5_from10", 160000}, {"prime_zeta4", 212000}};
  for (const auto& [name, steps] : cases) {
    const table::Entry* entry = nullptr;
    for (const table::Entry& e : table::kTable)
      if (std::string(e.name) == name) entry = &e;
    ASSERT_NE(entry, nullptr) << name;
    const int64_t cells[] = {1000};
    const audit::SeriesAudit a = audit::auditSeries(*entry, steps, cells, {}, 1, false);
    int estimates = 0;
    for (const audit::Judged& j : a.reports) {
      if (j.claimed == 0) continue;
      ++estimates;
      EXPECT_FALSE(j.overClaim) << name << " at " << j.step << " claims " << j.claimed << ", right "
                                << j.right << ": " << j.shown;
    }
    EXPECT_GT(estimates, 200) << name;
  }
}

// Factorials and Fibonacci numbers beyond 10^15 come to the run as a double's 15
// digits: the analysis follows the bases itself, so that every claim is right and
// reaches what the run has (the peers' 27-28 digits at 100 Fibonacci steps, 15 for
// the roots).
TEST(Claims, OnFactorialsAndFibonacciNumbersReachWhatTheRunHas) {
  struct Case {
    table::Recipe recipe;
    int64_t at;  // the step whose claim is checked (the run's last when it ends before)
    const char* limit;
    int atLeast;
  };
  const Case cases[] = {
      {{table::Base::Factorial, 1, 1, "1", 1, 3},
       1000,
       "1.718281828459045235360287471352662497757",
       28},
      {{table::Base::Factorial, 1, 2, "1", 1, 5},
       1000,
       "0.8414709848078965066525023216302989996226",
       28},
      {{table::Base::Factorial, 1, 1, "0.5", 1, 3},
       1000,
       "2.469506314521047562475636744660150257690",
       19},
      {{table::Base::Fibonacci, 1, 1, "1", 1, 3},
       100,
       "2.359885666243177553172011302918927179689",
       27},
      {{table::Base::Fibonacci, 1, 1, "0.5", 1, 3},
       100,
       "4.382812551623839747378073047413958907729",
       15},
      {{table::Base::Fibonacci, 1, 1, "1", 1, 5},
       100,
       "0.7108553514293284168876944903842708330451",
       27},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::string(c.recipe.base == table::Base::Factorial ? "factorials" : "Fibonacci") + " ^" +
        c.recipe.exponent + " pattern " + std::to_string(c.recipe.pattern);
    int claimed = 0;
    watch(
        {c.recipe}, c.at,
        [&](int64_t step, const Report& r) {
          if (step <= c.at) claimed = r.trustedDigits;
          if (!r.hasEstimate) return;
          EXPECT_GE(rightDigits(parseReal(estimateText(r)), c.limit), r.trustedDigits)
              << name << " at " << step << ": " << estimateText(r);
        },
        1);
    EXPECT_GE(claimed, c.atLeast) << name;
  }
}

// The series kind changed while the run was paused: the analysis was told natural
// bases at its first step, and the run goes on with Fibonacci numbers or primes (the
// engine reads the kind at every step). Whatever it was told, what it claims holds of
// the run's own sum: no wrong "no limit", no estimate of the natural series.
TEST(Claims, StayRightWhenTheRunTakesItsTermsFromAnotherSource) {
  enum class Source { Fibonacci, Primes };
  struct Case {
    const char* exponent;
    int64_t natural;  // steps over natural bases before the switch
    Source source;
    int64_t steps;
  };
  const Case cases[] = {
      {"1.5", 50, Source::Fibonacci, 130},
      {"0.5", 50, Source::Fibonacci, 130},
      {"1.5", 2000, Source::Primes, 20000},
  };
  const auto isPrime = [](int64_t v) {
    for (int64_t d = 2; d * d <= v; ++d)
      if (v % d == 0) return false;
    return v >= 2;
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.exponent) + " after " + std::to_string(c.natural) +
                             (c.source == Source::Fibonacci ? " Fibonacci" : " primes");
    const double p = std::stod(c.exponent);
    // The limit: the natural head, then the other source's terms to the end.
    Real limit = 0;
    for (int64_t n = 1; n <= c.natural; ++n) limit += 1 / powq(Real(n), Real(p));
    if (c.source == Source::Fibonacci) {
      Real before = 1, at = 1;
      for (int j = 0; j < 400; ++j, std::swap(before, at), at += before) limit += 1 / powq(at, p);
    } else {
      limit += parseReal("0.8495626836215664463508930659176111873540");  // the primes' sum
    }
    Analyzer a;
    a.describeRun(audit::describedAsTheWindowDoes({table::Base::Natural, 1, 1, c.exponent, 1, 3}));
    const std::set<int64_t> at = audit::reportSteps(c.steps, 1);
    Decimal result, fibBefore = Decimal::fromInt(0), fibLatest = Decimal::fromInt(1);
    int64_t prime = 1;
    for (int64_t step = 1; step <= c.steps; ++step) {
      Variant base = double(step);
      if (step > c.natural && c.source == Source::Fibonacci) {
        const Decimal next = fibBefore + fibLatest;
        fibBefore = fibLatest;
        fibLatest = next;
        base = next;
      } else if (step > c.natural) {
        while (!isPrime(++prime)) {
        }
        base = double(prime);
      }
      const Decimal den = Decimal::fromDouble(power(base, Variant(p)));
      const Decimal term = Decimal::fromInt(1) / den;
      result = result + term;
      a.addStep(step, result, term, den);
      // Before the switch the run is the natural series, and the analysis says so.
      if (!at.count(step) || step <= c.natural) continue;
      const Report r = a.report();
      // Just after the switch the terms jump up, and the kept changes alone say "the
      // terms do not shrink"; once they shrink again nothing may say "no limit".
      if (step == c.steps) {
        EXPECT_FALSE(audit::noLimit(r.verdict)) << name << ": " << verdictText(r);
      }
      if (r.hasEstimate) {
        EXPECT_GE(audit::rightDigits(parseReal(estimateText(r)), limit, 38), r.trustedDigits)
            << name << " at " << step << ": " << estimateText(r);
      }
    }
  }
}

}  // namespace
}  // namespace qv::insight
