// What the Insight analyzer's bookkeeping costs a step of a watched run, without the
// run: Analyzer::addStep fed the steps of 1/n^2 from n = 2 and of 1/n^1.5 from
// n = 10^5 (results, terms and denominators made beforehand with the run's own
// arithmetic), in ns a step. An analyzer reset for each sample keeps its window and
// anchors as a run fills them; it is told the terms as the window tells it, so that it
// accounts their rounding.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "insight/analyzer.h"
#include "numeric/decimal.h"
#include "numeric/variant.h"

namespace {

struct Steps {
  std::vector<qv::Decimal> results, terms, denominators;
};

// `count` steps of 1/n^exponent from n = first, the denominator made as a run makes it.
Steps stepsOf(double exponent, int first, int count) {
  Steps s;
  qv::Decimal sum;
  for (int n = first; n < first + count; ++n) {
    const qv::Decimal den =
        qv::Decimal::fromDouble(qv::power(qv::Variant(double(n)), qv::Variant(exponent)));
    const qv::Decimal term = qv::Decimal::fromInt(1) / den;
    sum = sum + term;
    s.results.push_back(sum);
    s.terms.push_back(term);
    s.denominators.push_back(den);
  }
  return s;
}

// The steps go on past the 4096 made, the values starting again (the step after each
// 4096th is one the account cannot follow, and costs what such a step costs).
void addSteps(benchmark::State& state, const Steps& s, qv::insight::Analyzer& analyzer) {
  const size_t size = s.results.size();  // a power of two
  int64_t step = 0;
  for (auto _ : state) {
    ++step;
    const size_t i = size_t(step - 1) & (size - 1);
    analyzer.addStep(step, s.results[i], s.terms[i], s.denominators[i]);
  }
  benchmark::DoNotOptimize(analyzer.report().hasEstimate);
  state.SetItemsProcessed(state.iterations());
}

void AnalyzerAddStep(benchmark::State& state) {
  static const Steps s = stepsOf(2, 2, 4096);
  auto analyzer = std::make_unique<qv::insight::Analyzer>();
  // As the window describes the default run: the term 1 / n^2, whose rounding the
  // analyzer then accounts exactly.
  analyzer->setTermQuotient(qv::Decimal::fromInt(1), 2);
  addSteps(state, s, *analyzer);
}
BENCHMARK(AnalyzerAddStep);

void AnalyzerAddStepFractionalPower(benchmark::State& state) {
  // The analyzer follows the bases it is told, so the steps start again with the run:
  // 65536 of them, then a reset.
  static const Steps s = stepsOf(1.5, 100000, 65536);
  auto analyzer = std::make_unique<qv::insight::Analyzer>();
  // 1/n^1.5 from 10^5 as the window describes it: natural bases, no whole power.
  analyzer->setNaturalBase(qv::insight::NaturalBase{100000, 1, 1.5});
  analyzer->setTermQuotient(qv::Decimal::fromInt(1), -1);
  int64_t step = 0;
  for (auto _ : state) {
    if (step == int64_t(s.results.size())) {
      analyzer->reset();
      step = 0;
    }
    ++step;
    const size_t i = size_t(step - 1);
    analyzer->addStep(step, s.results[i], s.terms[i], s.denominators[i]);
  }
  benchmark::DoNotOptimize(analyzer->report().hasEstimate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AnalyzerAddStepFractionalPower);

}  // namespace

BENCHMARK_MAIN();
