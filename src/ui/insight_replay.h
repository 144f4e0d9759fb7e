#pragma once
// The run so far made again, on a thread of its own: the Insight window opened on a
// paused or running run learns what a window open from the first step would know.
//
// A run's results follow from its recording (engine/series.h: the state its start
// block left, the controls its steps read, the term multiplier's changes), so an
// engine of its own, on controls without widgets, makes the same steps. They feed
// an analyzer and kept points of the replay's own, up to the step the window opened
// on and no further; the window keeps every live step after that one meanwhile, takes
// the replay's analyzer and points once it has finished and adds the steps it kept.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/run_terms.h"
#include "engine/series.h"
#include "insight/analyzer.h"
#include "insight/kept_points.h"

namespace qv {

class InsightReplay {
 public:
  // Called on the replay's thread every kPaceEvery steps with the step made (tests
  // hold the replay back with it).
  using Pace = std::function<void(int64_t step)>;
  static constexpr int64_t kPaceEvery = 1024;

  // Replays `recording` up to step `openedAt`, on a thread; `finished` runs on that
  // thread once it ends (either way).
  InsightReplay(RunRecording recording, int64_t openedAt, std::function<void()> finished,
                Pace pace = {});
  ~InsightReplay();  // stops the thread
  InsightReplay(const InsightReplay&) = delete;
  InsightReplay& operator=(const InsightReplay&) = delete;

  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  // Waits at most `d` for the end; true when it has ended.
  bool waitFor(std::chrono::milliseconds d);
  // The steps made so far, and the step it makes them up to.
  int64_t progress() const { return progress_.load(std::memory_order_relaxed); }
  int64_t openedAt() const { return openedAt_; }

  // Once finished(): whether it made every step up to openedAt(); the analyzer and the
  // points of the steps it made; the step whose term fell below the zero threshold
  // (0: none), which keeps the result the main window showed.
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  bool reached() const { return reached_; }
  int64_t lastStep() const { return lastStep_; }
  int64_t uncountedStep() const { return uncountedStep_; }
  insight::Analyzer& analyzer() { return *analyzer_; }
  KeptPoints& points() { return points_; }
  const RunRecording& recording() const { return recording_; }

 private:
  class Observer;
  void run();

  RunRecording recording_;
  int64_t openedAt_;
  std::function<void()> whenFinished_;
  Pace pace_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int64_t> progress_{0};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool reached_ = false;
  int64_t lastStep_ = 0;
  int64_t uncountedStep_ = 0;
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
