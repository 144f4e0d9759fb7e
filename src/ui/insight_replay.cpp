#include "ui/insight_replay.h"

#include <utility>

#include "form/layout.h"
#include "numeric/error.h"

namespace qv {

namespace {

Decimal resultAsDecimal(const Variant& v) {
  if (v.kind() == Variant::Kind::Decimal) return v.asDecimal();
  try {
    return toDecimal(v);
  } catch (const RunError&) {
    return Decimal();
  }
}

}  // namespace

insight::RunDescription runDescription(const RunTerms& t, bool termsChanged) {
  if (termsChanged)
    return {std::nullopt, std::nullopt, -1,          t.resultMultiplier,
            t.squareRoot, std::nullopt, std::nullopt};
  insight::RunDescription d{std::nullopt, t.numerator,  t.wholePower, t.resultMultiplier,
                            t.squareRoot, t.primePower, std::nullopt};
  if (t.natural)
    d.naturalBase = insight::NaturalBase{t.natural->first, t.natural->interval, t.natural->power};
  if (t.special)
    d.specialBase = insight::SpecialBase{t.special->factorial, t.special->first,
                                         t.special->interval, t.special->power};
  return d;
}

// The replay's watcher: feeds the analysis as the window feeds its own, applies the
// term multiplier's changes after the steps they followed, and stops the engine at
// the step the window opened on.
class InsightReplay::Observer final : public StepObserver {
 public:
  Observer(InsightReplay& replay, SeriesEngine& engine) : replay_(replay), engine_(engine) {}

  void runStarted() override {}
  void stepMade(const StepView& step) override {
    const Decimal result = resultAsDecimal(step.result);
    // Told at the first step, as the window tells its own analysis.
    if (replay_.analyzer_->steps() == 0)
      replay_.analyzer_->describeRun(runDescription(runTermsOf(engine_, step.step), termsChanged_));
    if (step.termBelowZero && !replay_.points_.empty()) {
      // The term did not reach End of Series: the point keeps the result shown; the
      // analysis takes the run's own, as in the window.
      replay_.uncountedStep_ = step.step;
      const Decimal shown = replay_.points_.latest().result;
      replay_.points_.add(step.step, shown, step.term, step.denominator);
    } else {
      replay_.points_.add(step.step, result, step.term, step.denominator);
    }
    replay_.analyzer_->addStep(step.step, result, step.term, step.denominator);
    replay_.lastStep_ = step.step;
    // A change of the term multiplier starts the analysis afresh, as in the window.
    const auto& changes = replay_.recording_.termMultipliers;
    bool changed = false;
    while (next_ < changes.size() && changes[next_].afterStep <= step.step) {
      engine_.state().MultP = changes[next_++].value;
      changed = true;
    }
    if (changed) {
      replay_.analyzer_->reset();
      termsChanged_ = true;
    }
    if (step.step % kPaceEvery == 0) {
      replay_.progress_.store(step.step, std::memory_order_relaxed);
      if (replay_.pace_) replay_.pace_(step.step);
    }
    if (replay_.cancelled_.load(std::memory_order_relaxed) || step.step >= replay_.openedAt_)
      engine_.state().blStop = true;
  }
  void callEnded(const CallEnding&) override {}
  void runCleared() override {}

  size_t next_ = 0;            // the next multiplier change to apply
  bool termsChanged_ = false;  // one was applied after a step

 private:
  InsightReplay& replay_;
  SeriesEngine& engine_;
};

InsightReplay::InsightReplay(RunRecording recording, int64_t openedAt,
                             std::function<void()> finished, Pace pace)
    : recording_(std::move(recording)),
      openedAt_(openedAt),
      whenFinished_(std::move(finished)),
      pace_(std::move(pace)),
      analyzer_(std::make_unique<insight::Analyzer>()) {
  thread_ = std::thread([this] { run(); });
}

InsightReplay::~InsightReplay() {
  cancel();
  if (thread_.joinable()) thread_.join();
}

bool InsightReplay::waitFor(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, d, [this] { return finished(); });
}

void InsightReplay::run() {
  {
    // An engine of its own on controls without widgets, which answers every
    // message box as OK and never reaches a checkpoint.
    WindowControls controls;
    tk::Desktop desktop;
    // Registered, the controls take a step's texts deferred, as the window's do: a
    // text no one reads is never written.
    for (const ControlRow& row : windowLayout()) desktop.registerControl(&row.control(controls));
    desktop.setMessageBoxHandler([](const std::string&, int) { return tk::kAnswerOk; });
    for (int i = 0; i <= recording_.seriesType; ++i) controls.cbType.AddItem("");
    for (int i = 0; i <= recording_.sequence; ++i) controls.cbSequence.AddItem("");
    controls.cbType.setListIndex(recording_.seriesType);
    controls.cbSequence.setListIndex(recording_.sequence);
    controls.ckPrime.setValue(recording_.primesOnly);
    controls.ckSqrt.setValue(recording_.squareRoot);
    SeriesEngine engine(controls, desktop);
    RunState& s = engine.state();
    s = recording_.start;
    s.step = 0;  // no checkpoint
    s.blStart = s.blStop = s.blIterate = s.blPrint = false;
    s.blPaused = true;
    Observer observer(*this, engine);
    const auto& changes = recording_.termMultipliers;
    while (observer.next_ < changes.size() && changes[observer.next_].afterStep <= 0)
      s.MultP = changes[observer.next_++].value;
    engine.setStepObserver(&observer);
    // A call ends where the live run's did (settled, a failure) or where the
    // replay stops; it goes on while a call makes steps.
    for (;;) {
      const int64_t before = s.ct;
      try {
        engine.RunSeries();
      } catch (...) {
        break;
      }
      if (cancelled_.load(std::memory_order_relaxed) || s.ct == before || s.ct >= openedAt_) break;
    }
    engine.setStepObserver(nullptr);
    reached_ = !cancelled_.load(std::memory_order_relaxed) && lastStep_ >= openedAt_;
    progress_.store(lastStep_, std::memory_order_relaxed);
  }
  {
    const std::lock_guard lock(mutex_);
    finished_.store(true, std::memory_order_release);
  }
  ended_.notify_all();
  if (whenFinished_) whenFinished_();
}

}  // namespace qv
