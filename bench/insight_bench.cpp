// What the Insight window costs a run: the default series (entry 0, 1/n^2 from 2,
// checkpoint answered Cancel) in the real window, offscreen, in steps per second,
// with the Insight window closed and open. Runs alternate between the two (one
// warm-up each first) and the median of the samples is reported with the ratio.
//
//   insight_bench [steps] [samples] [closed|open]
// A third argument runs only that kind, once per sample (for a profiler).

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/series.h"
#include "ui/insight_window.h"
#include "ui/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double stepsPerSecond;
  long steps;
  long refreshes;
  size_t keptPoints;
};

Sample runOnce(long steps, bool withInsight) {
  qv::Form1 form;
  form.show();
  form.controls().txSteps.setText(std::to_string(steps));
  form.desktop().setMessageBoxHandler(
      [](const std::string&, int) { return qv::tk::kAnswerCancel; });
  if (withInsight) form.openInsight();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const auto start = Clock::now();
  form.controls().Command1.click();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long made = form.engine().state().ct;
  const qv::InsightWindow* w = form.insight();
  return {made / seconds, made, w ? long(w->refreshes()) : 0, w ? w->points().size() : 0};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const long steps = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 7;
  if (argc > 3) {
    const bool open = std::string(argv[3]) == "open";
    for (int i = 0; i < samples; ++i)
      std::printf("%s_steps_per_second %.0f\n", argv[3], runOnce(steps, open).stepsPerSecond);
    return 0;
  }

  runOnce(steps, false);  // warm-up
  runOnce(steps, true);
  std::vector<double> closed, open;
  Sample last{};
  for (int i = 0; i < samples; ++i) {
    closed.push_back(runOnce(steps, false).stepsPerSecond);
    last = runOnce(steps, true);
    open.push_back(last.stepsPerSecond);
  }
  const double c = median(closed), o = median(open);
  std::printf("platform                        %s\n", qPrintable(QApplication::platformName()));
  std::printf("steps_per_run                   %ld\n", last.steps);
  std::printf("samples                         %d\n", samples);
  std::printf("closed_steps_per_second         %.0f\n", c);
  std::printf("insight_open_steps_per_second   %.0f\n", o);
  std::printf("insight_refreshes_per_run       %ld\n", last.refreshes);
  std::printf("insight_kept_points             %zu\n", last.keptPoints);
  std::printf("open_vs_closed_ratio            %.3f\n", o / c);
  return 0;
}
