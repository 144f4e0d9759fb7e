// What the Insight analyzer's bookkeeping costs a step of a watched run, without the
// run: Analyzer::addStep fed the steps of 1/n^2 from n = 2 (results, terms and
// denominators made beforehand with the run's own decimal arithmetic), in ns a step.
// An analyzer reset for each sample keeps its window and anchors as a run fills them;
// it is told the terms as the window tells it, so that it accounts their rounding.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "insight/analyzer.h"
#include "numeric/decimal.h"

namespace {

struct Steps {
  std::vector<qv::Decimal> results, terms, denominators;
};

const Steps& steps() {
  static const Steps s = [] {
    Steps s;
    qv::Decimal sum;
    for (int n = 2; n < 2 + 4096; ++n) {
      const qv::Decimal den = qv::Decimal::fromInt(n * n);
      const qv::Decimal term = qv::Decimal::fromInt(1) / den;
      sum = sum + term;
      s.results.push_back(sum);
      s.terms.push_back(term);
      s.denominators.push_back(den);
    }
    return s;
  }();
  return s;
}

void AnalyzerAddStep(benchmark::State& state) {
  const Steps& s = steps();
  const size_t size = s.results.size();
  auto analyzer = std::make_unique<qv::insight::Analyzer>();
  // As the window describes the default run: the term 1 / n^2, whose rounding the
  // analyzer then accounts exactly.
  analyzer->setTermQuotient(qv::Decimal::fromInt(1), 2);
  int64_t step = 0;
  for (auto _ : state) {
    ++step;
    const size_t i = size_t(step - 1) % size;
    analyzer->addStep(step, s.results[i], s.terms[i], s.denominators[i]);
  }
  benchmark::DoNotOptimize(analyzer->report().hasEstimate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AnalyzerAddStep);

}  // namespace

BENCHMARK_MAIN();
