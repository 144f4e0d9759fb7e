// The kept points and the analysis fed through WatchedSteps' buffer and second thread
// are, whenever they are read, what adding each step at once gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "insight/analyzer.h"
#include "insight/kept_points.h"
#include "insight/watched_steps.h"
#include "insight_table/series_run.h"

namespace qv::insight {
namespace {

using table::Base;
using table::Recipe;

std::string pointsText(const KeptPoints& points) {
  std::string text;
  for (const KeptPoint& p : points.points())
    text += std::to_string(p.step) + " " + p.result.toText() + " " + p.term.toText() + " " +
            p.denominator.toText() + "\n";
  return text;
}

std::string reportText(const Analyzer& a) {
  const Report r = a.report();
  return estimateText(r) + " | " + accuracyText(r) + " | " + verdictText(r) + " | " +
         convergenceText(r) + " | " + recognitionText(r) + " | " + bracketText(r) + " | " +
         std::to_string(r.trustedDigits) + " | " + std::to_string(a.steps());
}

struct Case {
  const char* name;
  Recipe recipe;
  int wholePower;  // as the window tells the analysis (-1: none)
  std::optional<NaturalBase> base;
};

TEST(WatchedSteps, AreWhatAddingEachStepAtOnceGives) {
  const Case cases[] = {
      {"1/n^2 from 2", {Base::Natural, 2, 1, "2", 1, 3}, 2, NaturalBase{2, 1, 2}},
      {"alternating 1/n", {Base::Natural, 1, 1, "1", 1, 5}, 1, NaturalBase{1, 1, 1}},
      {"1/n^1.5 from 3 by 2", {Base::Natural, 3, 2, "1.5", 1, 0}, -1, NaturalBase{3, 2, 1.5}},
      {"product", {Base::Natural, 1, 1, "2", 1, 6}, 2, std::nullopt},
  };
  // Read in the middle of a hand-on, at the buffer's wrap, one step after a read, and
  // beyond the buffer's length without a read between.
  const std::set<int64_t> reads = {
      1, 2, 3, 700, 701, int64_t(WatchedSteps::kSlots) + 5, 3 * int64_t(WatchedSteps::kSlots) + 17};
  const int64_t steps = 3 * int64_t(WatchedSteps::kSlots) + 17;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedSteps watched;
    KeptPoints points;
    Analyzer analyzer;
    for (Analyzer* a : {&watched.analyzer(), &analyzer}) {
      a->setNaturalBase(c.base);
      a->setTermQuotient(Decimal::fromInt(1), c.wholePower);
    }
    table::runSeries(
        c.recipe, steps,
        [&](int64_t step, const table::StepValues& v) {
          watched.push(step, v.result, v.term, v.den);
          points.add(step, v.result, v.term, v.den);
          analyzer.addStep(step, v.result, v.term, v.den);
          if (!reads.count(step)) return;
          SCOPED_TRACE(step);
          const WatchedSteps& read = watched;
          EXPECT_EQ(pointsText(read.points()), pointsText(points));
          EXPECT_EQ(reportText(read.analyzer()), reportText(analyzer));
        },
        table::Stops::Never);
  }
}

// A step pushed after a change made through the accessors is analysed with the change.
TEST(WatchedSteps, TakeChangesInTheOrderOfTheSteps) {
  WatchedSteps watched;
  Analyzer analyzer;
  const Recipe recipe{Base::Natural, 1, 1, "2", 1, 3};
  table::runSeries(
      recipe, 3000,
      [&](int64_t step, const table::StepValues& v) {
        if (step == 1000 || step == 2000) {
          watched.analyzer().reset();
          analyzer.reset();
          const int power = step == 1000 ? 2 : -1;
          watched.analyzer().setTermQuotient(Decimal::fromInt(1), power);
          analyzer.setTermQuotient(Decimal::fromInt(1), power);
        }
        watched.push(step, v.result, v.term, v.den);
        analyzer.addStep(step, v.result, v.term, v.den);
      },
      table::Stops::Never);
  EXPECT_EQ(reportText(watched.analyzer()), reportText(analyzer));
}

// A report asked of the second thread is of every step pushed before the asking (and
// of any pushed after, up to the step it names); one asked before a change of the
// analysis is called off or dropped.
TEST(WatchedSteps, ReportsMadeOnTheThreadAreOfTheStepsTheyName) {
  const Recipe recipe{Base::Natural, 2, 1, "2", 1, 3};
  auto configure = [](Analyzer& a) {
    a.setNaturalBase(NaturalBase{2, 1, 2});
    a.setTermQuotient(Decimal::fromInt(1), 2);
  };
  // The reference: a fresh analysis of the first `steps` steps.
  auto reference = [&](int64_t steps) {
    Analyzer a;
    configure(a);
    table::runSeries(
        recipe, steps,
        [&](int64_t step, const table::StepValues& v) { a.addStep(step, v.result, v.term, v.den); },
        table::Stops::Never);
    return a.report();
  };
  auto waitForReport = [](WatchedSteps& w) {
    std::optional<WatchedSteps::MadeReport> made;
    while (!(made = w.reportMade())) std::this_thread::yield();
    return *made;
  };
  auto text = [](const Report& r) {
    return estimateText(r) + " | " + accuracyText(r) + " | " + verdictText(r) + " | " +
           std::to_string(r.trustedDigits);
  };
  WatchedSteps watched;
  configure(watched.analyzer());
  std::vector<std::pair<int64_t, int64_t>> made;  // (asked at, made of)
  table::runSeries(
      recipe, 30000,
      [&](int64_t step, const table::StepValues& v) {
        watched.push(step, v.result, v.term, v.den);
        if (step == 5000) {  // asked, then nothing pushed until it is made
          watched.askForReport();
          const WatchedSteps::MadeReport r = waitForReport(watched);
          EXPECT_EQ(r.step, 5000);
          EXPECT_EQ(text(r.report), text(reference(5000)));
        }
        if (step == 9000) {  // asked, then called off or dropped after a change
          watched.askForReport();
          watched.analyzer().setTermQuotient(Decimal::fromInt(1), 2);  // as before
          watched.dropReport();
          EXPECT_FALSE(watched.reportMade());
          EXPECT_FALSE(watched.reportAsked());
        }
        if (step == 12000) watched.askForReport();  // made while the steps go on
        if (step == 29000) {
          const WatchedSteps::MadeReport r = waitForReport(watched);
          EXPECT_GE(r.step, 12000);
          EXPECT_LE(r.step, 29000);
          EXPECT_EQ(text(r.report), text(reference(r.step)));
        }
      },
      table::Stops::Never);
  EXPECT_FALSE(watched.reportMade());  // each once
}

}  // namespace
}  // namespace qv::insight
