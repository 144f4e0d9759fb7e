#pragma once
// The run so far made again, on a thread of its own: the Insight window opened on a
// paused or running run learns what a window open from the first step would know.
//
// A run's results follow from its recording (engine/series.h: the state its start
// block left, the controls its steps read, the term multiplier's changes), so an
// engine of its own, on controls without widgets, makes the same steps. They feed
// an analyzer and kept points of the replay's own. The replay goes on until it has
// made the steps the window opened on and is near the live run's latest step
// (within kReach steps, which the window keeps meanwhile); then it ends and the
// window takes its analyzer and points and adds the steps it kept.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/run_terms.h"
#include "engine/series.h"
#include "insight/analyzer.h"
#include "insight/kept_points.h"

namespace qv {

class InsightReplay {
 public:
  // How far behind the live run the replay may end: the window keeps as many of the
  // live steps as twice this.
  static constexpr int64_t kReach = 65536;

  // Replays `recording` up to step `openedAt` at least, on a thread; `finished` runs
  // on that thread once it ends (either way).
  InsightReplay(RunRecording recording, int64_t openedAt, std::function<void()> finished);
  ~InsightReplay();  // stops the thread
  InsightReplay(const InsightReplay&) = delete;
  InsightReplay& operator=(const InsightReplay&) = delete;

  // The live run's latest step, for how far to go.
  void liveStep(int64_t step) { live_.store(step, std::memory_order_relaxed); }
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }

  // Once finished(): whether it made the steps it had to; the analyzer and the points
  // of the steps it made, up to lastStep().
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  bool reached() const { return reached_; }
  int64_t lastStep() const { return lastStep_; }
  insight::Analyzer& analyzer() { return *analyzer_; }
  KeptPoints& points() { return points_; }
  const RunRecording& recording() const { return recording_; }

 private:
  class Observer;
  void run();

  RunRecording recording_;
  int64_t openedAt_;
  std::function<void()> whenFinished_;
  std::atomic<int64_t> live_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  bool reached_ = false;
  int64_t lastStep_ = 0;
  std::unique_ptr<insight::Analyzer> analyzer_;
  KeptPoints points_;
  std::thread thread_;
};

// What the analysis is told of the run (the command line tells it the same).
// `termsChanged`: the term multiplier changed after a step of the run, so the terms
// of the steps told are not those of the whole series: only the shown result's form
// is told then.
insight::RunDescription runDescription(const RunTerms& t, bool termsChanged = false);

}  // namespace qv
