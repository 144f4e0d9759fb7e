// What a running run's Insight window waits for: the default series (1/n^2 from 2) in
// the real window, offscreen; at step N (10^5, 10^6, 10^7 unless given) of a running
// run the window opens, and the run goes on. Printed per N: the step it opened at,
// the steps the run made after it until the analysis of the whole run showed (the
// replay's, ui/insight_replay.h), the seconds until then, and how long the run waited
// for the replay. The checkpoint is 2 * 10^5 steps after N, answered Cancel.
//
//   insight_open_bench [N ...]

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/series.h"
#include "ui/insight_window.h"
#include "ui/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

void runOnce(long opensAt) {
  qv::Form1 form;
  form.show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  form.controls().txSteps.setText(std::to_string(opensAt + 200000));
  form.desktop().setMessageBoxHandler(
      [](const std::string&, int) { return qv::tk::kAnswerCancel; });
  long openedAt = 0;
  Clock::time_point opened, waitStart, analysed;
  Clock::duration waited{};
  bool waiting = false;
  std::function<void()> watch = [&] {
    const long ct = form.engine().state().ct;
    if (!openedAt) {
      if (ct >= opensAt) {
        openedAt = ct;
        opened = Clock::now();
        form.openInsight();
      }
    } else if (qv::InsightWindow* w = form.insight()) {
      if (w->holdingBack() && !waiting) {
        waiting = true;
        waitStart = Clock::now();
      }
      if (waiting && !w->holdingBack()) {
        waiting = false;
        waited += Clock::now() - waitStart;
      }
      if (w->replayTakenAt() > 0) {
        analysed = Clock::now();
        return;
      }
    }
    if (form.engine().running()) QTimer::singleShot(0, form.widget(), watch);
  };
  QTimer::singleShot(0, form.widget(), watch);
  const auto start = Clock::now();
  form.controls().Command1.click();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const qv::InsightWindow* w = form.insight();
  const long taken = w ? long(w->replayTakenAt()) : 0;
  auto secs = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  if (waiting) waited += Clock::now() - waitStart;
  std::printf("%10ld %10ld %12ld %10.3f %10.3f %12.0f\n", opensAt, openedAt,
              taken ? taken - openedAt : -1, taken ? secs(analysed - opened) : -1.0, secs(waited),
              form.engine().state().ct / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::vector<long> at;
  for (int i = 1; i < argc; ++i) at.push_back(std::atol(argv[i]));
  if (at.empty()) at = {100000, 1000000, 10000000};
  std::printf("%10s %10s %12s %10s %10s %12s\n", "N", "opened_at", "steps_until", "seconds",
              "run_waited", "steps_per_s");
  for (long n : at) runOnce(n);
  return 0;
}
